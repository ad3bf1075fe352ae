// Helpers of the pen tests: a plain round brush definition to vary, and the tile pool that sets the pen
// cache's memory budget.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/picture/tests/tile_pool_fixture.h"

namespace pen_test {

// A round "Circular" brush of the given radius with one radius, angle and squeeze step and the linear profile.
inline BrushDefinition RoundBrush(float radius) {
  BrushDefinition d{};
  d.dab_type = kDabCircular;
  d.radius = radius;
  d.min_radius_fraction = 1.0f;
  d.radius_log = 2.0f;
  d.thinness = 1.0f;
  d.min_x_squeeze = d.min_y_squeeze = d.max_x_squeeze = d.max_y_squeeze = 1.0f;
  d.squeeze_log = 2.0f;
  d.profile = kProfileLinear;
  d.factor = 1.0f;
  d.speckle_scale = 1.0f;
  d.scale_size = 1.0f;
  return d;
}

// Tests that set the current definition leave it as they found it: all zero.
class CurrentBrushTest : public ::testing::Test {
 protected:
  void TearDown() override { bdef = built_bdef = BrushDefinition{}; }
};

// The pen cache's tests run over the default tile pool, and leave no cache behind.
class PenCacheTest : public TilePoolTest {
 protected:
  void TearDown() override {
    dispose_brush();
    npoints = 0;  // the point set's block goes with the allocation service's blocks
    pointbuf = nullptr;
    bdef = built_bdef = BrushDefinition{};
    TilePoolTest::TearDown();
  }
  // Builds the cache of `def` as the current definition.
  static SInt16 Build(BrushDefinition const& def, Handle picture = nullptr) {
    bdef = def;
    return build_brush(picture, nullptr);
  }
  static pen_header* Pen(int entry, int phase) { return pen_of(pen_vector[entry]->pens[phase]); }
};

}  // namespace pen_test
