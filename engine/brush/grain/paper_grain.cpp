/*
 * Keeps the installed paper grain as a heap copy of the built-in texture and serves it as
 * endlessly repeating rows and pixels. Installing fills the size, origin and oil-level globals;
 * update_grain_offsets picks the shift that brush_get_grain adds to its coordinates, while
 * grain_load_pixel reads without a shift. A grain must be installed before either read.
 * Separately, compute_grain_convolution fills a 3 by 3 kernel that grain_convolve applies to a
 * caller's buffer.
 */
#include "engine/brush/grain/paper_grain.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_variables.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/selection/masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

UInt8** grain_body = nullptr;
SInt16 grain_ncols = 0;
SInt16 grain_nrows = 0;
SInt16 grain_x_ncols = 0;
SInt16 grain_col_org = 0;
SInt16 grain_row_org = 0;
SInt16 grain_frame_col_org = 0;
SInt16 grain_frame_row_org = 0;
SInt16 grain_x_offset = 0;
SInt16 grain_y_offset = 0;

SInt16 grain_direction_kernal[9] = {};
SInt32 installed_grain_direction = 0;
SInt32 installed_grain_direction_amount = 0;

namespace {

UInt8 directional_grain = 0;

// value mod size, never negative.
SInt32 wrap(SInt32 value, SInt32 size) {
  // The remainder keeps the sign of value, so -3 with size 128 gives -3 here and the loop lifts it
  // to 125. size must be above zero.
  SInt32 r = value % size;
  while (r < 0) r += size;
  return r;
}

}  // namespace

bool install_default_grain() {
  // The old grain goes first, so a failed allocation leaves no grain installed rather than the
  // previous one.
  dispose_grain();
  auto** handle = static_cast<UInt8**>(std::malloc(sizeof(UInt8*)));
  auto* body = static_cast<UInt8*>(std::malloc(kGrainBodyBytes));
  if (handle == nullptr || body == nullptr) {
    std::free(handle);
    std::free(body);
    return false;
  }
  std::memcpy(body, temp_grain_body, kGrainBodyBytes);
  *handle = body;
  grain_body = handle;
  grain_ncols = kGrainColumns;
  grain_nrows = kGrainRows;
  grain_x_ncols = kGrainRowBytes;
  grain_row_org = grain_col_org = 0;
  grain_frame_row_org = grain_frame_col_org = 0;
  // The digital oil tool scales its grain by the texture's range of values.
  const UInt8* values = temp_grain_body;
  // Starts from an inverted range so the first row sets both ends; bytes past kGrainColumns are
  // not scanned.
  oil_grain_low_level = 255;
  oil_grain_high_level = 0;
  for (int r = 0; r < kGrainRows; ++r, values += kGrainRowBytes) {
    const auto [lo, hi] = std::minmax_element(values, values + kGrainColumns);
    oil_grain_low_level = std::min(oil_grain_low_level, *lo);
    oil_grain_high_level = std::max(oil_grain_high_level, *hi);
  }
  return true;
}

void dispose_grain() {
  if (grain_body == nullptr) return;
  std::free(*grain_body);
  std::free(grain_body);
  grain_body = nullptr;
  oil_grain_low_level = 0;
  oil_grain_high_level = 255;
}

// The result is borrowed: it points into the grain body, or into a per-thread buffer that the next
// long span on that thread overwrites.
UInt8* brush_get_grain(SInt16 x, SInt16 y, SInt16 count) {
  const SInt32 org_x = GetOrgX(nullptr), org_y = GetOrgY(nullptr);
  const SInt32 r = wrap(y + org_y + grain_y_offset, grain_nrows);
  const SInt32 c = wrap(x + org_x + grain_x_offset, grain_ncols);
  UInt8* row = *grain_body + r * grain_x_ncols;
  // The stored row continues past its end for grain_x_ncols - grain_ncols values.
  if (count <= grain_x_ncols - grain_ncols) return row + c;
  // Longer spans wrap again: copy them into the calling thread's buffer.
  thread_local std::vector<UInt8> buffer;
  buffer.resize(static_cast<size_t>(count));
  for (SInt32 i = 0, col = c; i < count; ++i, col = col + 1 == grain_ncols ? 0 : col + 1) buffer[i] = row[col];
  return buffer.data();
}

UInt8 grain_load_pixel(SInt16 x, SInt16 y) {
  return (*grain_body)[wrap(y, grain_nrows) * grain_x_ncols + wrap(x, grain_ncols)];
}

void update_grain_offsets() {
  if (bdef.behavior_flags & kBehaviorRandomGrainLookup) {
    // Keeps the whole part of draw * columns / 65536: a draw of 16384 with 128 columns gives 32.
    grain_x_offset = static_cast<SInt16>((static_cast<SInt32>(FixRand()) * grain_ncols) >> 16);
    grain_y_offset = static_cast<SInt16>((static_cast<SInt32>(FixRand()) * grain_nrows) >> 16);
  } else {
    grain_x_offset = grain_col_org;
    grain_y_offset = grain_row_org;
  }
}

UInt8 GetDirectionalGrain() { return directional_grain; }

void compute_grain_convolution(SInt32 direction, SInt32 amount) {
  const double angle = direction / 65536.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double offsets[9];
  double total = 0;
  for (int i = 0; i < 9; ++i) {
    // The cell's distance along the direction: at angle 0 the three columns give -1, 0 and 1. The
    // total is then 6, so amount 1 makes side taps of -2731 and 2731 and a centre of 0.
    offsets[i] = (i % 3 - 1) * c + (i / 3 - 1) * s;
    total += std::fabs(offsets[i]);
  }
  for (int i = 0; i < 9; ++i) {
    const double tap = i == 4 ? 1.0 - amount : (total > 0 ? amount * offsets[i] / total : 0.0);
    grain_direction_kernal[i] = static_cast<SInt16>(std::lround(tap * 16384.0));
  }
  installed_grain_direction = direction;
  installed_grain_direction_amount = amount;
}

// Border pixels lack a full neighbourhood, so dst receives (rows - 2) * (cols - 2) packed bytes.
void grain_convolve(const UInt8* src, SInt16 rows, SInt16 cols, UInt8* dst) {
  for (SInt32 row = 1; row < rows - 1; ++row)
    for (SInt32 col = 1; col < cols - 1; ++col) {
      SInt32 sum = 0;
      for (int i = 0; i < 9; ++i) sum += grain_direction_kernal[i] * src[(row + i / 3 - 1) * cols + col + i % 3 - 1];
      // Drops the kernel's 14 fraction bits; a zero response is stored as 128.
      const SInt32 v = (sum + 2048) >> 14;
      *dst++ = static_cast<UInt8>(v < -128 ? 0 : v > 127 ? 255 : v + 128);
    }
}
