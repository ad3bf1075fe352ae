// The brush-class base: the computed brushes and the globals they share.
#pragma once

#include "engine/brush/globals/pixel.h"

// A computed brush. SetUp prepares it for the current definition and colour.
class CBrush {
 public:
  virtual ~CBrush() = default;
  virtual void SetUp() {}
};

// The state the brush classes share: the foreground colour as a pixel and the current brush.
struct CBrushGlobals {
  CPixel color;
  CBrush* current_brush = nullptr;
};

// Number of brush-class instances, indexed by brush type.
inline constexpr int kBrushTypeCount = 22;

// Creates the brush-class globals and the brush instances and stores them in the host's globals.
void CBrushInit();
