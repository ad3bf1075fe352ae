// One step of the watercolour simulation: settle and dry (deposit), then one diffusion pass in which the
// water of every wet pixel flows towards its most attractive neighbour, carrying a share of its dye.
//
// Drying rule. A pixel is wet while its suspended water is at least kWaterDryThreshold. Each deposit step
// keeps kWaterKeptPerStep of every pixel's water; water that falls below the threshold becomes 0, the
// pixel is dry and its suspended dye settles into the paper dye plane (amounts added, limited to 1023).
// The wet area becomes the bounds of the pixels still wet, so a layer left alone dries in a bounded number
// of steps and then answers as dry.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/toolbox/random_buffer.h"
#include "engine/media/watercolour/water_color_layer.h"

float water_color_layer::diffuse_direc_table[16] = {};
bool water_color_layer::diffuse_direc_ready = false;
float water_color_layer::installed_diffuse_direc = 0.0f;
float water_color_layer::installed_diffuse_direc_amount = 0.0f;
bool water_color_layer::installed_diffuse_accurate = false;

namespace {

constexpr SInt16 kOutOfMemoryAlert = 11;
constexpr SInt16 kSimulationStepToken = 324;
constexpr int kWindowRows = 5;

// Diffusion rows: read copies (dye, water) and the rows written back (dye, water), five of each.
UInt32* rdbuf[kWindowRows] = {};
UInt32* wdbuf[kWindowRows] = {};
float* rwbuf[kWindowRows] = {};
float* wwbuf[kWindowRows] = {};
SInt16 rwbuffersize = 0;

void free_diffusion_buffers() {
  for (int i = 0; i < kWindowRows; ++i) {
    delete[] rdbuf[i];
    delete[] wdbuf[i];
    delete[] rwbuf[i];
    delete[] wwbuf[i];
    rdbuf[i] = wdbuf[i] = nullptr;
    rwbuf[i] = wwbuf[i] = nullptr;
  }
  rwbuffersize = 0;
}

constexpr SInt16 kDirU[16] = {2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2};
constexpr SInt16 kDirV[16] = {0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1};

// The rectangle r grown by n on every side and clamped to the layer.
Rect grown_in_layer(const Rect& r, SInt16 n, SInt16 height, SInt16 width) {
  Rect g{static_cast<SInt16>(std::max(r.top - n, 0)), static_cast<SInt16>(std::max(r.left - n, 0)),
         static_cast<SInt16>(std::min(r.bottom + n, static_cast<int>(height))),
         static_cast<SInt16>(std::min(r.right + n, static_cast<int>(width)))};
  return g;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Step

bool water_color_layer::suspension_loop(Rect* out) {
  if (is_dry) {
    *out = Rect{0, 0, 0, 0};
    return false;
  }
  rec_token(kSimulationStepToken);
  Rect r = wet_area;
  deposit_step();
  if (bdef.diffuse_accurate)
    diffuse_step_small();
  else
    diffuse_step();
  if (!is_dry) UnionRect(&r, &wet_area, &r);
  *out = r;
  draw_icon();
  return true;
}

void water_color_layer::deposit_step() {
  water_color_layer_buffers& b = water_color_layer_buffers::instance();
  const Rect area = grown_in_layer(wet_area, 0, height, width);
  if (area.right <= area.left || area.bottom <= area.top) {
    is_dry = 1;
    wet_area = kEmptyWetArea;
    return;
  }
  const SInt16 count = static_cast<SInt16>(area.right - area.left);
  if (!b.is_ready(static_cast<UInt32>(count)) || !second_db.valid() || !depth_db.valid() || !wet_db.valid()) return;

  UInt32* paper = b.get_paper_dye_scan();
  UInt32* suspended = b.get_sus_dye_scan();
  float* water = b.get_sus_water_scan();
  Rect found{0, 1, 0, 0};  // empty: left >= right
  for (SInt16 y = area.top; y < area.bottom; ++y) {
    paper_dye_get(y, area.left, count, paper);
    sus_dye_get(y, area.left, count, suspended);
    sus_water_get(y, area.left, count, water);
    bool changed = false;
    for (SInt16 i = 0; i < count; ++i) {
      if (water[i] == 0.0f && suspended[i] == 0) continue;
      const float kept = water[i] * kWaterKeptPerStep;
      if (kept >= kWaterDryThreshold) {
        water[i] = kept;
        const SInt16 x = static_cast<SInt16>(area.left + i);
        if (found.left >= found.right) {
          found = Rect{y, x, static_cast<SInt16>(y + 1), static_cast<SInt16>(x + 1)};
        } else {
          found.left = std::min(found.left, x);
          found.right = std::max(found.right, static_cast<SInt16>(x + 1));
          found.bottom = static_cast<SInt16>(y + 1);
        }
      } else {
        // Dry: the water is gone and the dye it carried settles into the paper.
        const UInt32 p = paper[i], s = suspended[i];
        paper[i] = dye_word::limit_hi(static_cast<SInt32>(dye_word::cyan(p) + dye_word::cyan(s)),
                                          static_cast<SInt32>(dye_word::magenta(p) + dye_word::magenta(s)),
                                          static_cast<SInt32>(dye_word::yellow(p) + dye_word::yellow(s)));
        suspended[i] = 0;
        water[i] = 0.0f;
      }
      changed = true;
    }
    if (changed) {
      put_extended(depth_db, y, area.left, count, paper);
      put_extended(wet_db, y, area.left, count, suspended);
      put_extended(second_db, y, area.left, count, reinterpret_cast<UInt32*>(water));
    }
  }

  is_dry = 1;
  wet_area = kEmptyWetArea;
  if (found.left < found.right) {
    wet_area = found;
    is_dry = 0;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Diffusion

void water_color_layer::diffuse_step() {
  static constexpr SInt16 kOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  diffuse_pass<2>(kOrder, 16);
}

void water_color_layer::diffuse_step_small() {
  static constexpr SInt16 kOrder[8] = {4, 0, 12, 8, 6, 2, 14, 10};
  diffuse_pass<1>(kOrder, 8);
}

// The pass with neighbours at distance kReach: a window of 2 kReach + 1 rows around the centre row, each
// row read once (read copies see the values from before the pass) and written back once it leaves the
// window (the written rows accumulate every flow into them).
template <int kReach>
void water_color_layer::diffuse_pass(const SInt16* order, int directions) {
  constexpr int kRows = 2 * kReach + 1;
  if (is_dry) return;
  const Rect pass = grown_in_layer(wet_area, kReach, height, width);
  if (pass.right <= pass.left || pass.bottom <= pass.top) return;
  if (!use_diffusion_buffers(static_cast<SInt16>(width + 2 * kReach))) return;
  use_directional_diffusion_tables();

  const SInt16 x0 = static_cast<SInt16>(pass.left - kReach);  // column of element 0 of every row
  const SInt16 n = static_cast<SInt16>(pass.right - pass.left + 2 * kReach);
  const bool grain = grain_body != nullptr;

  UInt32* rd[kRows];
  UInt32* wd[kRows];
  float* rw[kRows];
  float* ww[kRows];
  for (int k = 0; k < kRows; ++k) {
    rd[k] = rdbuf[k];
    wd[k] = wdbuf[k];
    rw[k] = rwbuf[k];
    ww[k] = wwbuf[k];
  }
  auto load = [&](int slot, SInt16 y) {
    sus_dye_get(y, x0, n, rd[slot]);
    sus_water_get(y, x0, n, rw[slot]);
    std::copy_n(rd[slot], n, wd[slot]);
    std::copy_n(rw[slot], n, ww[slot]);
  };
  auto flush = [&](int slot, SInt16 y) {
    put_extended(wet_db, y, x0, n, wd[slot]);
    put_extended(second_db, y, x0, n, reinterpret_cast<UInt32*>(ww[slot]));
  };
  // The surface sample of a layer pixel: the paper grain at its canvas position, or 0 without a grain.
  auto sample = [&](SInt16 x, SInt16 y) -> SInt16 {
    return grain ? grain_load_pixel(static_cast<SInt16>(x + offset_h), static_cast<SInt16>(y + offset_v)) : 0;
  };

  // Slot k of the window holds row (centre - kReach + k).
  for (int k = 0; k < kRows - 1; ++k) load(k + 1, static_cast<SInt16>(pass.top - kReach + k));
  for (SInt16 y = pass.top; y < pass.bottom; ++y) {
    // Shift the window one row: the top row leaves (written back), row y + kReach enters.
    if (y > pass.top) flush(0, static_cast<SInt16>(y - kReach - 1));
    UInt32* const rd0 = rd[0];
    UInt32* const wd0 = wd[0];
    float* const rw0 = rw[0];
    float* const ww0 = ww[0];
    for (int k = 0; k < kRows - 1; ++k) {
      rd[k] = rd[k + 1];
      wd[k] = wd[k + 1];
      rw[k] = rw[k + 1];
      ww[k] = ww[k + 1];
    }
    rd[kRows - 1] = rd0;
    wd[kRows - 1] = wd0;
    rw[kRows - 1] = rw0;
    ww[kRows - 1] = ww0;
    load(kRows - 1, static_cast<SInt16>(y + kReach));

    for (SInt16 x = pass.left; x < pass.right; ++x) {
      const int i = x - x0;
      const float w = rw[kReach][i];
      if (w <= 0.0f) continue;
      const SInt16 sc = sample(x, y);
      int best_row = 0, best_col = 0;
      float best = 0.0f;
      for (int k = 0; k < directions; ++k) {
        const SInt16 d = order[k];
        const int du = kDirU[d] * kReach / 2, dv = kDirV[d] * kReach / 2;
        const int row = kReach - dv, col = i + du;
        const float a = value(w - rw[row][col],
                              static_cast<SInt16>(sample(static_cast<SInt16>(x + du), static_cast<SInt16>(y - dv)) - sc), d);
        if (k == 0 || a > best) {
          best = a;
          best_row = row;
          best_col = col;
        }
      }
      diffuse(rd[kReach][i], w, wd[kReach][i], ww[kReach][i], rw[best_row][best_col], wd[best_row][best_col],
              ww[best_row][best_col]);
    }
  }
  // The rows still in the window are written back.
  for (int k = 0; k < kRows; ++k) flush(k, static_cast<SInt16>(pass.bottom - 1 - kReach + k));

  wet_area = grown_in_layer(wet_area, kReach, height, width);
}

template void water_color_layer::diffuse_pass<1>(const SInt16*, int);
template void water_color_layer::diffuse_pass<2>(const SInt16*, int);

void water_color_layer::dirvec(SInt16 d, float& u, float& v) {
  u = v = 0.0f;
  if (d < 0 || d > 15) return;
  u = kDirU[d];
  v = kDirV[d];
  const float length = std::sqrt(u * u + v * v);
  u /= length;
  v /= length;
}

void water_color_layer::use_directional_diffusion_tables() {
  const float direction = bdef.diffuse_direction;
  const float amount = bdef.diffuse_direction_amount;
  const bool accurate = bdef.diffuse_accurate != 0;
  if (diffuse_direc_ready && direction == installed_diffuse_direc && amount == installed_diffuse_direc_amount &&
      accurate == installed_diffuse_accurate)
    return;
  for (float& t : diffuse_direc_table) t = 0.0f;
  const SInt16 step = accurate ? 2 : 1;
  const float c = static_cast<float>(std::cos(static_cast<double>(direction)));
  const float s = static_cast<float>(std::sin(static_cast<double>(direction)));
  for (SInt16 i = 0; i <= 15; i = static_cast<SInt16>(i + step)) {
    SInt16 j = static_cast<SInt16>(i + step);
    if (j >= 16) j = 0;
    float ui, vi, uj, vj;
    dirvec(i, ui, vi);
    dirvec(j, uj, vj);
    if (uj * s - vj * c <= 0.00001f && vi * c - ui * s <= 0.00001f) {
      constexpr float kTwoPi = 6.2831855f;
      float ai = std::atan2(vi, ui);
      if (ai < 0.0f) ai += kTwoPi;
      float aj = std::atan2(vj, uj);
      if (aj < ai) aj += kTwoPi;
      const float w = 1.0f - (direction - ai) / (aj - ai);
      diffuse_direc_table[i] = w;
      diffuse_direc_table[j] = 1.0f - w;
      break;
    }
  }
  diffuse_direc_ready = true;
  installed_diffuse_direc = direction;
  installed_diffuse_direc_amount = amount;
  installed_diffuse_accurate = accurate;
}

float water_color_layer::value(float wd, SInt16 sd, SInt16 d) {
  const float t = diffuse_direc_table[d & 15];
  const float r = RandomBuffer::Next();
  float a = static_cast<float>(sd) * bdef.capillary_factor + wd;
  if (t > 0.0f && static_cast<double>(t) > static_cast<double>(r)) a = a + bdef.diffuse_direction_amount * 40.0f;
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(r));
}

void water_color_layer::diffuse(UInt32 orig, float ws, UInt32& src_dye, float& src_water, float wd, UInt32& dst_dye,
                                float& dst_water) {
  const float flow = (ws - wd) * bdef.diffusion_amount;
  if (!(flow > 0.0f)) return;
  if (src_dye != 0 || dst_dye != 0) {
    const SInt32 f = DoubleToFixed(static_cast<double>(flow / ws));
    const SInt32 o[3] = {static_cast<SInt32>(dye_word::cyan(orig)), static_cast<SInt32>(dye_word::magenta(orig)),
                         static_cast<SInt32>(dye_word::yellow(orig))};
    const SInt32 s[3] = {static_cast<SInt32>(dye_word::cyan(src_dye)),
                         static_cast<SInt32>(dye_word::magenta(src_dye)),
                         static_cast<SInt32>(dye_word::yellow(src_dye))};
    const SInt32 t[3] = {static_cast<SInt32>(dye_word::cyan(dst_dye)),
                         static_cast<SInt32>(dye_word::magenta(dst_dye)),
                         static_cast<SInt32>(dye_word::yellow(dst_dye))};
    SInt32 ns[3], nt[3];
    for (int k = 0; k < 3; ++k) {
      const SInt32 moved = static_cast<SInt16>((static_cast<SInt64>(o[k]) * f) >> 16);
      // A diffusion amount above 1 can move more than the source holds: the source stops at 0.
      ns[k] = std::max(s[k] - moved, 0);
      nt[k] = t[k] + moved;
    }
    src_dye = dye_word::limit_lo(ns[0], ns[1], ns[2]);
    dst_dye = dye_word::limit_hi(nt[0], nt[1], nt[2]);
  }
  src_water = src_water - flow;
  dst_water = dst_water + flow;
}

bool water_color_layer::use_diffusion_buffers(SInt16 n) {
  if (n <= rwbuffersize) return true;
  free_diffusion_buffers();
  for (int i = 0; i < kWindowRows; ++i) {
    rdbuf[i] = new (std::nothrow) UInt32[static_cast<size_t>(n)];
    wdbuf[i] = new (std::nothrow) UInt32[static_cast<size_t>(n)];
    rwbuf[i] = new (std::nothrow) float[static_cast<size_t>(n)];
    wwbuf[i] = new (std::nothrow) float[static_cast<size_t>(n)];
    if (!rdbuf[i] || !wdbuf[i] || !rwbuf[i] || !wwbuf[i]) {
      free_diffusion_buffers();
      stop_alert(kOutOfMemoryAlert);
      return false;
    }
  }
  rwbuffersize = n;
  return true;
}
