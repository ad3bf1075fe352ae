// The digital oil tool's paint model: the canvas pickup into the wells and the paint laid on one pixel.
#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/media/common/toggle_alpha.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

namespace {

// Turns a 0..255 channel or alpha value into a 0..1 fraction by multiplication.
constexpr float kInv255 = 1.0f / 255.0f;
// Amounts below this count as zero. Testing against it before a division keeps near-empty paint
// sums out of the denominators.
constexpr float kTiny = 1e-6f;

// A null picture is outside everywhere, so callers test the pointer and the bounds in one call.
// The upper bounds are exclusive.
bool inside(const picture* p, SInt32 x, SInt32 y) {
  return p != nullptr && x >= 0 && y >= 0 && x < p->width && y < p->height;
}

// The database takes the row before the column, and both are narrowed to 16 bits, so coordinates
// are bounded by the caller first. The word starts at 0 in case the read leaves it alone.
UInt32 read_pixel(IPictureDatabase* db, SInt32 x, SInt32 y) {
  UInt32 w = 0;
  RIP_pb_get(db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &w);
  return w;
}

// The height word (low 16 bits) at (x, y) of the main drawing picture's depth plane; flat without one.
UInt32 drawing_depth(SInt32 x, SInt32 y) {
  // The host table holds a pointer to a pointer, so both levels are tested before the picture is
  // used.
  picture* p = glbTinvolo.main_drawing_picture != nullptr ? *glbTinvolo.main_drawing_picture : nullptr;
  if (!inside(p, x, y) || !p->depth_db.valid()) return 0x8000;
  return read_pixel(p->depth_db, x, y) & 0xFFFFu;
}

// Without a brush state record the mode is 1, the value for which the mask byte has no effect on
// the paint.
UInt8 mask_mode() { return pBSR != nullptr ? pBSR->mask_mode : 1; }

}  // namespace

// Splits a pixel into floats that stay on the 0..255 scale, with alpha in the top byte; callers
// scale by kInv255 where they need fractions.
void GetRealPixel(UInt32 p, float& a, float& r, float& g, float& b) {
  a = static_cast<float>(p >> 24);
  r = static_cast<float>((p >> 16) & 0xFF);
  g = static_cast<float>((p >> 8) & 0xFF);
  b = static_cast<float>(p & 0xFF);
}

namespace {

// RoundReal saturates and turns a NaN into 0, so after the clamp the result fits a byte whatever
// float comes in.
UInt32 channel(float c) { return static_cast<UInt32>(std::clamp(RoundReal(c), 0, 255)); }

UInt32 pack(UInt32 top, float r, float g, float b) {
  return (top << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace

// Mixes the paint over dst by a / 255 and keeps the top byte of dst. With a = 127.5, red 200 over
// red 100 gives 150. Strengths at either end return early, so nothing is lost to rounding there.
UInt32 AlphaBlend(float a, float r, float g, float b, UInt32 dst) {
  if (a < kTiny) return dst;
  const UInt32 top = dst >> 24;
  if (255.0f - a < kTiny) return pack(top, r, g, b);
  const float t = a * kInv255;
  float da, dr, dg, db;
  GetRealPixel(dst, da, dr, dg, db);
  return pack(top, r * t + dr * (1.0f - t), g * t + dg * (1.0f - t), b * t + db * (1.0f - t));
}

// Blends two partly transparent colours and also computes the joint alpha. With both alphas at one
// half, out is 0.75, and 200 over 100 gives (100 + 50 - 25) / 0.75, about 167. The early return
// for tiny a keeps out above zero, so the division holds even over an empty dst.
UInt32 AlphaBlendEx(float a, float r, float g, float b, UInt32 dst) {
  if (a < kTiny) return dst;
  if (255.0f - a < kTiny) return pack(channel(a), r, g, b);
  float da, dr, dg, db;
  GetRealPixel(dst, da, dr, dg, db);
  const float sa = a * kInv255;
  da *= kInv255;
  const float out = sa + da - da * sa;
  auto mix = [&](float c, float d) { return (sa * c + da * d - da * sa * d) / out; };
  return pack(channel(out * 255.0f), mix(r, dr), mix(g, dg), mix(b, db));
}

// Blends two channels per multiplication and keeps the alpha of b. Negative differences rely on
// unsigned wrap-around, and the added 1 offsets the loss from dividing by 256 instead of 255. For
// green 200 over 100 at alpha 128, 100 * 256 + 101 * 128 = 38528, whose high byte is 150.
UInt32 gPixelBlend(UInt32 a, UInt32 b) {
  const UInt32 alpha = a >> 24;
  if (alpha == 0) return b;
  if (alpha == 255) return a;
  const UInt32 hi = (b & 0xFF00FF00u) + (((a >> 8) & 0xFFu) - ((b >> 8) & 0xFFu) + 1u) * alpha;
  const UInt32 lo = ((((a & 0x00FF00FFu) - (b & 0x00FF00FFu) + 0x00010001u) * alpha) >> 8) + (b & 0x00FF00FFu);
  return (hi & 0xFF00FF00u) | (lo & 0x00FF00FFu);
}

// Integer counterpart of AlphaBlendEx, with alphas widened to 16 bits. When both are transparent
// it returns b; when only b is, it returns a unchanged, which lets an empty well take its first
// colour whole.
UInt32 gPixelAlphaBlend(UInt32 a, UInt32 b) {
  const UInt32 Aa = (a >> 24) * 257u;
  const UInt32 Ab = (b >> 24) * 257u;
  if (Aa == 0) return b;
  if (Aa == 65535u || Ab == 0) return a;
  if (Ab == 65535u) return gPixelBlend(a, b);
  const UInt32 e = Ab + (((65535u - Ab) * (Aa + 1u)) >> 16);
  // 255 * 16843009 is exactly 2^32 - 1 and Aa + k never exceeds e, so f * part fits 32 bits and
  // its top byte is the finished channel. Two alphas of 128 give e = 49279, f = 341 and k = 16383,
  // and 200 over 100 becomes 167.
  const UInt32 f = 16843009u / e;
  const UInt32 k = ((65535u - Aa) * Ab) >> 16;
  auto part = [&](int shift) { return ((a >> shift) & 0xFFu) * Aa + ((b >> shift) & 0xFFu) * k; };
  const UInt32 red = ((f * part(16)) >> 8) & 0xFF0000u;
  const UInt32 green = ((f * part(8)) >> 16) & 0xFF00u;
  const UInt32 blue = (f * part(0)) >> 24;
  return ((e >> 8) << 24) | red | green | blue;
}

// Layer pixels are held with their alpha toggled, so they are toggled before the blend and again
// after it. A stored top byte of 0xFF has no colour to mix with, and the paint is packed there
// directly.
void CDigitalOilTool::DoAlphaBlend(float a, float r, float g, float b, UInt32* pixel, bool layer) {
  if (!layer) {
    *pixel = AlphaBlend(a, r, g, b, *pixel);
    return;
  }
  if (a < kTiny) return;
  if ((*pixel >> 24) == 0xFF)
    *pixel = ToggleAlpha(pack(channel(a), r, g, b));
  else
    *pixel = ToggleAlpha(AlphaBlendEx(a, r, g, b, ToggleAlpha(*pixel)));
}

// Picks one source for the sample, in order: the clone source, the composite below and including
// the picture, the mask, then the picture's own pixels. The coordinates are those of pic and must
// already lie inside it.
UInt32 CDigitalOilTool::CanvasSample(SInt32 qx, SInt32 qy, bool cloning) const {
  if (cloning) {
    picture* source = *glbTinvolo.clone_source;
    const auto gx = static_cast<SInt16>(qx + pic->offset_h), gy = static_cast<SInt16>(qy + pic->offset_v);
    UInt32 c = 0;
    if (auto* cv = dynamic_cast<canvas*>(source); cv != nullptr && glbFunc.load_averaged_pixel_composited != nullptr)
      c = glbFunc.load_averaged_pixel_composited(cv, gx, gy, 65536);
    else if (glbFunc.load_averaged_pixel != nullptr)
      c = glbFunc.load_averaged_pixel(source, gx, gy, 65536);
    // The caller passes a floating picture's sample through ToggleAlpha to get its strength, so
    // the top byte is cleared for that case and filled for the other.
    return pic->floating ? (c & 0x00FFFFFFu) : (c | 0xFF000000u);
  }
  if (pBSR != nullptr && pBSR->sample_canvas) {
    canvas* buffer = glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : nullptr;
    const SInt32 gx = qx + pic->offset_h, gy = qy + pic->offset_v;
    if (!inside(buffer, gx, gy)) return 0;
    // What lies below the floating picture, transparent until the reader answers.
    UInt32 below = 0;
    const bool at_g = gx < pic->width && gy < pic->height;
    if (glbFunc.pb_get_composited_below_floater != nullptr)
      glbFunc.pb_get_composited_below_floater(buffer, pic, static_cast<SInt16>(at_g ? gy : qy),
                                              static_cast<SInt16>(at_g ? gx : qx), 1, &below);
    UInt32 own = read_pixel(pic->image, qx, qy);
    auto* item = dynamic_cast<layer*>(pic);
    IRIP* raster = RIP_instance();
    // The picture's own pixel is merged into below in place. The setup call and the coordinates
    // come before the merge procedure is fetched, and when one of these pieces is absent the
    // sample is just what lies below.
    if (item != nullptr && raster != nullptr && glbFunc.float_combine_setup != nullptr) {
      glbFunc.float_combine_setup(item, false);
      raster->SetCombineCoordinates(qx, qy);
      if (MergeProc merge = raster->GetFloatCombineProc()) merge(&below, &own, 1);
    }
    return below;
  }
  if (mask != nullptr) {
    UInt32 w = 0;
    if (mask->mask != nullptr)
      RIP_pb_get_mask(mask->mask->plane, static_cast<SInt16>(qy), static_cast<SInt16>(qx), 1, &w, 3, false);
    // Spreads the mask byte over red, green and blue, so 0x80 becomes opaque grey 0xFF808080.
    // Without a mask plane w stays 0 and the sample is opaque black.
    return 0xFF000000u | (w >> 24) * 0x010101u;
  }
  return read_pixel(pic->image, qx, qy);
}

// Walks from s0 to s1 about one pixel at a time, reads the canvas once per step and updates the
// run of wells that step covers. Each well's colour, amount and, with depth on, height move
// towards what the canvas holds there.
void CDigitalOilTool::SampleCanvasPaint(const CColorMixTabletPoint& s0, const CColorMixTabletPoint& s1) {
  const SInt32 N = fWellCount;
  const bool depth_on = cbrush_do_depth != 0;
  // The previous well state is saved before any early return. AccumulatePixelComponents fades from
  // it to the new state along the quad, so when nothing is sampled both ends agree and the paint
  // stays even.
  std::copy_n(fWellColor, N, fLoadedColor);
  std::copy_n(fWellAmount, N, fLoadedAmount);
  if (depth_on) std::copy_n(fWellDepth, N, fLoadedDepth);
  if (pic == nullptr) return;

  const gCRPoint d = s1 - s0;
  const float len = d.Length();
  // Written as a negated comparison so that a NaN length returns as well.
  if (!(len >= kTiny)) return;
  const float k = 2.0f * (500.0f * len + 20000.0f) + 150.0f;
  const float viscosity = fViscosity;
  const bool cloning = Cloning();
  const bool below = pBSR != nullptr && pBSR->sample_canvas;
  const SInt32 W = fWetAmount;
  const float step = 1.0f / len;

  float t = 0.0f;
  SInt32 first = 0;
  while (first < N) {
    const float before = t;
    t += step;
    if (t == before) break;  // a step too small to advance along the segment
    const SInt32 qx = RoundReal(s0.x + d.x * t), qy = RoundReal(s0.y + d.y * t);
    // Wells are shared out by distance. With 200 wells over 50 pixels each step covers 4; with 40
    // wells over 100 pixels the first step rounds 0.4 to 0 and reads nothing, and the second
    // rounds 0.8 to 1 and fills well 0.
    const SInt32 last = std::min(RoundReal(fWellCountF * t), N);
    if (last <= first) continue;
    if (!inside(pic, qx, qy)) {
      // Wells over a spot off the picture are passed by and keep their paint.
      first = last;
      continue;
    }
    const UInt32 c = CanvasSample(qx, qy, cloning);
    SInt32 a = 255;
    if (pic->floating && mask == nullptr && !below) a = static_cast<SInt32>(ToggleAlpha(c) >> 24);

    SInt32 D = 0;
    // A negative pick means not decided yet; the depth case below may set it, and otherwise it
    // comes from the alpha.
    SInt64 pick = -1;
    if (depth_on) {
      D = std::clamp<SInt32>(static_cast<SInt32>(drawing_depth(qx, qy)) - 32768, 0, 1024);
      if (!cloning && !below) {
        // Here the relief above the flat level, not the alpha, drives the pickup, so canvas with
        // no raised paint gives a pick of 0 and the well only loses paint.
        a = D;
        const auto scaled = static_cast<SInt32>(static_cast<double>(a) * fDepthScaleInverse * 1000000.0);
        pick = static_cast<SInt32>(static_cast<float>(scaled) * fWetness);
      }
    }
    // The product is taken in 64 bits because a large wetness times 255 can pass the 32-bit range.
    // With W = 100000, alpha 255 picks 12451 and alpha 128 picks 6250, so F is about 0.5.
    if (pick < 0) pick = (static_cast<SInt64>(W) * a) >> 11;
    const SInt64 full = (static_cast<SInt64>(W) * 255) >> 11;
    // A wetness too small to give a full pick counts as full strength, like no wetness at all.
    const float F = W > 0 && full > 0 ? static_cast<float>(pick) / static_cast<float>(full) : 1.0f;

    for (SInt32 j = first; j < last; ++j) {
      // Flipping runs the wells from the other end, matching the flipped position in
      // AccumulatePixelComponents.
      const SInt32 i = fFlipped ? N - 1 - j : j;
      if (depth_on) fWellDepth[i] = D;
      const float z =
          static_cast<float>(fNoise.SNoise(fNoiseOffset, RoundReal(static_cast<float>(i) * k))) / 65535.0f + 1.0f;
      const float w = 1.0f - fEdgeProfile[i];
      SInt64 amt = fWellAmount[i];
      // The emptier the well is against its load, the more strongly the canvas colour tints it. An
      // empty well uses 1, which avoids a division by zero.
      const float ratio = fPaintLoad == 0 ? 64.0f : amt > 0 ? fPaintLoadF / static_cast<float>(amt) : 1.0f;
      SInt32 b;
      // A canvas richer than the well feeds it a quarter of the difference, shaped by profile and
      // noise and capped at W: from 1000 towards 5000 gives 2000 when both factors are 1. The
      // colour strength b is capped at 64 of 255, so one sample cannot take over a well that holds
      // opaque paint.
      if (pick > amt) {
        amt += RoundReal(fProfile[i] * z * 0.25f * static_cast<float>(pick - amt));
        amt = std::min<SInt64>(amt, W);
        b = std::min(2 * RoundReal(w * F * ratio * z * fBlend), 64);
      } else {
        b = pick == 0 ? 0 : std::min(2 * RoundReal(w * F * ratio * z * fBlend), 32);
        SInt64 loss = RoundReal(z * viscosity * (2.0f - fProfile[i]));
        // Paint on the canvas slows the drying by a sixteenth of the pick: a pick of 1600 cuts a
        // loss of 250 to 150. A loss no larger than that share stands as it is.
        if (pick > 0 && loss > (pick >> 4)) loss -= pick >> 4;
        amt = std::max<SInt64>(amt - loss, 0);
      }
      // Cloning changes the colours only, so the wells do not run dry from it.
      if (!cloning) fWellAmount[i] = static_cast<SInt32>(amt);
      // An empty colour word takes the sample at its full strength instead of the small tint.
      if (fWellColor[i] == 0) b = a;
      fWellColor[i] = gPixelAlphaBlend((static_cast<UInt32>(b) << 24) | (c & 0x00FFFFFFu), fWellColor[i]);
    }
    first = last;
  }
}

// Gathers the paint from the wells, shapes it by the dab phase and lays it on the pixel. The
// result tells the rasteriser whether the pixel counts as done, not whether it was changed: paint
// may be laid and false returned.
bool CDigitalOilTool::ApplyPaint(UInt32* pixel, UInt32* depth, UInt8 mask_byte, UInt8 grain,
                                 const CColorMixTabletPoint& pair, float coverage, SInt32 x, SInt32 y, bool edge) {
  if (coverage < kTiny || engine_bdef().opacity < kTiny || fOpacity < kTiny) return false;
  if (pic != nullptr && pic->floating && mask == nullptr) {
    const bool paint_transparent = pBSR != nullptr && pBSR->into_layer == 1;
    // On a floating picture an empty pixel, top byte 0xFF, stays empty unless the brush state
    // allows painting into it.
    if (pixel != nullptr && (*pixel >> 24) == 0xFF && !paint_transparent) return false;
    if (mask_byte == 255 && mask_mode() != 1) return false;
  }
  float A = coverage, R = 0, G = 0, B = 0, P = 0, E = 0, M = 0, H = 0;
  if (!AccumulatePixelComponents(A, R, G, B, P, E, M, H, depth, pair)) return false;
  const float A0 = A;
  bool faded = false;
  float merged = A0;
  if (ApplyBrushProfile(A, P, pair, coverage, faded))
    merged = DepthGrainMergePixel(A, R, G, B, P, E, M, H, pixel, depth, mask_byte, grain, faded, x, y, edge);
  // A here already includes the fade, so a pixel faded to 200 counts as done when more than 40
  // survives the later steps. If the profile rejects the pixel, merged is still A0 and E decides,
  // so a bristle gap well inside the stroke counts as done too.
  return E > 0.8f && A * 0.2f < merged;
}

// Averages the wells under one pixel, across the stroke by v and along it by u. It returns false
// when the wells hold no usable paint; otherwise A ends in kTiny..255 and the colours are plain,
// not multiplied by alpha.
bool CDigitalOilTool::AccumulatePixelComponents(float& A, float& R, float& G, float& B, float& P, float& E, float& M,
                                                float& H, const UInt32* depth, const CColorMixTabletPoint& pair) {
  const SInt32 N = fWellCount;
  const float C = fCellsPerPixel;
  const float u = pair.x, v = pair.y;
  const float top = static_cast<float>(N - 1);
  const float pos = fFlipped ? (1.0f - v) * top : v * top;
  const float lo = std::max(pos - C / 2.0f, 0.0f);
  const float hi = std::min(pos + C / 2.0f, top);
  auto cell = [N](SInt32 i) { return std::clamp<SInt32>(i, 0, N - 1); };
  const SInt32 i0 = cell(RoundReal(lo + 0.5f));
  const SInt32 i1 = cell(RoundReal(hi - 0.5f));
  const SInt32 f = std::max(i0 - 1, 0);
  float wf = 0.5f, wl = 0.5f;
  // A window wider than one cell weights its end cells by overlap. At pos 50.3 with C = 4 it spans
  // 48.3 to 52.3: cell 48 weighs 0.7, cells 49 to 51 weigh 1 and cell 52 weighs 0.3, which adds up
  // to 4. Narrower windows use two halves. Near the first and last well the window is cut but
  // still divided by C, which thins the paint there.
  if (C > 1.0f) {
    wf = 1.0f - (lo - static_cast<float>(f));
    wl = hi - static_cast<float>(i1);
  }
  const bool depth_on = cbrush_do_depth != 0;

  float n = 0, sa = 0, sa0 = 0, R0 = 0, G0 = 0, B0 = 0, M0 = 0, H0 = 0;
  double Hd = 0, H0d = 0;
  auto add = [&](SInt32 i, float weight) {
    P += fProfile[i] * weight;
    n += fNoiseProfile[i] * weight;
    E += fEdgeFalloff[i] * weight;
    M += static_cast<float>(static_cast<UInt32>(fWellAmount[i])) * weight;
    M0 += static_cast<float>(static_cast<UInt32>(fLoadedAmount[i])) * weight;
    if (depth_on) {
      const auto h = static_cast<UInt32>(fWellDepth[i]), h0 = static_cast<UInt32>(fLoadedDepth[i]);
      if (C > 1.0f) {
        H += static_cast<float>(h) * weight;
        H0 += static_cast<float>(h0) * weight;
      } else {
        Hd += static_cast<double>(h) * weight;
        H0d += static_cast<double>(h0) * weight;
      }
    }
    float a, r, g, b;
    GetRealPixel(fWellColor[i], a, r, g, b);
    // Colours are summed by alpha, so empty wells do not darken the average.
    float alpha = a * weight;
    sa += alpha;
    R += r * alpha;
    G += g * alpha;
    B += b * alpha;
    GetRealPixel(fLoadedColor[i], a, r, g, b);
    alpha = a * weight;
    sa0 += alpha;
    R0 += r * alpha;
    G0 += g * alpha;
    B0 += b * alpha;
  };
  add(f, wf);
  add(i1, wl);
  for (SInt32 i = i0; i < i1; ++i) add(i, 1.0f);
  if (depth_on && !(C > 1.0f)) {
    H = static_cast<float>(Hd);
    H0 = static_cast<float>(H0d);
  }

  const float norm = C > 1.0f ? 1.0f / C : 1.0f;
  P *= norm;
  n *= norm;
  E *= norm;
  if (sa < kTiny || E < kTiny) return false;
  // The saved state rules at along 0 and the current one at along 1, so the strength changes
  // gradually over the quad.
  A *= (sa * u + sa0 * (1.0f - u)) * norm * E;
  if (!(depth != nullptr && depth_on)) {
    if (n < kTiny) return false;
    A *= n;
  }
  if (A < kTiny) return false;
  if (sa0 < kTiny) {
    R /= sa;
    G /= sa;
    B /= sa;
  } else {
    // Each state's colour is divided by its own alpha sum before the mix. At u = 0.25, a current
    // 200 and a saved 100 give 125.
    R = R * u / sa + R0 * (1.0f - u) / sa0;
    G = G * u / sa + G0 * (1.0f - u) / sa0;
    B = B * u / sa + B0 * (1.0f - u) / sa0;
  }
  M = (M * u + M0 * (1.0f - u)) * norm;
  if (depth_on) H = (H * u + H0 * (1.0f - u)) * norm;
  if (M < kTiny) return false;
  A = std::min(A, 255.0f);
  return true;
}

// Gives dabs and stroke ends a ragged outline by cutting pixels below a noisy threshold and fading
// those just above it. Phases not listed in the switch pass through unchanged.
bool CDigitalOilTool::ApplyBrushProfile(float& A, float P, const CColorMixTabletPoint& pair, float, bool& faded) {
  const float along = pair.x, across = pair.y;
  const float Br = fBristling, L = fQuadEdgeLength;
  auto noise = [this](SInt32 nx, SInt32 ny) { return static_cast<double>(fNoise.SNoise(nx, ny)) / 65535.0; };
  switch (fDabPhase) {
    case 0: {
      const float K = 20000.0f * L + 800000.0f;
      const double u =
          noise(WrapAdd(fNoiseOffset, RoundReal(along * K * 0.5f)), RoundReal(across * K));
      const double x = 1.5 * Br * (u - 0.5) + 0.5;
      // The bell peaks at the dab's centre and noise shifts its rim. With x at 0.5 the middle of a
      // side gives 0.216 + 0.12, about 0.34, and keeps a tenth of its strength, while a corner
      // gives about 0.17 and is cut.
      const double g = static_cast<double>(OilGauss(along - 0.5)) * OilGauss(across - 0.5) + 0.3 * 0.8 * x;
      if (g <= 0.3) return false;
      if (g < 0.65) {
        A = static_cast<float>(A * ((g - 0.3) / 0.35));
        faded = true;
      }
      break;
    }
    case 1:
    case 3:
    case 4: {
      const float c = 1.0f - fClumpiness;
      const float K = (c >= 0.01f ? 40000.0f * c : 400.0f) * L + 400000.0f;
      const float lowT = 0.5f - 0.15f * Br;
      const float shift = 0.25f * P - 0.45f;
      // The profile P moves the cut per bristle: a P of 1 shifts by -0.2 and a P of 0 by -0.45, so
      // fuller bristles reach further. Phase 4 mirrors the others and fades towards along 1
      // instead of along 0.
      const float w = std::clamp(fDabPhase == 4 ? along - shift : along + shift, 0.0f, 1.0f);
      const float G = fDabPhase == 4 ? OilGauss(w) : OilGauss(1.0 - w);
      const double u = noise(WrapAdd(fNoiseOffset, RoundReal(K * w * 0.0001f)), RoundReal((2.0f * across - 1.0f) * K));
      const double x = 0.75 * Br * (u - 0.5) + 0.5;
      const double g = x * lowT * 0.8 + G;
      if (g <= lowT) return false;
      if (g < 0.6) {
        A = static_cast<float>(A * ((g - lowT) / (0.6 - lowT)));
        faded = true;
      }
      break;
    }
    default:
      break;
  }
  return A >= kTiny;
}

// Weakens the paint by trail, mask, grain and opacity in turn, then writes colour and height.
// Returns the strength left, which may be below kTiny when a step used it up and nothing was
// written.
float CDigitalOilTool::DepthGrainMergePixel(float A, float R, float G, float B, float P, float E, float M, float H,
                                            UInt32* pixel, UInt32* depth, UInt8 mask_byte, UInt8 grain, bool faded,
                                            SInt32 x, SInt32 y, bool edge) {
  const float T = fTrailLength;
  // Paint thins out once a well holds less than the trail length. M is above zero here, so a trail
  // length of 0 never reaches the division.
  if (M < T) {
    A *= M / T;
    if (A < kTiny) return A;
  }
  if (mask_mode() != 1) {
    // The mask byte is subtracted, not multiplied: 200 under a mask of 55 leaves 145, and a mask
    // of 255 blocks everything because A is at most 255.
    A -= static_cast<float>(mask_byte);
    if (A < kTiny) return A;
  }
  const bool depth_on = depth != nullptr && cbrush_do_depth;
  float h = 0, hn = 0, m = 0;
  if (depth_on) {
    h = static_cast<float>(static_cast<SInt32>(*depth & 0xFFFFu) - 32768);
    hn = h * 1000000.0f * fDepthScaleInverse * 0.000001f;
    m = std::min(M * 0.000001f, 1.0f);
  }
  float ratio = 0.0f;
  if (fPaintLoadF > kTiny)
    ratio = M / fPaintLoadF;
  else if (static_cast<float>(fWetAmount) > kTiny)
    ratio = M / static_cast<float>(fWetAmount);
  ratio = std::min(ratio, 1.0f);
  // Grain is left out where raised paint already covers the canvas.
  if (!(depth_on && hn >= kTiny)) {
    ApplyGrain(A, grain, ratio);
    if (A < kTiny) return A;
  }
  A *= engine_bdef().opacity * fOpacity;
  if (pixel != nullptr && cbrush_do_color) {
    if (mask == nullptr)
      DoAlphaBlend(A, R, G, B, pixel, pic != nullptr && pic->floating);
    else
      DoAlphaBlend(A, B, 0, 0, pixel, false);
  }
  if (depth_on) {
    const float L = fQuadEdgeLength;
    double s;
    if (fDabPhase == 0) {
      const float K2 = 400.0f * L + 20000.0f;
      const auto n = fNoise.SNoise(RoundReal(static_cast<float>(fNoiseOffset) + static_cast<float>(x) * K2),
                                   RoundReal(static_cast<float>(fNoiseOffset) + static_cast<float>(y) * K2));
      s = (static_cast<double>(n) * 0.5) / 65535.0 + 0.5;
    } else {
      // This noise depends on the dab count and not on the pixel, so the whole dab gets one height
      // factor; phase 0 above varies it per pixel. The unsigned product wraps instead of
      // overflowing.
      const double u =
          static_cast<double>(fNoise.SNoise(WrapAdd(fNoiseOffset, static_cast<SInt32>(5000u * static_cast<UInt32>(fDabCount))),
                                            fNoiseOffset)) /
          65535.0;
      s = (u * 0.5) * (0.25 * fBristling + 0.75) + 0.75;
    }
    ApplyDepth(depth, static_cast<float>(A * s), P * E, m, H, h, hn, faded, edge);
  }
  return A;
}

void CDigitalOilTool::ApplyGrain(float& A, UInt8 grain, float ratio) {
  if (!(fGrainInverse < 1.0f)) return;
  float t = 0.0f;
  if (fGrainInverse > 0.0f)
    t = std::min(A * (static_cast<float>(255 - grain) * kInv255) * fGrainPower * fGrainFraction, 255.0f);
  const float dry = 1.0f - ratio;
  // Grain grows with the square of dryness: at ratio 0.5 a quarter of the way is taken, so A = 200
  // with a target of 100 becomes 175. A full well shows none.
  A += (t - A) * dry * dry;
}

void CDigitalOilTool::ApplyDepth(UInt32* depth, float Ad, float pe, float m, float Hw, float h, float hn, bool faded,
                                 bool edge) {
  const float d = engine_bdef().depth;
  SInt32 base = 32768;
  // Below the flat level the new paint builds on the dent, so h = -100 gives a base of 32668.
  // Raised paint keeps the flat base, because Hn is then the whole height.
  if (h < 0.0f) base = std::max(RoundReal(h) + 32768, 0);
  const float T = Ad * m * d;
  float Hn;
  if (fDabPhase == 0) {
    Hn = fDepthFraction * T;
  } else {
    const float src = fDabPhase == 2 ? Hw : h;
    const float cur = h;
    const float q = std::min(hn + m, 1.0f);
    float lim = std::min(cur, static_cast<float>(static_cast<double>(fDepthScale) * q * (1.0f - pe)));
    // Wetness and pressure together set how far the height moves from its source to the limit; if
    // either is 0 the source height stays.
    lim = src + (lim - src) * fWetness * fPressure;
    Hn = std::max(T, lim) * fDepthFraction;
    // A partly covered side pixel cannot raise paint that is already there.
    if (edge && h > 0.0f) Hn = std::min(h, Hn);
  }
  // A faded pixel moves only part of the way down: from 400 towards 200 at Ad = 127.5 gives 300.
  if (faded && h > 0.0f && Hn > 0.0f && h > T) Hn = std::min(h, h + (Hn - h) * Ad * kInv255);
  // Heights stay inside the 16-bit word.
  const double height = std::trunc(static_cast<double>(Hn)) + base;
  // A NaN would pass through std::clamp, and converting it to an integer is undefined, so it
  // becomes the base height.
  const double clamped = std::isnan(height) ? static_cast<double>(base) : std::clamp(height, 0.0, 65535.0);
  *depth = static_cast<UInt32>(clamped);
}
