// The context of one walk over the tiles under a rectangle: filled by the brush engine and the brush
// classes, read by the tile walks and their tile procedures.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct contextinfo {
  void* target = nullptr;  // what the walk works for: a database handle, a picture or a tool object
  SInt16 selector = 0;     // the walk kind; the walks dispatch on it
  Rect* rect = nullptr;    // the area walked
  void* state = nullptr;   // as a rule the brush state record of the dab
  void* data = nullptr;    // the caller's own record
  bool flag = false;
};
