// Compiled-in feature switches and the readable file types.
#include "engine/foundation/services/features.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Ombrix::Tinvolo::Feature;

namespace {

TEST(Features, ExactCaseSensitiveNames) {
  struct Case {
    const char* name;
    bool on;
  };
  // Lookup is by exact text, so a change of case or one trailing blank makes a different name, and
  // a name that is not known reads as off instead of raising an error.
  const Case cases[] = {
      {"AutoPaintingPresets", true},  {"autopaintingpresets", false}, {"AUTOPAINTINGPRESETS", false},
      {"NoLayers", true},             {"SDIApplication", true},        {"Plugins", true},
      {"RealTimeStylus", true},       {"HideLegacyPalettes", true},    {"Adjust-DeskWnd-To-Docked-Framework", true},
      {"ft_TIFF", true},              {"ft_PNG", true},                {"ft_JPEG", true},
      {"ft_RIFF", false},             {"Sketchbook", false},           {"UserContent", false},
      {"ft_PhotoShop", false},        {"Vavareri-DA", false},          {"", false},
      {"AutoPaintingPresets ", false},
  };
  for (Case const& c : cases) EXPECT_EQ(Feature::Enabled(c.name), c.on) << '"' << c.name << '"';
  EXPECT_EQ(Feature::Instance(), Feature::Instance());
}

TEST(Features, TheSetHoldsTwentySixNames) {
  std::set<std::string> names;
  // Initialize fills the caller's own set, and the loop then ties that set to Feature::Enabled: a
  // name added to one but not answered by the other fails here.
  Ombrix::Tinvolo::StaticFeatures::Initialize(names);
  EXPECT_EQ(names.size(), 26u);
  for (std::string const& n : names) EXPECT_TRUE(Feature::Enabled(n)) << n;
}

TEST(Features, TypeListHoldsTheEnabledReadableTypes) {
  const TypeList list;
  ASSERT_EQ(list.count, 3);
  // Each code packs four ASCII letters, the first in the highest byte: 0x54, 0x49, 0x46, 0x46
  // spell T, I, F, F.
  EXPECT_EQ(list.fileTypes[0], 0x54494646u);  // TIFF
  EXPECT_EQ(list.fileTypes[1], 0x504E4766u);  // PNGf
  EXPECT_EQ(list.fileTypes[2], 0x4A504547u);  // JPEG
  // typeNumbers runs parallel to fileTypes, and its values have gaps.
  EXPECT_EQ(list.typeNumbers[0], 2);
  EXPECT_EQ(list.typeNumbers[1], 3);
  EXPECT_EQ(list.typeNumbers[2], 9);
}

}  // namespace
