/*
 * Lights displayed rows in place, using the depth plane as the surface. Both entry points pass
 * through one routine that computes normals into a shared scratch row, shades them there and hands
 * each pixel to a small rule for mixing by coverage. Because the scratch row is shared, only one
 * row may be shaded at a time.
 */
#include "engine/media/impasto/impasto_renderer.h"

#include <algorithm>
#include <new>

#include "engine/media/impasto/emap.h"

UInt32* CMemory::itembuf = nullptr;

CMemory::CMemory() { itembuf = new (std::nothrow) UInt32[kRowWords + 4]; }

CMemory::~CMemory() {
  delete[] itembuf;
  itembuf = nullptr;
}

CMemory& CMemory::getInstance() {
  static CMemory instance;
  return instance;
}

namespace {

// Shades `count` pixels in pieces the scratch row holds and hands each pixel with its shaded colour and
// coverage byte to `put`.
template <typename Put>
void shade_row(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count, Put put) {
  // Called for its side effect: the first call constructs the instance, which allocates itembuf,
  // so it must come before the read below.
  CMemory::getInstance();
  UInt32* scratch = CMemory::itembuf;
  if (lighting == nullptr || scratch == nullptr || pixels == nullptr || depth == nullptr || above == nullptr ||
      count <= 0)
    return;
  if (lighting->map == nullptr && !lighting->compute_map()) return;
  for (int start = 0; start < count; start += CMemory::kRowWords) {
    const int length = std::min(CMemory::kRowWords, count - start);
    // Later pieces take the last depth of the piece before, so no seam appears every 16382 pixels;
    // the row's first pixel is its own neighbour and gets no x slope.
    const UInt32 left = depth[start == 0 ? 0 : start - 1];
    lighting->compute_normals(depth + start, above + start, scratch, left, length);
    lighting->render_shaded(pixels + start, scratch, scratch, length);
    for (int i = 0; i < length; ++i) put(pixels[start + i], scratch[i], depth[start + i] >> 24);
  }
}

}  // namespace

namespace Renderer {

UInt32 mix_colors(UInt32 a, UInt32 b, UInt16 weight) {
  // Halving the weight makes 32768 the full scale. Coverage 128 gives weight 32896 and w = 16448,
  // which moves a channel from 0 toward 200 to 100.
  const SInt32 w = (weight >> 1) & 0x7FFF;
  UInt32 out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const SInt32 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<UInt32>((ca + ((w * (cb - ca) + 0x3FFF) >> 15)) & 0xFF) << shift;
  }
  return out;
}

void apply_impasto(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count) {
  shade_row(lighting, pixels, depth, above, count, [](UInt32& pixel, UInt32 shaded, UInt32 c) {
    // Full coverage takes the shaded colour directly; c * 257 stretches the other coverage bytes
    // to 16 bits.
    if (c == 255) pixel = shaded;
    else if (c != 0) pixel = mix_colors(pixel, shaded, static_cast<UInt16>(c * 257));
  });
}

void apply_impasto_alpha(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count,
                         bool keep_all) {
  shade_row(lighting, pixels, depth, above, count, [keep_all](UInt32& pixel, UInt32 shaded, UInt32 c) {
    // Saved first because both the shaded colour and the mix come back with a zero top byte.
    const UInt32 top = pixel & 0xFF000000u;
    if (c == 255 || keep_all) pixel = top | shaded;
    else if (c != 0) pixel = top | mix_colors(pixel, shaded, static_cast<UInt16>(c * 257));
  });
}

}  // namespace Renderer
