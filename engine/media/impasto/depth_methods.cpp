#include "engine/media/impasto/depth_methods.h"

#include <algorithm>
#include <cstdint>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/store/store_procs.h"
#include "engine/media/impasto/depth_height.h"
#include "engine/picture/raster/colour_mixing.h"

namespace {

// The change of one pixel from its coverage e, the brush state and the pixel's index.
enum class Weight { none, grain, luminance, saturation };

// Coverage e of pixel i by the message's mode; -1 when the pixel is left alone.
int64_t coverage(const VectorBrushMessage& msg, int mode, int i) {
  const int64_t m = msg.dab[i];
  if (m == 0) return -1;
  if (mode == 1) return m * 257;
  const int64_t s = msg.mask[i] >> 24;
  return mode == 2 ? (m * 257 * s + 128) >> 8 : (m * 257 * (255 - s) + 128) >> 8;
}

// The mode of a message whose rows are all present for the method, or 0 when nothing is to be done.
int usable_mode(const VectorBrushMessage* msg, const BrushStateRec* state, bool needs_src, bool needs_grain) {
  if (msg == nullptr || state == nullptr || msg->count <= 0 || msg->dab == nullptr || msg->depth == nullptr)
    return 0;
  const int mode = msg->mode & kVbmMaskModeBits;
  if (mode < 1 || mode > 3) return 0;
  if (mode != 1 && msg->mask == nullptr) return 0;
  if (needs_src && msg->src == nullptr) return 0;
  if (needs_grain && msg->grain == nullptr) return 0;
  return mode;
}

// Smoothing toward the dab's average height: h + ((((z - h) * e) >> 16) * W >> 8), when S > 0.
inline int64_t smoothed(int64_t h, int64_t e, const BrushStateRec& state) {
  if (state.depth_smoothing <= 0) return h;
  const int64_t z = z_average & 0xFFFF;
  const int64_t w = static_cast<UInt16>(state.depth_smoothing_8);
  return h + (((((z - h) * e) >> 16) * w) >> 8);
}

// The weight byte or luminance of pixel i for the weighted methods.
int64_t weight_of(Weight kind, const VectorBrushMessage& msg, int i, bool invert) {
  switch (kind) {
    case Weight::grain: {
      const int64_t g = msg.grain[i];
      return invert ? 255 - g : g;
    }
    case Weight::luminance: {
      const UInt32 p = msg.src[i];
      const int64_t l = ((((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 152 + (p & 0xFF) * 28) >> 4) & 0xFFF;
      return invert ? l ^ 0xFFF : l;
    }
    case Weight::saturation: {
      const int64_t s = (rgb2hsv(msg.src[i]) >> 16) & 0xFF;
      return invert ? 255 - s : s;
    }
    case Weight::none: break;
  }
  return 0;
}

// The raising methods: smoothing, the change by the method's weight, the direction, the clamp.
void raise_depth(VectorBrushMessage* msg, BrushStateRec* state, Weight kind) {
  const int mode = usable_mode(msg, state, kind == Weight::luminance || kind == Weight::saturation,
                               kind == Weight::grain);
  if (mode == 0) return;
  const int64_t a = static_cast<UInt16>(state->depth_amount_8);
  const bool invert = (state->z_drawing_mask & kZMaskInvert) != 0;
  const bool subtract = (state->z_drawing_mask & kZMaskSubtract) != 0;
  for (int i = 0; i < msg->count; ++i) {
    const int64_t e = coverage(*msg, mode, i);
    if (e < 0) continue;
    const int64_t h = smoothed(msg->depth[i] & 0xFFFF, e, *state);
    int64_t change = 0;
    switch (kind) {
      case Weight::none: change = (e * a) >> 15; break;
      case Weight::grain: change = (weight_of(kind, *msg, i, invert) * ((e * a) >> 8)) >> 15; break;
      case Weight::luminance: change = (weight_of(kind, *msg, i, invert) * ((e * a) >> 8)) >> 19; break;
      case Weight::saturation: change = (weight_of(kind, *msg, i, invert) * ((e * a) >> 8)) >> 12; break;
    }
    put_height(msg->depth[i], subtract ? h - change : h + change);
  }
}

}  // namespace

void vp_pen(VectorBrushMessage* msg, BrushStateRec* state) { raise_depth(msg, state, Weight::none); }
void vp_pen_grain(VectorBrushMessage* msg, BrushStateRec* state) { raise_depth(msg, state, Weight::grain); }
void vp_clone(VectorBrushMessage* msg, BrushStateRec* state) { raise_depth(msg, state, Weight::luminance); }
void vp_weaving(VectorBrushMessage* msg, BrushStateRec* state) { raise_depth(msg, state, Weight::saturation); }

void vp_pen_limit(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = usable_mode(msg, state, false, false);
  if (mode == 0) return;
  const int64_t a = static_cast<UInt16>(state->depth_amount_8);
  for (int i = 0; i < msg->count; ++i) {
    const int64_t e = coverage(*msg, mode, i);
    if (e < 0) continue;
    const int64_t h = smoothed(msg->depth[i] & 0xFFFF, e, *state);
    const int64_t change = (e * a) >> 15;
    put_height(msg->depth[i], h <= 0x8000 ? std::min<int64_t>(h + change, 0x8000) : std::max<int64_t>(h - change, 0x8000));
  }
}

void vp_vector(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = usable_mode(msg, state, true, false);
  if (mode == 0) return;
  for (int i = 0; i < msg->count; ++i) {
    const int64_t e = coverage(*msg, mode, i);
    if (e < 0) continue;
    const int64_t h = msg->depth[i] & 0xFFFF, t = msg->src[i] & 0xFFFF;
    put_height(msg->depth[i], (h * (65535 - e) + t * e) >> 16);
  }
}
