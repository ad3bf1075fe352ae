// Impasto lighting of a canvas: its lighting map `emap_impasto` and the set-up that gives a canvas its
// impasto (lighting and depth plane).
#pragma once

#include "engine/media/impasto/emap.h"

class canvas;

// The canvas's lighting. Its map failing to build raises fatal alert 11; its clone colour comes from the
// clone source.
class emap_impasto : public CEmap {
 public:
  emap_impasto() = default;
  bool compute_map() override;
  // Reads the clone source's tile-map colour at (x * width * 8, y * height * 8) into colour (1/4096 units);
  // whether there is a clone source.
  bool get_clone_color(SInt32 x, SInt32 y, SInt16* colour) override;

  // Canvas impasto settings kept with the lighting; nothing here reads them.
  SInt32 setting_scale = 92682;
  UInt8 setting_flag = 0;
  SInt16 setting_level = 15555;
  SInt16 setting_percent = 100;
  SInt32 setting_offset = 0;
  SInt16 setting_weight = 4096;
  UInt8 setting_on[2] = {1, 1};
  SInt32 setting_unit = 65536;
};

// Gives the canvas its lighting (the default light, map built) unless it has one, then its depth plane.
// When the depth plane cannot be made the lighting is deleted again. Whether the canvas has a depth plane;
// false too when the lighting cannot be allocated.
bool create_impasto(canvas* c);
