// An active 120 x 160 canvas in the application's 1024 x 768 view, engine flags and progress memories at
// their painting-start values, and recorders for the application's progress and busy-indicator callbacks.
// The display buffer is sized by one whole-view draw first, so that every later refresh arrives as one
// band: the whole view for a whole-canvas refresh, less for a rectangle.
#pragma once

#include "engine/brush/host/host_prefs.h"
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/picture/tests/view_fixture.h"

inline bool operator==(const PaintViewRect& a, const PaintViewRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

enum class Shown { Nothing, Changed, Whole };

class OutputTest : public ViewTest {
 protected:
  static inline std::vector<float> reports;
  static inline int hides = 0;
  static constexpr double kClock = 5000.0;

  static void RecordProgress(float p) { reports.push_back(p); }
  static void RecordHide() { ++hides; }
  static double FixedClock() { return kClock; }

  void SetUp() override {
    ViewTest::SetUp();
    previous_clock = SetTickClock(&FixedClock);
    c = MakeCanvas(120, 160);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_edit_window(c, false, nullptr));
    view = c->GetEditArea()->GetWindowRect();
    ASSERT_FALSE(Tinvolo_draw_picture(c, nullptr));
    bands.clear();

    reports.clear();
    hides = 0;
    dozovSetProgress = &RecordProgress;
    dozovHideBusyIndicator = &RecordHide;
    ResetEngineState();
    for (float* pair : {&smartStrokeStyleAppConfig.oilPaintingBatchStart,
                        &smartStrokeStyleAppConfig.modernPaintingBatchStart,
                        &smartStrokeStyleAppConfig.illustrationPaintingBatchStart,
                        &smartStrokeStyleAppConfig.impressionistPaintingBatchStart,
                        &smartStrokeStyleAppConfig.penAndInkPaintingBatchStart}) {
      pair[0] = 0.3f;
      pair[1] = 0.01f;
    }
    dozov_CurrentPaintingStyle = 1;
  }

  void TearDown() override {
    ResetEngineState();
    dozovSetProgress = nullptr;
    dozovHideBusyIndicator = nullptr;
    dozovPauseRunloop = nullptr;
    smartStrokeStyleAppConfig = PaintingStyleConfig{};
    SetTickClock(previous_clock);
    ViewTest::TearDown();
  }

  static void ResetEngineState() {
    dozov_StopPlayback = 0;
    dozov_PaintInBackground = 0;
    dozov_RefreshEntireCanvas = 0;
    dozov_PausePainting = 0;
    iFistBrushStroke = 1;
    dozov_iEnableBatchDraw = 0;
    dozov_CurrentPaintingStyle = 0;
    reset_painting_progress();
    draw_extents = global_extents = Rect{0, 0, 0, 0};
    draw_extents_virgin = global_extents_virgin = 1;
    draw_extents_timestamp = 0;
    draw_in_output_point = 0;
    prefs = PrefsRec{};
    bdef = BrushDefinition{};
    BSR = BrushStateRec{};
    stroke_array = nullptr;
    nstroke = 0;
    stroke_playback = 0;
    replaying_stroke = 0;
    stroke_aborted = 0;
  }

  // Progress k / seeds: one pass of one loop, the stroke k of `seeds`.
  static void SetProgress(int k, int seeds = 1000) {
    gnPasses = 1, gnLoops = 1, gnSeeds = seeds;
    gnPass = 0, gnLoop = 0, gnSeed = k;
  }

  // One stroke that touched `dab` (drawing-picture coordinates), then its batch draw.
  static void Stroke(Rect dab) {
    output_point_update(&dab, 0, false);
    finish_batch_draw();
  }

  // The band rectangles a direct refresh of r (null: the whole canvas) delivers; the bands are then
  // forgotten.
  std::vector<PaintViewRect> BandsOf(Rect* r) {
    bands.clear();
    Tinvolo_draw_picture(c, r);
    std::vector<PaintViewRect> out;
    for (const Band& b : bands) out.push_back(b.rect);
    bands.clear();
    return out;
  }

  std::vector<PaintViewRect> Delivered() const {
    std::vector<PaintViewRect> out;
    for (const Band& b : bands) out.push_back(b.rect);
    return out;
  }

  // What the refreshes since the bands were last cleared showed: nothing, the rectangle r (canvas
  // coordinates) or the whole canvas.
  Shown WhatWasShown(Rect r) {
    const std::vector<PaintViewRect> got = Delivered();
    if (got.empty()) return Shown::Nothing;
    if (got == BandsOf(nullptr)) return Shown::Whole;
    if (got == BandsOf(&r)) return Shown::Changed;
    ADD_FAILURE() << "an unexpected area was shown";
    return Shown::Nothing;
  }

  canvas* c = nullptr;
  Rect view{0, 0, 0, 0};
  TickClock previous_clock = nullptr;
};

// A layer of the given size at canvas offset (h, v), made the canvas's current layer.
template <class L = layer>
L* AddCurrentLayer(canvas* c, SInt16 height, SInt16 width, SInt16 h, SInt16 v) {
  auto* l = new L();
  if (make_picture_scrap(l, height, width, 0xFF000000) == nullptr) return nullptr;
  l->offset_h = h;
  l->offset_v = v;
  l->bounds = Rect{v, h, static_cast<SInt16>(v + height), static_cast<SInt16>(h + width)};
  insqueue(c->children.prev, &l->link);
  c->current_floater = l;
  return l;
}
