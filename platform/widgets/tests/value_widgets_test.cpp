// Switches, progress views and activity indicators: value changes through taps, clamping, and the
// indicator's turning on the main loop's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/progress_view.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using widget_test::Screen;

TEST(Switch, ATapFlipsItAndItsChangeReachesTheTargetOnce) {
  Screen screen;
  auto toggle = std::make_shared<Switch>(Point{20, 20});
  int changes = 0;
  toggle->addAction(kControlEventValueChanged, [&](Control& sender) {
    ++changes;
    // The new value must be in place before the action goes out, since targets read it from the
    // sender.
    EXPECT_TRUE(static_cast<Switch&>(sender).isOn());
  });
  screen.root->addSubview(toggle);
  EXPECT_EQ(toggle->frame().size, Switch::kSize);

  screen.tap({40, 35});
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(changes, 1);
  screen.save("widgets_switch_on.png");

  toggle->setOn(false);  // by code: no action
  EXPECT_EQ(changes, 1);
  // The touch starts on the switch, so only the place of release decides that nothing flips.
  screen.window.touchDown({40, 35});
  screen.window.touchUp({200, 200});  // released outside: no change
  EXPECT_FALSE(toggle->isOn());
  toggle->setEnabled(false);
  screen.tap({40, 35});
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(changes, 1);
}

TEST(Switch, DrawsTheKnobAtItsEnd) {
  Screen screen;
  auto toggle = std::make_shared<Switch>(Point{10, 10});
  screen.root->addSubview(toggle);
  // The 10s are the switch's origin. While it is off, the knob sits at the left and a point 45
  // across shows bare track; this colour is kept to compare with the track once the switch is on.
  const uint32_t off_track = screen.pixel(10 + 45, 10 + 15);
  EXPECT_EQ(screen.pixel(10 + 15, 10 + 15), 0xFFFFFFu);  // the knob on the left
  toggle->setOn(true);
  EXPECT_EQ(screen.pixel(10 + 36, 10 + 15), 0xFFFFFFu);  // the knob on the right
  EXPECT_NE(screen.pixel(10 + 10, 10 + 15), off_track);  // the accent track
}

TEST(ProgressView, ClampsAndFillsItsShare) {
  Screen screen;
  auto bar = std::make_shared<ProgressView>(Rect(20, 20, 200, ProgressView::kHeight));
  screen.root->addSubview(bar);
  struct Case {
    float in, out;
  };
  // NaN has to be caught apart from the range, as it compares false with both ends, and it counts
  // as 0. The order matters: the last case leaves the bar at one half for the pixel checks below.
  for (Case c : {Case{0.25f, 0.25f}, Case{-1, 0}, Case{2, 1}, Case{NAN, 0}, Case{0.5f, 0.5f}}) {
    bar->setProgress(c.in, true);
    EXPECT_EQ(bar->progress(), c.out);
  }
  // Half of 200 puts the end of the fill at x = 120, so the samples at 110 and 130 lie on either
  // side of it.
  const uint32_t done = screen.pixel(20 + 90, 24);
  const uint32_t left = screen.pixel(20 + 110, 24);
  EXPECT_NE(done, left);
  // The unfilled part must still stand out from the white root view.
  EXPECT_NE(left, 0xFFFFFFu);
  screen.save("widgets_progress.png");
}

TEST(ActivityIndicator, TurnsOnTheMainLoopWhileAnimatingAndHidesWhenStopped) {
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual);
  // A manual clock moves only when advanced, so the number of turns is exact. The scope must exist
  // before the current run loop is asked for, and being declared before the screen it also
  // outlives the spinner.
  platform::MainThreadScope main{clock};
  auto& loop = *platform::RunLoop::current();
  Screen screen;
  // A white indicator would not show in the saved picture on the default white root.
  screen.root->setBackgroundColor(Color::gray(0.3f));
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Point{20, 20});
  screen.root->addSubview(spinner);
  EXPECT_TRUE(spinner->hidden());

  spinner->startAnimating();
  EXPECT_FALSE(spinner->hidden());
  for (int i = 0; i < 3; ++i) {
    // Each round moves time by one step interval and then lets the loop fire what is due, giving
    // one turn per round and phase 3 after three.
    clock->advance(ActivityIndicator::kStepInterval);
    loop.runOnce();
  }
  EXPECT_EQ(spinner->phase(), 3);
  screen.save("widgets_activity.png");
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->hidden());
  // Time goes on and the loop runs again, but the phase stays at 3: stopping ends the turning as
  // well as hiding the view.
  clock->advance(1s);
  loop.runOnce();
  EXPECT_EQ(spinner->phase(), 3);

  // Changing the setting on a stopped indicator takes effect at once, without another start or
  // stop.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->hidden());
}

}  // namespace
