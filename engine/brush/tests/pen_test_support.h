// Helpers of the pen tests: a plain round brush definition to vary, and the tile pool that sets the pen
// cache's memory budget.
#pragma once

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/picture/tests/tile_pool_fixture.h"

namespace pen_test {

inline BrushDefinition RoundBrush(float radius) { return plain_round_brush(radius); }

// Tests that set the current definition leave it as they found it: all zero.
class CurrentBrushTest : public ::testing::Test {
 protected:
  void TearDown() override { bdef = built_bdef = BrushDefinition{}; }
};

// The pen cache's tests run over the default tile pool with the brush engine started, and leave no
// cache behind.
class PenCacheTest : public TilePoolTest {
 protected:
  void SetUp() override {
    TilePoolTest::SetUp();
    InitBrushEngine();
  }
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
  static pen_header* Pen(int entry, int phase) { return pen_of(pen_entries()[entry]->pens[phase]); }
};

}  // namespace pen_test
