// The preview lists of brush variants, sizes and opacities: singletons made by the first start-up and
// found by later ones.
#pragma once

class BrushListPreviews {
 public:
  static BrushListPreviews* getInstance();
};

class BrushSizePreviews {
 public:
  static BrushSizePreviews* getInstance();
};

class BrushOpacityPreviews {
 public:
  static BrushOpacityPreviews* getInstance();
};
