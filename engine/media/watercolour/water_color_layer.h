// The watercolour layer: a floating layer (kind 4) whose dye and water planes are turned into its pixels.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/picture/model/picture_model.h"

class water_color_layer : public layer {
 public:
  water_color_layer() { kind = kKindWaterColour; }

  // Re-renders the layer's pixels over r from its dye planes after they changed. The simulation and its
  // dye rendering come with the watercolour media; until then the pixels stay as they are.
  void draw_R(const Rect* r, bool flag);
};
