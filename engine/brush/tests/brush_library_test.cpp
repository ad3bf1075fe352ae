// The brush library shipped in resources/: every variant of the catalogue has a file that reads, selects by
// its keys and builds its pens within the memory budget at every radius the automatic painting asks for.
#include "engine/brush/tests/catalogue_fixture.h"

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/definition/brush_file_check.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/foundation/strings/kd_string.h"
#include "platform/core/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string text(unsigned char const* p) { return std::string(reinterpret_cast<char const*>(p + 1), p[0]); }

fs::path LibraryFolder() { return fs::path(platform::MainBundlePath()) / "Default.bundle/Brushes/Tinvolo Brushes"; }

class BrushLibraryTest : public brush_test::CatalogueFixture {
 protected:
  void SetUp() override {
    brush_test::CatalogueFixture::SetUp();
    platform::SetMainBundlePath("");  // the shipped resources
  }
  void TearDown() override {
    pen_picture = nullptr;
    brush_test::CatalogueFixture::TearDown();
  }
};

TEST_F(BrushLibraryTest, EveryFileOfTheLibraryReadsAndBelongsToTheCatalogue) {
  std::set<std::string> expected;
  for (CatalogueCategory const& c : kBrushCatalogue) {
    expected.insert(std::string(c.key) + "/CategoryData.xml");
    for (int i = 0; i < c.count; ++i) expected.insert(std::string(c.key) + "/c_" + c.variants[i] + ".xml");
  }
  ASSERT_EQ(expected.size(), 34u);  // 30 variants and 4 category files

  std::set<std::string> found;
  for (auto const& entry : fs::recursive_directory_iterator(LibraryFolder())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    found.insert(fs::relative(entry.path(), LibraryFolder()).string());
    BrushDefinition d;
    const BrushFileCheck check = is_category_data_path(path) ? check_category_data_file(path) : check_brush_file(path, &d);
    EXPECT_TRUE(check.ok) << format_brush_file_check(path, check);
    if (!is_category_data_path(path)) {
      // The file's own name for itself is the variant key: "c_" + key + ".xml".
      const std::string stem = entry.path().stem().string();
      EXPECT_EQ(text(d.variant_name), stem.substr(2)) << path;
    }
  }
  EXPECT_EQ(found, expected);
}

TEST_F(BrushLibraryTest, EveryVariantSelectsByItsKeysAndBuildsItsPensWithinBudgetAtRadiiFiveToNinety) {
  // The automatic painting's passes rebuild the brush at radii of about 1 to 54 pixels on a 1024 x 768
  // picture; its first pass divides the area by the brush's thinness, so the thinnest oval of the library
  // (0.35) starts at 54 / sqrt(0.35), about 90 pixels.
  const float radii[] = {5.0f, 8.0f, 13.0f, 20.0f, 30.0f, 45.0f, 60.0f, 90.0f};
  // The pen cache may take 80 % of the tile pool's memory.
  const UInt64 budget = RIP_instance()->GetTotalMemForApp() * 8 / 10;
  for (CatalogueCategory const& c : kBrushCatalogue) {
    for (int i = 0; i < c.count; ++i) {
      SCOPED_TRACE(std::string(c.key) + " / " + c.variants[i]);
      brush_test::RecordedAlerts().clear();
      ASSERT_TRUE(goto_brush_by_key(c.key, c.variants[i]));
      EXPECT_EQ(text(CurrentBrushSelection::getCategoryKey()), c.key);
      EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), c.variants[i]);
      unsigned char key[256];
      ASSERT_TRUE(get_brush_variant_key(get_selected_variant_index(), key));
      EXPECT_EQ(text(key), c.variants[i]);
      EXPECT_EQ(text(engine_bdef().variant_name), c.variants[i]);
      // A brush class paints a computed brush (bristles, blend, oil): it has no pens to build.
      const bool computed = engine_bdef().is_computed_brush();
      if (!computed) {
        EXPECT_NE(pen_vector, nullptr);
      }
      for (float r : radii) {
        SCOPED_TRACE(r);
        engine_bdef().radius = r;
        SInt32 rad = 0, ang = 0, squeeze = 0;
        const UInt64 bytes = compute_brush_size(&rad, &ang, &squeeze);
        EXPECT_LE(bytes, budget);
        ASSERT_TRUE(build_current_variant(false));
        if (computed) continue;
        EXPECT_EQ(built_bdef.radius, r);  // the pens were rebuilt for this radius
        ASSERT_NE(pen_vector, nullptr);
        EXPECT_EQ(nvector, rad * ang * squeeze);
      }
      EXPECT_TRUE(brush_test::RecordedAlerts().empty()) << brush_test::RecordedAlerts().front().second;
    }
  }
}

TEST_F(BrushLibraryTest, EachCategoryRemembersOneOfItsOwnVariants) {
  const std::pair<char const*, char const*> current[] = {{"AutoPainting Brushes", "Smeary Round"},
                                                         {"Cloners", "Soft Cloner"},
                                                         {"Default Brushes", "pencil"},
                                                         {"Erasers", "Hard Eraser"}};
  for (auto [category, variant] : current) {
    SCOPED_TRACE(category);
    unsigned char key[256];
    unsigned char pcategory[256];
    c2pstrcpy(pcategory, category);
    ASSERT_TRUE(open_category_data_file(pcategory, key));
    EXPECT_EQ(text(key), variant);
    // Selecting the category without a variant installs the remembered one.
    goto_brush_by_key(category, nullptr);
    EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), variant);
  }
}

// What the automatic painting's brushes are made of: each imitates its medium with the brush class or
// medium that paints it, and never with one the watched painting cannot show while it runs.
TEST_F(BrushLibraryTest, AutoPaintingBrushesUseTheBrushesAndMediaOfTheirMedium) {
  struct Case {
    char const* variant;
    SInt32 dab_type;
    bool grain;        // the paper grain shapes the paint (pencil, charcoal, pastel, watercolour)
    bool digital_wet;  // lays digital watercolour
  };
  const Case cases[] = {
      {"Camel Oil Cloner", kDabCamelHair, false, false},        {"Captured Bristle", kDabPaletteKnife, false, false},
      {"Grainy Variable Pencil", kDabRendered, false, false},   {"Impressionist Cloner", kDabFlat, false, false},
      {"New Simple Water", kDabCircular, true, true},           {"Opaque Acrylic", kDabRendered, false, false},
      {"Simple Watercolor", kDabCircular, true, true},          {"Smeary Round", kDabCamelHair, false, false},
      {"Soft Charcoal", kDabCircular, true, false},             {"Square Grainy Pastel", kDabCaptured, true, false},
      {"Thick and Thin Pencil", kDabCircular, true, false},
  };
  int classes_or_media = 0;  // painted by a brush class or a paint medium rather than by dabs alone
  for (Case const& c : cases) {
    SCOPED_TRACE(c.variant);
    BrushDefinition d;
    const fs::path file = LibraryFolder() / "AutoPainting Brushes" / (std::string("c_") + c.variant + ".xml");
    ASSERT_TRUE(check_brush_file(file.string(), &d).ok);
    EXPECT_EQ(d.dab_type, c.dab_type);
    EXPECT_EQ(d.uses_grain(), c.grain);
    EXPECT_EQ(d.is_digital_wet_brush(), c.digital_wet);
    // Digital watercolour shows on the canvas while the painting is watched; the watercolour layer only
    // at the end-of-painting drop. The marker plane is not the wet plane.
    EXPECT_FALSE(d.is_wet_brush());
    EXPECT_FALSE(d.is_marker_brush());
    // The smart strokes paint with no deformable brush.
    EXPECT_FALSE(d.is_deformable_brush());
    // The photograph gives the colour; the painting styles switch it off per pass where they want.
    EXPECT_TRUE(d.clone_sample);
    EXPECT_FALSE(d.plugin_brush_is_used());
    if (!d.is_computed_brush()) {
      // Circular-family dabs draw nothing with the profiles past "Pencil".
      EXPECT_GE(d.profile, kProfileCusp);
      EXPECT_LE(d.profile, kProfilePencil);
    }
    if (d.is_computed_brush() || d.is_digital_wet_brush()) ++classes_or_media;
  }
  EXPECT_GE(classes_or_media, 6);
}

}  // namespace
