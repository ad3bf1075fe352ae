// The calls the picture layer makes into the paint media: the wet paint of digital watercolour, which the
// display and the pixel readers lay over a picture's pixels, and the impasto lighting of the canvas's
// depth. One table, filled by the media (install_media_hooks in engine/media/common/media_hooks_install.h)
// at engine start-up and whenever they attach wet paint or a lighting map to a picture, so a picture that
// carries either always finds its hooks; an empty hook does nothing.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;
class DigitalWet;
class CEmap;

// How a row of wet paint is laid over colour pixels: a canvas row keeps its mask bytes, a layer row has
// them recombined (both with the brush engine's wet fringe); a marker row is laid like a canvas row with
// fringe 0.
enum class WetPaintRow : UInt8 { kCanvas, kLayer, kMarker };

struct MediaHooks {
  // Lays `count` words of wet paint over `pixels` in place.
  void (*apply_wet_paint)(const DigitalWet* wet, UInt32* pixels, const UInt32* paint, SInt32 count,
                          WetPaintRow row) = nullptr;
  // Whether the picture's wet plane holds no paint.
  bool (*wet_all_dry)(const DigitalWet* wet) = nullptr;
  // The rectangle of the wet paint, picture coordinates.
  const Rect* (*wet_rect)(DigitalWet* wet) = nullptr;
  // Composites all wet paint of p into its image with the wet fringe and clears the wet plane.
  void (*dry_wet_paint)(picture* p) = nullptr;
  // Gives p wet paint of its own (its wet plane made when missing) under the host hook id.
  void (*attach_wet_paint)(picture* p, SInt16 hook_id) = nullptr;
  // Finds p's wet rectangle from its wet plane.
  void (*find_wet_rect)(picture* p) = nullptr;
  // Deletes p's wet paint record (the planes are the picture's) and clears the pointer.
  void (*dispose_wet_paint)(picture* p) = nullptr;

  // Shades colour rows by the depth rows under the lighting map (Renderer::apply_impasto and
  // Renderer::apply_impasto_alpha of engine/media/impasto/impasto_renderer.h).
  void (*apply_impasto)(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above,
                        int count) = nullptr;
  void (*apply_impasto_alpha)(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count,
                              bool keep_all) = nullptr;
  // Deletes a lighting map.
  void (*dispose_lighting)(CEmap* lighting) = nullptr;
};

extern MediaHooks gMediaHooks;

inline void media_hook_apply_wet_paint(const DigitalWet* wet, UInt32* pixels, const UInt32* paint, SInt32 count,
                                       WetPaintRow row) {
  if (gMediaHooks.apply_wet_paint) gMediaHooks.apply_wet_paint(wet, pixels, paint, count, row);
}
// True (nothing to lay) without a hook.
inline bool media_hook_wet_all_dry(const DigitalWet* wet) {
  return gMediaHooks.wet_all_dry == nullptr || gMediaHooks.wet_all_dry(wet);
}
// Null without a hook.
inline const Rect* media_hook_wet_rect(DigitalWet* wet) {
  return gMediaHooks.wet_rect ? gMediaHooks.wet_rect(wet) : nullptr;
}
inline void media_hook_dry_wet_paint(picture* p) {
  if (gMediaHooks.dry_wet_paint) gMediaHooks.dry_wet_paint(p);
}
inline void media_hook_attach_wet_paint(picture* p, SInt16 hook_id) {
  if (gMediaHooks.attach_wet_paint) gMediaHooks.attach_wet_paint(p, hook_id);
}
inline void media_hook_find_wet_rect(picture* p) {
  if (gMediaHooks.find_wet_rect) gMediaHooks.find_wet_rect(p);
}
inline void media_hook_dispose_wet_paint(picture* p) {
  if (gMediaHooks.dispose_wet_paint) gMediaHooks.dispose_wet_paint(p);
}
inline void media_hook_apply_impasto(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above,
                                     int count) {
  if (gMediaHooks.apply_impasto) gMediaHooks.apply_impasto(lighting, pixels, depth, above, count);
}
inline void media_hook_apply_impasto_alpha(CEmap* lighting, UInt32* pixels, const UInt32* depth,
                                           const UInt32* above, int count, bool keep_all) {
  if (gMediaHooks.apply_impasto_alpha) gMediaHooks.apply_impasto_alpha(lighting, pixels, depth, above, count, keep_all);
}
inline void media_hook_dispose_lighting(CEmap* lighting) {
  if (gMediaHooks.dispose_lighting) gMediaHooks.dispose_lighting(lighting);
}
