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
