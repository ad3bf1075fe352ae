/*
 * Turns the numeric codes and flag words of a brush definition into their file names by table
 * lookup, and cuts single names out of flag text. Coded fields go through CodeNames, which maps a
 * code to a table position; flag words go through FormatFlags, which walks the 32 bits and lets
 * test_append_mask join the names. The position of an entry in its table is its code or bit
 * number, so the order of the tables is part of the file format. All tables are constant and no
 * call leaves state behind.
 */
#include "engine/brush/definition/brush_names.h"

#include <cctype>
#include <cstdio>
#include <iterator>

namespace {

// Names of consecutive codes from `first`; a null entry has no name.
struct CodeNames {
  // A view that owns nothing: `names` points into one of the static tables below, and `count`
  // includes the null entries.
  SInt32 first;
  char const* const* names;
  size_t count;

  char const* find(SInt32 code) const {
    // Testing code < first before subtracting keeps the difference from going negative or
    // overflowing, as `first` is 0 or 1 in this file. With first 1, code 3 reads names[2].
    if (code < first || code - first >= static_cast<SInt32>(count)) return nullptr;
    return names[code - first];
  }
};

// N is deduced from the array, so the range check follows the table when entries are added at its
// end.
template <size_t N>
constexpr CodeNames Codes(SInt32 first, char const* const (&names)[N]) {
  return CodeNames{first, names, N};
}

// Codes 0 to 26. Add new names at the end only: an entry inserted in the middle would shift the
// code of each one after it.
constexpr char const* kDabTypeNames[] = {
    "Circular",          "SinglePixel",           "StaticBristle",
    "Captured",          "Eraser",                "CamelHair",
    "Flat",              "PaletteKnife",          "BristleSpray",
    "Airbrush",          "PixelAirbrush",         "LineAirbrush",
    "Projection",        "Rendered",              "LiquidInkCamelHair",
    "LiquidInkFlat",     "LiquidInkPaletteKnife", "LiquidInkBristleSpray",
    "LiquidInkAirbrush", "WaterColorCamelHair",   "WaterColorFlat",
    "WaterColorPaletteKnife", "WaterColorBristleSpray", "WaterColorAirbrush",
    "BlendCamelHair",    "BlendFlat",             "DigitalOilTool",
};

// Codes 1 to 39. The null entry holds the place of code 5; without it GrainPenSubtractive would
// move from 6 to 5, and the later names with it.
constexpr char const* kPenTypeNames[] = {
    "FlatOverwrite",
    "Opacity",
    "Subtractive",
    "GrainFlatOpacity",
    nullptr,  // 5
    "GrainPenSubtractive",
    "GrainThresholdOverwrite",
    "GrainBandpassOpacity",
    "GrainBandpassSubtractive",
    "BandpassSubtractive",
    "CloneOpacity",
    "GrainCloneOpacity",
    "CloneFlatOverwrite",
    "GrainCloneBandpassOpacity",
    "Eraser",
    "MaskColorize",
    "Drop",
    "CloneDrop",
    "RemoveDensity",
    "IncreaseDensity",
    "GrainThresholdSubtractive",
    "GrainWetSubtractive",
    "WetRemoveDensity",
    "WetDiffuseSubtractive",
    "GrainDrop",
    "HardDrop",
    "HardGrainDrop",
    "Frisket",
    "FlatFrisket",
    "GrainBandpassOpacityMask",
    "GrainThresholdOverwriteMask",
    "GrainPenOpacityMask",
    "Linoleum",
    "GrainColorize",
    "GrainDigitalWetSubtractive",
    "DigitalWetRemoveDensity",
    "DigitalWetDiffuseSubtractive",
    "GrainMarkerSubtractive",
    "GrainMarkerOpacity",
};

constexpr char const* kStrokeTypeNames[] = {"Single", "Multi", "Rake", "ImageHose"};
constexpr char const* kBrushSourceNames[] = {"Color",   "Gradient",        "GradientRepeat",
                                             "Pattern", "PatternWithMask", "PatternOpacity"};
constexpr char const* kLiquidInkNames[] = {"InkPlusColor",       "InkOnly",       "ColorOnly",
                                           "SoftenInkPlusColor", "SoftenInkOnly", "SoftenColorOnly",
                                           "Resist",             "Erase",         "PresoftenedInkPlusColor"};
constexpr char const* kProfileNames[] = {"Cusp",   "Cubic",     "Linear",      "Rounded",  "WaterColor",
                                         "Trapezoid", "Pencil", "SoftRound",   "PointedRake",
                                         "FlatRake", "Flat",    "Chisel",      "Wedge"};
constexpr char const* kZDrawingTypeNames[] = {"Default", "Pen", "PenLimit", "PenGrain", "PenOriginalLum",
                                              "PenWeaving"};
constexpr char const* kColorVariabilityNames[] = {"HSV", "RGB", "Gradient", "ColorSet"};
constexpr char const* kCloneTypeNames[] = {"NoOffsetClone0",     "NormalClone1",           "RotateScaleClone2",
                                           "ScaleClone2",        "RotateClone2",           "RotateMirrorClone2",
                                           "RotateScaleShearClone3", "BilinearClone4",     "PerspectiveClone4"};
constexpr char const* kAnimatorNames[] = {"None", "Velocity", "Angle",  "Pressure", "Wheel",     "Tilt",
                                          "Bearing", "Rotation", "Clone", "Random", "Sequential"};

// Flag names by bit number 0..31; null for a bit without a name.
using BitNames = char const* const[32];

constexpr BitNames kBrushControlFlagNames = {
    "CopyCloneSel",      "UseCloneSel",      "CloneType",        "AddToMask",        "UseBrushGrid",
    "NozzleScale",       "UseCloneColor",    "VCVar",            "SCVar",            "HCVar",
    "WetFringe",         "Diffusion",        "Dryout",           "Bleed",            "Resaturation",
    "RakeSoftenBrEdge",  "RakeSpreadBristle", "RakeTurnAmount",  "RakeBrushScale",   "RakeContactAngle",
    "BristleScaleSize",  "BristleHairScale", "BristleClumpiness", "BristleThickness", "RandCloneSrc",
    "RandBrushGrain",    "CloneLocTime",     "CloneLocVar",      "DabLocPlacement",  "BristlesNo",
    "MinSpacing",        "SpacingSize",
};

// Bits 0 to 7 have no name, so AirbrushMinFlow is bit 8 and Size is bit 31. The spellings,
// AitbrushFlow included, are the exact text put out and compared, so changing a letter changes
// which files match.
constexpr BitNames kBrushControlFlag2Names = {
    nullptr,        nullptr,          nullptr,
    nullptr,        nullptr,          nullptr,
    nullptr,        nullptr,          "AirbrushMinFlow",
    "AitbrushFlow", "AirbrushSpread", "ImpastoPlow",
    "ImpastoSmoothing", "ImpastoDepth", "ImpastoNegativeDepth",
    "ImpastoInvert", "ImpastoDrawMethod", "ImpastoDrawTo",
    "Feature",      "MinSize",        "Source",
    "ContinuousTimeDeposition", "Damping", "BrushLoading",
    "4PointCloning", "AngStep",       "AngRng",
    "Angle",        "Squeeze",        "SizeStep",
    "PlusMinusSize", "Size",
};

// The null holds bit 20, which puts MultiColorBrush at bit 21. The array type fixes the size at
// 32, so the entries not listed, from bit 23 up, are null as well.
constexpr BitNames kBehaviorFlagNames = {
    "Grain",          "BristleModel",    "RandomGrainLookup", "SizeInvert",         "RandomCloneLookup",
    "FullEdge",       "TwoDimensionalWell", "JitterInvert",   "OpacityInvert",      "GrainInvert",
    "ColorInvert",    "AngleInvert",     "ResaturationInvert", "BleedInvert",       "FeatureSizeInvert",
    "FlowInvert",     "DepthInvert",     "Rank1Invert",       "Rank2Invert",        "Rank3Invert",
    nullptr,          "MultiColorBrush", "DeformableBrush",
};

constexpr BitNames kPenControlFlagNames = {
    "CurrentVariant", "SaveColors", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "PluginBrush",
    "PluginFloater",
};

constexpr BitNames kDabFlagNames = {
    "SinglePixel",        "NewFormat",          "PenPicture",           "PenSpeckle",
    "PenStructuredClone", "SaveRestoreDamping", "SaveRestoreMouseParams",
};

constexpr BitNames kCloneFlagNames = {"CloneObeySourceSelection", "CloneCopySourceSelection", "Clone4PtTiling"};

constexpr BitNames kZDrawingMaskNames = {"DrawColor", "DrawDepth", "Invert", "Subtract"};

// Gives `fallback` both for a code outside the table and for a null entry inside it. `fallback`
// itself must not be null, since a std::string is built from it.
std::string Named(CodeNames const& table, SInt32 code, char const* fallback) {
  char const* name = table.find(code);
  return name != nullptr ? name : fallback;
}

// The longest result, "Plugin-" with a sign and ten digits, takes 18 characters and a terminator,
// well within the buffer.
std::string Plugin(SInt32 number) {
  char text[32];
  std::snprintf(text, sizeof text, "Plugin-%d", static_cast<int>(number));
  return text;
}

// Goes from the lowest bit up, which fixes the order of the names: z drawing mask flags 5 (bits 0
// and 2) give "DrawColor|Invert". A set bit without a name leaves no trace in the text.
std::string FormatFlags(BitNames const& names, UInt32 flags) {
  std::string text;
  for (int bit = 0; bit < 32; ++bit) {
    // The null test must stay here because test_append_mask appends the name unchecked. The
    // unsigned 1u keeps the shift to bit 31 well defined.
    if (names[bit] != nullptr) test_append_mask(text, flags, 1u << bit, names[bit]);
  }
  return text;
}

}  // namespace

std::string format_dab_type(SInt32 code) { return Named(Codes(0, kDabTypeNames), code, ""); }

std::string format_pen_type(SInt32 code) {
  char const* name = Codes(1, kPenTypeNames).find(code);
  // Code 140 gives "Plugin-40". The subtraction is done in 64 bits because a code close to the
  // lowest SInt32 would overflow in 32.
  return name != nullptr ? std::string(name) : Plugin(static_cast<SInt32>(static_cast<int64_t>(code) - 100));
}

std::string format_stroke_type(SInt32 code) {
  char const* name = Codes(0, kStrokeTypeNames).find(code);
  // Plug-in strokes are offset by 10, not by 100 as pens are: code 12 gives "Plugin-2".
  return name != nullptr ? std::string(name) : Plugin(static_cast<SInt32>(static_cast<int64_t>(code) - 10));
}

std::string format_brush_source(SInt32 code) { return Named(Codes(0, kBrushSourceNames), code, ""); }
// The fallback is also the name of code 1, so the text alone cannot tell code 1 from a code
// outside the table. format_animator does the same with "None".
std::string format_liquid_ink_type(SInt32 code) { return Named(Codes(1, kLiquidInkNames), code, "InkPlusColor"); }
std::string format_profile(SInt32 code) { return Named(Codes(1, kProfileNames), code, ""); }
std::string format_z_drawing_type(SInt32 code) { return Named(Codes(0, kZDrawingTypeNames), code, ""); }
std::string format_color_variability_type(SInt32 code) { return Named(Codes(0, kColorVariabilityNames), code, ""); }
std::string format_clone_type(SInt32 code) { return Named(Codes(0, kCloneTypeNames), code, ""); }
std::string format_animator(SInt32 code) { return Named(Codes(1, kAnimatorNames), code, "None"); }

std::string format_dab_flags(UInt32 flags) { return FormatFlags(kDabFlagNames, flags); }
std::string format_behavior_flags(UInt32 flags) { return FormatFlags(kBehaviorFlagNames, flags); }
std::string format_pen_control_flags(UInt32 flags) { return FormatFlags(kPenControlFlagNames, flags); }
std::string format_z_drawing_mask(UInt32 flags) { return FormatFlags(kZDrawingMaskNames, flags); }
std::string format_clone_flags(UInt32 flags) { return FormatFlags(kCloneFlagNames, flags); }
std::string format_brush_control_flags(UInt32 flags) { return FormatFlags(kBrushControlFlagNames, flags); }
std::string format_brush_control_flags2(UInt32 flags) { return FormatFlags(kBrushControlFlag2Names, flags); }

void test_append_mask(std::string& text, UInt32 flags, UInt32 mask, char const* name) {
  // A mask of several bits passes when at least one of them is set; FormatFlags passes one bit at
  // a time.
  if ((flags & mask) == 0) return;
  if (!text.empty()) text += '|';
  text += name;
}

// Needs zero-terminated text and a `pos` no further than its terminator. Separators are not
// skipped: on "DrawColor|Invert" from 0 it returns 9, and the caller has to step over the "|" and
// go on from 10. A result of 0 means no name starts at `pos`, so a loop that only adds the result
// would stand still there.
size_t getid(char const* text, size_t pos, std::string& name) {
  name.clear();
  size_t n = 0;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(text[pos + n]);
    // Plain ASCII ranges keep the result independent of the locale. The terminating zero fails the
    // test too, and that is what ends the scan at the end of the text.
    const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!name_char) break;
    // Only the copy is capped, while n goes on counting, so the caller moves past the whole name.
    // A run of 70 characters leaves 63 in `name` and returns 70.
    if (n < static_cast<size_t>(kMaxFlagNameLength)) name += static_cast<char>(c);
    ++n;
  }
  return n;
}
