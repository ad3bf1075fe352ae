/*
 * Answers whether a named feature is on, from a set filled once when the singleton is built, and
 * derives the list of readable image types from it. TypeList walks a fixed candidate table and
 * keeps the entries whose feature name is in the set. Adding an image type therefore takes both a
 * candidate row and its feature name in the enabled list, spelled identically.
 */
#include "engine/foundation/services/features.h"

namespace Ombrix::Tinvolo {

bool Feature::Enabled(std::string const& name) { return Instance()->Enabled_Internal(name); }

Feature* Feature::Instance() {
  static Feature* const mpInstance = new Feature;
  return mpInstance;
}

Feature::Feature() { StaticFeatures::Initialize(mFeatures); }

Feature::~Feature() = default;

// Presence alone means enabled; an unknown or misspelled name simply reads as off.
bool Feature::Enabled_Internal(std::string const& name) const { return mFeatures.count(name) != 0; }

void StaticFeatures::Initialize(std::set<std::string>& features) {
  static char const* const kEnabled[] = {
      "NoMenuBar",
      "NoContextMenus",
      "NoLayers",
      "SimpleCanvasSize",
      "ft_TIFF",
      "ft_PNG",
      "ft_JPEG",
      "FileNewDialog",
      "FullScreenMode",
      "AutoPaintingPresets",
      "SDIApplication",
      "ResampleDialog",
      "BrushImageListSelector",
      "HideLegacyPalettes",
      "TinvoloPresets",
      "DisableBrushGhost",
      "Adjust-DeskWnd-To-Docked-Framework",
      "RealTimeStylus",
      "Allow-Chromeless-Mode",
      "DocumentsRecovery",
      "Consumer-Print-Workflow",
      "Plugins",
      "PatternLibrary",
      "NozzleLibrary",
      "Single-Color-Picker",
      "Hashing",
  };
  // The set ignores repeats, so listing a name twice would do no harm.
  for (char const* name : kEnabled) features.insert(name);
}

}  // namespace Ombrix::Tinvolo

namespace {

// The array reference accepts only literals of four characters plus the terminator, so shorter
// codes need padding, as in "BMP ". "TIFF" becomes 0x54494646.
constexpr OSType FourCC(char const (&code)[5]) {
  // Going through unsigned char keeps a character above 127 from being sign-extended over the
  // higher bytes.
  return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

struct Candidate {
  char const* feature;
  OSType type;
  SInt16 number;
};

constexpr Candidate kCandidates[] = {
    {"ft_RIFF", FourCC("RIFF"), 1},  {"ft_TIFF", FourCC("TIFF"), 2}, {"ft_PNG", FourCC("PNGf"), 3},
    {"ft_PhotoShop", FourCC("8BPS"), 4}, {"ft_BMP", FourCC("BMP "), 5},  {"ft_PCX", FourCC("PCX "), 6},
    {"ft_Targa", FourCC("TPIC"), 7}, {"ft_GIF", FourCC("GIFf"), 8},  {"ft_JPEG", FourCC("JPEG"), 9},
    {"ft_EPS", FourCC("EPSF"), 10},
};
// The constructor's loop has no bounds check; this guarantees that it fits even with every
// candidate enabled.
static_assert(sizeof(kCandidates) / sizeof(kCandidates[0]) <= TypeList::kCapacity);

}  // namespace

// Both arrays start zeroed, so slots from count onward hold 0.
TypeList::TypeList() : fileTypes{}, typeNumbers{}, count(0) {
  for (Candidate const& c : kCandidates) {
    // Enabled builds the feature set on demand, so a TypeList may be constructed at any time. With
    // the present names TIFF, PNG and JPEG remain: count is 3 and the numbers are 2, 3 and 9.
    if (!Ombrix::Tinvolo::Feature::Enabled(c.feature)) continue;
    fileTypes[count] = c.type;
    typeNumbers[count] = c.number;
    ++count;
  }
}
