// A 480 x 480 white canvas as the drawing picture, the brush engine started on it with its store contexts,
// and a plain round brush with its pens built, for the stroke driver's tests. A recording colour store can
// stand in for the store procedures: it keeps the 16.16 position and the pixel placement of every dab.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/tests/model_fixture.h"

namespace stroke_test {

struct Dab {
  double x;  // pixels
  double y;
  Point at;
  Fixed bearing;  // of the driver's path point when the dab was stored
  UInt32 colour;  // the brush state's colour the store saw
  Fixed radius;   // cur_radius when the dab was stored
};

inline std::vector<Dab>& Dabs() {
  static std::vector<Dab> dabs;
  return dabs;
}

inline void RecordingStore(pen_header*, Point at, SInt32* position, picture*, BrushStateRec* state) {
  Dabs().push_back({position[0] / 65536.0, position[1] / 65536.0, at, lastpoint.bearing, state->cur_color, cur_radius});
}

// Starts every generator the brushes draw from at a fixed seed. The shared generators and the brush
// globals' generator otherwise seed themselves from the clock, and a stroke would then depend on the
// second its test ran.
inline void SeedGenerators() {
  seed = 0x2026;
  random_going = true;
  seed_eng_rnd(0x1213);
  CBrushGlobals* g = glbTinvolo.fBrushGlobals != nullptr ? *glbTinvolo.fBrushGlobals : nullptr;
  if (g != nullptr && g->random != nullptr) g->random->Reset(0x0717);
}

inline Fixed Px(double v) { return static_cast<Fixed>(v * 65536.0); }

inline BrushSavePnt At(double x, double y, Fixed pressure = 0x10000) {
  return BrushSavePnt{Px(x), Px(y), 0, pressure, 0, 0, 0, 0};
}

inline BrushDefinition StrokeBrush(float radius) {
  BrushDefinition d = plain_round_brush(radius);
  d.pen_type = kPenOpacity;
  d.opacity = 1.0f;
  d.advance = 0.5f;
  d.min_advance = 1.0f;
  d.resat = 1.0f;
  d.foreground_color = 0x00FF0000;
  for (SInt8* a : {&d.radius_animator, &d.angle_animator, &d.feature_size_animator, &d.flow_animator,
                   &d.jitter_animator, &d.opacity_animator, &d.grain_animator, &d.graduation_animator,
                   &d.bleed_animator, &d.resat_animator, &d.depth_animator, &d.rank1_animator, &d.rank2_animator,
                   &d.rank3_animator, &d.volume_animator})
    *a = kAnimatorNone;
  return d;
}

class StrokeTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(480, 480, 0x00FFFFFF);
    ASSERT_NE(c, nullptr);
    canvas::main_buffer = c;
    main_drawing_picture = c;
    main_drawing_buffer = c;
    saved_state_ = BSR;
    InitBrushEngine();
    SeedGenerators();
    allocate_store_contexts();
    Dabs().clear();
  }
  void TearDown() override {
    dispose_store_contexts();
    dispose_brush();
    bdef = built_bdef = BrushDefinition{};
    colormodifyproc = nullptr;
    locmodifyproc = nullptr;
    BSR = saved_state_;  // what the test set in the brush state (the paper colour, say) goes with it
    if (c != nullptr) dispose_picture(c);
    c = nullptr;
    ModelTest::TearDown();
  }

  // Makes `d` the current brush, builds its pens and installs its procedures; with `record` the colour
  // store only records.
  void Use(const BrushDefinition& d, bool record = true) {
    bdef = d;
    ASSERT_EQ(build_brush(nullptr, nullptr), 0);
    update_brush_globals();
    if (record) {
      storeproc = RecordingStore;
      impastostoreproc = nullptr;
    }
  }

  // Plays the points as one stroke.
  void Stroke(std::vector<BrushSavePnt> points, StrokeParams params = Params()) {
    StructuredCloneParams clone{};
    BrushEngine_brush_first_point(&points[0], params, clone, false);
    for (size_t i = 1; i < points.size(); ++i) BrushEngine_brush_next_point(&points[i], params, clone, false);
    BrushEngine_brush_draw_end();
  }

  static StrokeParams Params() { return StrokeParams{0, 0, 0, 0, 0, &stroke_direc, 0, 0, 0}; }

  canvas* c = nullptr;

 private:
  BrushStateRec saved_state_;
};

}  // namespace stroke_test
