// The current brush definition set for deformable-media tests, restored afterwards, and a few bristles.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brushes/bristle/bristle_set.h"

namespace deformable_test {

class DeformableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine_bdef();
    engine_bdef().radius = 10.0f;
    engine_bdef().boost = 0.0f;
  }
  void TearDown() override { engine_bdef() = saved_; }

  // Bristles at the given offsets (pixels from the brush centre).
  static std::vector<TBristlePoint> Bristles(std::initializer_list<std::pair<float, float>> offsets) {
    std::vector<TBristlePoint> out;
    for (auto [dx, dy] : offsets) {
      TBristlePoint b{};
      b.dx = dx;
      b.dy = dy;
      b.contact = 1.0f;
      out.push_back(b);
    }
    return out;
  }

 private:
  BrushDefinition saved_;
};

}  // namespace deformable_test
