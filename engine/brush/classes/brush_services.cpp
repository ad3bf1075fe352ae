// The services every brush class uses: pixel and mask mixing, gradient and pattern lookup, colour
// jitter and the wrap-around aliases of a seamlessly tiling picture.
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/classes/brush_colour_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

namespace {

SInt32 channel(UInt32 pixel, int shift) { return static_cast<SInt32>((pixel >> shift) & 0xFF); }

// c moved toward s by the 16.16 amount.
SInt32 toward(SInt32 s, SInt32 c, SInt32 amount) {
  // Adding 32768 before the shift rounds to nearest, for falling values too: at amount 32768 both
  // 100 toward 200 and 200 toward 100 give 150.
  return c + static_cast<SInt32>((static_cast<int64_t>(s - c) * amount + 32768) >> 16);
}

bool smooths_depth(SInt32 dab_type) {
  switch (dab_type) {
    case kDabCamelHair: case kDabFlat: case kDabPaletteKnife: case kDabBristleSpray: case kDabLineAirbrush:
    case kDabBlendCamelHair: case kDabBlendFlat:
      return true;
    default:
      return false;
  }
}

UInt32 mix_depth(UInt32 source, UInt32 destination, SInt32 amount) {
  BrushStateRec const& state = *pBSR;
  int64_t d = destination & 0xFFFF;
  if (smooths_depth(engine_bdef().dab_type) && state.depth_smoothing > 0) {
    const int64_t s = source & 0xFFFF;
    // Each shift rounds down in turn. With s 1000, d 200, amount 32768 and smoothing 128, the gap
    // of 800 gives 400, then 200, so d becomes 400.
    d += (state.depth_smoothing_8 * (((s - d) * amount) >> 16)) >> 8;
  }
  // A shift of 15, not 16, doubles the step: at amount 65536 a depth_amount_8 of 100 moves the
  // height by 200.
  int64_t e = (static_cast<int64_t>(state.depth_amount_8) * amount) >> 15;
  if ((state.z_drawing_mask & kZMaskSubtract) != 0) e = -e;
  d += e;
  // The upper 16 bits of the destination are not carried into the result.
  return static_cast<UInt32>(std::clamp<int64_t>(d, 0, 65535));
}

}  // namespace

UInt32 NewBrushMix(UInt32 source, UInt32 destination, SInt32 amount, bool depth) {
  if (depth) return amount == 0 ? destination : mix_depth(source, destination, amount);
  BrushStateRec const& state = *pBSR;
  if (state.into_layer) {
    // Brings 0..65536 down to 0..255: 65536 gives 255 and 32768 gives 127, where a plain shift by
    // 8 would reach 256. The channels below still mix by the unreduced amount.
    const int alpha = (amount - (amount >> 8)) >> 8;
    SInt16 m, r, g, b;
    if (!trans_mask_load(destination, alpha, m, r, g, b)) return destination;
    return trans_mask_encode(m, std::clamp(toward(channel(source, 16), r, amount), 0, 255),
                             std::clamp(toward(channel(source, 8), g, amount), 0, 255),
                             std::clamp(toward(channel(source, 0), b, amount), 0, 255));
  }
  if (state.mask_mode == 2 || state.mask_mode == 3) {
    const int64_t m = state.mask_mode == 2 ? destination >> 24 : 255 - (destination >> 24);
    int64_t t = m * amount;
    // Approximates a division by 255. A mask byte of 255 turns 65536 into 65535, which after
    // rounding still carries a channel all the way to the source.
    t = (t + (t >> 8)) >> 8;
    amount = static_cast<SInt32>(t);
  }
  // The paper rule sees the amount after the mask scaling, so bare paper that the mask shuts out
  // entirely (amount 0) stays unpainted.
  return NewBrushMixColour(source, destination, amount);
}

bool bare_paper(picture const* target, UInt32 pixel) {
  return target != nullptr && target->is_canvas && pBSR != nullptr && ((pixel ^ pBSR->paper_color) & 0xFFFFFF) == 0;
}

UInt8 NewBrushMaskMix(UInt8 source, UInt8 destination, SInt32 amount) {
  return static_cast<UInt8>(destination + ((static_cast<int64_t>(amount) * (source - destination) + 32768) >> 16));
}

CPixel GradientLookup(float position) {
  if (glbFunc.test_update_ramp != nullptr) glbFunc.test_update_ramp();
  CPixel out;
  auto const* ramp = glbTinvolo.sample_ramp != nullptr ? static_cast<UInt32 const*>(*glbTinvolo.sample_ramp) : nullptr;
  if (ramp == nullptr) return out;
  // NaN is caught first because clamp would pass it through and its conversion to an integer is
  // undefined. Position 0.5 gives 32768 and entry 2048; 1.0 gives 65536 and entry 4096, the last.
  const double scaled = std::isnan(position) ? 0.0 : std::round(static_cast<double>(position) * 65536.0);
  const SInt32 i = static_cast<SInt32>(std::clamp(scaled, 0.0, 65536.0));
  out.Put(ramp[i >> 4]);
  return out;
}

CPixel PatternLookup(float u, float v) {
  CPixel out;
  picture* source = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
  if (source == nullptr) return out;
  const Fixed a = DoubleToFixed(static_cast<double>(source->width) * v);
  const Fixed b = DoubleToFixed(static_cast<double>(source->height) * u);
  if (auto* composited = dynamic_cast<canvas*>(source); composited != nullptr && glbFunc.pb_get_tmap_composited) {
    out.Put(glbFunc.pb_get_tmap_composited(composited, a, b));
  } else if (glbFunc.pb_get_tmap_alpha != nullptr) {
    out.Put(glbFunc.pb_get_tmap_alpha(source, a, b));
  }
  return out;
}

CPixel PatternLookup(float u, float v, float) { return PatternLookup(u, v); }

CPixel GetRandomColor(UInt32 colour) {
  CPixel out;
  out.Put(colour);
  ColorModifyProc proc =
      glbTinvolo.standard_colormodifyproc != nullptr ? *glbTinvolo.standard_colormodifyproc : nullptr;
  if (proc == &jitter_hsvcolor) {
    out.Put(jitter_pixel_hsv(colour));
    return out;
  }
  // Selector 2 gates the change, 1 chooses the HSV route and 3 rewrites the word it is pointed at.
  if (proc == nullptr || !proc(2, nullptr, &colour)) return out;
  if (proc(1, nullptr, &colour)) {
    UInt32 hsv = rgb2hsv(colour);
    proc(3, nullptr, &hsv);
    out.Put(hsv2rgb(hsv));
  } else {
    proc(3, nullptr, &colour);
    out.Put(colour);
  }
  return out;
}

// Walks a ring round the starting point, each move relative to where the last one left x and y, so
// the caller must start index at 0 and pass all three back untouched. In mode 1 the places are, in
// tiles along and across, (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1).
bool CBrush::NextWrapAroundAlias(short& index, float& x, float& y, picture* pic) {
  if (pic == nullptr || pic->wraps == 0) return false;
  const int mode = pic->wrap_type;
  if (mode < 1 || mode > 3) return false;  // no alias moves: the walk ends at once
  const float W = pic->width, H = pic->height, S = pic->wrap_offset;
  // Mode 3 is mode 2 with the axes exchanged.
  float& along = mode == 3 ? y : x;
  float& across = mode == 3 ? x : y;
  const float L = mode == 3 ? H : W;
  const float C = mode == 3 ? W : H;
  // Added on the step to the next row and taken off on each step back, so the rows on either side
  // shift opposite ways and the middle one not at all.
  const float offset = mode == 1 ? 0.0f : S;
  switch (index) {
    case 0: case 6: case 7:
      along += L;
      break;
    case 1:
      across += C;
      along += offset;
      break;
    case 2: case 3:
      along -= L;
      break;
    case 4: case 5:
      across -= C;
      along -= offset;
      break;
    default:
      along -= L;
      across -= C;
      along -= offset;
      return false;
  }
  ++index;
  return true;
}
