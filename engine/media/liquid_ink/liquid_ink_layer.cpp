/*
 * Creates liquid-ink layers, owns the scratch rows they share, and turns a layer's height and
 * colour planes into visible pixels. Create builds the image and both planes, secures the buffers
 * and only then links the layer into the canvas. Drawing walks the area one row at a time with the
 * heights of two adjacent rows in hand, so that each pixel becomes a cell with four corner
 * heights. Those corners give a case code, the code gives a coverage, and the coverage becomes the
 * mask byte, with optional lighting of the colour. The buffers are static and indexed by thread
 * number, so assure_private_buffers must succeed before a getter's result is used.
 */
#include "engine/media/liquid_ink/liquid_ink_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/media/common/media_layer.h"
#include "engine/media/impasto/impasto_lighting.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"

// Counted in entries, not bytes. A nonzero value means all three row arrays exist, because a
// failed allocation resets it to 0.
SInt32 liquid_ink_layer::gRowSize = 0;
float** liquid_ink_layer::gRowVal1 = nullptr;
float** liquid_ink_layer::gRowVal2 = nullptr;
UInt32** liquid_ink_layer::gScanBuf = nullptr;
SInt32 liquid_ink_layer::gSoftenBufSize = 0;
UInt32** liquid_ink_layer::gSoftenBuf = nullptr;

namespace {

constexpr SInt16 kOutOfMemoryAlert = 11;
constexpr SInt16 kNewLiquidInkLayerToken = 308;
constexpr SInt16 kLiquidInkNameList = 624;
constexpr SInt32 kSoftenBufWords = 30000;
// The top byte works as an inverse coverage: 255 means no ink and 0 means full ink.
constexpr UInt32 kTransparentBlack = 0xFF000000u;
// The height of no ink, -0.5, as the plane's fill word.
constexpr float kNoInk = -0.5f;

// The light weights of a new layer: 0.3 and 0.7 first, specular 1229 and diffuse 2867 (0.3 and 0.7 in
// 1/4096), no clone colour.
photvecent new_layer_light() {
  photvecent light;
  light.first[0] = 0.3f;
  light.first[1] = 0.7f;
  light.first[2] = 0.0f;
  light.specular_weight = 1229;
  light.diffuse_weight = 2867;
  light.clone_weight = 0;
  return light;
}

template <class T>
void free_rows(T**& rows, int n) {
  // Because the pointer is nulled after freeing, a second call does nothing and the getters answer
  // null instead of a stale block.
  if (rows == nullptr) return;
  for (int t = 0; t < n; ++t) DisposePtr(reinterpret_cast<Ptr>(rows[t]));
  delete[] rows;
  rows = nullptr;
}

// A new per-thread array of n blocks of `bytes` each, each asked of the picture-memory budget first; false
// at the first refusal (what was made stays in `rows` for the caller to free).
template <class T>
bool make_rows(T**& rows, int n, SInt32 bytes) {
  // The trailing () zeroes the slots, so after a refusal part-way the blocks never reached are
  // null, not garbage, when free_rows walks the array.
  rows = new (std::nothrow) T*[n]();
  if (rows == nullptr) return false;
  for (int t = 0; t < n; ++t) {
    if (!RIP_memory_prep(static_cast<unsigned long long>(bytes))) return false;
    rows[t] = reinterpret_cast<T*>(NewPtr(bytes));
    if (rows[t] == nullptr) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Coverage fractions

float GetHeightDeltaFrac(float a, float b, float t) { return (a - t) / (a - b); }
float GetTriangleRounderFrac(float p, float q) { return p * q * 0.5f; }
float GetTwoTriangleRounderFrac(float p, float q, float r, float s) { return p * q * 0.5f + r * s * 0.5f; }
float GetTrapezoidRounderFrac(float p, float q) { return (p + q) * 0.5f; }
float GetMinusTriangleRounderFrac(float p, float q) { return 1.0f - p * q * 0.5f; }
// More coverage gives a smaller byte: f = 0.25 gives 0.75 x 255 = 191.25, stored as 191.
SInt16 GetMaskGivenFrac(float f) { return myround((1.0f - f) * 255.0f); }
float fast_sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

// ---------------------------------------------------------------------------------------------------------
// The layer

liquid_ink_layer::liquid_ink_layer() { kind = kKindLiquidInk; }

bool liquid_ink_layer::PoseAsFloatingPictureType(bool pose) {
  kind = pose ? kKindPixelLayer : kKindLiquidInk;
  for (picture_database* db : {&second_db, &depth_db})
    if (static_cast<IPictureDatabase*>(*db) != nullptr) (*db)->SetValid(!pose);
  return true;
}

liquid_ink_layer* liquid_ink_layer::Create(canvas* c, bool near_current) {
  if (c == nullptr) return nullptr;
  // The edit area carries no option to reuse an existing liquid-ink layer here: a new one is always made.
  auto* l = new (std::nothrow) liquid_ink_layer();
  if (l == nullptr) {
    stop_alert(kOutOfMemoryAlert);
    return nullptr;
  }
  // The planes are made in order and the chain stops at the first failure. The height plane is
  // filled by word, so -0.5 is passed as its float bit pattern, not as a converted integer.
  if (!make_media_layer(c, l, kKindLiquidInk, kTransparentBlack, kLiquidInkNameList) ||
      !make_media_plane(l, l->depth_db, std::bit_cast<UInt32>(kNoInk), tile_data_ink) ||
      !make_media_plane(l, l->second_db, kTransparentBlack, tile_data_pixels))
    return nullptr;
  // The fill height -0.5 lies below this threshold, so a new layer draws as empty.
  l->ink_threshold = 0.0f;
  l->relief_scale = 0.0f;
  l->ink_light = new_layer_light();
  // Done before linking, so that on failure the layer can be disposed of while the canvas does not
  // yet refer to it.
  if (!l->assure_private_buffers()) {
    dispose_cruiser(l);
    return nullptr;
  }
  link_media_layer(c, l, near_current);
  return l;
}

void do_new_liquid_ink_layer(bool single, bool near_current) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  if (liquid_ink_layer* l = liquid_ink_layer::Create(c, near_current)) select_new_media_layer(c, l, single, kNewLiquidInkLayerToken);
}

// ---------------------------------------------------------------------------------------------------------
// Buffers

bool liquid_ink_layer::assure_private_buffers() {
  const int n = std::max(omp_get_max_threads_t(), 1);
  bool ok = true;
  // One entry more than the width, because the last pixel's cell also needs a height to its right:
  // a layer 1000 wide needs 1001. A narrower layer keeps the longer rows already there.
  if (width + 1 > gRowSize) {
    free_rows(gRowVal1, n);
    free_rows(gRowVal2, n);
    free_rows(gScanBuf, n);
    gRowSize = width + 1;
    // Four bytes suit all three arrays, since floats and pixel words have the same size.
    const SInt32 bytes = gRowSize * 4;
    ok = make_rows(gRowVal1, n, bytes) && make_rows(gRowVal2, n, bytes) && make_rows(gScanBuf, n, bytes);
  }
  // The soften area does not depend on the layer width, so it survives a regrowth of the rows.
  if (ok && gSoftenBuf == nullptr) {
    gSoftenBufSize = kSoftenBufWords;
    ok = make_rows(gSoftenBuf, n, kSoftenBufWords * 4);
  }
  if (ok) return true;
  // With the size at 0, the next call tries the whole allocation again instead of trusting freed
  // rows.
  gRowSize = 0;
  gSoftenBufSize = 0;
  free_rows(gRowVal1, n);
  free_rows(gRowVal2, n);
  free_rows(gScanBuf, n);
  free_rows(gSoftenBuf, n);
  stop_alert(kOutOfMemoryAlert);
  return false;
}

void* liquid_ink_layer::getRowVal1() { return gRowVal1 ? gRowVal1[omp_get_thread_num_t()] : nullptr; }
void* liquid_ink_layer::getRowVal2() { return gRowVal2 ? gRowVal2[omp_get_thread_num_t()] : nullptr; }
void* liquid_ink_layer::getScanBuf() { return gScanBuf ? gScanBuf[omp_get_thread_num_t()] : nullptr; }
void* liquid_ink_layer::getSoftenBuf() { return gSoftenBuf ? gSoftenBuf[omp_get_thread_num_t()] : nullptr; }
SInt32 liquid_ink_layer::getRowSize() { return gRowSize; }
SInt32 liquid_ink_layer::getSoftenBufSize() { return gSoftenBufSize; }

// ---------------------------------------------------------------------------------------------------------
// Display

namespace {

// Reads the heights of row y, columns left .. left + count, into `row`: count + 1 values when the column
// after the span exists, else count values with the last repeated.
void read_heights(picture_database& heights, SInt16 y, SInt16 left, SInt16 count, SInt16 layer_width, float* row) {
  // The height plane stores float bits in its words, so they are read straight into the float row
  // without conversion.
  auto* words = reinterpret_cast<UInt32*>(row);
  // With a layer 100 wide, left 90 and count 9 reads ten heights, while count 10 reaches the edge
  // and reads only ten, repeating the last as the eleventh.
  if (left + count < layer_width) {
    RIP_pb_get(heights, y, left, static_cast<SInt16>(count + 1), words);
  } else {
    RIP_pb_get(heights, y, left, count, words);
    row[count] = count > 0 ? row[count - 1] : kNoInk;
  }
}

// Rounds the profile near the threshold: h becomes t + sqrt(h - t) above it, t - sqrt(t - h) otherwise.
void round_heights(float* row, int n, float t) {
  for (int i = 0; i < n; ++i) {
    // The root steepens the profile close to t but keeps each height on its own side, so the inked
    // corners stay the same. With t = 0, 0.04 becomes 0.2 and -0.25 becomes -0.5.
    const float d = row[i] - t;
    row[i] = d > 0.0f ? t + fast_sqrt(d) : t - fast_sqrt(t - row[i]);
  }
}

// The coverage of a cell whose corners a (top-left), b (top-right), c (bottom-left), d (bottom-right) lie
// above t by case code (bit 0 a, 1 b, 2 c, 3 d), code not 0.
float cell_coverage(int code, float a, float b, float c, float d, float t) {
  // Each pair passed below has one corner above t and one not above it, so the divisor is never
  // zero and the result stays within 0 to 1. A new case must keep to that.
  auto H = [t](float p, float q) { return GetHeightDeltaFrac(p, q, t); };
  switch (code) {
    // With t = 0, a = 0.5 and b = c = -0.5, both legs are 0.5 and the coverage is 0.125, which
    // gives mask byte 223.
    case 1: return GetTriangleRounderFrac(H(a, b), H(a, c));
    case 2: return GetTriangleRounderFrac(H(b, a), H(b, d));
    case 3: return GetTrapezoidRounderFrac(H(a, c), H(b, d));
    case 4: return GetTriangleRounderFrac(H(c, a), H(c, d));
    case 5: return GetTrapezoidRounderFrac(H(a, b), H(c, d));
    // Two diagonal corners are inked: they count as separate triangles, with no bridge of ink
    // across the middle. Case 9 treats the other diagonal the same way.
    case 6: return GetTwoTriangleRounderFrac(H(b, a), H(b, d), H(c, a), H(c, d));
    case 7: return GetMinusTriangleRounderFrac(H(d, b), H(d, c));
    case 8: return GetTriangleRounderFrac(H(d, b), H(d, c));
    case 9: return GetTwoTriangleRounderFrac(H(a, b), H(a, c), H(d, b), H(d, c));
    case 10: return GetTrapezoidRounderFrac(H(b, a), H(d, c));
    case 11: return GetMinusTriangleRounderFrac(H(c, a), H(c, d));
    case 12: return GetTrapezoidRounderFrac(H(c, a), H(d, b));
    case 13: return GetMinusTriangleRounderFrac(H(b, a), H(b, d));
    case 14: return GetMinusTriangleRounderFrac(H(a, b), H(a, c));
    default: return 1.0f;
  }
}

// Gives the canvas its lighting map unless it has one.
void assure_canvas_lighting(canvas* c) {
  if (c == nullptr || c->emap != nullptr) return;
  auto* lighting = new (std::nothrow) emap_impasto();
  if (lighting == nullptr) return;
  // The light vector is set before the map is computed, and the canvas receives the map only once
  // it is complete.
  lighting->init_lightvec();
  lighting->compute_map();
  c->emap = lighting;
}

}  // namespace

void liquid_ink_layer::m2d_draw_R(const Rect* r) {
  // Must precede the getters below, because growing the rows frees the old blocks and would leave
  // earlier pointers dangling.
  if (!assure_private_buffers()) return;
  if (!image.valid() || !second_db.valid() || !depth_db.valid()) return;
  Rect R;
  if (r != nullptr) {
    R = *r;
  } else {
    R = bounds;
    // Subtracting the offset turns the bounds into layer coordinates: a left edge of -50 with
    // offset -50 becomes 0.
    OffsetRect(&R, static_cast<SInt16>(-offset_h), static_cast<SInt16>(-offset_v));
  }
  Rect layer_rect{0, 0, height, width};
  if (RectOutsideRect(&R, &layer_rect)) return;
  SectRect(&R, &layer_rect, &R);
  const SInt16 w = static_cast<SInt16>(R.right - R.left);
  assure_canvas_lighting(canvas::main_buffer);
  // Every row of R is written whole below, so the area needs no clearing first.

  const float t = ink_threshold;
  float* row1 = static_cast<float*>(getRowVal1());
  float* row2 = static_cast<float*>(getRowVal2());
  auto* scan = static_cast<UInt32*>(getScanBuf());
  // Primes the upper row; the loop then has to fetch only the row below each pixel row.
  read_heights(depth_db, R.top, R.left, w, width, row1);
  round_heights(row1, w + 1, t);
  for (SInt16 y = R.top; y < R.bottom; ++y) {
    if (y >= height - 1)
      std::copy_n(row1, w + 1, row2);
    else
      read_heights(depth_db, static_cast<SInt16>(y + 1), R.left, w, width, row2);
    round_heights(row2, w + 1, t);
    RIP_pb_get(second_db, y, R.left, w, scan);
    for (SInt16 x = 0; x < w; ++x) {
      const float a = row1[x], b = row1[x + 1], c = row2[x], d = row2[x + 1];
      // The comparison is strict, so a height equal to the threshold is not ink. With a and c
      // inked the code is 1 + 4 = 5, ink on the left side of the cell.
      const int code = (t < a ? 1 : 0) | (t < b ? 2 : 0) | (t < c ? 4 : 0) | (t < d ? 8 : 0);
      // Drops the colour plane's own mask byte, so that the coverage byte can be ORed in cleanly.
      const UInt32 rgb = scan[x] & 0x00FFFFFFu;
      if (code == 0) {
        // The colour is kept under the empty mask, and the lighting is skipped.
        scan[x] = kTransparentBlack | rgb;
        continue;
      }
      const UInt32 m = static_cast<UInt32>(GetMaskGivenFrac(cell_coverage(code, a, b, c, d, t))) & 0xFF;
      scan[x] = m << 24 | (relief_scale > 0.0f ? texture_point(a, b, c, rgb) : rgb);
    }
    // Only the image is written; the colour plane that filled the scan row stays as it was.
    RIP_pb_put(image, y, R.left, w, scan);
    // The lower row becomes the next upper row, so no height row is read from the plane twice.
    std::swap(row1, row2);
  }
}

UInt32 liquid_ink_layer::texture_point(float a, float b, float c, UInt32 colour) {
  canvas* cv = canvas::main_buffer;
  CEmap* lighting = cv != nullptr ? cv->emap : nullptr;
  // Without a map, for instance when its allocation failed, the ink is still drawn, but flat.
  if (lighting == nullptr || lighting->map == nullptr) return colour;
  const float dx = (b - a) * relief_scale;
  const float dy = (c - a) * relief_scale;
  // Scales the slope vector (dx, dy, 1) to length 4096. With dx = 0.75 and dy = 0 the length is
  // 1.25, so n is about 3277 and the first component about -2457.
  const float n = fsqrtrecip(dx * dx + dy * dy + 1.0f, 0.5f, 3.0f) * 4096.0f;
  const SInt16 normal[2] = {static_cast<SInt16>(toolbox_detail::TruncToInt32(-dx * n)),
                            static_cast<SInt16>(toolbox_detail::TruncToInt32(dy * n))};
  // Times 16 brings a channel from 0..255 to 0..4080, close to the 4096 scale of the normal and
  // the light weights, and still within SInt16.
  const SInt16 rgb[3] = {static_cast<SInt16>(((colour >> 16) & 0xFF) * 16),
                         static_cast<SInt16>(((colour >> 8) & 0xFF) * 16), static_cast<SInt16>((colour & 0xFF) * 16)};
  return lighting->xrender_shade(normal, &ink_light, rgb);
}
