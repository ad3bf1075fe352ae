// The attributes of a brush definition file: for each, its parameter element, its value form, the field
// it sets and its default or whether it is required. The reader, the validation and the defaults all
// work from this one table. An attribute's number is its row in the table.
#pragma once

#include "engine/brush/definition/brush_definition.h"

#include <cstddef>

// The twelve parameter elements, by element number.
inline constexpr int kBrushParameterElementCount = 12;
extern char const* const kBrushParameterElements[kBrushParameterElementCount];

enum class BrushValueForm : UInt8 {
  kInteger,      // 16-bit integer
  kReal,         // float
  kRealDegrees,  // float given in degrees, stored in radians
  kRadius,       // float, rounded through the 16.16 logarithm; must be above 0
  kBoolean,      // "True" or "False", stored as a byte
  kColor,        // "(r,g,b)", stored as 0x00RRGGBB
  kResType,      // four-character code
  kHexBlock,     // 88 upper-case hexadecimal digits, 44 bytes
  kText,         // Pascal string, cut to the field's capacity
  kName,         // a code by its name (the row's converter)
  kFlagList,     // flag names joined by "|" (the row's converter)
  kIgnored,      // recognised, counts as seen, sets nothing ("brush-hash")
  kSkipped,      // recognised and passed over, no seen bit ("diffuse-direction-accentuation")
};

using BrushCodeConverter = bool (BrushDefinition::*)(char const*, SInt32&);

// The values of a real the brush engine honours unless its row says less: the engine works on brush
// values in 16.16 fixed point, which holds no more.
inline constexpr double kLargestBrushReal = 32767.0;
// The largest radius: a pen's side, 2 x radius + 4 pixels, must fit 16 bits.
inline constexpr double kLargestBrushRadius = 16381.0;
// The narrowest dab shape (thinness, squeezes) as a fraction of the radius: 16.16 holds a thinner one to
// a few steps only. Above 1 the ellipse outgrows the pen, which is sized by the radius.
inline constexpr double kThinnestBrushShape = 0.001;
// The closest bristles of a static bristle dab: "speckle-scale" sets their spacing in a full-size pen (about
// 0.9 pixel per unit). Below a quarter unit they lie under a quarter pixel apart and fill the dab as one
// patch (each is drawn at least a pixel wide), while the pen build's work grows with their count.
inline constexpr double kClosestBristles = 0.25;

struct BrushAttribute {
  char const* name;
  SInt16 element;
  BrushValueForm form;
  UInt16 offset;  // of the field in BrushDefinitionPacked
  UInt16 size;    // of the field in bytes
  bool required;
  double default_value;         // record value stored when an optional attribute is absent
  BrushCodeConverter convert;   // kName and kFlagList rows
  // The values the brush engine honours, both ends included, in the file's units (degrees for kRealDegrees):
  // kReal, kRealDegrees and kRadius rows. A value outside is error kErrValueRange.
  double least;
  double most;
};

extern BrushAttribute const kBrushAttributes[kBrushAttributeRows];

// Rows [first, last) of the attributes of element number `element` (0 to 11).
struct BrushAttributeRange {
  int first;
  int last;
};
BrushAttributeRange brush_element_attributes(int element);

// The row of an attribute name in the element, or -1.
int find_brush_attribute(int element, char const* name);
