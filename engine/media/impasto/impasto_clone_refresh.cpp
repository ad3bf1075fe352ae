/*
 * Requests a redraw of the main canvas when its lit view depends on the clone source.
 */
#include "engine/media/impasto/impasto_clone_refresh.h"

#include "engine/media/impasto/impasto_lighting.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"

SInt32 impasto_new_clone(SInt32 value) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || c->show_impasto == 0) return value;
  const auto* lighting = dynamic_cast<const emap_impasto*>(c->emap);
  // The cast also gives null for a missing map or a plain CEmap, neither of which mixes in a clone
  // colour.
  if (lighting == nullptr || lighting->clone_weight <= 0) return value;
  Rect whole{0, 0, static_cast<SInt16>(c->height), static_cast<SInt16>(c->width)};
  inval_picture_rect(c, &whole);
  return value;
}
