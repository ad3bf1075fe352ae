/*
 * Blurs a plane in place with [1, 2, 1] passes at doubling spacings. Soften turns the radius into
 * a number of full passes and a remainder; each pass runs VerticalPass into the scratch plane and
 * HorizontalPass back out of it. The kernel supplies the arithmetic, so floats and packed pixels
 * share the passes. Init must bind rows and scratch first, and the two blocks must not overlap.
 */
#include "engine/brushes/soften/soften_layers.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/toolbox_memory.h"

namespace soften_detail {

float FloatKernel::Combine(float left, float centre, float right) {
  return static_cast<float>((static_cast<double>(left) + 2.0 * centre + right) * 0.25);
}

// f may exceed 1, and then the result goes past the blur with no limit applied. With old 0 and
// taps 4, 8, 4 the blur is 6, so f 0.5 gives 3 and f 2 gives 12.
float FloatKernel::Blend(float old, float left, float centre, float right, double f) {
  const double blur = (static_cast<double>(left) + 2.0 * centre + right) * 0.25;
  return static_cast<float>(old + (blur - old) * f);
}

SInt64 PixelKernel::MakeWeight(float f) { return toolbox_detail::TruncToInt64(f * 65536.0 + 0.5); }

namespace {

// Byte k (0 blue ... 3 mask) of a pixel.
inline SInt64 byte_of(CPix p, int k) { return (p >> (8 * k)) & 0xFF; }
// The + 2 rounds to nearest: 10, 20, 31 give 83 >> 2 = 20. The largest result is 1022 >> 2 = 255,
// so no byte carries into its neighbour when Combine packs them.
inline SInt64 full_pass_byte(CPix l, CPix c, CPix r, int k) {
  return (byte_of(l, k) + 2 * byte_of(c, k) + byte_of(r, k) + 2) >> 2;
}

}  // namespace

CPix PixelKernel::Combine(CPix left, CPix centre, CPix right) {
  CPix out = 0;
  for (int k = 0; k < 4; ++k) out |= static_cast<CPix>(full_pass_byte(left, centre, right, k)) << (8 * k);
  return out;
}

CPix PixelKernel::Blend(CPix old, CPix left, CPix centre, CPix right, SInt64 w16) {
  CPix out = 0;
  for (int k = 0; k < 4; ++k) {
    const SInt64 o = byte_of(old, k);
    // A delta of -50 on an old byte of 100 with w16 0x8000 gives -24.5, which the shift takes down
    // to -25: the byte becomes 75.
    const SInt64 delta = full_pass_byte(left, centre, right, k) - o;
    // The weight is 16.16 and may exceed 1.0: the product stays far inside 64 bits for any float weight
    // that converts, and the byte is limited to its range. (A right shift of a negative value is
    // arithmetic.)
    const SInt64 v = o + ((delta * w16 + 0x8000) >> 16);
    out |= static_cast<CPix>(std::clamp<SInt64>(v, 0, 255)) << (8 * k);
  }
  return out;
}

}  // namespace soften_detail

template <class Kernel>
TSoftenLayer<Kernel>::~TSoftenLayer() {
  if (owns && rows != nullptr) DisposePtr(reinterpret_cast<Ptr>(rows));
}

template <class Kernel>
void TSoftenLayer<Kernel>::Init(SInt16 h, SInt16 w, Element* r, Element* s) {
  owns = false;
  height = h;
  width = w;
  rows = r;
  scratch = s;
}

template <class Kernel>
void TSoftenLayer<Kernel>::Soften(float r) {
  if (!(r >= 2.0f) || !std::isfinite(r)) return;
  // Radius 6 on a 100 x 100 plane: cap is 5 and L about 2.585, so full passes run at spacings 1
  // and 2 and the pass at spacing 4 is blended by 0.585. On an 8 x 8 plane radius 16 meets cap 2,
  // which leaves f at 2.
  const float half = std::min(height / 2.0f, width / 2.0f);
  const SInt16 cap = truefloor(static_cast<float>(std::log(static_cast<double>(half)) / std::log(2.0)));
  const float L = static_cast<float>(std::log(static_cast<double>(r)) / std::log(2.0));
  const SInt16 n = std::min(truefloor(L), cap);
  const float f = L - n;

  TSoftenLayer tmp;
  tmp.Init(height, width, scratch, nullptr);
  for (SInt16 i = 0; i < n; ++i) SoftenConvolution(tmp, SInt32{1} << i);
  // A plane under 2 elements high or wide has cap -1: its one pass has spacing 0 and changes nothing.
  InterpolatedSoftenConvolution(tmp, n >= 0 ? SInt32{1} << n : 0, f);
}

template <class Kernel>
void TSoftenLayer<Kernel>::SoftenConvolution(TSoftenLayer& tmp, SInt32 s) {
  VerticalPass(tmp, s);
  HorizontalPass<false>(tmp, s, {});
}

template <class Kernel>
void TSoftenLayer<Kernel>::InterpolatedSoftenConvolution(TSoftenLayer& tmp, SInt32 s, float f) {
  VerticalPass(tmp, s);
  HorizontalPass<true>(tmp, s, Kernel::MakeWeight(f));
}

template <class Kernel>
void TSoftenLayer<Kernel>::VerticalPass(TSoftenLayer& tmp, SInt32 s) const {
  const SInt32 last = height - 1;
  for (SInt32 y = 0; y < height; ++y) {
    // Neighbours beyond the first or last row are that row.
    const Element* up = RowPointer(static_cast<SInt16>(std::max<SInt32>(y - s, 0)));
    const Element* centre = RowPointer(static_cast<SInt16>(y));
    const Element* down = RowPointer(static_cast<SInt16>(std::min<SInt32>(y + s, last)));
    Element* out = tmp.RowPointer(static_cast<SInt16>(y));
    for (SInt32 x = 0; x < width; ++x) out[x] = Kernel::Combine(up[x], centre[x], down[x]);
  }
}

// The vertical half went to tmp, so when blending, out[x] still holds the value from before the
// whole pass. The taps come from tmp too, so writing the plane in place disturbs none of them.
template <class Kernel>
template <bool kBlend>
void TSoftenLayer<Kernel>::HorizontalPass(const TSoftenLayer& tmp, SInt32 s, typename Kernel::Weight weight) {
  const SInt32 last = width - 1;
  for (SInt32 y = 0; y < height; ++y) {
    const Element* in = tmp.RowPointer(static_cast<SInt16>(y));
    Element* out = RowPointer(static_cast<SInt16>(y));
    for (SInt32 x = 0; x < width; ++x) {
      const Element l = in[std::max<SInt32>(x - s, 0)], c = in[x], r = in[std::min<SInt32>(x + s, last)];
      if constexpr (kBlend)
        out[x] = Kernel::Blend(out[x], l, c, r, weight);
      else
        out[x] = Kernel::Combine(l, c, r);
    }
  }
}

template class TSoftenLayer<soften_detail::FloatKernel>;
template class TSoftenLayer<soften_detail::PixelKernel>;
