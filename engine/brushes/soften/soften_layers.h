// Soften filters: planes of floats (`CFloatLayer`) or packed pixels (`CPixelLayer`) over rows the caller
// owns, blurred in place by a fractional radius.
//
// The blur is a cascade of separable [1, 2, 1] / 4 passes whose taps lie 1, 2, 4, ... elements apart, so
// each pass roughly doubles the blur radius; a last pass is blended in by the fractional part of log2 of
// the radius, so that radii from 2 up are reached smoothly. A neighbour outside the plane is replaced by
// the edge element. Each pass runs vertically from the plane into a scratch plane of the same size, then
// horizontally from the scratch back into the plane. Nothing is allocated: the caller hands over both the
// rows and a scratch block of height x width elements.
//
// Arithmetic per element:
//   CFloatLayer  full pass (l + 2c + r) x 0.25 in double, stored as float; blended half
//                old + (blur - old) x f in double.
//   CPixelLayer  each of the four bytes (mask byte included) on its own: full pass (l + 2c + r + 2) >> 2;
//                blended half old + (((blur - old) x w16 + 0x8000) >> 16), w16 = trunc(f x 65536 + 0.5),
//                limited to 0..255 (f may exceed 1 on a plane too small for the radius).
#pragma once

#include "engine/foundation/types.h"

// One packed pixel: mask byte in bits 24-31, then red, green, blue.
using CPix = UInt32;

namespace soften_detail {

// The element arithmetic of a plane kind.
// Combine is the full pass of (left, centre, right); Blend is old + (that - old) x the blend weight, the
// weight made once per pass from f by MakeWeight.
struct FloatKernel {
  using Element = float;
  using Weight = double;
  static Weight MakeWeight(float f) { return f; }
  static Element Combine(Element left, Element centre, Element right);
  static Element Blend(Element old, Element left, Element centre, Element right, Weight f);
};

struct PixelKernel {
  using Element = CPix;
  using Weight = SInt64;  // w16: f in 16.16, rounded
  static Weight MakeWeight(float f);
  static Element Combine(Element left, Element centre, Element right);
  static Element Blend(Element old, Element left, Element centre, Element right, Weight w16);
};

}  // namespace soften_detail

template <class Kernel>
class TSoftenLayer {
 public:
  using Element = typename Kernel::Element;

  TSoftenLayer() = default;
  // Frees the rows with DisposePtr when the plane owns them.
  ~TSoftenLayer();
  TSoftenLayer(const TSoftenLayer&) = delete;
  TSoftenLayer& operator=(const TSoftenLayer&) = delete;

  // Binds the plane to the caller's rows (height x width elements, row after row) and scratch block of the
  // same size; the plane does not own them.
  void Init(SInt16 height, SInt16 width, Element* rows, Element* scratch);

  Element* RowPointer(SInt16 y) const { return rows + static_cast<SInt32>(y) * width; }
  SInt16 RowIncrement() const { return width; }
  SInt16 Width() const { return width; }
  SInt16 Height() const { return height; }

  // Blurs the plane in place by radius r. Below 2 (or not finite) nothing changes. The number of full
  // passes is limited by the plane's size: at most floor(log2(min(height, width) / 2)) + 1 passes run,
  // the last blended by what is left of log2 r (which may then exceed 1). A plane 1 element high or
  // wide never changes.
  void Soften(float r);
  // One full pass with tap spacing s (0 leaves the plane as it is).
  void SoftenConvolution(TSoftenLayer& tmp, SInt32 s);
  // One pass with tap spacing s whose horizontal half is blended into the plane by f.
  void InterpolatedSoftenConvolution(TSoftenLayer& tmp, SInt32 s, float f);

  bool owns = false;
  SInt16 height = 0;
  SInt16 width = 0;
  Element* rows = nullptr;
  Element* scratch = nullptr;

 private:
  // Vertical half of a pass: this plane into tmp.
  void VerticalPass(TSoftenLayer& tmp, SInt32 s) const;
  // Horizontal half: tmp into this plane; with kBlend each element blended in by the weight.
  template <bool kBlend>
  void HorizontalPass(const TSoftenLayer& tmp, SInt32 s, typename Kernel::Weight weight);
};

class CFloatLayer : public TSoftenLayer<soften_detail::FloatKernel> {};
class CPixelLayer : public TSoftenLayer<soften_detail::PixelKernel> {};

extern template class TSoftenLayer<soften_detail::FloatKernel>;
extern template class TSoftenLayer<soften_detail::PixelKernel>;
