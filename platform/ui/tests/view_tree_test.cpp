// The view tree drawn offscreen: visibility, group alpha, order, retained pixels, dirty rectangles,
// clipping, autoresizing and the layout pass, read back from the window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/graphics/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/drawing.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using namespace ui_test;
using platform::Image;
using platform::PixelBuffer;

// These match what `pixel` returns: 0x00RRGGBB with the top byte masked away.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

// Keeps one entry per `present` call, each a copy of that call's rectangles, so a test can tell
// how often the window presented as well as where.
class RecordingPresenter : public Presenter {
 public:
  void present(Window&, std::vector<Rect> const& rects) override { presented.push_back(rects); }
  std::vector<std::vector<Rect>> presented;
};

class ViewTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // A white ground under each test: a pixel that nothing covers reads white, and black would
    // mean the root was not drawn.
    root->setBackgroundColor(Color::white());
    window.setRootView(root);
    window.setPresenter(&presenter);
    window.display();
    // Drops the first full paint, so that a test sees the presents it causes itself.
    presenter.presented.clear();
  }

  Window window{Size{100.0f, 100.0f}};
  // Built without a frame; the window gives it its size when it becomes the root.
  std::shared_ptr<View> root = std::make_shared<View>();
  RecordingPresenter presenter;
};

TEST_F(ViewTree, TheRootFillsTheWindowAndTheWindowIsBlackWhereNothingDraws) {
  EXPECT_EQ(root->frame(), Rect(0, 0, 100, 100));
  EXPECT_EQ(pixel(window, 50, 50), kWhite);
  // A window without a root view: what it shows is its own ground.
  Window bare{Size{8.0f, 8.0f}};
  bare.display();
  EXPECT_EQ(pixel(bare, 3, 3), 0x000000u);
}

TEST_F(ViewTree, AHiddenChildDrawsNothingAndIsNotAskedTo) {
  auto child = solid(Rect(10, 10, 30, 30), Color::rgb255(255, 0, 0));
  // Hidden before it joins the tree, so even the first display has no reason to call its
  // `drawRect`.
  child->setHidden(true);
  root->addSubview(child);
  window.display();
  EXPECT_EQ(pixel(window, 20, 20), kWhite);
  EXPECT_TRUE(child->dirties.empty());

  // No call marks the child for display: showing it again has to mark its area by itself, or the
  // next display would leave the white in place. The same holds for hiding the parent below.
  child->setHidden(false);
  window.display();
  EXPECT_EQ(pixel(window, 20, 20), kRed);

  // Hiding the parent hides the child too.
  auto parent = std::make_shared<View>(Rect(50, 50, 40, 40));
  // At the parent's origin, so it covers 50 to 60 of the window and (55, 55) lies inside it.
  auto inner = solid(Rect(0, 0, 10, 10), Color::rgb255(255, 0, 0));
  parent->addSubview(inner);
  root->addSubview(parent);
  window.display();
  EXPECT_EQ(pixel(window, 55, 55), kRed);
  parent->setHidden(true);
  window.display();
  EXPECT_EQ(pixel(window, 55, 55), kWhite);
}

TEST_F(ViewTree, AHalfTransparentChildOverWhiteGivesTheMixedValue) {
  auto child = solid(Rect(10, 10, 30, 30), Color::black());
  child->setAlpha(0.5f);
  root->addSubview(child);
  window.display();
  const uint32_t p = pixel(window, 20, 20);
  // Half of white's 255 is 127.5; the tolerance of 1 allows for rounding either way.
  EXPECT_NEAR(red(p), 128, 1);
  EXPECT_NEAR(green(p), 128, 1);
  EXPECT_NEAR(blue(p), 128, 1);
}

// Blended one by one, the overlap would come to 255 x 0.5 x 0.5, about 64, while a single square
// gives about 128. The squares cover 10 to 50 and 30 to 70, so (15, 15) is under one and (40, 40)
// under both.
TEST_F(ViewTree, AlphaAppliesToAViewAndItsSubviewsAsOneGroup) {
  // Two opaque black squares overlapping inside a half-transparent parent: where they overlap the result
  // is the same grey as where only one of them is, not darker.
  auto group = std::make_shared<View>(Rect(0, 0, 100, 100));
  group->addSubview(solid(Rect(10, 10, 40, 40), Color::black()));
  group->addSubview(solid(Rect(30, 30, 40, 40), Color::black()));
  group->setAlpha(0.5f);
  root->addSubview(group);
  window.display();
  const uint32_t single = pixel(window, 15, 15);
  const uint32_t overlap = pixel(window, 40, 40);
  EXPECT_EQ(single, overlap);
  EXPECT_NEAR(red(single), 128, 1);
  // Inside the group's frame but under neither square: the group adds nothing where its members
  // draw nothing.
  EXPECT_EQ(pixel(window, 80, 80), kWhite);
}

TEST_F(ViewTree, LaterSubviewsDrawAboveAndBringToFrontReordersThem) {
  // The two squares share 30 to 50 on both axes, so the colour at (40, 40) tells which one is in
  // front.
  auto lower = solid(Rect(10, 10, 40, 40), Color::rgb255(255, 0, 0));
  auto upper = solid(Rect(30, 30, 40, 40), Color::rgb255(0, 0, 255));
  root->addSubview(lower);
  root->addSubview(upper);
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kBlue);

  root->bringSubviewToFront(lower.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kRed);
  // The list runs from back to front, so its last entry is the frontmost view.
  EXPECT_EQ(root->subviews().back(), lower);

  root->sendSubviewToBack(lower.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kBlue);

  // `lower` is already a subview of the root, so inserting it moves it to the new place.
  root->insertSubviewAbove(lower, upper.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kRed);
  root->insertSubviewBelow(lower, upper.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kBlue);
}

TEST_F(ViewTree, AViewOfAHigherStackingLevelStaysAboveWhateverIsAddedOrMoved) {
  auto notice = solid(Rect(10, 10, 40, 40), Color::rgb255(255, 0, 0));
  notice->setStackingLevel(View::kMessageLevel);
  auto first = solid(Rect(30, 30, 40, 40), Color::rgb255(0, 0, 255));
  root->addSubview(first);
  root->addSubview(notice);
  auto later = solid(Rect(20, 20, 40, 40), Color::rgb255(0, 0, 255));
  root->addSubview(later);
  // The index lies far past the three subviews present. It is accepted, and the new view still
  // ends up below the notice, whose level is higher.
  root->insertSubview(solid(Rect(0, 0, 80, 80), Color::rgb255(0, 0, 255)), 99);
  root->bringSubviewToFront(first.get());
  // Asked to go above a view of a higher level, `later` stops at the top of its own level: the
  // checks below find it second from the end, right under the notice.
  root->insertSubviewAbove(later, notice.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kRed);
  EXPECT_EQ(root->subviews().back(), notice);
  EXPECT_EQ(root->subviews()[root->subviews().size() - 2], later);
  // Sending it to the back keeps it above the ordinary level; a lower level drops it below.
  root->sendSubviewToBack(notice.get());
  EXPECT_EQ(root->subviews().back(), notice);
  // Both views are now of the same level, so bringing `later` to the front can cover the notice.
  notice->setStackingLevel(0);
  root->bringSubviewToFront(later.get());
  window.display();
  EXPECT_EQ(pixel(window, 40, 40), kBlue);
}

TEST_F(ViewTree, ARetainedSurfaceKeepsThePixelsOutsideTheDirtyRectangle) {
  // Captured by reference, so assigning a new colour changes what the next `drawRect` paints. The
  // variable has to be alive whenever the canvas is displayed.
  Color colour = Color::rgb255(0, 255, 0);
  auto canvas = std::make_shared<PaintView>(Rect(0, 0, 100, 100),
                                            [&colour](cairo_t* cr, Rect) { fillRect(cr, Rect(-500, -500, 1000, 1000), colour); });
  canvas->setOpaque(true);
  canvas->setRetainsContent(true);
  root->addSubview(canvas);
  window.display();
  EXPECT_EQ(pixel(window, 50, 50), kGreen);

  colour = Color::rgb255(255, 0, 0);
  // The new colour shows nowhere until something is marked. The paint function still fills far
  // past the canvas, so the green left outside this square comes from the clip and the kept
  // pixels.
  canvas->setNeedsDisplayInRect(Rect(10, 10, 20, 20));
  window.display();
  EXPECT_EQ(pixel(window, 15, 15), kRed);
  EXPECT_EQ(pixel(window, 50, 50), kGreen);
  // The square covers pixels 10 to 29, so 9 and 30 are its nearest neighbours on either side.
  EXPECT_EQ(pixel(window, 9, 15), kGreen);
  EXPECT_EQ(pixel(window, 30, 15), kGreen);
  // One call for the first full paint, one for the marked square.
  ASSERT_EQ(canvas->dirties.size(), 2u);
  EXPECT_EQ(canvas->dirties.back(), Rect(10, 10, 20, 20));

  // Something above it coming and going repaints the window there from the kept pixels, without asking
  // the canvas to draw.
  auto overlay = solid(Rect(40, 40, 20, 20), Color::rgb255(0, 0, 255));
  root->addSubview(overlay);
  window.display();
  overlay->removeFromSuperview();
  window.display();
  // The point was under the overlay. `colour` is red by now, so a fresh draw of the canvas would
  // give red here; green can come only from its kept surface.
  EXPECT_EQ(pixel(window, 50, 50), kGreen);
  EXPECT_EQ(canvas->dirties.size(), 2u);
}

// A translucent panel over a picture that changes band by band, as the slideshow's menu lies over a
// painting. Where the panel and all its subviews keep their own pixels, the window composes the panel once
// and lays that over each repainted band; elsewhere it composes the panel anew every time. Two windows,
// identical but for one subview that draws without keeping its pixels, must show the very same pixels
// through every change: a band below repainted, a subview's pixels changed, moved, hidden, brought back
// beyond the panel's edge, the panel's opacity and its place (on and off whole pixels).
TEST(TranslucentPanel, ComposedOnceItShowsWhatComposingItEveryTimeShowsThroughEveryChange) {
  // The paint functions capture `this`, so a scene has to stay where it was built: a copy or a
  // move would leave them reading the old one.
  struct Scene {
    explicit Scene(bool every_subview_retains) {
      picture = std::make_shared<PaintView>(Rect(0, 0, 120, 90), [this](cairo_t* cr, Rect) {
        // Stripes whose colour depends on both the row and the phase, so a band put in the wrong
        // place or left from an earlier phase shows as a mismatch. At the highest phase and row, 4
        // x 40 + 84 = 244 still fits a byte.
        for (int y = 0; y < 90; y += 6)
          fillRect(cr, Rect(0, static_cast<float>(y), 120, 6),
                   Color::rgb255(static_cast<uint8_t>(phase * 40 + y), static_cast<uint8_t>(200 - y), 90));
      });
      picture->setOpaque(true);
      picture->setRetainsContent(true);
      root->addSubview(picture);
      // Translucent twice over: in the colours it paints and, through the alpha set below, as a
      // group with its buttons. An error in either blend would change the pixels.
      panel = std::make_shared<PaintView>(Rect(20, 30, 80, 40), [](cairo_t* cr, Rect) {
        fillRect(cr, Rect(0, 0, 80, 40), Color::rgb255(20, 30, 60, 0.6f));
        fillRect(cr, Rect(4, 4, 72, 2), Color::rgb255(255, 255, 255, 0.35f));
      });
      panel->setRetainsContent(true);
      panel->setAlpha(0.8f);
      for (int i = 0; i < 3; ++i) {
        // The buttons start at 6, 31 and 56 and are 20 wide, which leaves gaps of 5 where the
        // panel alone lies over the picture.
        auto button = std::make_shared<PaintView>(Rect(6.0f + 25.0f * static_cast<float>(i), 8, 20, 24),
                                                  [this, i](cairo_t* cr, Rect) {
                                                    fillRect(cr, Rect(2, 2, 16, 14), button_colours[i]);
                                                    fillRect(cr, Rect(0, 18, 20, 6),
                                                             Color::rgb255(255, 255, 255, 0.8f));
                                                  });
        // In the second scene the middle button does not keep its pixels. That one subview is
        // enough to have the whole panel composed anew each time; the scenes are otherwise alike.
        button->setRetainsContent(every_subview_retains || i != 1);
        buttons.push_back(button);
        panel->addSubview(button);
      }
      root->addSubview(panel);
      window.setRootView(root);
      // Both scenes are painted once here, so the step "first drawn" displays again with nothing
      // marked.
      window.display();
    }
    Window window{Size{120.0f, 90.0f}};
    std::shared_ptr<View> root = std::make_shared<View>();
    std::shared_ptr<PaintView> picture;
    std::shared_ptr<PaintView> panel;
    std::vector<std::shared_ptr<PaintView>> buttons;
    // The middle colour is translucent, so the button that differs between the scenes also has to
    // blend with the panel under it.
    Color button_colours[3] = {Color::rgb255(255, 0, 0), Color::rgb255(0, 255, 0, 0.7f), Color::rgb255(0, 0, 255)};
    int phase = 0;
  };
  Scene once(true), every_time(false);
  // The steps build on one another: each starts from the state the previous one left in both
  // scenes, so their order matters and a step taken out changes what the later ones test.
  const std::vector<std::pair<char const*, std::function<void(Scene&)>>> steps = {
      {"first drawn", [](Scene&) {}},
      {"a band below repainted", [](Scene& s) {
         // The phase changes for the whole picture but only rows 36 to 48 are marked, so the rows
         // outside keep the old phase. The band runs through the panel, which covers rows 30 to
         // 70.
         s.phase = 1;
         s.picture->setNeedsDisplayInRect(Rect(0, 36, 120, 12));
       }},
      {"a band beside it repainted", [](Scene& s) {
         // Rows 0 to 12 end above the panel, so this repaint does not touch it.
         s.phase = 2;
         s.picture->setNeedsDisplayInRect(Rect(0, 0, 120, 12));
       }},
      {"a subview's pixels changed", [](Scene& s) {
         // This button keeps its pixels in both scenes, so the new colour appears only because the
         // button is marked as well.
         s.button_colours[0] = Color::rgb255(255, 200, 0);
         s.buttons[0]->setNeedsDisplay();
       }},
      {"a subview moved", [](Scene& s) { s.buttons[2]->setFrame(Rect(50, 12, 20, 24)); }},
      {"a subview hidden", [](Scene& s) { s.buttons[0]->setHidden(true); }},
      {"a subview beyond the panel's edge", [](Scene& s) {
         s.buttons[0]->setHidden(false);
         // It sticks out of the 80 x 40 panel by 12 on the left and by 14 at the bottom (30 + 24
         // against 40). The panel does not clip, so a surface holding the composed panel has to
         // cover those parts too.
         s.buttons[0]->setFrame(Rect(-12, 30, 20, 24));
       }},
      {"the panel's opacity", [](Scene& s) { s.panel->setAlpha(0.5f); }},
      {"the panel moved", [](Scene& s) { s.panel->setFrame(Rect(31, 21, 80, 40)); }},
      // Off whole pixels a kept surface is resampled where a view drawn anew is not: the two windows differ
      // there by nature, and are compared again once the panel is back on whole pixels.
      {"the panel off whole pixels", [](Scene& s) { s.panel->setFrame(Rect(30.5f, 20.25f, 80, 40)); }},
      {"a band below repainted off whole pixels", [](Scene& s) {
         // Painted while the panel is off whole pixels and not compared then. What it leaves
         // behind is still under the comparison of the next step.
         s.phase = 3;
         s.picture->setNeedsDisplayInRect(Rect(0, 24, 120, 30));
       }},
      {"the panel back on whole pixels", [](Scene& s) { s.panel->setFrame(Rect(30, 21, 80, 40)); }},
      {"a band below repainted again", [](Scene& s) {
         s.phase = 4;
         s.picture->setNeedsDisplayInRect(Rect(0, 24, 120, 30));
       }},
  };
  for (auto const& [what, change] : steps) {
    SCOPED_TRACE(what);
    for (Scene* scene : {&once, &every_time}) {
      change(*scene);
      scene->window.display();
    }
    // Steps are skipped by the wording of their names, so a renamed or new step is compared or not
    // according to whether it contains this phrase. The change and the display have already been
    // made by then.
    if (std::string(what).find("off whole pixels") != std::string::npos) continue;
    int mismatches = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) mismatches += pixel(once.window, x, y) != pixel(every_time.window, x, y);
    // An exact comparison with no tolerance: the two ways of composing must agree to the last bit.
    EXPECT_EQ(mismatches, 0);
  }
  // The panel was there all along: hidden, it leaves the picture's own pixels.
  const uint32_t under_panel = pixel(once.window, 60, 40);
  once.panel->setHidden(true);
  once.window.display();
  EXPECT_NE(pixel(once.window, 60, 40), under_panel);
}

// Translucent views that draw anew every time are composed in surfaces the window keeps from frame to
// frame. Two windows, identical but for the one composing every group in a surface made for it, must show
// the very same pixels through every change: groups within groups, a sibling group at the same depth, a
// clipping view on and off whole pixels inside a group, bands repainted below, a group moved off whole
// pixels, drawn scaled in the middle of a size animation, grown past the surface kept, and the window resized.
TEST(KeptGroupSurfaces, ShowWhatASurfaceMadeForEveryGroupShowsThroughEveryChange) {
  // Time moves only when the test advances it, so the animation at the end stops at the same
  // moment in each run.
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual);
  platform::MainThreadScope main{clock};
  // Makes a paint function for a ring. The colour is captured by value because the function
  // outlives this call. Centre, radius and line width are fractional, so the soft edges would
  // reveal a group composed at a slightly different offset.
  auto ring = [](Color colour) {
    return [colour](cairo_t* cr, Rect) {
      cairo_arc(cr, 13.3, 11.7, 9.6, 0.0, 6.283185307179586);
      cairo_set_line_width(cr, 3.5);
      cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
      cairo_stroke(cr);
    };
  };
  struct Scene {
    Scene(bool keeps, std::function<PaintView::Paint(Color)> const& ring) {
      // Set before the first display and the one difference between the two scenes.
      window.setKeepsGroupSurfaces(keeps);
      picture = std::make_shared<PaintView>(Rect(0, 0, 140, 100), [this](cairo_t* cr, Rect) {
        // Coloured by row and phase, so that a stale or misplaced band shows. The largest value, 3
        // x 50 + 95 = 245, fits a byte.
        for (int y = 0; y < 100; y += 5)
          fillRect(cr, Rect(0, static_cast<float>(y), 140, 5),
                   Color::rgb255(static_cast<uint8_t>(phase * 50 + y), static_cast<uint8_t>(220 - y), 70));
      });
      picture->setOpaque(true);
      picture->setRetainsContent(true);
      root->addSubview(picture);
      outer = std::make_shared<PaintView>(Rect(15, 20, 90, 60), [](cairo_t* cr, Rect) {
        fillRect(cr, Rect(0, 0, 90, 60), Color::rgb255(30, 20, 90, 0.5f));
      });
      outer->setAlpha(0.8f);
      inner = std::make_shared<PaintView>(Rect(10, 8, 40, 30), ring(Color::rgb255(250, 240, 10, 0.9f)));
      // A group inside a group: the inner surface is needed while the outer one is still being
      // filled, so the two cannot share the same pixels.
      inner->setAlpha(0.6f);
      outer->addSubview(inner);
      clipping = std::make_shared<View>(Rect(45.0f, 25.0f, 30, 25));
      clipping->setClipsToBounds(true);
      // Reaches past the 30 x 25 clipping view by 6 on the left and by 10 at the bottom, so the
      // clip really cuts it.
      poking = solid(Rect(-6, 15, 20, 20), Color::rgb255(0, 200, 255, 0.7f));
      poking->setAlpha(0.75f);  // a group inside the clip, which lies off whole pixels for a while
      clipping->addSubview(poking);
      outer->addSubview(clipping);
      root->addSubview(outer);
      // Drawn after the outer group and at the same depth. It overlaps that group's lower right
      // part, so pixels left over from the first group in a reused surface would show here.
      sibling = std::make_shared<PaintView>(Rect(70, 50, 50, 40), ring(Color::rgb255(255, 60, 60)));
      sibling->setAlpha(0.45f);
      root->addSubview(sibling);
      window.setRootView(root);
      window.display();
    }
    Window window{Size{140.0f, 100.0f}};
    std::shared_ptr<View> root = std::make_shared<View>();
    std::shared_ptr<PaintView> picture, outer, inner, poking, sibling;
    std::shared_ptr<View> clipping;
    int phase = 0;
  };
  Scene kept(true, ring), fresh(false, ring);
  // Applied in order to both scenes, each step on top of the state left by the one before.
  const std::vector<std::pair<char const*, std::function<void(Scene&)>>> steps = {
      {"first drawn", [](Scene&) {}},
      {"a band below repainted", [](Scene& s) {
         // Rows 30 to 40 cross the outer and the inner group but end above the sibling, which
         // starts at 50.
         s.phase = 1;
         s.picture->setNeedsDisplayInRect(Rect(0, 30, 140, 10));
       }},
      {"a band across both groups repainted", [](Scene& s) {
         // Rows 55 to 75 cross both the outer group and the sibling, so two groups of the same
         // depth are composed in one display.
         s.phase = 2;
         s.picture->setNeedsDisplayInRect(Rect(0, 55, 140, 20));
       }},
      {"the inner group's opacity", [](Scene& s) { s.inner->setAlpha(0.3f); }},
      {"the clipping view off whole pixels", [](Scene& s) { s.clipping->setFrame(Rect(44.5f, 24.25f, 30, 25)); }},
      {"the outer group off whole pixels", [](Scene& s) { s.outer->setFrame(Rect(15.5f, 20.75f, 90, 60)); }},
      {"a band repainted below it", [](Scene& s) {
         s.phase = 3;
         s.picture->setNeedsDisplayInRect(Rect(0, 40, 140, 7));
       }},
      {"the outer group grown past the surface kept", [](Scene& s) { s.outer->setFrame(Rect(2, 3, 136, 95)); }},
      {"the window resized", [](Scene& s) {
         s.window.resize(Size{130.0f, 90.0f});
         // The picture is given its new size here by hand, to match the resized window.
         s.picture->setFrame(Rect(0, 0, 130, 90));
       }},
  };
  for (auto const& [what, change] : steps) {
    SCOPED_TRACE(what);
    for (Scene* scene : {&kept, &fresh}) {
      change(*scene);
      scene->window.display();
    }
    // Read anew for each step, since the last one makes the window smaller and the pixels beyond
    // its edge must not be read.
    const int width = static_cast<int>(kept.window.size().width), height = static_cast<int>(kept.window.size().height);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) mismatches += pixel(kept.window, x, y) != pixel(fresh.window, x, y);
    EXPECT_EQ(mismatches, 0);
  }
  // Halfway through a size animation the outer group is drawn scaled.
  View::animate(platform::ui::AnimationOptions{1.0, platform::ui::AnimationCurve::kLinear}, [&] {
    kept.outer->setFrame(Rect(10, 10, 60, 40));
    fresh.outer->setFrame(Rect(10, 10, 60, 40));
  });
  clock->advance(std::chrono::milliseconds(430));
  main.loop().runOnce();
  // Guards the comparison below: had the animation not started or already ended, nothing would be
  // scaled and the match would prove nothing.
  ASSERT_NE(kept.outer->presentationFrame().size, kept.outer->frame().size);
  for (Scene* scene : {&kept, &fresh}) scene->window.display();
  int mismatches = 0;
  // The window's size since the resize step, 130 by 90.
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 130; ++x) mismatches += pixel(kept.window, x, y) != pixel(fresh.window, x, y);
  EXPECT_EQ(mismatches, 0) << "scaled";
  // The groups were there all along: hidden, they leave the picture's own pixels.
  const uint32_t under = pixel(kept.window, 30, 30);
  kept.outer->setHidden(true);
  kept.window.display();
  EXPECT_NE(pixel(kept.window, 30, 30), under);
}

TEST_F(ViewTree, AnEngineImageLandsByteExactInPlainAndRetainedViews) {
  // Odd sizes in both directions, so a mistake in the row stride or the width would shift the
  // pixels.
  PixelBuffer buffer(37, 23);
  uint32_t state = 12345;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) {
      // A repeatable sequence of scattered values; unsigned arithmetic wraps, which is what keeps
      // it running. The shift leaves 24 bits for the colour and a zero top byte, which is why the
      // comparison masks that byte off.
      state = state * 1664525u + 1013904223u;
      buffer.Row(y)[x] = state >> 8;
    }
  }
  // The buffer is moved from here on, so the loops below take the size from the image.
  const Image image(std::move(buffer));
  for (bool retained : {false, true}) {
    SCOPED_TRACE(retained ? "retained" : "plain");
    auto view = std::make_shared<PaintView>(Rect(0, 0, 100, 100),
                                            [&](cairo_t* cr, Rect) { drawImage(cr, image, Rect(5, 7, 37, 23)); });
    view->setOpaque(retained);
    view->setRetainsContent(retained);
    root->addSubview(view);
    window.display();
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) mismatches += pixel(window, 5 + x, 7 + y) != (image.Pixel(x, y) & 0xFFFFFFu);
    }
    EXPECT_EQ(mismatches, 0);
    // Taken out so that the second round shows its own view alone and not one stacked on the
    // first.
    view->removeFromSuperview();
  }
}

TEST_F(ViewTree, DrawRectCannotPaintOutsideItsDirtyRectangle) {
  for (bool retained : {false, true}) {
    SCOPED_TRACE(retained ? "retained" : "plain");
    Color colour = Color::rgb255(0, 255, 0);
    auto view = std::make_shared<PaintView>(Rect(20, 20, 60, 60), [&colour](cairo_t* cr, Rect) {
      // Paints everything it can: the whole plane, unbounded.
      cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
      // Takes no shape and fills whatever the clip allows, so any limit on it must have been set
      // on the context before `drawRect` was called.
      cairo_paint(cr);
    });
    view->setRetainsContent(retained);
    root->addSubview(view);
    window.display();
    EXPECT_EQ(pixel(window, 50, 50), kGreen);
    // Outside the view, which starts at 20.
    EXPECT_EQ(pixel(window, 10, 10), kWhite);

    colour = Color::rgb255(255, 0, 0);
    view->setNeedsDisplayInRect(Rect(10, 10, 10, 10));  // bounds coordinates: window 30..40
    window.display();
    EXPECT_EQ(view->dirties.back(), Rect(10, 10, 10, 10));
    EXPECT_EQ(pixel(window, 35, 35), kRed);
    // The marked square covers window pixels 30 to 39, so this and the two checks below read its
    // neighbours on the left, on the right and underneath.
    EXPECT_EQ(pixel(window, 29, 35), kGreen);
    EXPECT_EQ(pixel(window, 40, 35), kGreen);
    EXPECT_EQ(pixel(window, 35, 40), kGreen);
    EXPECT_EQ(pixel(window, 10, 10), kWhite);
    view->removeFromSuperview();
    // Repaints the place the view has left, so the second round starts from white again.
    window.display();
  }
}

TEST_F(ViewTree, OnlyTheMarkedPixelsAreRepaintedAndPresented) {
  auto view = solid(Rect(0, 0, 100, 100), Color::rgb255(0, 255, 0));
  root->addSubview(view);
  window.display();
  presenter.presented.clear();
  // The first display has recorded a full paint here; cleared, the list shows whether the next one
  // draws.
  view->dirties.clear();

  window.display();  // nothing marked: nothing drawn or presented
  EXPECT_TRUE(presenter.presented.empty());
  EXPECT_TRUE(view->dirties.empty());

  // The rectangle runs from 10.5 to 15.5 across. Rounded outwards that is 10 to 16, so a width of
  // 5 is presented as 6, while the height already lies on whole pixels and stays 5.
  view->setNeedsDisplayInRect(Rect(10.5f, 10.0f, 5.0f, 5.0f));
  window.display();
  ASSERT_EQ(presenter.presented.size(), 1u);
  EXPECT_EQ(presenter.presented[0], std::vector<Rect>{Rect(10, 10, 6, 5)});  // whole pixels around it

  // A move repaints where the view was and where it is.
  auto small = solid(Rect(0, 0, 10, 10), Color::rgb255(255, 0, 0));
  root->addSubview(small);
  window.display();
  presenter.presented.clear();
  small->setFrame(Rect(50, 50, 10, 10));
  window.display();
  ASSERT_EQ(presenter.presented.size(), 1u);
  // Two separate rectangles, the old place first, and not one box around both, which would have
  // repainted everything from 0 to 60.
  EXPECT_EQ(presenter.presented[0], (std::vector<Rect>{Rect(0, 0, 10, 10), Rect(50, 50, 10, 10)}));
  EXPECT_EQ(pixel(window, 5, 5), kGreen);
  EXPECT_EQ(pixel(window, 55, 55), kRed);
}

TEST_F(ViewTree, SubviewsDrawOutsideTheirSuperviewUnlessItClips) {
  auto parent = std::make_shared<View>(Rect(10, 10, 30, 30));
  parent->addSubview(solid(Rect(20, 20, 30, 30), Color::rgb255(255, 0, 0)));  // window 30..60
  root->addSubview(parent);
  window.display();
  EXPECT_EQ(pixel(window, 35, 35), kRed);
  EXPECT_EQ(pixel(window, 50, 50), kRed);
  // The parent covers 10 to 40 of the window, so (35, 35) stays visible and (50, 50) is cut off.
  // Changing the flag has to mark the part outside too, or the red there would remain.
  parent->setClipsToBounds(true);
  window.display();
  EXPECT_EQ(pixel(window, 35, 35), kRed);
  EXPECT_EQ(pixel(window, 50, 50), kWhite);
}

TEST_F(ViewTree, TheBoundsOriginShiftsTheSubviews) {
  auto scroller = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto content = solid(Rect(20, 0, 10, 10), Color::rgb255(255, 0, 0));
  scroller->addSubview(content);
  root->addSubview(scroller);
  // The content lies at 20 and the origin moves it 10 to the left, so it covers 10 to 20 of the
  // window. Without the shift, (12, 5) would be white and (25, 5) red.
  scroller->setBoundsOrigin(Point{10, 0});
  window.display();
  EXPECT_EQ(pixel(window, 12, 5), kRed);
  EXPECT_EQ(pixel(window, 25, 5), kWhite);
  // With no target view the point comes back in the window's coordinates: 20 - 10 = 10.
  EXPECT_EQ(content->convertPoint(Point{0, 0}, nullptr), (Point{10, 0}));
}

TEST_F(ViewTree, AViewCannotContainItselfAndAddingAgainMovesIt) {
  auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
  a->addSubview(b);
  // `b` already lies inside `a`, so this would close the tree into a loop. The view itself and a
  // null pointer are refused with the same exception.
  EXPECT_THROW(b->addSubview(a), std::invalid_argument);
  EXPECT_THROW(a->addSubview(a), std::invalid_argument);
  EXPECT_THROW(a->addSubview(nullptr), std::invalid_argument);
  // `b` still belongs to `a` here. Adding it to the root takes it out of there first, so a view
  // never has two superviews.
  root->addSubview(b);
  EXPECT_EQ(b->superview(), root.get());
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(b->window(), &window);
  b->removeFromSuperview();
  EXPECT_EQ(b->window(), nullptr);
  EXPECT_EQ(b->superview(), nullptr);
}

// One row of the table: a child's frame before and after its superview grows by 100 across and 50
// down.
struct AutoresizeCase {
  char const* name;
  uint32_t mask;
  Rect before;  // in a 200 x 100 superview
  Rect after;   // once it is 300 x 150
};

TEST(Autoresizing, FlexiblePartsShareTheChangeInProportionToTheirSizes) {
  // Flexible parts grow by their share of the flexible length. A width of 150 and a right margin
  // of 50 split the extra 100 as 75 and 25, so the width becomes 225. Where the flexible parts are
  // both zero there is no ratio to go by, and the left margin and the width take 50 each.
  const AutoresizeCase cases[] = {
      {"none", kAutoresizeNone, Rect(20, 10, 100, 50), Rect(20, 10, 100, 50)},
      {"four margins (45) stay centred", 45, Rect(50, 25, 100, 50), Rect(100, 50, 100, 50)},
      {"flexible width and height", kFlexibleWidth | kFlexibleHeight, Rect(20, 10, 160, 80), Rect(20, 10, 260, 130)},
      {"flexible left margin keeps the right distance", kFlexibleLeftMargin, Rect(150, 0, 40, 20),
       Rect(250, 0, 40, 20)},
      {"flexible top margin keeps the bottom distance", kFlexibleTopMargin, Rect(0, 60, 40, 20), Rect(0, 110, 40, 20)},
      {"width and right margin by size", kFlexibleWidth | kFlexibleRightMargin, Rect(0, 0, 150, 20),
       Rect(0, 0, 225, 20)},
      {"all flexible parts of zero size share evenly", kFlexibleLeftMargin | kFlexibleWidth, Rect(0, 0, 0, 20),
       Rect(50, 0, 50, 20)},
  };
  for (AutoresizeCase const& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto child = std::make_shared<View>(c.before);
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // The child follows within this call; no window or display pass is involved.
    parent->setFrame(Rect(0, 0, 300, 150));
    EXPECT_EQ(child->frame(), c.after);
  }
  // A superview that does not autoresize leaves its subviews alone.
  auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
  auto child = std::make_shared<View>(Rect(0, 0, 200, 100));
  child->setAutoresizingMask(kFlexibleWidth);
  parent->addSubview(child);
  // The child's mask would have made it 300 wide; the superview's switch overrides it.
  parent->setAutoresizesSubviews(false);
  parent->setFrame(Rect(0, 0, 300, 100));
  EXPECT_EQ(child->frame(), Rect(0, 0, 200, 100));
}

// Counts layout passes. The base version is not called, so the count is all that a pass does in
// this view.
class CountingView : public View {
 public:
  using View::View;
  void layoutSubviews() override { ++layouts; }
  int layouts = 0;
};

// Logs each callback with the view's size at that moment, so one comparison checks the order of
// the calls and that the new size was already in place when they came.
class LayoutController : public ViewController {
 public:
  std::vector<std::string> calls;
  void viewWillLayoutSubviews() override { calls.push_back("will " + size()); }
  void viewDidLayoutSubviews() override { calls.push_back("did " + size()); }
  void viewWillAppear(bool) override { calls.push_back("appear"); }

 protected:
  void loadView() override {
    // The test casts the controller's view to CountingView, which holds only because this is the
    // view set here.
    auto view = std::make_shared<CountingView>(Rect(0, 0, 1024, 768));
    setView(view);
  }

 private:
  std::string size() {
    return std::to_string(static_cast<int>(view().frame().width())) + "x" +
           std::to_string(static_cast<int>(view().frame().height()));
  }
};

TEST(WindowLayout, AResizeLaysTheRootControllerOutInTheNextDisplayPassWithItsSubviewsFollowingTheirMasks) {
  Window window{Size{1024, 768}};
  auto controller = std::make_shared<LayoutController>();
  window.setRootViewController(controller);
  // Flush with the right edge: 824 + 200 = 1024. In a width of 768 the same distance gives 768 -
  // 200 = 568.
  auto panel = std::make_shared<CountingView>(Rect(824, 0, 200, 44));
  panel->setAutoresizingMask(kFlexibleLeftMargin);
  controller->view().addSubview(panel);
  // Settles the first layout, so that the calls and counts after it belong to the resize alone.
  window.display();
  controller->calls.clear();
  auto* root = static_cast<CountingView*>(&controller->view());
  // The count so far is remembered, so the test does not depend on how many passes the setup took.
  const int root_layouts = root->layouts;

  window.resize(Size{768, 1024});
  EXPECT_EQ(panel->frame(), Rect(568, 0, 200, 44));  // at once: the right edge keeps its distance
  EXPECT_EQ(root->layouts, root_layouts);            // the layout waits for the display pass
  window.display();
  EXPECT_EQ(root->layouts, root_layouts + 1);
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"will 768x1024", "did 768x1024"}));
  EXPECT_EQ(cairo_image_surface_get_width(window.surface()), 768);
  // Nothing has changed since, so this display must not lay out again.
  window.display();
  EXPECT_EQ(root->layouts, root_layouts + 1);
}

TEST(WindowDisplayPass, TheMainLoopDrawsMarkedViewsAtTheEndOfEveryPass) {
  platform::MainThreadScope main(std::make_shared<platform::VirtualClock>());
  Window window{Size{50, 50}};
  auto view = solid(Rect(0, 0, 50, 50), Color::rgb255(0, 0, 255));
  window.setRootView(view);
  // The test never calls `display` itself: the paint has to come from the loop's own pass.
  main.loop().runOnce();
  EXPECT_EQ(pixel(window, 10, 10), kBlue);
  const uint64_t presents = window.presentCount();
  const size_t draws = view->dirties.size();
  // A pass with nothing marked: neither the number of presents nor the number of draws may grow.
  main.loop().runOnce();
  EXPECT_EQ(window.presentCount(), presents);
  EXPECT_EQ(view->dirties.size(), draws);
  view->setNeedsDisplayInRect(Rect(1, 1, 2, 2));
  main.loop().runOnce();
  EXPECT_EQ(window.presentCount(), presents + 1);
  EXPECT_EQ(view->dirties.back(), Rect(1, 1, 2, 2));
}

}  // namespace
