// The application's images by name: the folder the environment names, what a missing, damaged or
// out-of-folder name gives, and the orientation of a window's size.
#include "platform/ui/bundle_images.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/orientation.h"

namespace {

using namespace platform::ui;

// A new ARGB32 surface starts fully transparent and nothing is painted on it, since the test
// compares only sizes.
void WriteTestPng(std::string const& path, int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

TEST(BundleImages, ReadsByNameFromTheNamedFolderAndRefusesAnythingElse) {
  fixture::TempDir root;
  // Brings the images folder into being before the PNG is written there, as cairo creates no
  // folders.
  root.Write("images/keep", "");
  // Unequal sides, so that swapped width and height would show.
  WriteTestPng(root.path() + "/images/tab.png", 17, 9);
  // A valid PNG, so its refusal below comes from the name leaving the folder and not from its
  // data.
  WriteTestPng(root.path() + "/outside.png", 5, 5);
  root.Write("images/broken.png", "not a png");
  fixture::ScopedEnv env("TINVOLO_BUNDLE_IMAGES", (root.path() + "/images").c_str());
  std::vector<std::string> lines;
  const platform::LogSink old = platform::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });

  EXPECT_EQ(BundleImagesPath(), root.path() + "/images");
  const Bitmap tab = LoadBundleImage("tab.png");
  EXPECT_EQ(tab.size(), (Size{17, 9}));
  EXPECT_TRUE(lines.empty());
  for (const char* name : {"missing.png", "broken.png", "../outside.png", ""}) {
    // Emptied for each name, so the single line expected below belongs to that name alone.
    lines.clear();
    EXPECT_TRUE(LoadBundleImage(name).empty()) << name;
    ASSERT_EQ(lines.size(), 1u) << name;
    EXPECT_NE(lines[0].find(std::string("\"") + name + "\""), std::string::npos) << lines[0];
  }
  platform::SetLogSink(old);
}

TEST(Orientation, PortraitOnlyWhenTallerThanWide) {
  EXPECT_EQ(orientationForSize({768, 1024}), InterfaceOrientation::kPortrait);
  EXPECT_EQ(orientationForSize({1024, 768}), InterfaceOrientation::kLandscape);
  EXPECT_EQ(orientationForSize({800, 800}), InterfaceOrientation::kLandscape);
  // A left-anchored widget keeps its place at any width.
  const AnchoredFrame left{Rect(5, 0, 300, 44), Rect(5, 0, 300, 44), HorizontalAnchor::kLeft};
  // The screen is 576 wider than the landscape layout, and a left anchor takes none of it.
  EXPECT_EQ(frameOnScreen(left, {1600, 900}), Rect(5, 0, 300, 44));
}

}  // namespace
