#include <gtest/gtest.h>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/tests/auto_painting_state.h"
#include "engine/autopaint/underpainting.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/picture/tests/fill_float_fixture.h"

namespace {

// The clone behaviour on a current 120 x 200 canvas painted with a pattern.
class CloneBehaviourCanvas : public FillFloatTest {
 protected:
  void SetUp() override {
    FillFloatTest::SetUp();
    painting = auto_painting_state::Reset();
  }
  void TearDown() override {
    clone_source = nullptr;
    auto_painting_state::Forget();
    FillFloatTest::TearDown();
  }

  AutoPainting* painting = nullptr;
};

TEST_F(CloneBehaviourCanvas, ARunPaintsOnWhiteFromTheCanvasAndGivesBackItsPaperColour) {
  constexpr UInt32 kOwnPaper = 0x336699;
  c->paper_color = kOwnPaper;
  g_CurrentAutoPaintingStyle = static_cast<short>(2);

  painting->set_play_state();
  ASSERT_TRUE(painting->StartUnderPainting());
  EXPECT_EQ(c->paper_color, 0xFFFFFFu);
  EXPECT_STREQ(painting->settings.variant, "Impressionist Cloner");
  ASSERT_NE(clone_source, nullptr);
  EXPECT_NE(clone_source->attributes & kCruiserCloneSource, 0u);
  EXPECT_TRUE(painting->currently_photopainting());
  // The canvas is cleared to white; the clone source holds what the canvas showed.
  for (int y : {0, 37, 119})
    for (int x : {0, 101, 199}) {
      EXPECT_EQ(At(c, y, x) & 0xFFFFFF, 0xFFFFFFu) << y << "," << x;
      EXPECT_EQ(At(clone_source, y, x) & 0xFFFFFF, Pixel(y, x) & 0xFFFFFF) << y << "," << x;
    }
  auto* clone = dynamic_cast<AutoPaintingCloneBehavior*>(painting);
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->currentStyle.variant, "Impressionist Cloner");

  painting->FinalizeUnderPainting();
  EXPECT_EQ(c->paper_color, kOwnPaper);
  EXPECT_TRUE(gAutopaintingEnabled);
  EXPECT_FALSE(gAutopaintingPlaying);
  EXPECT_TRUE(gAutopaintingDone);  // a photograph was being painted
}

TEST_F(CloneBehaviourCanvas, PhotopaintingNeedsACanvasAndAMarkedCloneSource) {
  layer* marked = make_picture_scrap(10, 10, 0);
  layer* plain = make_picture_scrap(10, 10, 0);
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(plain, nullptr);
  marked->attributes |= kCruiserCloneSource;

  const struct {
    bool canvas_current;
    picture* source;
    bool expected;
  } cases[] = {
      {true, marked, true},
      {true, plain, false},
      {true, nullptr, false},
      {false, marked, false},  // no canvas: not painting, whatever the clone source
  };
  canvas* current = c;
  for (const auto& k : cases) {
    canvas::main_buffer = k.canvas_current ? current : nullptr;
    clone_source = k.source;
    EXPECT_EQ(painting->currently_photopainting(), k.expected) << k.canvas_current << " " << (k.source == marked);
  }
  canvas::main_buffer = current;
  clone_source = nullptr;
  dispose_picture(marked);
  dispose_picture(plain);
}

TEST_F(CloneBehaviourCanvas, OnlyAnUntouchedCanvasCountsAsEmpty) {
  // (built from an image, tutorial, changed) -> handled without opening a document.
  const struct {
    UInt8 loaded;
    UInt8 tutorial;
    bool changed;
    bool kept;
  } cases[] = {
      {1, 0, false, true},  // an unchanged canvas made from an image is never re-opened
      {0, 1, false, true},
      {0, 0, true, true},
      {0, 0, false, false},  // empty: a document is opened, and nothing can be read from an empty name
  };
  for (const auto& k : cases) {
    c->loaded = k.loaded;
    c->tutorial = k.tutorial;
    c->changes.value = k.changed ? 1 : 0;
    gAutopaintingPlaying = true;
    EXPECT_EQ(painting->HandleEmptyCanvas(), k.kept) << int(k.loaded) << int(k.tutorial) << k.changed;
    EXPECT_EQ(static_cast<bool>(gAutopaintingPlaying), k.kept);  // a failure leaves the stopped state
  }
  c->tutorial = 0;
}

TEST_F(CloneBehaviourCanvas, AValidCanvasLeavesTheStateAlone) {
  gAutopaintingPlaying = true;
  EXPECT_TRUE(painting->ValidateCanvas());
  EXPECT_TRUE(gAutopaintingPlaying);
}

}  // namespace
