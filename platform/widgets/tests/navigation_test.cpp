// Navigation controllers: the stack, the appearance calls, the bar and its back button, through
// synthetic taps, offscreen.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/view.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;

// A page that appends its appearance calls to a vector owned by the test. Pages of one test share
// that vector, so its order shows how the calls to the incoming and the outgoing controller
// interleave. It is held by reference and has to outlive any page that can still be told to appear
// or disappear.
class Page : public ViewController {
 public:
  // The title is set from name_, not from the parameter, which has already been moved from when
  // the body runs.
  Page(std::string name, std::vector<std::string>& log, Color color) : name_(std::move(name)), log_(log), color_(color) {
    setTitle(name_);
  }
  void viewWillAppear(bool) override { log_.push_back(name_ + " will appear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + " did appear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + " will disappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + " did disappear"); }

 protected:
  // The colour waits in color_ until the view is loaded; the pixel checks then use it to tell
  // which page is showing.
  void viewDidLoad() override { view().setBackgroundColor(color_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  Color color_;
};

// A 480 by 360 window with a navigation controller whose root is the page "Albums". There is no
// main loop here, so animated changes are complete when the call returns.
struct Navigation : ::testing::Test {
  void SetUp() override {
    root = std::make_shared<Page>("Albums", log, Color::rgb255(200, 220, 255));
    nav = std::make_shared<NavigationController>(root);
    window.setRootViewController(nav);
    // Showing the root may already have logged appearance calls; they are dropped so that a test
    // compares only what its own pushes and pops cause.
    log.clear();
  }
  void tap(Point p) {
    window.touchDown(p);
    window.touchUp(p);
  }
  // Draws the window before reading, so the value shows the state after the latest change. It
  // reads as 0xRRGGBB: rgb255(20, 120, 40) gives 0x147828.
  uint32_t pixel(int x, int y) {
    window.display();
    return widget_test::Screen::pixelOf(window, x, y);
  }

  Window window{Size{480, 360}};
  std::vector<std::string> log;
  std::shared_ptr<Page> root;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(Navigation, PushAndPopKeepTheStackAndTellTheControllers) {
  // The bar takes the top 44 points, which leaves 360 - 44 = 316 for the page.
  EXPECT_EQ(root->view().frame(), Rect(0, 44, 480, 316));
  EXPECT_TRUE(nav->navigationBar().backButton().hidden());
  EXPECT_EQ(nav->navigationBar().titleLabel().text(), "Albums");

  auto photos = std::make_shared<Page>("Photos", log, Color::rgb255(255, 230, 200));
  nav->pushViewController(photos, false);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController(), photos.get());
  EXPECT_EQ(NavigationController::of(*photos), nav.get());
  EXPECT_EQ(photos->view().frame(), Rect(0, 44, 480, 316));
  EXPECT_EQ(root->view().superview(), nullptr);
  // The order is part of the contract: both "will" calls come before both "did" calls, the
  // incoming page opens and closes the sequence, and the outgoing one is finished in between.
  EXPECT_EQ(log, (std::vector<std::string>{"Photos will appear", "Albums will disappear", "Albums did disappear",
                                           "Photos did appear"}));
  EXPECT_FALSE(nav->navigationBar().backButton().hidden());
  EXPECT_EQ(nav->navigationBar().backButton().title(ControlState::kNormal), "\u2039 Albums");
  widget_test::Screen::saveWindow(window, "widgets_navigation_pushed.png");

  log.clear();
  // The pop hands back the controller it removed, which then belongs to no navigation controller,
  // and the root's view returns to the hierarchy.
  auto popped = nav->popViewController(false);
  EXPECT_EQ(popped, photos);
  EXPECT_EQ(NavigationController::of(*photos), nullptr);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(root->view().superview(), &nav->view());
  EXPECT_EQ(photos->view().superview(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"Albums will appear", "Photos will disappear", "Photos did disappear",
                                           "Albums did appear"}));
  EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
  // A controller may be on the stack only once. The root is still there, so pushing it again
  // throws.
  EXPECT_THROW(nav->pushViewController(root, false), std::invalid_argument);
}

// A chooser that starts the show at once pushes the slideshow from inside its own viewWillAppear: the
// slideshow is what shows, and the chooser's view stays out of the way until the slideshow is popped.
TEST_F(Navigation, APushFromInsideViewWillAppearShowsTheInnerScreen) {
  struct Forwarding : Page {
    using Page::Page;
    std::function<void()> onWillAppear;
    void viewWillAppear(bool animated) override {
      Page::viewWillAppear(animated);
      // The hook is emptied before it is called. The chooser appears a second time when the show
      // is popped, and a hook still set would push the show again at that point.
      if (auto forward = std::exchange(onWillAppear, nullptr)) forward();
    }
  };
  auto chooser = std::make_shared<Forwarding>("Chooser", log, Color::rgb255(255, 230, 200));
  auto show = std::make_shared<Page>("Show", log, Color::rgb255(20, 120, 40));
  // This runs while the outer push of the chooser is still in progress, so the stack grows to
  // Albums, Chooser, Show before that outer call returns.
  chooser->onWillAppear = [&] { nav->pushViewController(show, false); };
  nav->pushViewController(chooser, false);

  EXPECT_EQ(nav->topViewController(), show.get());
  EXPECT_EQ(show->view().superview(), &nav->view());
  EXPECT_EQ(chooser->view().superview(), nullptr);
  EXPECT_EQ(root->view().superview(), nullptr);
  EXPECT_EQ(pixel(240, 200), 0x147828u);  // the show's green

  nav->popViewController(false);
  EXPECT_EQ(nav->topViewController(), chooser.get());
  EXPECT_EQ(chooser->view().superview(), &nav->view());
  EXPECT_EQ(show->view().superview(), nullptr);
}

TEST_F(Navigation, TheBackButtonPopsAndShowsTheBackTitle) {
  // A back title set on a page replaces its own title on the button of the page above it. "One"
  // sets none, so the button over it shows "One", while the button over the root shows "Library"
  // instead of "Albums".
  root->setBackButtonTitle("Library");
  auto first = std::make_shared<Page>("One", log, Color::white());
  auto second = std::make_shared<Page>("", log, Color::white());
  nav->pushViewController(first, true);  // no main loop: the slide ends at once
  nav->pushViewController(second, false);
  EXPECT_EQ(nav->navigationBar().backButton().title(ControlState::kNormal), "\u2039 One");
  window.display();
  // The tap goes to the middle of the frame the button has after a display, so the test does not
  // depend on the width of its title.
  const Rect back = nav->navigationBar().backButton().frame();
  tap(Point{back.midX(), back.midY()});
  EXPECT_EQ(nav->topViewController(), first.get());
  EXPECT_EQ(nav->navigationBar().backButton().title(ControlState::kNormal), "\u2039 Library");
  // The second page can be pushed again because the tap took it off the stack. Popping to the root
  // then removes two pages at once, and they must leave the children as well as the stack.
  nav->pushViewController(second, false);
  nav->popToRootViewController(false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(nav->children().size() == 1 && nav->children()[0] == root);
}

TEST_F(Navigation, HidingTheBarGivesTheContentTheWholeView) {
  // The bar's own colour is sampled before it is hidden and compared once it is back, so no fixed
  // value for its fill is needed here.
  const uint32_t bar = pixel(240, 10);
  nav->setNavigationBarHidden(true, false);
  EXPECT_TRUE(nav->navigationBarHidden());
  EXPECT_TRUE(nav->navigationBar().hidden());
  EXPECT_EQ(root->view().frame(), Rect(0, 0, 480, 360));
  EXPECT_EQ(pixel(240, 10), 0xC8DCFFu);  // the page's colour where the bar was
  nav->setNavigationBarHidden(false, true);
  EXPECT_FALSE(nav->navigationBar().hidden());
  EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 0, 480, 44));
  EXPECT_EQ(root->view().frame(), Rect(0, 44, 480, 316));
  EXPECT_EQ(pixel(240, 10), bar);

  // A background image in place of the flat fill.
  cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(red);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  nav->navigationBar().setBackgroundImage(Bitmap::fromSurface(red));
  cairo_surface_destroy(red);
  // The image is 4 by 4 and this point lies near the bar's far corner, so red here means the image
  // covers the bar. The caller's surface reference is already released, so the bitmap cannot
  // depend on it.
  EXPECT_EQ(pixel(470, 40), 0xFF0000u);

  // Hidden before the view is made, and kept for the pages pushed.
  auto other = std::make_shared<NavigationController>(std::make_shared<Page>("A", log, Color::white()));
  other->setNavigationBarHidden(true, false);
  EXPECT_TRUE(other->navigationBar().hidden());
  auto page = std::make_shared<Page>("B", log, Color::white());
  other->pushViewController(page, false);
  // With the bar hidden the pushed page starts at 0 instead of 44.
  EXPECT_EQ(page->view().frame().y(), 0.0f);
}

TEST(NavigationAnimated, ThePushSlidesInAndTheOutgoingViewLeavesWhenItEnds) {
  using namespace std::chrono_literals;
  // With a manual clock, time passes only through advance(), so the test can stop in the middle of
  // the slide. The main loop made from it is what lets the animation take time at all.
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual);
  platform::MainThreadScope main{clock};
  Window window{Size{480, 360}};
  std::vector<std::string> log;
  auto root = std::make_shared<Page>("Albums", log, Color::white());
  auto nav = std::make_shared<NavigationController>(root);
  window.setRootViewController(nav);
  main.loop().runOnce();
  log.clear();

  auto photos = std::make_shared<Page>("Photos", log, Color::black());
  nav->pushViewController(photos, true);
  EXPECT_EQ(photos->view().frame(), Rect(0, 44, 480, 316));  // the value set; the drawn one slides
  // 150 ms falls inside the slide: the drawn x lies strictly between 480, the window's width, and
  // 0, and the "did" calls are still held back.
  clock->advance(150ms);
  main.loop().runOnce();
  const float x = photos->view().presentationFrame().x();
  EXPECT_GT(x, 0.0f);
  EXPECT_LT(x, 480.0f);
  EXPECT_EQ(root->view().superview(), &nav->view());  // still under the incoming one
  EXPECT_EQ(log, (std::vector<std::string>{"Photos will appear", "Albums will disappear"}));
  // At 350 ms in total the slide is over; only then does the outgoing view leave and the incoming
  // page hear that it appeared.
  clock->advance(200ms);
  main.loop().runOnce();
  main.loop().runOnce();
  EXPECT_EQ(root->view().superview(), nullptr);
  EXPECT_EQ(photos->view().presentationFrame(), Rect(0, 44, 480, 316));
  EXPECT_EQ(log.back(), "Photos did appear");

  // Popped and pushed back before the pop's slide ended: the view stays.
  nav->popViewController(true);
  // The clock has not moved since the pop, so its slide is still pending. Going 400 ms on passes
  // its end, where a leftover completion would take away the view that has just been pushed back.
  nav->pushViewController(photos, false);
  clock->advance(400ms);
  main.loop().runOnce();
  main.loop().runOnce();
  EXPECT_EQ(photos->view().superview(), &nav->view());
  EXPECT_EQ(nav->topViewController(), photos.get());
}

}  // namespace
