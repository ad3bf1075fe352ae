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

  // One step of the watercolour simulation: true and the changed rectangle in `changed` after a step, false
  // and (0, 0, 0, 0) when the layer is dry. The simulation comes with the watercolour media; until then every
  // layer answers as a dry one.
  bool suspension_loop(Rect* changed);

  UInt8 is_dry = 0;                // no wet paint: the area below is empty
  Rect wet_area{0, 0, 0, 0};       // the area that still holds wet paint, layer coordinates
  UInt8 delayed_diffuse = 0;       // the brush's "delayed-diffuse": diffusion waits for the batch end
  UInt32 last_deposit_ticks = 0;   // TickCount of the last deposit made while diffusion waits
};

// Makes a new watercolour layer on the current canvas the selected floater. The layer comes with the
// watercolour media; until then nothing is made and the selection stays.
void do_new_water_color_layer(bool undoable, bool flag);
