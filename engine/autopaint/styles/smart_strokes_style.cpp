/*
 * Describes the smart-strokes recipes as tables of passes and expands them into the parallel
 * per-pass arrays of the style records. Each pass carries its brush, colour text, loop count and
 * stroke lengths; shared constants fill in the rest. Loop counts are either compiled in or read
 * from smartStrokeStyleAppConfig while the list is being filled, so that block must hold its final
 * values beforehand. Auto-painting styles refer to a recipe by its 1-based place, which makes the
 * row order part of the contract.
 */
#include "engine/autopaint/styles/smart_strokes_style.h"

#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include "engine/core/painting_style_config.h"

// Turns a pass's colour text into either a clone mode or a hexadecimal colour. Null, empty or
// unusable text gives the default result, so a bad colour is not reported. "7f7f7f" gives the
// colour 0x7F7F7F.
SmartStrokesPassColor parse_pass_color(const char* text) {
  SmartStrokesPassColor color;  // clone mode: keep
  if (text == nullptr || *text == '\0') return color;

  // Lower-cased so that "Clone-On" matches too. The whole text must match: no spaces are trimmed
  // for these two words.
  std::string lower(text);
  // The cast matters because tolower is undefined for negative values, which a plain char can
  // hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "clone-on") {
    color.colorOrCloneMode = kPassCloneOn;
    return color;
  }
  if (lower == "clone-off") {
    color.colorOrCloneMode = kPassCloneOff;
    return color;
  }

  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // The prefix is skipped only when a hex digit follows. A bare "0x" is therefore read as the
  // single digit 0 and gives colour 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
  UInt64 value = 0;
  int digits = 0;
  // Stops at the first character that is not a hex digit and ignores the rest, so "ff zz" gives
  // 0xFF.
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p, ++digits) {
    const int c = std::tolower(static_cast<unsigned char>(*p));
    // After lower-casing, a digit is 0 to 9 or a to f, and the digits sort below the letters. For
    // "7f" the value goes 7, then 7 * 16 + 15 = 127.
    value = value * 16 + static_cast<UInt64>(c <= '9' ? c - '0' : c - 'a' + 10);
    // Tested after each digit, so the 64-bit value cannot wrap. "100000000" is rejected at its
    // ninth digit, while extra leading zeros do no harm.
    if (value > 0xFFFFFFFFu) return color;  // does not fit: no colour
  }
  // Text such as "red" has no leading hex digit and keeps the default.
  if (digits == 0) return color;
  // Cleared only once a colour has been read in full, so the earlier returns all leave the result
  // in clone mode.
  color.isCloneMode = 0;
  color.colorOrCloneMode = static_cast<UInt32>(value);
  return color;
}

// Copies a key into a fixed-size field, cutting it to kBrushKeyLength - 1 characters. The source
// must not be null; the array reference makes the compiler refuse a destination of another size.
void copy_brush_key(char (&to)[kBrushKeyLength], const char* from) {
  std::strncpy(to, from, kBrushKeyLength - 1);
  // strncpy writes no terminator when the source fills the space, so the last byte is set here.
  to[kBrushKeyLength - 1] = '\0';
}

SmartStrokesStylesList* SmartStrokesStylesList::sInstance = nullptr;

// Creates the list on the first call, and again on the first call after cleanupMemory; a list made
// anew has to be filled again.
SmartStrokesStylesList* SmartStrokesStylesList::instance() {
  if (sInstance == nullptr) sInstance = new SmartStrokesStylesList();
  return sInstance;
}

// Pointers to the list or into its records dangle after this, so callers must fetch them again.
// Calling it twice is harmless, since deleting null does nothing and the pointer is cleared.
void SmartStrokesStylesList::cleanupMemory() {
  delete sInstance;
  sInstance = nullptr;
}

namespace {

// A loop count: a compiled-in value, or the painting-style block's field it is copied from.
struct LoopSource {
  Fixed value;
  // A null member pointer selects the compiled-in value; otherwise it names the field and value is
  // ignored.
  Fixed PaintingStyleConfig::*field;
};
// Converts whole loops to 16.16: N(10) is 0xA0000.
constexpr LoopSource N(int loops) { return {loops << 16, nullptr}; }
constexpr LoopSource C(Fixed PaintingStyleConfig::*field) { return {0, field}; }

// Whole numbers in 16.16, so F(15) is 0xF0000.
constexpr Fixed F(int n) { return n << 16; }
constexpr Fixed kQuarter = 0x4000;
constexpr Fixed kOne = 0x10000;

// One pass of a recipe; a field left out takes the value most passes have: the brush in force with its
// clone setting, an automatic radius, strokes of 2 to 8 radii with a quarter of that spread as jitter.
struct PassRow {
  // These three default to empty strings and not null, because the two keys go to strncpy. An
  // empty colour keeps the clone setting.
  const char* category = "";
  const char* variant = "";
  const char* colour = "";
  // To be given in each row: left out, it would be a compiled-in 0, which loop_count returns
  // unchanged.
  LoopSource loops;
  Fixed radius = 0;  // 0 automatic, > 0 pixels, < 0 the brush's own
  Fixed length;      // brush radii
  Fixed min = F(2);
  Fixed max = F(8);
  Fixed jitter = kQuarter;
  // A 16.16 fraction: 0xC000 is 0.75, 42598 is 0.65, 39322 is 0.6 and 6554 is 0.1.
  Fixed search;
};

// One recipe: its number in the list (its place in kStyles), the blur radius and its passes.
struct StyleRow {
  SInt16 number;
  Fixed lowPassRadius;
  // Only a view, so the pass array must outlive the row; the arrays above are constants with
  // static storage.
  std::span<const PassRow> passes;
  bool lineDrawing = false;
};

constexpr Fixed kPlaybackFraction = kQuarter;
constexpr Fixed kGradientThreshold = F(15);
constexpr const char* kAutoPaintingBrushes = "AutoPainting Brushes";

using S = PaintingStyleConfig;

// Recipe 1, for auto-painting style 7.
constexpr PassRow kPencil7Passes[] = {
    {.loops = N(10), .radius = -65535, .length = F(5), .search = kOne},
};
// Recipe 2, for auto-painting style 9.
constexpr PassRow kPenAndInkPasses[] = {
    {.colour = "000000", .loops = C(&S::penAndInkPaintingLoop0), .radius = F(4), .length = F(20), .min = F(8),
     .max = F(32), .search = 6554},
    {.colour = "000000", .loops = C(&S::penAndInkPaintingLoop1), .radius = F(4), .length = F(10), .min = F(4),
     .max = F(16), .search = 9830},
    {.colour = "000000", .loops = C(&S::penAndInkPaintingLoop2), .radius = F(4), .length = F(10), .min = F(4),
     .max = F(16), .search = 13107},
};
// Recipe 3, for auto-painting style 6.
constexpr PassRow kNewSimpleWaterPasses[] = {
    {.loops = N(1), .length = F(2), .search = kOne},
    {.loops = N(1), .length = F(3), .search = kOne},
    {.loops = N(1), .length = F(4), .search = 0xC000},
    {.loops = N(2), .length = F(5), .search = 42598},
    {.loops = N(4), .length = F(5), .search = 39322},
    {.loops = N(7), .length = F(5), .search = 36045},
    {.loops = N(1), .length = F(5), .search = 6554},
    {.loops = N(1), .length = F(5), .search = 6554},
    {.loops = N(1), .length = F(5), .search = 6554},
    {.loops = N(1), .length = F(5), .search = 6554},
    {.loops = N(1), .length = F(5), .search = 6554},
    {.category = kAutoPaintingBrushes, .variant = "Soft Charcoal", .colour = "7f7f7f", .loops = N(100),
     .length = F(20), .min = F(8), .max = F(32), .jitter = kOne, .search = 6554},
};
// Recipe 4, for auto-painting style 4.
constexpr PassRow kIllustrationPasses[] = {
    {.loops = C(&S::illustrationPaintingLoop0), .length = F(2), .search = kOne},
    {.loops = C(&S::illustrationPaintingLoop1), .length = F(3), .search = kOne},
    {.loops = C(&S::illustrationPaintingLoop2), .length = F(4), .search = 0xC000},
    {.loops = C(&S::illustrationPaintingLoop3), .length = F(5), .search = 42598},
    {.loops = C(&S::illustrationPaintingLoop4), .length = F(5), .search = 39322},
    {.loops = C(&S::illustrationPaintingLoop5), .length = F(5), .search = 36045},
    {.loops = C(&S::illustrationPaintingLoop6), .length = F(5), .search = 34406},
    {.loops = C(&S::illustrationPaintingLoop7), .length = F(5), .search = 0x8000},
};
// Recipe 5, for auto-painting style 10.
constexpr PassRow kSquareGrainyPastelPasses[] = {
    {.loops = N(1), .length = F(2), .search = kOne},
    {.loops = N(1), .length = F(3), .search = kOne},
    {.loops = N(1), .length = F(4), .search = 0xC000},
    {.loops = N(2), .length = F(5), .search = 42598},
    {.loops = N(4), .length = F(5), .search = 39322},
    {.loops = N(7), .length = F(5), .search = 36045},
    {.loops = N(11), .length = F(5), .search = 34406},
    {.loops = N(16), .length = F(5), .search = 0x8000},
};
// Recipe 6, for auto-painting style 1.
constexpr PassRow kOilPasses[] = {
    {.loops = C(&S::oilPaintingLoop0), .length = F(2), .search = kOne},
    {.loops = C(&S::oilPaintingLoop1), .length = F(3), .search = kOne},
    {.loops = C(&S::oilPaintingLoop2), .length = F(4), .search = 0xC000},
    {.loops = C(&S::oilPaintingLoop3), .length = F(5), .search = 42598},
    {.loops = C(&S::oilPaintingLoop4), .length = F(5), .search = 39322},
    {.loops = C(&S::oilPaintingLoop5), .length = F(5), .search = 36045},
    {.loops = C(&S::oilPaintingLoop6), .length = F(5), .search = 34406},
    {.category = kAutoPaintingBrushes, .variant = "Camel Oil Cloner", .loops = C(&S::oilPaintingLoop7),
     .length = F(5), .search = 0x8000},
};
// Recipe 7, for auto-painting style 2.
constexpr PassRow kImpressionistPasses[] = {
    {.loops = C(&S::impressionistPaintingLoop0), .length = F(2), .search = kOne},
    {.loops = C(&S::impressionistPaintingLoop1), .length = F(3), .search = kOne},
    {.loops = C(&S::impressionistPaintingLoop2), .length = F(4), .search = 0xC000},
    {.loops = C(&S::impressionistPaintingLoop3), .length = F(5), .search = 42598},
    {.loops = C(&S::impressionistPaintingLoop4), .length = F(5), .search = 39322},
    {.loops = C(&S::impressionistPaintingLoop5), .length = F(5), .search = 36045},
};
// Recipe 8, for auto-painting style 8.
constexpr PassRow kPencil8Passes[] = {
    {.loops = N(6), .length = F(2), .search = kOne},
    {.loops = N(4), .length = F(3), .search = kOne},
    {.loops = N(1), .length = F(4), .search = 0xC000},
    {.loops = N(2), .length = F(5), .search = 42598},
    {.loops = N(4), .length = F(5), .search = 39322},
    {.loops = N(7), .length = F(5), .search = 36045},
    {.loops = N(11), .length = F(5), .search = 34406},
    {.loops = N(16), .length = F(5), .search = kOne},
};
// Recipe 9, for auto-painting style 3.
constexpr PassRow kModernPasses[] = {
    {.loops = C(&S::modernPaintingLoop0), .length = F(2), .search = kOne},
    {.loops = C(&S::modernPaintingLoop1), .length = F(3), .search = kOne},
    {.loops = C(&S::modernPaintingLoop2), .length = F(4), .search = 0xC000},
    {.loops = C(&S::modernPaintingLoop3), .length = F(5), .search = 42598},
    {.loops = C(&S::modernPaintingLoop4), .length = F(5), .search = 39322},
    {.loops = C(&S::modernPaintingLoop5), .length = F(5), .search = 36045},
};
// Recipe 10, for auto-painting style 5.
constexpr PassRow kSimpleWatercolorPasses[] = {
    {.loops = N(1), .length = F(2), .search = kOne},
    {.loops = N(1), .length = F(3), .search = kOne},
    {.loops = N(1), .length = F(4), .search = 0xC000},
    {.loops = N(2), .length = F(5), .search = 42598},
    {.loops = N(4), .length = F(5), .search = 39322},
    {.loops = N(7), .length = F(5), .search = 36045},
    {.loops = N(11), .length = F(5), .search = 34406},
    {.loops = N(16), .length = F(5), .search = 0x8000},
    {.loops = N(16), .length = F(5), .search = 31130},
    {.loops = N(16), .length = F(5), .search = 29491},
    {.loops = N(16), .length = F(5), .search = 27853},
    {.loops = N(16), .length = F(5), .search = 26214},
};

// A new recipe needs its row at the place its number gives; changing the order would make existing
// styles paint with another recipe.
constexpr StyleRow kStyles[] = {
    {.number = kRecipePencil7, .lowPassRadius = F(4), .passes = kPencil7Passes},
    {.number = kRecipePenAndInk, .lowPassRadius = F(1), .passes = kPenAndInkPasses, .lineDrawing = true},
    {.number = kRecipeNewSimpleWater, .lowPassRadius = F(1), .passes = kNewSimpleWaterPasses},
    {.number = kRecipeIllustration, .lowPassRadius = F(1), .passes = kIllustrationPasses},
    {.number = kRecipeSquareGrainyPastel, .lowPassRadius = F(4), .passes = kSquareGrainyPastelPasses},
    {.number = kRecipeOil, .lowPassRadius = F(4), .passes = kOilPasses},
    {.number = kRecipeImpressionist, .lowPassRadius = F(4), .passes = kImpressionistPasses},
    {.number = kRecipePencil8, .lowPassRadius = F(4), .passes = kPencil8Passes},
    {.number = kRecipeModern, .lowPassRadius = F(4), .passes = kModernPasses},
    {.number = kRecipeSimpleWatercolor, .lowPassRadius = F(4), .passes = kSimpleWatercolorPasses},
};

// Row 0 must be number 1, row 1 number 2 and so on. The numbers serve as list indices, so this
// holds at run time only if the list is empty when the rows are appended.
constexpr bool numbers_follow_rows() {
  for (size_t i = 0; i < std::size(kStyles); ++i)
    if (kStyles[i].number != static_cast<SInt16>(i + 1)) return false;
  return true;
}
static_assert(numbers_follow_rows(), "a recipe's number is its place in the list");
// Forces the published recipe count to change along with the table.
static_assert(std::size(kStyles) == kCompiledInRecipeCount);

// A loop count of the block below 1.0 would round to 0 passes' worth or to "repeat until stopped", and the
// painting would never end: such values count as 1.
Fixed loop_count(const LoopSource& loops) {
  // Compiled-in counts skip the lower limit, so the tables themselves must hold sensible values.
  if (loops.field == nullptr) return loops.value;
  // Read when the list is filled; later changes to the block do not reach records already made.
  const Fixed value = smartStrokeStyleAppConfig.*loops.field;
  // A configured 0x8000 (0.5), a 0 or a negative value becomes 0x10000, while 0x28000 (2.5) passes
  // unchanged.
  return value < kOne ? kOne : value;
}

}  // namespace

// Builds one record per recipe, writing pass i of the row into element i of each array. It does
// not clear the list first, so filling it twice would append the recipes again.
void append_compiled_in_smart_strokes_styles(SmartStrokesStylesList& list) {
  for (const StyleRow& row : kStyles) {
    SmartStrokesStyle style;
    style.lineDrawing = row.lineDrawing;
    for (const PassRow& pass : row.passes) {
      // The pass count doubles as the write index and must start at 0. The longest recipes have 12
      // passes, so the record's arrays need room for at least that many.
      const int i = style.passCount;
      // The blur belongs to the recipe, but the record keeps one per pass, so the same value is
      // repeated.
      style.lowPassRadius[i] = row.lowPassRadius;
      style.strokeLength[i] = pass.length;
      style.minStrokeLength[i] = pass.min;
      style.maxStrokeLength[i] = pass.max;
      style.lengthJitter[i] = pass.jitter;
      style.playbackFraction[i] = kPlaybackFraction;
      style.gradientThreshold[i] = kGradientThreshold;
      style.searchFraction[i] = pass.search;
      style.loops[i] = loop_count(pass.loops);
      copy_brush_key(style.brushCategory[i], pass.category);
      copy_brush_key(style.brushVariant[i], pass.variant);
      style.brushRadius[i] = pass.radius;
      // The pen and ink passes give "000000" and so get a real black, whereas an empty colour
      // leaves the pass in clone mode.
      style.passColor[i] = parse_pass_color(pass.colour);
      // Raised last, after the whole pass is written, so i stays valid through the body.
      ++style.passCount;
    }
    list.append(style);
  }
}
