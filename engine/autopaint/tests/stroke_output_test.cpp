/*
 * Drives strokes through the painting-output code at chosen progress values and checks what
 * reaches the canvas, which progress reports go out, how often the busy indicator is hidden and
 * which rectangles are remembered. A typical test sets the progress, paints a dab and then reads
 * the recorders bands, hides and reports, which keep growing until cleared. The engine state
 * behind this is global, so the outcome of a stroke depends on the strokes and settings before it
 * in the same test, and the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/autopaint/tests/output_fixture.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/watercolour/water_color_layer.h"

namespace {

class StrokeOutput : public OutputTest {
 protected:
  // The base set-up has to come first, since the drawing buffer is chosen from the state it
  // prepares. Tests that add a layer call set_drawing_buffer() again, so that the layer becomes
  // the drawing target.
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(set_drawing_buffer());
  }

  // Rect order is top, left, bottom, right: this dab spans rows 10 to 30 and columns 20 to 40.
  static constexpr Rect kDab{10, 20, 30, 40};
};

TEST_F(StrokeOutput, TheStylePairDecidesBetweenChangedRectangleAndWholeCanvas) {
  // Oil pair (0.3, 0.01); progress k / 1000.
  struct Step {
    int k;
    Shown shown;
    int hides;        // busy-indicator calls so far
    int first;        // the first-stroke flag afterwards
    float previous;   // previousProgress afterwards
  };
  // The rows form one sequence and can't be reordered: previousProgress moves on whenever
  // something is shown, whether rectangle or whole canvas, and stays put on Nothing. So 315 is
  // measured against 0.31 (0.32 > 0.315, nothing), and 325 still against 0.31 (0.32 <= 0.325,
  // whole canvas).
  const Step steps[] = {
      {50, Shown::Whole, 1, 0, 0.05f},      // first stroke of the start phase: whole canvas, indicator hidden
      {60, Shown::Changed, 1, 0, 0.06f},    // below the batch start: the changed rectangle only
      {299, Shown::Changed, 1, 0, 0.299f},
      {305, Shown::Nothing, 1, 0, 0.299f},  // 0.299 + 0.01 > 0.305
      {310, Shown::Whole, 1, 0, 0.31f},     // 0.299 + 0.01 <= 0.31
      {315, Shown::Nothing, 1, 0, 0.31f},
      {325, Shown::Whole, 1, 0, 0.325f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.k);
    // Clearing bands limits the check to this step's output; hides is left to accumulate, which is
    // why the table holds a running total.
    bands.clear();
    SetProgress(s.k);
    Stroke(kDab);
    EXPECT_EQ(WhatWasShown(kDab), s.shown);
    EXPECT_EQ(hides, s.hides);
    EXPECT_EQ(iFistBrushStroke.load(), s.first);
    EXPECT_EQ(previousProgress, s.previous);
  }
}

TEST_F(StrokeOutput, EachEngineStyleReadsItsOwnRefreshPairAndOthersTheDefault) {
  // The values differ from style to style, so reading another style's pair would fail the
  // comparison.
  PaintingStyleConfig& cfg = smartStrokeStyleAppConfig;
  cfg.oilPaintingBatchStart = 0.11f, cfg.oilPaintingBatchStep = 0.011f;
  cfg.impressionistPaintingBatchStart = 0.22f, cfg.impressionistPaintingBatchStep = 0.022f;
  cfg.modernPaintingBatchStart = 0.33f, cfg.modernPaintingBatchStep = 0.033f;
  cfg.illustrationPaintingBatchStart = 0.44f, cfg.illustrationPaintingBatchStep = 0.044f;
  cfg.penAndInkPaintingBatchStart = 0.99f, cfg.penAndInkPaintingBatchStep = 0.099f;
  // The comparison below is exact, so the literal types matter: the configured values are floats
  // widened to double (0.11f is not 0.11), while the default pair is 0.3 and 0.01 in double
  // precision.
  const struct {
    int style;
    double start;
    double step;
  } cases[] = {{1, 0.11f, 0.011f}, {2, 0.22f, 0.022f}, {3, 0.33f, 0.033f}, {4, 0.44f, 0.044f},
               {9, 0.99f, 0.099f}, {0, 0.3, 0.01},     {5, 0.3, 0.01},     {7, 0.3, 0.01},
               {8, 0.3, 0.01},     {10, 0.3, 0.01},    {-1, 0.3, 0.01}};
  for (const auto& t : cases) {
    const RefreshPair pair = refresh_pair(t.style);
    EXPECT_EQ(pair.start, t.start) << t.style;
    EXPECT_EQ(pair.step, t.step) << t.style;
  }

  // Impressionist start 0.22: at 0.2 a later stroke still shows only its rectangle; the oil start 0.11
  // would already have passed.
  dozov_CurrentPaintingStyle = 2;
  // This stroke uses up the first-stroke refresh, which would show the whole canvas whatever the
  // pair. For the next one, the oil pair would give 0.1 + 0.011 <= 0.2 and so a whole canvas,
  // which tells the two styles apart.
  SetProgress(100);
  Stroke(kDab);
  bands.clear();
  SetProgress(200);
  Stroke(kDab);
  EXPECT_EQ(WhatWasShown(kDab), Shown::Changed);
}

TEST_F(StrokeOutput, StyleSevenRefreshesWithTheDefaultPair) {
  dozov_CurrentPaintingStyle = 7;
  // If this were read, 0.305 would lie below the start and the second stroke would show just its
  // rectangle.
  smartStrokeStyleAppConfig.oilPaintingBatchStart = 0.9f;  // not read for style 7
  SetProgress(100);
  Stroke(kDab);
  EXPECT_EQ(WhatWasShown(kDab), Shown::Whole);
  bands.clear();
  SetProgress(305);  // 0.1 + 0.01 <= 0.305, past the start 0.3
  Stroke(kDab);
  EXPECT_EQ(WhatWasShown(kDab), Shown::Whole);
}

TEST_F(StrokeOutput, PaintingInTheBackgroundReportsProgressAndHidesTheIndicatorButShowsNothing) {
  dozov_PaintInBackground = 1;
  // The last value lies past the default start of 0.3, so both phases of the style policy are
  // covered.
  for (int k : {100, 200, 350}) {
    SetProgress(k);
    Stroke(kDab);
  }
  EXPECT_TRUE(bands.empty());
  EXPECT_EQ(hides, 3) << "the first-stroke flag stays set, so every batch draw signals";
  EXPECT_EQ(iFistBrushStroke.load(), 1);
  EXPECT_EQ(reports, (std::vector<float>{0.1f, 0.2f, 0.35f}));
}

TEST_F(StrokeOutput, TheBatchDrawPolicyRefreshesPerWholePercentAndIgnoresTheStylePair) {
  dozov_iEnableBatchDraw = 1;
  // Progress k / 1024 is exact: percent = (int)(k / 1024 * 100).
  const struct {
    int k;
    Shown shown;
    float last;
  } steps[] = {{10, Shown::Nothing, 0.0f},   // 0.98 % -> 0
               {11, Shown::Whole, 1.0f},     // 1.07 % -> 1 >= 0 + 1
               {20, Shown::Nothing, 1.0f},   // 1.95 % -> 1
               {21, Shown::Whole, 2.0f},     // 2.05 % -> 2
               {400, Shown::Whole, 39.0f}};  // 39.06 %: past the style's start, yet no rectangle policy
  for (const auto& s : steps) {
    SCOPED_TRACE(s.k);
    bands.clear();
    SetProgress(s.k, 1024);
    Stroke(kDab);
    EXPECT_EQ(WhatWasShown(kDab), s.shown);
    EXPECT_EQ(gLastPaintProgress, s.last);
  }
  // One hide per stroke, including the two that showed nothing; under the style pair the count
  // stops at 1 after the first stroke.
  EXPECT_EQ(hides, 5);
  // This policy keeps its position in gLastPaintProgress and leaves the style's own marker
  // untouched.
  EXPECT_EQ(previousProgress, 0.0f);
}

TEST_F(StrokeOutput, ProgressIsReportedInStepsOfOneTenth) {
  // (k, reported?) with previousUpdateProgress starting at 0; the comparison is p >= previous + 0.1 in
  // double precision.
  const struct {
    int k;
    bool reported;
  } steps[] = {{50, false}, {100, true}, {190, false}, {200, true}, {299, false}, {300, true}};
  // The threshold moves to the last reported value: after 100 it is 0.2, so 190 is held back and
  // 200 passes. At 300 the margin is tiny: 0.2f + 0.1 is about 0.300000003 and 0.3f about
  // 0.300000012.
  std::vector<float> expected;
  for (const auto& s : steps) {
    SetProgress(s.k);
    Stroke(kDab);
    if (s.reported) expected.push_back(static_cast<float>(s.k) / 1000.0f);
  }
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(previousUpdateProgress, 0.3f);
}

TEST_F(StrokeOutput, ANewPaintingStartsItsProgressAtZeroAndAZeroTotalGivesZero) {
  // Left over from a finished painting.
  gnPasses = 8, gnLoops = 16, gnSeeds = 1000, gnPass = 7, gnLoop = 15, gnSeed = 999;
  // Were this kept, the next report would have to wait for a progress of about 1.0.
  previousUpdateProgress = 0.9f;
  previousProgress = 0.95f;
  gLastPaintProgress = 99.0f;
  reset_painting_progress();
  EXPECT_EQ(gnPasses + gnLoops + gnSeeds + gnPass + gnLoop + gnSeed, 0);
  EXPECT_EQ(previousUpdateProgress, 0.0f);
  EXPECT_EQ(previousProgress, 0.0f);
  EXPECT_EQ(gLastPaintProgress, 0.0f);

  // No counters yet (0 / 0): progress 0, nothing reported, and the first stroke shows the whole canvas.
  Stroke(kDab);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(WhatWasShown(kDab), Shown::Whole);
  EXPECT_EQ(previousProgress, 0.0f);

  // A report at 0.1 shows that the threshold counts from zero again.
  SetProgress(100);
  Stroke(kDab);
  EXPECT_EQ(reports, std::vector<float>{0.1f});
}

TEST_F(StrokeOutput, AfterAStopNothingIsReportedShownOrFolded) {
  SetProgress(500);
  dozov_StopPlayback = 1;
  Stroke(kDab);
  EXPECT_TRUE(bands.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(hides, 0);
  // A virgin flag of 1 means the extents are empty. The dab itself was recorded, hence 0 here, but
  // it did not reach the global extents.
  EXPECT_EQ(draw_extents_virgin, 0) << "the batch draw returned before folding the extents";
  EXPECT_EQ(global_extents_virgin, 1);
}

TEST_F(StrokeOutput, AStrokeThatTouchedNothingOnlyRunsTheDigitalWatercolourStep) {
  c->digital_wet = new DigitalWet();
  c->digital_wet->effects_pending = 1;
  // Post-diffusion is what clears the request; with "post-diffuse" 0 it would stay pending.
  const SInt16 saved = bdef.post_diffuse;
  bdef.post_diffuse = 2;
  SetProgress(500);
  // Called without a preceding output_point_update(), so the draw extents are still empty; that is
  // what counts as a stroke that touched nothing.
  finish_batch_draw();
  bdef.post_diffuse = saved;
  EXPECT_TRUE(bands.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(c->digital_wet->effects_pending, 0) << "the batch-end effects ran";
}

TEST_F(StrokeOutput, ExtentsAreCopiedWhenEmptyUnitedOtherwiseAndFoldedAtTheBatchDraw) {
  Rect a{10, 20, 30, 40};
  Rect b{25, 5, 35, 30};
  output_point_update(&a, 0, false);
  ExpectRect(draw_extents, 10, 20, 30, 40);
  output_point_update(&b, 0, false);
  // The union takes the smaller top and left and the larger bottom and right: min(10, 25), min(20,
  // 5), max(30, 35), max(40, 30).
  ExpectRect(draw_extents, 10, 5, 35, 40);
  EXPECT_EQ(draw_extents_virgin, 0);

  SetProgress(100);
  finish_batch_draw();
  // Folding moves the area over: the draw extents become empty again and the global ones take the
  // rectangle.
  EXPECT_EQ(draw_extents_virgin, 1);
  EXPECT_EQ(global_extents_virgin, 0);
  ExpectRect(global_extents, 10, 5, 35, 40);
  EXPECT_EQ(draw_extents_timestamp, static_cast<UInt32>(kClock));

  Rect d{50, 60, 55, 65};
  Stroke(d);
  // The result is a bounding box, so it also covers the untouched gap between (10, 5, 35, 40) and
  // (50, 60, 55, 65).
  ExpectRect(global_extents, 10, 5, 55, 65);
}

TEST_F(StrokeOutput, ALayerShowsItsRectangleOnTheCanvasAndKeepsItsClippedChangedArea) {
  // A 50 x 40 layer at column 10, row 20; its changed rectangle so far is its own (0, 0, 10, 10).
  layer* l = AddCurrentLayer(c, 50, 40, 10, 20);
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(set_drawing_buffer());
  ASSERT_EQ(main_drawing_picture, l);
  // changed_rect is kept in canvas coordinates, so the layer's origin (row 20, column 10) is
  // already added.
  l->changed_rect = Rect{20, 10, 30, 20};

  SetProgress(100);
  Stroke(Rect{5, 5, 15, 15});  // first stroke: whole canvas
  bands.clear();
  SetProgress(110);
  // Reaches past the layer on purpose, to row 60 of 50 and column 45 of 40. The shown rectangle is
  // not clipped to the layer, whereas the remembered one is.
  const Rect dab{40, 30, 60, 45};
  Stroke(dab);
  // Shown on the canvas: the dab moved by the layer's origin (+10 columns, +20 rows).
  EXPECT_EQ(WhatWasShown(Rect{60, 40, 80, 55}), Shown::Changed);
  // Layer coordinates: (0, 0, 10, 10) + (5, 5, 15, 15) + (40, 30, 60, 45) = (0, 0, 60, 45), clipped to the
  // layer's 50 rows and 40 columns, then back on the canvas.
  ExpectRect(l->changed_rect, 20, 10, 70, 50);
  EXPECT_EQ(l->changed, 1);
}

TEST_F(StrokeOutput, AWetBrushGrowsTheWatercolourLayersWetArea) {
  auto* w = AddCurrentLayer<water_color_layer>(c, 60, 60, 0, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(set_drawing_buffer());
  // Marks the layer as having no wet area yet, so the first wet dab sets the area and the second
  // is united with it.
  w->is_dry = 1;
  Rect a{1, 2, 3, 4};
  Rect b{5, 6, 7, 8};

  output_point_update(&a, 0, false);
  EXPECT_EQ(w->is_dry, 1) << "a brush that is not wet leaves the layer alone";

  bdef.wet = 1;
  output_point_update(&a, 0, false);
  EXPECT_EQ(w->is_dry, 0);
  ExpectRect(w->wet_area, 1, 2, 3, 4);
  output_point_update(&b, 0, false);
  ExpectRect(w->wet_area, 1, 2, 7, 8);
}

TEST_F(StrokeOutput, ADueDabStampsAWaitingWatercolourLayer) {
  auto* w = AddCurrentLayer<water_color_layer>(c, 60, 60, 0, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(set_drawing_buffer());
  bdef.wet = 1;
  bdef.delayed_diffuse = 1;
  draw_in_output_point = 1;
  draw_extents_timestamp = static_cast<UInt32>(kClock) - 1;  // 5000 > 4999 + 1 is false: not due
  Rect a{1, 2, 3, 4};
  output_point_update(&a, 0, false);
  EXPECT_EQ(w->last_deposit_ticks, 0u);
  EXPECT_EQ(w->changed, 0);

  // Same dab, settings and clock as before; the last argument alone bypasses the time test.
  output_point_update(&a, 0, true);  // forced
  EXPECT_EQ(w->delayed_diffuse, 1);
  EXPECT_EQ(w->last_deposit_ticks, static_cast<UInt32>(kClock));
  EXPECT_EQ(w->changed, 1);
  EXPECT_TRUE(bands.empty()) << "the area waits for the batch draw";
}

TEST_F(StrokeOutput, ARefreshRequestShowsTheWholeCanvasOnce) {
  SetProgress(100);
  Stroke(kDab);
  bands.clear();
  SetProgress(105);  // within the step: the style would show nothing
  previousProgress = 0.1f;
  // With the start at 0 the step rule applies: 0.1 + 0.01 > 0.105 means nothing. Under the usual
  // start of 0.3 the changed rectangle would appear instead.
  smartStrokeStyleAppConfig.oilPaintingBatchStart = 0.0f;
  dozov_RefreshEntireCanvas = 1;
  Stroke(kDab);
  EXPECT_EQ(WhatWasShown(kDab), Shown::Whole);
  // The request is consumed by the stroke that serves it, so the following stroke falls back to
  // the step rule.
  EXPECT_EQ(dozov_RefreshEntireCanvas.load(), 0);
  bands.clear();
  SetProgress(106);
  Stroke(kDab);
  EXPECT_EQ(WhatWasShown(kDab), Shown::Nothing);
}

TEST_F(StrokeOutput, APausedPaintingWaitsThroughTheRunLoopUntilResumed) {
  // Static because the hook is a lambda without captures; it is reset below since a static
  // outlives a single run of the test.
  static int pauses;
  pauses = 0;
  dozovPauseRunloop = [] {
    // Nothing else in this test lifts the pause, so a wait that did not call the hook would hang
    // here.
    if (++pauses == 3) dozov_PausePainting = 0;
  };
  dozov_PausePainting = 1;
  SetProgress(100);
  Stroke(kDab);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(reports, std::vector<float>{0.1f});
  EXPECT_EQ(WhatWasShown(kDab), Shown::Whole);
}

TEST_F(StrokeOutput, AStopEndsAPauseWithoutARunLoopAndNothingFollows) {
  dozov_PausePainting = 1;
  SetProgress(100);
  // The delay lets the stroke enter its wait first. Should the stop arrive earlier, the
  // expectations still hold, as a stop before the stroke has the same effect.
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dozov_StopPlayback = 1;
  });
  Stroke(kDab);
  // Joined before the checks because destroying a thread that is still joinable terminates the
  // program.
  stopper.join();
  EXPECT_TRUE(bands.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(hides, 0);
}

TEST_F(StrokeOutput, TheStrokeArrayComesFromTheApplication) {
  static SInt32 asked;
  asked = 0;
  dozovAllocateMemoryFromApp = [](SInt32 size) -> void* {
    asked = size;
    return Allocate(size);
  };
  EXPECT_TRUE(init_stroke());
  EXPECT_NE(stroke_array, nullptr);
  EXPECT_EQ(asked, 1200 * 32);

  dozovAllocateMemoryFromApp = [](SInt32) -> void* { return nullptr; };
  EXPECT_FALSE(init_stroke());
  // A failed allocation leaves a null pointer, not the array from the earlier successful call.
  EXPECT_EQ(stroke_array, nullptr);
  dozovAllocateMemoryFromApp = &Allocate;
}

TEST_F(StrokeOutput, TheUndoCancelAndCautionHooksDoNothingHere) {
  start_undo_stroke_start();
  EXPECT_FALSE(CheckForUserCancelEx(15));
  EXPECT_FALSE(test_stroke_abort());
  // Null even though set_drawing_buffer() succeeded in SetUp(), so this result says nothing about
  // whether a drawing target exists.
  EXPECT_EQ(get_drawing_buffer(), nullptr);
  show_brush_caution = true;
  // Asking also clears the flag, so one request yields true once and false afterwards.
  EXPECT_TRUE(update_show_brush_caution_icon());
  EXPECT_FALSE(show_brush_caution);
  EXPECT_FALSE(update_show_brush_caution_icon());
}

}  // namespace
