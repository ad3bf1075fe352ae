#include "engine/picture/model/picture_revert.h"

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/selection_state.h"

namespace {


// Removes the document's content: friskets, annotations, layers, masks, marquee and selection.
void empty_document(canvas* c) {
  c->frisket_flag1 = 0;
  if (!emptyqueue(&c->friskets)) {
    free_frisket_queue(&c->friskets);
    initqueue(&c->friskets);
  }
  free_annotations(c);
  set_floating_picture(c, nullptr);
  while (cruiser* child = first_in<cruiser>(&c->children)) {
    remqueue(&child->link);
    child->link.next = child->link.prev = nullptr;
    dispose_cruiser(child);
  }
  dispose_mask_params(c);
  cleanup_edges(c);
  do_selection_none(c);
  cleanup_edges(c);
}

// Gives the canvas an image plane of the new size; false (alert 73) when it cannot be made.
bool replace_image(canvas* c, SInt16 height, SInt16 width) {
  canvas* t = new canvas();
  t->height = height;
  t->width = width;
  t->bounds.bottom = height;
  t->bounds.right = width;
  if (!picture_database::new_database(t->image, t, width, height, c->image)) {
    dispose_picture(t);
    stop_alert(73);
    return false;
  }
  RIP_dispose_database(c->image);
  c->image = t->image;
  c->image.owner = c;
  c->height = height;
  c->width = width;
  c->bounds = t->bounds;
  // The depth plane is made after the new size is set, so that it matches the image plane.
  if (c->depth_db.valid()) {
    RIP_dispose_database(c->depth_db);
    create_impasto_db(c);
  }
  // The plane is the canvas's now: the temporary canvas lets go of it before it goes.
  t->image.release();
  dispose_picture(t);
  return true;
}

}  // namespace

picture* revert_picture(SInt16 height, SInt16 width, bool force) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return nullptr;
  if (height < 1 || height > kLargestPictureSide || width < 1 || width > kLargestPictureSide) {
    stop_alert(73);
    return nullptr;
  }
  const bool resize = c->height != height || c->width != width;
  if (resize) force = true;
  if (force) empty_document(c);
  if (resize && !replace_image(c, height, width)) return nullptr;
  if (force) {
    c->mask_name_counter = 1;
    initqueue(&c->mask_entries);
    initqueue(&c->user_masks);
    c->marquee_edges.next = c->marquee_edges.prev = nullptr;
    init_edges(c);
    TKdStringUTF8 name;
    GetIndexString(name, 400, 22);
    select_mask(c, new_mask(c, c, mask_type_canvas, name, nullptr));
  }
  return c;
}
