// Clean clone state for the cloning tests: zeroed control points, offsets and maps, a plain current brush,
// no clone source, a fixed jitter clock, on a fresh tile pool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/store/brush_state.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"

class CloneTest : public ModelTest {
 protected:
  static inline double clock_seconds = 1000.0;
  static double TestClock() { return clock_seconds; }

  void SetUp() override {
    ModelTest::SetUp();
    ResetClone();
  }

  void TearDown() override {
    ResetClone();
    ModelTest::TearDown();
  }

  static void ResetClone() {
    bdef = BrushDefinition();
    clone_max = clone_cnt = clone_awaiting = 0;
    std::fill_n(clone_org_h, 4, 0);
    std::fill_n(clone_org_v, 4, 0);
    std::fill_n(clone_dest_h, 4, 0);
    std::fill_n(clone_dest_v, 4, 0);
    std::fill_n(clone_src, 8, 0.0);
    std::fill_n(clone_dest, 8, 0.0);
    master_clone_delta_h = master_clone_delta_v = clone_delta_h = clone_delta_v = 0;
    clone_tracing = 0;
    reset_clone_points_on_brush_build = 1;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, clone_lxf);
    std::fill_n(coef1, 9, 0.0);
    std::fill_n(coef2, 9, 0.0);
    bilinear_ccw = 0;
    clone_quad_map_set = 0;
    last_clone_jitter_time = 0;
    clock_seconds = 1000.0;
    clone_jitter_clock = &TestClock;
    clone_following = 0;
    clone_following_amount = 0;
    stroke_direc = 0;
    cur_radius = 0;
    fore_rgb_color = 0;
    current_library_pattern_scale = 0;
    delete[] BSR.colorize_table;  // the colorize methods' table, built by an earlier test
    BSR = BrushStateRec();
  }

  // Control points set directly: source points S and destination points D as (h, v) pairs, a complete
  // set of `pairs` points under clone type `type`.
  static void SetPoints(UInt8 type, std::initializer_list<std::pair<int, int>> D,
                        std::initializer_list<std::pair<int, int>> S) {
    bdef.clone_type = type;
    clone_max = static_cast<SInt16>(D.size());
    clone_cnt = clone_max;
    clone_awaiting = 0;
    int i = 0;
    for (auto [h, v] : D) {
      clone_dest_h[i] = static_cast<SInt16>(h);
      clone_dest_v[i] = static_cast<SInt16>(v);
      clone_dest[2 * i] = h;
      clone_dest[2 * i + 1] = v;
      ++i;
    }
    i = 0;
    for (auto [h, v] : S) {
      clone_org_h[i] = static_cast<SInt16>(h);
      clone_org_v[i] = static_cast<SInt16>(v);
      clone_src[2 * i] = h;
      clone_src[2 * i + 1] = v;
      ++i;
    }
    refigure_clone_mapping();
  }

  // A source picture whose pixel (x, y) is Coded(x, y); a canvas or a plain picture.
  static UInt32 Coded(int x, int y) { return static_cast<UInt32>((y & 0xFF) << 8 | (x & 0xFF)); }

  template <class P>
  static P* Fill(P* p) {
    if (p == nullptr) return p;
    std::vector<UInt32> row(p->width);
    for (int y = 0; y < p->height; ++y) {
      for (int x = 0; x < p->width; ++x) row[x] = Coded(x, y);
      RIP_pb_put(p->image, static_cast<SInt16>(y), 0, p->width, row.data());
    }
    return p;
  }
  static canvas* CodedCanvas(SInt16 height, SInt16 width) { return Fill(MakeCanvas(height, width)); }
  static layer* CodedPicture(SInt16 height, SInt16 width) { return Fill(make_picture_scrap(height, width, 0)); }
};
