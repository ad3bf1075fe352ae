// The settings of the auto-painting style in force: the style's brush, what kind of strokes it paints, its
// smart-strokes recipe and the parameters of generated strokes. The auto-painting object holds one; under
// the default behaviour every canvas carries its own.
#pragma once

#include "engine/autopaint/styles/auto_painting_style.h"
#include "engine/autopaint/styles/smart_strokes_style.h"
#include "engine/foundation/types.h"

class AutoPaintingSettings {
 public:
  // Announces that the style list or selection changed (update 407). Once the application has finished
  // loading, also fills the style lists when they are empty, takes over the current style (the custom
  // style when it is current) with its smart-strokes recipe, and pushes the style's underpainting values.
  // Before that every field keeps its zero value.
  AutoPaintingSettings();
  virtual ~AutoPaintingSettings();
  AutoPaintingSettings(const AutoPaintingSettings&) = delete;
  AutoPaintingSettings& operator=(const AutoPaintingSettings&) = delete;

  // The kind flags of a style kind: 1 copy the photograph, 2 smart strokes, 3 random strokes; any other
  // kind leaves the four flags as they are.
  void SetKindFlags(SInt16 kind);
  // Takes over the style's smart-strokes index, spare value, stroke number, random-stroke parameters and
  // density; clears spareFlag and sets speed to 1.0.
  void CopyStyleValues(const AutoPaintingStyle& style);

  char category[kBrushKeyLength] = {};
  char variant[kBrushKeyLength] = {};
  bool copyPhoto = false;
  bool smartStrokes = false;
  bool smartSettings = false;
  SInt16 smartStrokesStyleIndex = 0;
  Fixed spareValue = 0;
  SmartStrokesStyle smartStyle;  // copy of the recipe at smartStrokesStyleIndex
  bool randomStrokes = false;
  bool spareFlag = false;
  SInt16 strokeNumber = 0;
  Fixed randomness = 0;
  UInt8 randomPressure = 0;
  Fixed pressure = 0;
  UInt8 randomScale = 0;
  Fixed scale = 0;
  UInt8 randomAngle = 0;
  Fixed angle = 0;
  Fixed radiusScale = 0;
  Fixed speed = 0;  // 16.16; 1.0 once a style is taken over
  Fixed density = 0;
};
