// Clone pixel methods: blends toward the source row (method codes 11, 12, 13, and 1 and 5 with a pixel
// well). Each destination pixel moves toward the source pixel at its position: c + (((s - c) * w + 0x4000)
// >> 15) per channel. With d the dab byte, m the mask value and g2 = 255 - (((255 - g) * grain) >> 16), the
// weights are (mode 1 / mode 2):
// - clone_flat_overwrite: opacity_clamped >> 1 (d only gates) / (m * opacity_x16447 + 64) >> 7;
// - clone_pen_opacity: (d * opacity_x16447 + 64) >> 7 / (d * m * opacity_x516 + 512) >> 10;
// - grain_clone_opacity: (d * g2 * opacity_x516 + 512) >> 10 / (m * d * g2 * opacity_x257) >> 17 (unsigned).
// The brush's clone flags shape the source selection:
// - obey source selection: clone_flat_overwrite leaves a pixel whose source mask byte is 128 or more; the
//   others scale the weight by the source's opacity, w * (255 - source mask) / 255 (truncated);
// - copy source selection: the plain path writes the smaller of the source's and the destination's mask
//   bytes, so the destination takes on the source's selection where the source is more opaque; it also
//   keeps mode 1 (and, except for clone_flat_overwrite, layers in modes 2 and 3) off the transparency path.
// clone_pen_opacity and grain_clone_opacity take the transparency path in modes 2 and 3 only when the
// state's `into_layer` is exactly 1.
#pragma once

#include "engine/brush/store/dab_procs.h"
#include "engine/methods/pixel/pixel_method_frame.h"

void clone_flat_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void clone_pen_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_clone_opacity(VectorBrushMessage* msg, BrushStateRec* state);

namespace clone_pixels {

// The source side shared by the clone methods: the blend toward the source pixel, the obey scaling and
// the copied mask byte. The flags are read once per call from the current brush.
struct SourceBlend : pixel_frame::KeepsMask {
  const UInt32* src;
  bool obey, copy;

  // w scaled by the source pixel's opacity under obey source selection.
  SInt32 obeyed(SInt32 i, SInt32 w) const {
    return obey ? static_cast<SInt32>((255u - (src[i] >> 24)) * static_cast<UInt32>(w) / 255u) : w;
  }
  void mix(SInt32 i, SInt32 w, UInt32, SInt32 (&c)[3]) const {
    SInt32 t[3];
    pixel_frame::channels_of(src[i], t);
    pixel_frame::blend_toward(t, w, c);
  }
  UInt32 plain_mask(SInt32 i, UInt32 p) const {
    if (!copy) return p & 0xFF000000;
    const UInt32 s = src[i] & 0xFF000000, d = p & 0xFF000000;
    return s < d ? s : d;
  }
};

// The source side for msg under the current brush's clone flags.
SourceBlend source_blend(const VectorBrushMessage* msg);

}  // namespace clone_pixels
