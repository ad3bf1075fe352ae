#include "engine/brush/previews/brush_previews.h"

// The lists publish no pictures yet: each is an empty singleton.
BrushListPreviews* BrushListPreviews::getInstance() {
  static BrushListPreviews instance;
  return &instance;
}

BrushSizePreviews* BrushSizePreviews::getInstance() {
  static BrushSizePreviews instance;
  return &instance;
}

BrushOpacityPreviews* BrushOpacityPreviews::getInstance() {
  static BrushOpacityPreviews instance;
  return &instance;
}
