/*
 * Holds the compiled-in auto-painting styles as compact rows and expands each into a full style
 * record appended to the list. A row states only what differs from the common values; category,
 * angle, randomness and the spare value are shared constants. A compile-time check ties the rows
 * to the application's style map, so the two cannot drift apart unnoticed. The template and custom
 * styles are built here too.
 */
#include "engine/autopaint/styles/auto_painting_style.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/core/application_styles.h"

namespace {

// The repeated 0x6666 is 26214 / 65536, about 0.4. The random flags are not set, so they keep the
// record's 0.
AutoPaintingStyle make_init_style() {
  AutoPaintingStyle s;
  s.kind = kStyleSmartStrokes;
  s.smartStrokesStyle = 0;
  s.spareValue = 0x6666;
  s.strokeNumber = 12;
  s.randomness = 0x6666;
  s.pressure = 0x6666;
  s.scale = 0x6666;
  s.angle = 0x28354;  // about 0.8 pi
  s.radiusScale = 0x6666;
  s.density = 0x6666;
  return s;
}

AutoPaintingStyle make_default_style() {
  AutoPaintingStyle s;
  s.kind = kStyleSmartStrokes;
  s.smartStrokesStyle = 0;
  s.spareValue = 0x10000;
  s.strokeNumber = 0;
  s.randomness = 0xCCCD;  // 0.8
  s.randomPressure = 1;
  s.pressure = 0xD99A;  // 0.85
  s.randomScale = 1;
  s.scale = 0xC000;  // 0.75
  s.randomAngle = 1;
  s.angle = 0x32440;  // 3.1416
  s.radiusScale = 0xC000;
  s.density = 0x10000;
  return s;
}

// One compiled-in style; a field left out takes the value most styles have: smart strokes with the
// randomised pressure, scale and angle of template stroke 14, no underpainting edge.
struct StyleRow {
  // Has no default, so each row must name one: it ends up in strncpy, which needs a non-null
  // string.
  const char* variant;
  SInt16 kind = kStyleSmartStrokes;
  SInt16 smartStrokesStyle;  // a CompiledInRecipe
  SInt16 strokeNumber = 14;
  Fixed pressure = 0xD99A;  // 0.85
  bool randomPressure = true;
  Fixed scale = 0xC000;  // 0.75
  bool randomScale = true;
  bool randomAngle = true;
  Fixed radiusScale = 0xC000;
  Fixed density = 0x8000;
  SInt16 edgeType = 0;
  SInt16 colorItem;
  SInt16 spareIndex = 0;
};

constexpr const char* kCategory = "AutoPainting Brushes";
constexpr Fixed kSpareValue = 0x8000;  // 0.5
constexpr Fixed kRandomness = 0xCCCD;  // 0.8
constexpr Fixed kAngle = 0x323AC;      // 3.1393, a little under pi

// The styles in their engine numbering: 1 oil, 2 impressionist, 3 modern, 4 illustration, ... 9 pen and ink.
constexpr StyleRow kStyles[] = {
    {.variant = "Smeary Round", .smartStrokesStyle = kRecipeOil, .edgeType = 3, .colorItem = 11},
    {.variant = "Impressionist Cloner", .smartStrokesStyle = kRecipeImpressionist, .strokeNumber = 1, .colorItem = 15},
    {.variant = "Captured Bristle", .smartStrokesStyle = kRecipeModern, .colorItem = 12},
    {.variant = "Opaque Acrylic", .smartStrokesStyle = kRecipeIllustration, .colorItem = 12},
    {.variant = "Simple Watercolor", .smartStrokesStyle = kRecipeSimpleWatercolor, .edgeType = 3, .colorItem = 18},
    {.variant = "New Simple Water", .smartStrokesStyle = kRecipeNewSimpleWater, .colorItem = 11, .spareIndex = 1},
    {.variant = "Thick and Thin Pencil",
     .kind = kStyleRandomStrokes,
     .smartStrokesStyle = kRecipePencil7,
     .strokeNumber = 11,
     .pressure = 0x999A,
     .randomAngle = false,
     .density = 0x10000,
     .edgeType = 3,
     .colorItem = 12,
     .spareIndex = 4},
    {.variant = "Thick and Thin Pencil",
     .kind = kStyleRandomStrokes,
     .smartStrokesStyle = kRecipePencil8,
     .strokeNumber = 11,
     .pressure = 0xE666,
     .randomPressure = false,
     .scale = 0x10000,
     .randomAngle = false,
     .radiusScale = 0x10000,
     .density = 0x10000,
     .edgeType = 3,
     .colorItem = 13,
     .spareIndex = 6},
    {.variant = "Grainy Variable Pencil", .smartStrokesStyle = kRecipePenAndInk, .colorItem = 19},
    {.variant = "Square Grainy Pastel",
     .smartStrokesStyle = kRecipeSquareGrainyPastel,
     .strokeNumber = 1,
     .colorItem = 11,
     .spareIndex = 8},
};

// The application's styles paint with the brush and recipe its style map names.
constexpr bool application_styles_match() {
  // Engine styles count from 1: style 1 is kStyles[0], so its map entry must name "Smeary Round"
  // and kRecipeOil.
  for (const ApplicationStyle& app : kApplicationStyles) {
    // Tested before indexing; with ten rows, a style number of 0 or 11 breaks the build.
    if (app.engine_style < 1 || app.engine_style > static_cast<int>(std::size(kStyles))) return false;
    const StyleRow& row = kStyles[app.engine_style - 1];
    // The string_view makes this compare text, not pointers, and works in a constant expression.
    if (std::string_view(row.variant) != app.brush || row.smartStrokesStyle != app.recipe) return false;
  }
  return true;
}
static_assert(application_styles_match(), "engine/core/application_styles.h and the style rows disagree");

}  // namespace

// These come from functions that are not constexpr, so a static initialiser in another file cannot
// count on them being filled.
const AutoPaintingStyle autopainting_init_style = make_init_style();
const AutoPaintingStyle autopainting_default_style = make_default_style();
// A separate, writable object: changing it leaves the constant template as it was.
AutoPaintingStyle custom_style = make_init_style();

AutoPaintingStylesList* AutoPaintingStylesList::instance() {
  // Constructed on the first call only. Being a plain pointer to a heap object, it has no
  // destructor run at exit, so late users still find the list.
  static AutoPaintingStylesList* list = new AutoPaintingStylesList();
  return list;
}

// Adds to whatever the list holds: a second call would append the ten again and shift no existing
// index. With room for 30, a fourth call would add nothing, and append's answer is not read.
void append_compiled_in_auto_painting_styles(AutoPaintingStylesList& list) {
  for (const StyleRow& row : kStyles) {
    // Each field is assigned below, so no template value reaches the list now; a field added to
    // the record later would take the template's until it is set here.
    AutoPaintingStyle s = autopainting_init_style;
    s.underpaintValue = 0;
    s.edgeType = row.edgeType;
    s.colorItem = row.colorItem;
    s.spareIndex = row.spareIndex;
    copy_brush_key(s.category, kCategory);
    copy_brush_key(s.variant, row.variant);
    s.kind = row.kind;
    s.smartStrokesStyle = row.smartStrokesStyle;
    s.spareValue = kSpareValue;
    s.strokeNumber = row.strokeNumber;
    s.randomness = kRandomness;
    // The record stores its flags as bytes, 1 for randomised and 0 for fixed.
    s.randomPressure = row.randomPressure ? 1 : 0;
    s.pressure = row.pressure;
    s.randomScale = row.randomScale ? 1 : 0;
    s.scale = row.scale;
    s.randomAngle = row.randomAngle ? 1 : 0;
    s.angle = kAngle;
    s.radiusScale = row.radiusScale;
    s.density = row.density;
    list.append(s);
  }
}
