// The ground of the slideshow screen's tests: the built bundle images, a virtual clock with the main loop on
// it and the slideshow tests' timeline to run them, the fake engine held at its bands, the log's lines kept,
// and an oil painting at speed 1 as the show's settings (its sources and pictures are the test's). A test
// builds the screen into `window` (over `navigation` when it pushes it).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/albums/nav_bar.h"
#include "app/shell/cache.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/slideshow_screen.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "app/slideshow/tests/timeline_test_support.h"
#include "app/testing/fake_engine.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"

namespace lumavista::testing {

class SlideShowScreenFixture : public AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    main.emplace(clock);
    timeline.emplace(*clock, main->loop(), [this]() -> const Canvas* {
      return screen != nullptr && screen->controller != nullptr ? screen->controller->canvas.get() : nullptr;
    });
    previous_sink = platform::SetLogSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.emplace_back(line);
    });
    auto settings = MenuSettings();
    settings->selectedPaintStyle = menu_id::kOil;
    settings->speed = 1;
    settings->updateOnSpeedChange();
    Cache::cache().slideShowSettings = settings;
    Cache::cache().appSettings = std::make_shared<AppConfig>();
    Cache::cache().preferredStockImageIndex = -1;
    Cache::setProgressBarVisibility(false);
    engine.bands = 8;
    hold.install(engine);
  }

  void TearDown() override {
    ReleaseScreen();
    timeline->spinUntil([] { return platform::runningDetachedThreads() == 0; }, 0.0);
    screen.reset();
    window.reset();
    navigation.reset();
    NavBarHelper::Reset();
    platform::SetLogSink(previous_sink);
    timeline.reset();
    main.reset();
    AppDataTest::TearDown();
  }

  // The screen's painting stopped and its resources let go, unless that has been done.
  void ReleaseScreen() {
    if (screen != nullptr && screen->controller != nullptr && !screen->controller->released())
      screen->controller->releaseResources();
  }

  // Whether the "No picture to show" message stands over the navigation controller's view.
  bool NoPictureMessageShown() const {
    for (const auto& view : navigation->view().subviews())
      if (auto* box = dynamic_cast<ErrorMessage*>(view.get()))
        if (box->msgTitle().text() == SlideShowScreen::kNoPictureTitle) return true;
    return false;
  }

  BuiltBundleImages images;
  std::shared_ptr<platform::VirtualClock> clock =
      std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual, 7.3e8);
  std::optional<platform::MainThreadScope> main;
  std::optional<Timeline> timeline;
  FakeEngine engine;
  BandHold hold;
  fixture::TempDir music_folder;
  fixture::TempDir saved;
  std::optional<platform::ui::Window> window;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<SlideShowScreen> screen;
  std::mutex log_mutex;
  std::vector<std::string> log;
  platform::LogSink previous_sink;
};

}  // namespace lumavista::testing
