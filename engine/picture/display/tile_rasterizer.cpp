#include "engine/picture/display/tile_rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/foundation/toolbox/numeric_conversion.h"

namespace {

using toolbox_detail::TruncToInt32;
using toolbox_detail::WrapAdd;
using toolbox_detail::WrapSub;

// Steps of size q (> 0) needed to cover the distance p, from the quotient in 16.16: the quotient's
// fraction is truncated to 16 bits before the ceiling is taken.
// Quotients beyond 16 bits lie beyond any row (whose length fits 16 bits) and answer far beyond it.
SInt64 ceil16(SInt64 p, SInt64 q) {
  const double quotient = static_cast<double>(p) / static_cast<double>(q);
  constexpr SInt64 kFar = SInt64{1} << 40;
  if (quotient >= 32767.0) return kFar;
  if (quotient <= -32768.0) return -kFar;
  const SInt32 t = TruncToInt32(quotient * 65536.0);
  return static_cast<SInt16>((static_cast<UInt32>(t) + 0xFFFFu) >> 16);
}

// Pixels to skip along one axis before its coordinate v (step s, last value v_last) enters [lo, hi);
// -1 when it never does.
SInt64 entry_steps(SInt64 v, SInt64 s, SInt64 v_last, SInt64 lo, SInt64 hi) {
  if (v < lo) {
    if (s <= 0 || v_last < lo) return -1;
    SInt64 k = ceil16(lo - v, s);
    // The truncated quotient can fall one step short of the extent; the first pixel must lie inside.
    if (v + s * k < lo) ++k;
    return k;
  }
  if (v >= hi) {
    if (s >= 0 || v_last >= hi) return -1;
    SInt64 k = ceil16(v - (hi - 1), -s);
    if (v + s * k >= hi) ++k;
    return k;
  }
  return 0;
}

// Pixels from v (inside [lo, hi)) that stay inside, when the axis leaves the extent before v_last;
// `limit` otherwise.
SInt64 stay_steps(SInt64 v, SInt64 s, SInt64 v_last, SInt64 lo, SInt64 hi, SInt64 limit) {
  SInt64 k;
  if (s > 0 && v_last >= hi) {
    k = ceil16(hi - v, s);
    // One pixel more when the truncated quotient fell short and the next source point is still inside.
    if (k >= 0 && v + s * k < hi) ++k;
  } else if (s < 0 && v_last < lo) {
    k = ceil16(v - (lo - 1), -s);
    if (k >= 0 && v + s * k >= lo) ++k;
  } else {
    return limit;
  }
  return std::min(k, limit);
}

// n words of `from` with the mask byte dropped.
void colour_words(const UInt32* from, UInt32* to, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen words to a step: the loop's own work is shared by four vector stores.
  const __m128i colour = _mm_set1_epi32(static_cast<int>(kWindowColourBits));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_and_si128(a, colour));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_and_si128(b, colour));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_and_si128(c, colour));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), _mm_and_si128(d, colour));
  }
#endif
  for (; i < n; ++i) to[i] = from[i] & kWindowColourBits;
}

// The run's words from the tile, each and-ed with `keep` (all ones, or the colour bits alone).
void copy_run(UInt32* out, int count, const UInt32* pixels, SInt32 row_length, SInt32 x, SInt32 y, SInt32 a,
              SInt32 b, SInt16 kind, UInt32 keep) {
  if (kind == kRunAlongRow) {
    const UInt32* row = pixels + static_cast<ptrdiff_t>(y >> 16) * row_length;
    if (a == 0x10000) {
      // One source pixel per window pixel: the run is a straight copy.
      if (keep == kWindowColourBits)
        colour_words(row + (x >> 16), out, static_cast<size_t>(count));
      else
        std::memcpy(out, row + (x >> 16), sizeof(UInt32) * static_cast<size_t>(count));
      return;
    }
    for (int i = 0; i < count; ++i, x += a) out[i] = row[x >> 16] & keep;
  } else if (kind == kRunAlongColumn) {
    const UInt32* column = pixels + (x >> 16);
    for (int i = 0; i < count; ++i, y += b) out[i] = column[static_cast<ptrdiff_t>(y >> 16) * row_length] & keep;
  } else {
    for (int i = 0; i < count; ++i, x += a, y += b)
      out[i] = pixels[static_cast<ptrdiff_t>(y >> 16) * row_length + (x >> 16)] & keep;
  }
}

// The checkerboard over `count` pixels from window column h of window row r.
void checker_run(UInt32* out, int count, int r, int h) {
  UInt32 colour = (((r >> 3) ^ (h >> 3)) & 1) ? kCheckerLight : kCheckerDark;
  int left = 8 - (h & 7);
  for (int i = 0; i < count; ++i) {
    out[i] = colour;
    if (--left == 0) {
      colour = colour == kCheckerLight ? kCheckerDark : kCheckerLight;
      left = 8;
    }
  }
}

}  // namespace

void DetermineRotatedPixelExtents(UInt32* first, UInt32* end, SInt32 x, SInt32 y, SInt32 a, SInt32 b, SInt32 ymin,
                                  SInt32 xmin, SInt32 ymax, SInt32 xmax, UInt32*& run_first, SInt16& run_count,
                                  SInt32& run_x, SInt32& run_y, SInt16& run_kind) {
  run_first = first;
  run_count = 0;
  run_x = x;
  run_y = y;
  run_kind = kRunBoth;
  const SInt64 n = end - first;
  if (n <= 0) return;
  // Coordinates are followed in 64 bits, so that no far point of a long row can wrap.
  const SInt64 x_last = x + SInt64{a} * (n - 1);
  const SInt64 y_last = y + SInt64{b} * (n - 1);

  const SInt64 skip_x = entry_steps(x, a, x_last, xmin, xmax);
  if (skip_x < 0) return;
  const SInt64 skip_y = entry_steps(y, b, y_last, ymin, ymax);
  if (skip_y < 0) return;
  const SInt64 skip = std::max(skip_x, skip_y);
  if (n - skip <= 0) return;

  const SInt64 x0 = x + SInt64{a} * skip;
  const SInt64 y0 = y + SInt64{b} * skip;
  SInt64 count = stay_steps(x0, a, x_last, xmin, xmax, n - skip);
  count = std::min(count, stay_steps(y0, b, y_last, ymin, ymax, n - skip));
  if (count <= 0) return;

  run_first = first + skip;
  run_count = static_cast<SInt16>(count);
  run_x = static_cast<SInt32>(x0);
  run_y = static_cast<SInt32>(y0);
  if (b == 0 && a != 0)
    run_kind = kRunAlongRow;
  else if (a == 0 && b != 0)
    run_kind = kRunAlongColumn;
}

void RasterizeTile(SInt16 mode, const COffsetAffine2D& window_to_picture, const Rect& draw, const SInt32* start,
                   const UInt32* pixels, Rect tile, SInt16 row_length, Rect local, UInt32* buffer,
                   const Rect& window, const void* /*transfer*/, const void* /*tracing*/, const void* /*mask*/,
                   SInt32 /*zoom*/) {
  if (mode != kRasterizeTilePixels && mode != kRasterizeTileCheckerboard && mode != kRasterizeTileColours) return;
  if (mode != kRasterizeTileCheckerboard && !pixels) return;
  assert(draw.top >= window.top && draw.bottom <= window.bottom);
  assert(draw.left >= window.left && draw.right <= window.right);
  assert(local.left >= 0 && local.top >= 0 && local.right <= row_length);

  const UInt32 keep = mode == kRasterizeTileColours ? kWindowColourBits : ~UInt32{0};
  const SInt32 a = window_to_picture.a, b = window_to_picture.b;
  const SInt32 c = window_to_picture.c, d = window_to_picture.d;
  const ptrdiff_t width = window.right - window.left;

  // Two columns and rows before the visible part count as inside, so that rounding at a tile seam
  // leaves no gap; never before the tile's own first ones.
  const SInt32 xmin = local.left > 2 ? (local.left - 2) * 65536 : 0;
  const SInt32 ymin = local.top > 2 ? (local.top - 2) * 65536 : 0;
  const SInt32 xmax = local.right * 65536;
  const SInt32 ymax = local.bottom * 65536;

  // The run of the window row whose visible part starts at `first`, with the picture at (x, y) there.
  struct Run {
    UInt32* first;
    SInt16 count, kind;
    SInt32 x, y;
  };
  const auto run_of = [&](UInt32* first, SInt32 x, SInt32 y) {
    Run run;
    DetermineRotatedPixelExtents(first, first + (draw.right - draw.left), x, y, a, b, ymin, xmin, ymax, xmax,
                                 run.first, run.count, run.x, run.y, run.kind);
    return run;
  };
  // One window row's run: the checkerboard, or the tile's pixels from (run.x, run.y) on.
  const auto draw_run = [&](UInt32* row, const Run& run, int r) {
    if (mode == kRasterizeTileCheckerboard)
      checker_run(run.first, run.count, r, window.left + static_cast<int>(run.first - row));
    else
      copy_run(run.first, run.count, pixels, row_length, run.x, run.y, a, b, run.kind, keep);
  };
  SInt32 x = WrapSub(start[0], tile.left * 65536);
  SInt32 y = WrapSub(start[1], tile.top * 65536);
  if (b == 0 && c == 0) {
    // Window rows run along picture rows and start at the same column: every row takes the same columns,
    // or none when its picture row lies outside the extent.
    if (ymin >= ymax) return;
    UInt32* first = buffer + (draw.left - window.left);
    Run run = run_of(first, x, ymin);
    if (run.count <= 0) return;
    const ptrdiff_t skip = run.first - first;
    for (int r = draw.top; r < draw.bottom; ++r, y = WrapAdd(y, d)) {
      if (y < ymin || y >= ymax) continue;
      UInt32* row = buffer + (r - window.top) * width;
      run.first = row + (draw.left - window.left) + skip;
      run.y = y;
      draw_run(row, run, r);
    }
    return;
  }
  for (int r = draw.top; r < draw.bottom; ++r, x = WrapAdd(x, c), y = WrapAdd(y, d)) {
    UInt32* row = buffer + (r - window.top) * width;
    const Run run = run_of(row + (draw.left - window.left), x, y);
    if (run.count <= 0) continue;
    draw_run(row, run, r);
  }
}
