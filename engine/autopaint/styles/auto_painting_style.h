// Auto-painting styles: which brush paints, whether the strokes come from the smart strokes or are
// scattered template strokes, which smart-strokes recipe to use, the random variation of generated strokes
// and the underpainting values. Ten styles are compiled in; they live in the list `AutoPaintingStylesList`,
// addressed 1-based, filled once and kept for the life of the process.
#pragma once

#include "engine/autopaint/styles/smart_strokes_style.h"
#include "engine/foundation/types.h"

// What a style paints with.
inline constexpr SInt16 kStyleCopyPhoto = 1;
inline constexpr SInt16 kStyleSmartStrokes = 2;
inline constexpr SInt16 kStyleRandomStrokes = 3;

// One style, a plain record. Values marked 16.16 are fixed point (0x10000 is 1.0).
struct AutoPaintingStyle {
  Fixed underpaintValue = 0;            // 16.16; the underpainting's value
  SInt16 edgeType = 0;                  // underpainting edge: 0 none, 1 rectangle, 2 oval, 3 jagged
  SInt16 colorItem = 0;                 // colour menu item; item + 1 gives the colour scheme
  SInt16 spareIndex = 0;                // carried only
  char category[kBrushKeyLength] = {};  // brush category key
  char variant[kBrushKeyLength] = {};   // brush variant key
  SInt16 kind = 0;                      // kStyleCopyPhoto, kStyleSmartStrokes or kStyleRandomStrokes
  SInt16 smartStrokesStyle = 0;         // 1-based index into SmartStrokesStylesList
  Fixed spareValue = 0;                 // 16.16, carried only
  SInt16 strokeNumber = 0;              // template stroke of random strokes
  Fixed randomness = 0;                 // 16.16, relative spread of the randomised quantities
  UInt8 randomPressure = 0;
  Fixed pressure = 0;                   // 16.16
  UInt8 randomScale = 0;
  Fixed scale = 0;                      // 16.16
  UInt8 randomAngle = 0;
  Fixed angle = 0;                      // 16.16 radians
  Fixed radiusScale = 0;                // 16.16, brush radius factor of a random-strokes run
  Fixed density = 0;                    // 16.16, stroke density of a random-strokes run
};

// The template every compiled-in style starts from, and the style selected while the list is empty.
extern const AutoPaintingStyle autopainting_init_style;
extern const AutoPaintingStyle autopainting_default_style;
// The custom style; reset to autopainting_init_style when the custom style is removed.
extern AutoPaintingStyle custom_style;

// The list of styles: a count and room for 30 records.
class AutoPaintingStylesList : public OneBasedList<AutoPaintingStyle, 30> {
 public:
  // The list, made empty on first use and never freed.
  static AutoPaintingStylesList* instance();
};

// Appends the ten compiled-in styles in table order.
void append_compiled_in_auto_painting_styles(AutoPaintingStylesList& list);
