/*
 * Plays strokes through replay_stroke, play_stroke and play_stroke_points with a recording engine
 * installed in place of the brush engine. The tests set nstroke and the stroke globals, or fill a
 * StrokeRecord, start the walk, and then compare the recorded calls and the globals left behind.
 * The engine's callbacks are static functions, so the record is shared static state that SetUp has
 * to clear before each test. Because each callback also reports its dab to the output hub,
 * extents, batch draws and screen updates can be checked as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/autopaint/tests/output_fixture.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/raster/colour_mixing.h"

namespace {

// A brush engine that records what it is given; each point it receives paints a 2 x 2 dab there, reported
// to the output hub as the brush engine does.
struct RecordingEngine {
  struct Call {
    char kind;  // 'f' first point, 'n' next point
    // Found by subtracting stroke_array from the point's address, so it means something only while
    // the points played lie in that array.
    int index;  // into stroke_array
    // Held by value, so each call keeps the parameters as they were at that point, whatever the
    // walk or the test changes later.
    StrokeParams params;
    StructuredCloneParams clone;
    bool modifier;
    UInt8 extents_empty;  // draw_extents_virgin when the call arrived
  };
  static inline std::vector<Call> calls;
  static inline int ends = 0;
  // Set before a stroke is played; -1 matches no index, so nothing is triggered.
  static inline int abort_at = -1;  // index at which the stroke is abandoned
  static inline int stop_at = -1;   // index at which the engine is asked to stop

  static void Dab(const BrushSavePnt* p, const StrokeParams& params) {
    // Positions are 16.16 fixed point and the shift drops the fraction: x = 98304 (1.5 pixels)
    // with no offset paints from column 1.
    const SInt16 x = static_cast<SInt16>((p->x + params.ox) >> 16);
    const SInt16 y = static_cast<SInt16>((p->y + params.oy) >> 16);
    // The order is top, left, bottom, right, with the last two exclusive: a dab at column 1, row 2
    // is {2, 1, 4, 3}.
    Rect r{y, x, static_cast<SInt16>(y + 2), static_cast<SInt16>(x + 2)};
    output_point_update(&r, 0, false);
  }
  static void First(BrushSavePnt* p, StrokeParams& params, StructuredCloneParams& clone, bool modifier) {
    // Recorded before the dab, because the dab itself makes the extents non-empty and
    // extents_empty would then never show the state on arrival.
    calls.push_back({'f', static_cast<int>(p - stroke_array), params, clone, modifier, draw_extents_virgin});
    Dab(p, params);
  }
  static void Next(BrushSavePnt* p, StrokeParams& params, StructuredCloneParams& clone, bool modifier) {
    const int index = static_cast<int>(p - stroke_array);
    calls.push_back({'n', index, params, clone, modifier, draw_extents_virgin});
    Dab(p, params);
    // Raised after the call is recorded and painted, so the point at abort_at is still among the
    // played ones. First does not look at either index, so a value of 0 takes effect only if point
    // 0 comes again through Next.
    if (index == abort_at) stroke_aborted = 1;
    if (index == stop_at) dozov_StopPlayback = 1;
  }
  static void End() { ++ends; }

  static std::vector<int> Indices() {
    std::vector<int> out;
    for (const Call& c : calls) out.push_back(c.index);
    return out;
  }
};

class StrokePlayback : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    RecordingEngine::calls.clear();
    RecordingEngine::ends = 0;
    RecordingEngine::abort_at = -1;
    RecordingEngine::stop_at = -1;
    // The engine in place before is kept so that TearDown can put it back.
    previous = install_stroke_engine({&RecordingEngine::First, &RecordingEngine::Next, &RecordingEngine::End});
    // The loop below writes through stroke_array, so a failed init_stroke has to leave SetUp here.
    ASSERT_TRUE(init_stroke());
    // Point i at (i + 0.5, 2i) pixels, pressure 1.
    for (int i = 0; i < kStrokeArrayPoints; ++i)
      stroke_array[i] = BrushSavePnt{i * 65536 + 0x8000, 2 * i * 65536, 0, 65536, 0, 0, 0, 0};
  }

  // These globals outlive the fixture object, so they are reset here for the next test. The base
  // fixture is torn down last, the reverse of SetUp.
  void TearDown() override {
    dozov_StopPlayback = 0;
    install_stroke_engine(previous);
    clone_source = nullptr;
    colormodifyproc = nullptr;
    cur_radius = 0;
    OutputTest::TearDown();
  }

  StrokeEngine previous{};
};

// The last point is played even where the step misses it: 10 points at step 4 give 0, 4, 8 and
// then 9. At step 3 the walk lands on 9 by itself and does not repeat it.
TEST_F(StrokePlayback, ThePointWalkPlaysTheFirstEveryStepthAndTheLast) {
  const struct {
    int n;
    int step;
    std::vector<int> played;
  } cases[] = {
      {10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {10, 3, {0, 3, 6, 9}},  // every third point counted from the first, as the smart strokes play
      {10, 4, {0, 4, 8, 9}},
      {2, 1, {0, 1}},
      {2, 3, {0, 1}},
      {1, 1, {0, 0}},                        // the only point is the first and the last
      {10, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // a step below 1 counts as 1
      {1500, 500, {0, 500, 1000, 1199}},  // no point beyond the array's 1,200 is read
  };
  for (const auto& t : cases) {
    RecordingEngine::calls.clear();
    nstroke = static_cast<SInt16>(t.n);
    // The arguments are the stroke's x and y offset, px and py, the colour, whether the stroke can
    // be abandoned, the step, and a last value that is 0 throughout these tests.
    EXPECT_TRUE(replay_stroke(0, 0, 0, 0, 0, true, static_cast<SInt16>(t.step), 0)) << t.n << "/" << t.step;
    EXPECT_EQ(RecordingEngine::Indices(), t.played) << t.n << "/" << t.step;
    // front() and begin() + 1 below need at least one recorded call.
    ASSERT_FALSE(RecordingEngine::calls.empty());
    EXPECT_EQ(RecordingEngine::calls.front().kind, 'f');
    EXPECT_TRUE(std::all_of(RecordingEngine::calls.begin() + 1, RecordingEngine::calls.end(),
                            [](const auto& c) { return c.kind == 'n'; }));
  }
}

TEST_F(StrokePlayback, ThePlayerAddsTheListedPointsAndTheCurrentStrokeIsItsRecord) {
  const int turns[] = {2, 5, 9};
  StrokeRecord stroke;
  stroke.points = stroke_array;
  stroke.count = 10;
  stroke.ox = 0x30000;
  stroke.colour = 0x00123456;
  stroke.step = 4;
  stroke.also_played = turns;  // 9 is the last point: played once
  ASSERT_TRUE(play_stroke_points(stroke));
  // Step 4 gives 0, 4, 8 and the last point 9; the listed 2 and 5 are merged in at their place in
  // the order.
  EXPECT_EQ(RecordingEngine::Indices(), (std::vector<int>{0, 2, 4, 5, 8, 9}));
  EXPECT_EQ(RecordingEngine::ends, 0) << "no stroke end unless the record asks for it";
  // The stroke globals view the record that was played.
  EXPECT_EQ(stroke_ox, 0x30000);
  EXPECT_EQ(stroke_color, 0x00123456u);
  // Call 1 came through Next, which shows that the record's offset reaches more than the first
  // point.
  EXPECT_EQ(RecordingEngine::calls[1].params.ox, 0x30000);
}

TEST_F(StrokePlayback, AStrokeCutShortIsEndedButNotDrawn) {
  dozov_PaintInBackground = 1;  // every batch draw signals the busy indicator
  StrokeRecord stroke;
  stroke.points = stroke_array;
  stroke.count = 10;
  stroke.abortable = true;
  stroke.stops_on_request = true;
  stroke.ends_in_output = true;
  const struct {
    const char* why;
    int abort_at;
    int stop_at;
    std::vector<int> played;
  } cases[] = {
      {"whole", -1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"abandoned", 3, -1, {0, 1, 2, 3}},
      {"stopped", -1, 4, {0, 1, 2, 3, 4}},  // the flag is polled before the next point
  };
  for (const auto& k : cases) {
    RecordingEngine::calls.clear();
    RecordingEngine::ends = 0;
    RecordingEngine::abort_at = k.abort_at;
    RecordingEngine::stop_at = k.stop_at;
    // The stop request is a global that the callback sets, so each case clears it first.
    // stroke_aborted is not cleared here: the "stopped" case plays five points after the
    // "abandoned" one, so the player has to clear it itself.
    dozov_StopPlayback = 0;
    // The counter runs on across the cases, so only the difference belongs to this stroke.
    const int draws_before = hides;
    EXPECT_EQ(play_stroke_points(stroke), k.abort_at < 0 && k.stop_at < 0) << k.why;
    EXPECT_EQ(RecordingEngine::Indices(), k.played) << k.why;
    EXPECT_EQ(RecordingEngine::ends, 1) << k.why << ": the brush engine never keeps half a stroke";
    EXPECT_EQ(hides - draws_before, k.abort_at < 0 && k.stop_at < 0 ? 1 : 0) << k.why;
    // The flag has to drop on the early exits too, not only after a whole stroke.
    EXPECT_EQ(replaying_stroke, 0) << k.why;
  }
}

TEST_F(StrokePlayback, AStrokeWithoutPointsPlaysNothing) {
  for (SInt16 n : {SInt16{0}, SInt16{-3}}) {
    nstroke = n;
    EXPECT_FALSE(replay_stroke(0, 0, 0, 0, 0, true, 1, 0)) << n;
  }
  EXPECT_TRUE(RecordingEngine::calls.empty());
  // With a valid count, the missing array alone has to cause the refusal.
  nstroke = 5;
  stroke_array = nullptr;
  EXPECT_FALSE(replay_stroke(0, 0, 0, 0, 0, true, 1, 0));
  EXPECT_TRUE(RecordingEngine::calls.empty());
}

TEST_F(StrokePlayback, EveryPointCarriesTheStrokeAndImageHoseParameters) {
  nstroke = 3;
  stroke_playback = 1;
  structured_clone_cols = 4;
  structured_clone_index_rank = 2;
  structured_clone_grid = 1;
  ASSERT_TRUE(replay_stroke(0x10000, 0x20000, 7, 9, 0x00AABBCC, true, 1, 0));
  // The globals are put back before the first ASSERT, which could leave the test early. The checks
  // below read the recorded copies, so they still see 4, 2 and 1.
  structured_clone_cols = 0;
  structured_clone_index_rank = 0;
  structured_clone_grid = 0;
  ASSERT_EQ(RecordingEngine::calls.size(), 3u);
  for (const auto& call : RecordingEngine::calls) {
    const StrokeParams& p = call.params;
    EXPECT_EQ(p.ox, 0x10000);
    EXPECT_EQ(p.oy, 0x20000);
    EXPECT_EQ(p.px, 7);
    EXPECT_EQ(p.py, 9);
    EXPECT_EQ(p.color, 0x00AABBCCu);
    EXPECT_EQ(p.direction, &stroke_direc);
    EXPECT_EQ(p.playback, 1);
    EXPECT_EQ(p.replaying, 1) << "set for the whole walk";
    EXPECT_EQ(p.stroking_selections, 0);
    EXPECT_FALSE(call.modifier);
    const StructuredCloneParams& s = call.clone;
    EXPECT_EQ(s.cols, 4);
    EXPECT_EQ(s.index_rank, 2);
    EXPECT_EQ(s.grid, 1);
    // The buffers and last ranks are handed over as addresses of the globals, so what an engine
    // writes through them is still there at the next point.
    EXPECT_EQ(s.buffer_width, &structured_clone_buffer_width);
    EXPECT_EQ(s.buf, &structured_clone_buf);
    EXPECT_EQ(s.buf_2, &structured_clone_buf_2);
    EXPECT_EQ(s.buf_3, &structured_clone_buf_3);
    EXPECT_EQ(s.last_rank1, &last_rank1);
    EXPECT_EQ(s.last_rank2, &last_rank2);
    EXPECT_EQ(s.last_rank3, &last_rank3);
    EXPECT_EQ(s.source, nullptr);
  }
  EXPECT_EQ(replaying_stroke, 0);
  EXPECT_EQ(stroke_color, 0x00AABBCCu);
  EXPECT_EQ(last_dab_color, 0x00AABBCCu) << "the paint well starts with the stroke colour";
}

TEST_F(StrokePlayback, TheFirstPointStartsWithEmptyExtents) {
  // Leaves old extents behind on purpose. If the stroke did not empty them, the final rectangle
  // would reach row and column 5 instead of ending at 4 and 3.
  Rect old{1, 1, 5, 5};
  output_point_update(&old, 0, false);
  ASSERT_EQ(draw_extents_virgin, 0);
  global_extents_virgin = 0;
  draw_extents_timestamp = 0;
  // An abort flag left from an earlier stroke must not hold this one back: both points have to
  // arrive.
  stroke_aborted = 1;
  nstroke = 2;
  ASSERT_TRUE(replay_stroke(0, 0, 0, 0, 0, true, 1, 0));
  ASSERT_EQ(RecordingEngine::calls.size(), 2u);
  EXPECT_EQ(RecordingEngine::calls[0].extents_empty, 1);
  EXPECT_EQ(draw_extents_timestamp, static_cast<UInt32>(kClock));
  // Point 1 at (1.5, 2) paints rows 2-3, columns 1-2; point 0 rows 0-1, columns 0-1.
  ExpectRect(draw_extents, 0, 0, 4, 3);
}

TEST_F(StrokePlayback, AnAbandonedAbortableStrokeStopsAtOnce) {
  nstroke = 10;
  RecordingEngine::abort_at = 4;
  EXPECT_FALSE(replay_stroke(0, 0, 0, 0, 0, true, 1, 0));
  EXPECT_EQ(RecordingEngine::Indices(), (std::vector<int>{0, 1, 2, 3, 4}));

  // Not abortable: the walk goes on, but no further point reaches the engine.
  RecordingEngine::calls.clear();
  // abort_at is still 4, so the flag is raised at the same point as before. Only the result
  // differs: true, because the walk ran to its end.
  EXPECT_TRUE(replay_stroke(0, 0, 0, 0, 0, false, 1, 0));
  EXPECT_EQ(RecordingEngine::Indices(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(StrokePlayback, AutomaticStrokesEndWithOneStrokeEndAndOneBatchDrawEach) {
  // In the background every batch draw signals the busy indicator: one signal per batch draw.
  dozov_PaintInBackground = 1;
  stroke_playback = 1;
  nstroke = 10;
  SInt32 origin[2] = {0, 0};
  for (int stroke = 1; stroke <= 2; ++stroke) {
    // play_stroke rewrites the origin it is given when it moves it into a layer, so the origin is
    // set again before each call.
    origin[0] = origin[1] = 0;
    ASSERT_TRUE(play_stroke(origin, true, true, 1, 0));
    EXPECT_EQ(RecordingEngine::ends, stroke);
    EXPECT_EQ(hides, stroke);
  }
  EXPECT_EQ(RecordingEngine::Indices().size(), 20u);
  EXPECT_EQ(draw_in_output_point, 1);

  // A stroke not played by the automatic painting has no stroke end and no batch draw here.
  stroke_playback = 0;
  origin[0] = origin[1] = 0;
  ASSERT_TRUE(play_stroke(origin, true, true, 3, 0));
  EXPECT_EQ(RecordingEngine::ends, 2);
  EXPECT_EQ(hides, 2);
}

TEST_F(StrokePlayback, TheOriginMovesIntoTheDrawingLayer) {
  layer* l = AddCurrentLayer(c, 60, 60, 10, 20);
  ASSERT_NE(l, nullptr);
  nstroke = 2;
  // The origin is passed on as the offset and added to each point. With point 0 at zero the sums
  // below equal the origin; the fixture's 0.5 would make x 91.0 instead of 90.5.
  stroke_array[0] = BrushSavePnt{0, 0, 0, 65536, 0, 0, 0, 0};
  SInt32 origin[2] = {100 * 65536 + 0x8000, 200 * 65536};  // (100.5, 200.0)
  BSR.cur_color = 0x00102030;
  ASSERT_TRUE(play_stroke(origin, true, true, 1, 0));
  // The layer's origin (10, 20) comes off: (90.5, 180.0).
  EXPECT_EQ(origin[0], 90 * 65536 + 0x8000);
  EXPECT_EQ(origin[1], 180 * 65536);
  ASSERT_FALSE(RecordingEngine::calls.empty());
  const StrokeParams& p = RecordingEngine::calls[0].params;
  EXPECT_EQ(stroke_array[0].x + p.ox, 90 * 65536 + 0x8000);
  EXPECT_EQ(stroke_array[0].y + p.oy, 180 * 65536);
  EXPECT_EQ(p.color, 0x00102030u) << "the stroke starts with the brush's current colour";
  EXPECT_EQ(main_drawing_picture, l);
}

TEST_F(StrokePlayback, APlayedStrokeInALayerShowsWhereItsDabsLandedOnTheCanvas) {
  ASSERT_NE(AddCurrentLayer(c, 60, 60, 10, 20), nullptr);
  stroke_playback = 1;
  nstroke = 3;
  SetProgress(100);
  SInt32 origin[2] = {50 * 65536, 60 * 65536};
  ASSERT_TRUE(play_stroke(origin, true, true, 1, 0));  // the first stroke shows the whole canvas
  // Dropped so that only what the second stroke shows is judged.
  bands.clear();
  SetProgress(110);
  // The first call left (40, 40) here; without the reset the second stroke would start at (30, 20)
  // in the layer.
  origin[0] = 50 * 65536, origin[1] = 60 * 65536;
  ASSERT_TRUE(play_stroke(origin, true, true, 1, 0));
  // In the layer the stroke starts at (40, 40): points (40.5, 40), (41.5, 42), (42.5, 44) paint 2 x 2 dabs
  // at columns 40-41, 41-42, 42-43 and rows 40-41, 42-43, 44-45: rows 40 to 46, columns 40 to 44. On the
  // canvas that is 20 rows and 10 columns further.
  EXPECT_EQ(WhatWasShown(Rect{60, 50, 66, 54}), Shown::Changed);
}

TEST_F(StrokePlayback, WithoutADrawingTargetTheStrokeIsRefusedWithAlert606) {
  canvas::main_buffer = nullptr;
  nstroke = 5;
  SInt32 origin[2] = {0, 0};
  // Cleared so that the single alert counted below comes from this call.
  alerts.clear();
  EXPECT_FALSE(play_stroke(origin, true, true, 1, 0));
  EXPECT_TRUE(RecordingEngine::calls.empty());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("_606"), std::string::npos) << alerts[0];
}

TEST_F(StrokePlayback, AClonePaintingBrushNeedsACloneSource) {
  bdef.clone_sample = 1;
  nstroke = 5;
  SInt32 origin[2] = {0, 0};
  // Both ways into playback have to refuse: play_stroke as well as a direct replay_stroke.
  EXPECT_FALSE(play_stroke(origin, true, true, 1, 0));
  EXPECT_FALSE(replay_stroke(0, 0, 0, 0, 0, true, 1, 0));
  EXPECT_TRUE(RecordingEngine::calls.empty());
}

TEST_F(StrokePlayback, AMultiStrokeSamplesTheCloneSourceAndDrawsNothing) {
  canvas* source = MakeCanvas(50, 50, 0x00336699);
  ASSERT_NE(source, nullptr);
  bdef.stroke_type = kStrokeMulti;
  bdef.clone_sample = 1;
  nstroke = 5;
  cur_radius = 0x10000;  // below 1.5 pixels: the one composited pixel

  SInt32 origin[2] = {12 * 65536, 7 * 65536};
  EXPECT_FALSE(play_stroke(origin, true, true, 1, 0)) << "no clone source yet";

  clone_source = source;
  const UInt32 sample = load_averaged_pixel_composited(source, 12, 7, cur_radius);
  // Ties the sample to the canvas's fill colour, so the comparisons below do not merely check the
  // function against itself. The mask leaves out the top byte.
  EXPECT_EQ(sample & 0x00FFFFFF, 0x00336699u);
  // Starts from a known value, so that any write to it would show.
  jitter_fore_hsv_color = 0;
  origin[0] = 12 * 65536, origin[1] = 7 * 65536;
  EXPECT_TRUE(play_stroke(origin, true, true, 1, 0));
  EXPECT_EQ(jitter_color, sample);
  EXPECT_EQ(jitter_fore_rgb_color, sample);
  EXPECT_EQ(jitter_fore_hsv_color, 0u) << "no colour-modify procedure works in HSV";

  // An active HSV colour modifier also gets the HSV form.
  colormodifyproc = [](SInt16, BrushTrackingState*, UInt32*) { return true; };
  origin[0] = 12 * 65536, origin[1] = 7 * 65536;
  EXPECT_TRUE(play_stroke(origin, true, true, 1, 0));
  EXPECT_EQ(jitter_fore_hsv_color, rgb2hsv(sample));
  EXPECT_TRUE(RecordingEngine::calls.empty());
  EXPECT_EQ(RecordingEngine::ends, 0);

  // Without "clone-sample" a multi stroke is simply not replayed.
  bdef.clone_sample = 0;
  // Cleared before the canvas is disposed of below, so that the global does not keep pointing at
  // it.
  clone_source = nullptr;
  EXPECT_TRUE(play_stroke(origin, true, true, 1, 0));
  EXPECT_TRUE(RecordingEngine::calls.empty());
  dispose_picture(source);
}

}  // namespace
