/*
 * Checks how a style number becomes live state: the settings held by the auto-painting singleton
 * and the edge type, colour scheme and value held by the underpainting singleton. Most tests write
 * g_CurrentAutoPaintingStyle or the custom style, call a selection method, then read both
 * singletons back; no stroke is painted. This state is shared by the whole process, so the fixture
 * refills the lists before each test and drops the custom style afterwards, while globals outside
 * its reach, such as bdef, are put back by the tests that change them. The last test goes further
 * and follows the selected names into the brush library on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/autopaint/auto_painting.h"
#include "engine/core/painting_style_config.h"
#include "engine/autopaint/tests/auto_painting_state.h"
#include "engine/autopaint/underpainting.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_file_check.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/picture/model/picture_model.h"
#include "platform/core/bundle.h"

namespace {

// Clean auto-painting state around each test: the lists filled, no custom style, the style source at 1,
// the data sources cleared.
class AutoPaintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    painting = auto_painting_state::Reset();
    // The tests run without a canvas; the stop-state and ValidateCanvas expectations further down
    // depend on this.
    canvas::main_buffer = nullptr;
  }
  void TearDown() override { auto_painting_state::Forget(); }

  // The same object that style selection writes. Neither Reset() nor Forget() assigns its fields
  // directly, so a test stores its own starting values wherever a leftover could pass for a
  // result.
  static Underpainting* Under() { return UnderpaintingBehavior::instance(); }

  AutoPainting* painting = nullptr;
};

TEST_F(AutoPaintingTest, TheFirstInstanceIsTheCloneBehaviourAndStaysTheSame) {
  EXPECT_NE(dynamic_cast<AutoPaintingCloneBehavior*>(painting), nullptr);
  EXPECT_EQ(AutoPainting::instance(), painting);
  EXPECT_TRUE(AutoPainting::exists());
  EXPECT_EQ(painting->CreateAutoPaintingSettings(), nullptr);  // canvases carry no settings of their own
  EXPECT_FALSE(painting->ShouldWarnMergeWithCanvas());

  UnderpaintingBehavior* under = UnderpaintingBehavior::instance();
  EXPECT_NE(dynamic_cast<UnderpaintingCloneBehavior*>(under), nullptr);
  EXPECT_EQ(UnderpaintingBehavior::instance(), under);
}

// Reset() has already filled the list once, so this makes three fills; a count still at 10 shows
// that a fill does not append to the previous one. The list is 1-based, which makes 11 the first
// number past the end, and that yields null.
TEST_F(AutoPaintingTest, TheListHoldsTenStylesAfterAnyNumberOfFills) {
  painting->ReadAutoPaintingStyles();
  EXPECT_TRUE(painting->ReadAutoPaintingStyles());
  EXPECT_EQ(AutoPaintingStylesList::instance()->count, 10);
  EXPECT_EQ(AutoPaintingStylesList::instance()->at(11), nullptr);
}

TEST_F(AutoPaintingTest, SelectingAStyleFillsTheSettingsAndTheUnderpainting) {
  // From the style table: edge type, colour item -> scheme (item + 1 - 14 above 14, else 0), smart-strokes
  // recipe, kind (2 smart strokes, 3 random strokes), stroke number, and the recipe's pass count.
  struct Case {
    SInt16 style;
    const char* variant;
    SInt32 edge;
    SInt32 scheme;
    SInt16 recipe;
    bool smart;
    SInt16 stroke;
    SInt16 passes;
  };
  const Case cases[] = {
      {1, "Smeary Round", 3, 0, 6, true, 14, 8},           // item 11
      {2, "Impressionist Cloner", 0, 2, 7, true, 1, 6},    // item 15: 16 - 14
      {3, "Captured Bristle", 0, 0, 9, true, 14, 6},       // item 12
      {4, "Opaque Acrylic", 0, 0, 4, true, 14, 8},         // item 12
      {5, "Simple Watercolor", 3, 5, 10, true, 14, 12},    // item 18: 19 - 14
      {6, "New Simple Water", 0, 0, 3, true, 14, 12},      // item 11
      {7, "Thick and Thin Pencil", 3, 0, 1, false, 11, 1},  // item 12
      {8, "Thick and Thin Pencil", 3, 0, 8, false, 11, 8},  // item 13: 14 is still below 15
      {9, "Grainy Variable Pencil", 0, 6, 2, true, 14, 3},  // item 19: 20 - 14
      {10, "Square Grainy Pastel", 0, 0, 5, true, 1, 8},   // item 11
  };
  for (const Case& c : cases) {
    g_CurrentAutoPaintingStyle = c.style;
    // No row expects 99, so a field that the selection fails to write cannot pass by keeping the
    // value of the previous row.
    Under()->edgeType = 99;
    Under()->colorScheme = 99;
    painting->SetAutoPaintingStyle(c.style, false);
    const AutoPaintingSettings& s = painting->settings;
    EXPECT_STREQ(s.category, "AutoPainting Brushes") << c.style;
    EXPECT_STREQ(s.variant, c.variant) << c.style;
    EXPECT_EQ(Under()->edgeType, c.edge) << c.style;
    EXPECT_EQ(Under()->colorScheme, c.scheme) << c.style;
    EXPECT_EQ(Under()->style.underpaintValue, 0.0) << c.style;
    // A 1-based number in SmartStrokesStylesList. Style 1 names recipe 6, whose eight passes then
    // appear in smartStyle.
    EXPECT_EQ(s.smartStrokesStyleIndex, c.recipe) << c.style;
    // Styles 7 and 8 paint random strokes, yet their recipes are loaded as well, so the pass count
    // is checked for them too (1 and 8).
    EXPECT_EQ(s.smartStyle.passCount, c.passes) << c.style;
    EXPECT_EQ(s.smartStrokes, c.smart) << c.style;
    EXPECT_EQ(s.smartSettings, c.smart) << c.style;
    EXPECT_EQ(painting->SmartStrokesActive(), c.smart) << c.style;
    EXPECT_EQ(s.randomStrokes, !c.smart) << c.style;
    EXPECT_FALSE(s.copyPhoto) << c.style;
    EXPECT_EQ(s.strokeNumber, c.stroke) << c.style;
    EXPECT_EQ(painting->stroke, c.stroke) << c.style;
    EXPECT_EQ(s.speed, 0x10000) << c.style;
    EXPECT_EQ(s.spareValue, 0x8000) << c.style;
    // Fixed point, 0x10000 being 1.0: 0xCCCD is 52,429 / 65,536, about 0.8, and the angle 0x323AC
    // is 205,740 / 65,536, about 3.139 radians.
    EXPECT_EQ(s.randomness, 0xCCCD) << c.style;
    EXPECT_EQ(s.angle, 0x323AC) << c.style;
    EXPECT_FALSE(s.spareFlag) << c.style;
    EXPECT_TRUE(AP_style_is_set) << c.style;
  }

  // Style 8: pressure 0.9 without randomisation, scale 1.0 randomised, angle not randomised.
  const AutoPaintingSettings& s = painting->settings;
  // The loop ended with style 10 selected. The reference s is bound to the live settings, so it
  // shows the values of style 8 once this selection has run.
  g_CurrentAutoPaintingStyle = static_cast<short>(8);
  painting->SetAutoPaintingStyle(8, false);
  EXPECT_EQ(s.pressure, 0xE666);
  EXPECT_EQ(s.randomPressure, 0);
  EXPECT_EQ(s.scale, 0x10000);
  EXPECT_EQ(s.randomScale, 1);
  EXPECT_EQ(s.randomAngle, 0);
  EXPECT_EQ(s.radiusScale, 0x10000);
  EXPECT_EQ(s.density, 0x10000);
}

// Source and argument disagree on purpose: 2 in the source, 7 in the call.
TEST_F(AutoPaintingTest, SelectionReadsTheStyleSourceNotItsArgument) {
  g_CurrentAutoPaintingStyle = static_cast<short>(2);
  painting->SetAutoPaintingStyle(7, false);
  EXPECT_STREQ(painting->settings.variant, "Impressionist Cloner");
  // This 7 is the recipe of style 2, not the argument echoed back; style 7 would have given recipe
  // 1.
  EXPECT_EQ(painting->settings.smartStrokesStyleIndex, 7);
  EXPECT_EQ(Under()->colorScheme, 2);

  // Re-selecting the current style does the same.
  g_CurrentAutoPaintingStyle = static_cast<short>(9);
  painting->UpdateToCurrentAPStyle();
  EXPECT_STREQ(painting->settings.variant, "Grainy Variable Pencil");
}

TEST_F(AutoPaintingTest, AStyleNumberOutsideTheListSelectsTheDefaultStyle) {
  // Valid numbers are 1 to 10, so these lie below the range, just past its end and well beyond it.
  for (short index : {short(0), short(-3), short(11), short(30), short(31)}) {
    g_CurrentAutoPaintingStyle = index;
    Under()->edgeType = 99;
    painting->SetAutoPaintingStyle(index, false);
    const AutoPaintingSettings& s = painting->settings;
    EXPECT_STREQ(s.variant, "") << index;
    EXPECT_TRUE(s.smartStrokes) << index;             // kind 2
    EXPECT_EQ(s.smartStrokesStyleIndex, 0) << index;  // names no recipe: an empty one
    EXPECT_EQ(s.smartStyle.passCount, 0) << index;
    EXPECT_EQ(s.randomness, 0xCCCD) << index;
    EXPECT_EQ(s.density, 0x10000) << index;
    EXPECT_EQ(painting->stroke, 0) << index;
    EXPECT_EQ(Under()->edgeType, 0) << index;
    EXPECT_EQ(Under()->colorScheme, 0) << index;  // item 0 + 1 is below 15

    AutoPaintingStyle out;
    // The lookup reports failure but still fills the output with the default style, so a caller
    // that needs a listed style must test the result and not the contents.
    EXPECT_FALSE(painting->GetCurrentAutoPaintingStyle(out, index)) << index;
    EXPECT_EQ(out.pressure, autopainting_default_style.pressure) << index;
  }
}

// The style source is still 1 after Reset(), and style 1 would give edge type 3, scheme 0 and
// stroke 14. The different values expected here show that isCustomStyle takes precedence over the
// source.
TEST_F(AutoPaintingTest, TheCustomStylePushesItsUnderpaintingValues) {
  custom_style = autopainting_init_style;
  custom_style.underpaintValue = 0x18000;  // 1.5
  custom_style.edgeType = 2;
  custom_style.colorItem = 16;  // 17 - 14 = scheme 3
  isCustomStyle = true;
  painting->UpdateToCurrentAPStyle();
  EXPECT_EQ(Under()->style.underpaintValue, 1.5);
  EXPECT_EQ(Under()->edgeType, 2);
  EXPECT_EQ(Under()->colorScheme, 3);
  EXPECT_EQ(painting->settings.strokeNumber, 12);  // the template's stroke
  EXPECT_TRUE(painting->IsCustomAPStyle());
}

// Reset() leaves isCustomStyle false, so style 4 is an ordinary selection even though its number
// is passed for removal. The edge type 2 is a marker that would be lost if the custom style were
// reset.
TEST_F(AutoPaintingTest, RemovingACustomStyleThatIsNotCurrentChangesNothing) {
  g_CurrentAutoPaintingStyle = static_cast<short>(4);
  custom_style.edgeType = 2;
  painting->RemoveCustomAPStyle(4);
  EXPECT_EQ(static_cast<short>(g_CurrentAutoPaintingStyle), 4);
  EXPECT_EQ(custom_style.edgeType, 2);
}

// The item passed here is already 1-based, so the scheme is item - 14 above 14, and 0 otherwise:
// 15 gives 1. The style table's items are one lower, which is why item 15 there gives scheme 2.
TEST_F(AutoPaintingTest, ColourItemsBecomeUnderpaintingSchemes) {
  const struct {
    SInt16 item;
    SInt32 scheme;
  } cases[] = {{1, 0}, {14, 0}, {15, 1}, {20, 6}, {21, 7}};
  for (const auto& c : cases) {
    painting->SetAutoPaintingColor(c.item);
    EXPECT_EQ(Under()->colorScheme, c.scheme) << c.item;
  }
}

// The argument counts from zero while the stored stroke number counts from one.
TEST_F(AutoPaintingTest, SetStrokeStoresTheNextNumber) {
  painting->set_stroke(4);
  EXPECT_EQ(painting->stroke, 5);
}

// Constructing settings depends on app_loaded: while it is false, the current style is neither
// copied into them nor pushed to the underpainting, whose 99 must survive. The flag is a global
// that the fixture does not restore, so the test puts it back itself; the EXPECT checks do not
// return early and cannot skip that.
TEST_F(AutoPaintingTest, SettingsMadeBeforeLoadingTakeOverNothing) {
  const bool loaded = app_loaded;
  app_loaded = false;
  Under()->edgeType = 99;
  auto s = std::make_unique<AutoPaintingSettings>();
  EXPECT_EQ(s->smartStyle.passCount, 0);
  EXPECT_EQ(s->speed, 0);
  EXPECT_STREQ(s->variant, "");
  EXPECT_EQ(Under()->edgeType, 99);
  app_loaded = loaded;
}

TEST_F(AutoPaintingTest, FinishedLoadingFillsTheListsAndPushesTheCurrentStyle) {
  app_loaded = false;
  // With this list deleted, its count of 10 below can only come from a fill made by
  // ApplicationFinishedLoading(). The auto-painting list is still full, so its count shows only
  // that it has not grown.
  SmartStrokesStylesList::cleanupMemory();
  g_CurrentAutoPaintingStyle = static_cast<short>(5);
  Under()->edgeType = 0;
  Under()->colorScheme = 0;
  painting->ApplicationFinishedLoading();
  EXPECT_TRUE(app_loaded);
  EXPECT_EQ(AutoPaintingStylesList::instance()->count, 10);
  EXPECT_EQ(SmartStrokesStylesList::instance()->count, 10);
  EXPECT_EQ(Under()->edgeType, 3);      // style 5: jagged edge
  EXPECT_EQ(Under()->colorScheme, 5);   // item 18
}

TEST_F(AutoPaintingTest, PlayAndStopStatesFollowTheTable) {
  // Set first, so that the next check proves that starting to play clears an earlier cancel.
  painting->cancelled = true;
  painting->set_play_state();
  EXPECT_FALSE(painting->isCancelled());
  EXPECT_FALSE(gAutopaintingEnabled);
  EXPECT_TRUE(gAutopaintingPlaying);
  EXPECT_TRUE(painting->isAutopaintingOrUnderpaintingPlaying());
  EXPECT_FALSE(gAutopaintingDone);

  // Stopped without a canvas: nothing could start and nothing was being painted.
  gAutopaintingDone = true;
  painting->set_stop_state();
  EXPECT_FALSE(gAutopaintingEnabled);
  EXPECT_FALSE(gAutopaintingPlaying);
  EXPECT_FALSE(gAutopaintingDone);
  EXPECT_FALSE(painting->ValidateCanvas());
}

// Both behaviours act on the one global brush bdef, so the radius and clone setting are saved here
// and written back at the end; otherwise later tests would inherit radius 33.
TEST_F(AutoPaintingTest, TheBehavioursWriteTheCurrentBrush) {
  const float radius = bdef.radius;
  const UInt8 clone = bdef.clone_sample;
  painting->SetCloneMode();
  EXPECT_EQ(bdef.clone_sample, 1);
  painting->RestoreCloneMode(false);
  EXPECT_EQ(bdef.clone_sample, 0);
  painting->RestoreBrushRadius(33.0f);  // the clone behaviour keeps the radius
  EXPECT_EQ(bdef.radius, radius);

  AutoPaintingDefaultBehavior plain;
  plain.RestoreBrushRadius(33.0f);
  EXPECT_EQ(bdef.radius, 33.0f);
  plain.SetCloneMode();  // the default behaviour leaves the clone colour alone
  EXPECT_EQ(bdef.clone_sample, 0);
  bdef.radius = radius;
  bdef.clone_sample = clone;
}

// Each call returns a new object that the caller must delete, hence the unique_ptr. The clone
// behaviour returns null instead, because its canvases share the singleton's settings.
TEST_F(AutoPaintingTest, TheDefaultBehaviourGivesEachCanvasItsOwnSettings) {
  AutoPaintingDefaultBehavior plain;
  std::unique_ptr<AutoPaintingSettings> a(plain.CreateAutoPaintingSettings());
  std::unique_ptr<AutoPaintingSettings> b(plain.CreateAutoPaintingSettings());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_FALSE(plain.test_cancel());
  EXPECT_TRUE(plain.ShouldWarnMergeWithCanvas());
}

// Every field set here gets a value other than its default, including partialBackup, whose default
// is true. Both style and appliedStyle are changed because they are separate copies, and resetting
// one would not reset the other.
TEST(UnderpaintingHolder, InitializeRestoresEverySetting) {
  Underpainting* u = UnderpaintingBehavior::instance();
  u->backupHeld = true;
  u->style.brightness = 70;
  u->style.underpaintValue = 2;
  u->edgeType = 2;
  u->edgeSize = 0.5;
  u->colorScheme = 4;
  u->appliedStyle.contrast = 10;
  u->hasFloater = u->matchMaskFlag = u->frisketActive = true;
  u->partialBackup = false;
  u->Initialize();
  EXPECT_FALSE(u->backupHeld);
  EXPECT_EQ(u->style.brightness, 50);
  EXPECT_EQ(u->style.contrast, 50);
  EXPECT_EQ(u->style.underpaintValue, 0);
  EXPECT_EQ(u->edgeType, kEdgeNone);
  EXPECT_EQ(u->edgeSize, 0.25);
  EXPECT_EQ(u->colorScheme, 0);
  EXPECT_EQ(u->appliedStyle.contrast, 50);
  EXPECT_FALSE(u->hasFloater || u->matchMaskFlag || u->frisketActive);
  EXPECT_TRUE(u->partialBackup);
  EXPECT_EQ(u->target, nullptr);
}

}  // namespace

namespace {

// Every application style (engine styles 1 oil, 2 impressionist, 3 modern, 4 illustration, 9 pen and ink)
// paints at least one pass with a brush class or a paint medium of the brush library, not with plain dabs
// only: its own brush or a brush one of its recipe's passes names.
TEST_F(AutoPaintingTest, EveryApplicationStylePaintsWithABrushClassOrMedium) {
  // Must come before MainBundlePath() is read below, since a test run earlier in the process may
  // have pointed the bundle elsewhere.
  platform::SetMainBundlePath("");  // the shipped resources
  const std::filesystem::path library =
      std::filesystem::path(platform::MainBundlePath()) / "Default.bundle/Brushes/Tinvolo Brushes";
  // Builds the file path from the category folder and the variant, for example "AutoPainting
  // Brushes/c_Smeary Round.xml". The definition is new for each call and is examined only if the
  // file check succeeded; a file that fails it counts as no match.
  auto class_or_medium = [&](const char* category, const char* variant) {
    BrushDefinition d;
    const auto file = library / category / (std::string("c_") + variant + ".xml");
    return check_brush_file(file.string(), &d).ok && (d.is_computed_brush() || d.is_digital_wet_brush());
  };
  painting->ReadAutoPaintingStyles();
  painting->ReadSmartStrokesStyles();
  for (SInt16 index : {1, 2, 3, 4, 9}) {
    SCOPED_TRACE(index);
    AutoPaintingStyle style;
    // Asserted, not just expected, because the recipe number used next comes from this style.
    ASSERT_TRUE(painting->GetCurrentAutoPaintingStyle(style, index));
    SmartStrokesStyle recipe;
    ASSERT_TRUE(painting->GetCurrentSmartStrokesStyle(recipe, style.smartStrokesStyle));
    bool found = class_or_medium(style.category, style.variant);
    for (int p = 0; p < recipe.passCount; ++p) {
      // An empty variant means the pass keeps the brush already in force, so there is no file to
      // look up. Once a match is found, the remaining passes no longer read files.
      if (recipe.brushVariant[p][0] != '\0')
        found = found || class_or_medium(recipe.brushCategory[p], recipe.brushVariant[p]);
    }
    EXPECT_TRUE(found) << style.variant;
  }
}

}  // namespace
