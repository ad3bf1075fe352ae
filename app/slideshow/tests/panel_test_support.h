// Helpers of the slideshow panels' tests: a 1024 x 768 offscreen window with a painting behind the panels,
// taps at views' centres, the bundle images of the build, and pictures written to the test output folder.
#pragma once

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/bundle_bitmaps.h"
#include "app/shell/config_manager.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "platform/widgets/image_view.h"

namespace lumavista::testing {

using namespace platform::ui;

// The panels draw the bundle images the build draws beside the test program, read afresh for the life of
// the object.
struct BuiltBundleImages {
  BuiltBundleImages() { ResetBundleBitmaps(); }
  ~BuiltBundleImages() { ResetBundleBitmaps(); }
};

struct PanelScreen {
  explicit PanelScreen(platform::ui::Size size = {1024, 768})
      : window(size), root(std::make_shared<View>(platform::ui::Rect(platform::ui::Point{}, size))) {
    root->setBackgroundColor(Color::gray(0.2f));
    window.setRootView(root);
  }

  // A demo photograph filling the screen, as the painting the panels float over.
  void showPainting() {
    const std::filesystem::path photo =
        std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources/DemoPictures.bundle/images/chelsea.png";
    auto view = std::make_shared<ImageView>(root->bounds(), Bitmap::fromImage(platform::DecodeImageFile(photo)));
    view->setContentMode(ContentMode::kScaleToFill);
    root->insertSubview(view, 0);
  }

  void tap(platform::ui::Point p) {
    window.touchDown(p);
    window.touchUp(p);
  }
  // A tap at the centre of `view` (its frame as set, in window coordinates).
  void tapView(View const& view) { tap(centerOf(view)); }
  static platform::ui::Point centerOf(View const& view) {
    const platform::ui::Rect r = view.convertRect(view.bounds(), nullptr);
    return platform::ui::Point{r.midX(), r.midY()};
  }

  void save(char const* name) {
    window.display();
    window.writePng(outputPath(name));
  }
  static std::filesystem::path outputPath(char const* name) { return fixture::TestOutputPath(name); }

  BuiltBundleImages images;
  Window window;
  std::shared_ptr<View> root;
};

// The option-menu tables as the settings build them (the images by name only: the panels read the files).
inline std::shared_ptr<SlideShow> MenuSettings() {
  ConfigManager::SetImageSource([](std::string_view) { return platform::Image(); });
  auto settings = std::make_shared<SlideShow>();
  ConfigManager::initMainMenuItems(*settings);
  ConfigManager::ReadPaintStyles(*settings);
  ConfigManager::ReadTransitions(*settings);
  ConfigManager::initSoundItems(*settings);
  ConfigManager::initSaveShareItems(*settings);
  ConfigManager::initSpeedItems(*settings);
  ConfigManager::SetImageSource({});
  settings->selectedPaintStyle = menu_id::kRandom;
  settings->selectedTransition = menu_id::kPaintTransition;
  settings->speed = 1;
  return settings;
}

}  // namespace lumavista::testing
