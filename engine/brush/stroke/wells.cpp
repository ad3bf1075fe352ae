#include "engine/brush/stroke/wells.h"

#include "engine/brush/catalogue/methods_category.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/picture/model/picture_model.h"

UInt32 well_init(BrushSavePnt*, UInt32 colour, bool, bool) { return colour; }

bool use_pixel_well() {
  return (get_methods_category() == 5 || (bdef.behavior_flags & kBehaviorTwoDimensionalWell) != 0) && bdef.resat != 1.0f;
}

bool use_pixel_well_depth() {
  return main_drawing_picture != nullptr && main_drawing_picture->depth_db.valid() && bdef.plow != 0.0f;
}

void pixel_well_init(Point) {}

void pixel_well_depth_init(Point) {}

Fixed last_velocity = 0x10000;

void clipped_pic_get(picture* p, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer) {
  if (p == nullptr || row < 0 || row >= p->height || !p->image.valid()) return;
  const int from = column < 0 ? 0 : column;
  const int to = column + count < p->width ? column + count : p->width;
  if (to <= from) return;
  p->image->pb_get(row, static_cast<SInt16>(from), static_cast<SInt16>(to - from), buffer + (from - column));
}
