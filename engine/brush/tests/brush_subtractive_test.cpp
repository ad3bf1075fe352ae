#include <gtest/gtest.h>

#include <set>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"

namespace {

class BrushSubtractive : public ::testing::Test {
 protected:
  void SetUp() override { bdef = BrushDefinition{}; }
  void TearDown() override { bdef = BrushDefinition{}; }
};

TEST_F(BrushSubtractive, ADabBrushIsSubtractiveByItsPenTypeAlone) {
  const std::set<int> subtractive{3, 6, 9, 10, 19, 20, 21, 22, 23, 24, 35, 36, 37, 38, 39};
  for (SInt16 pen = -2; pen <= 45; ++pen) {
    bdef.pen_type = pen;
    EXPECT_EQ(brush_is_subtractive(), subtractive.count(pen) == 1) << pen;
  }
}

TEST_F(BrushSubtractive, ImageHoseStrokesAndComputedBrushesHaveTheirOwnRules) {
  // (stroke type, dab type, brush source, pen type) -> subtractive
  const struct {
    SInt16 stroke;
    SInt32 dab;
    SInt16 source;
    SInt16 pen;
    bool expected;
  } cases[] = {
      {kStrokeImageHose, kDabCircular, 0, 3, false},  // an image hose never, whatever its pen type
      {kStrokeSingle, kDabCircular, 0, 3, true},
      {kStrokeSingle, kDabEraser, 0, 3, true},        // the eraser dab is not computed
      {kStrokeSingle, kDabCamelHair, 0, 3, false},    // computed: only a rendered dab from source 5
      {kStrokeSingle, kDabRendered, 5, 2, true},
      {kStrokeSingle, kDabRendered, 4, 3, false},
      {kStrokeImageHose, kDabRendered, 5, 3, false},
  };
  for (const auto& t : cases) {
    bdef.stroke_type = t.stroke;
    bdef.dab_type = t.dab;
    bdef.brush_source = t.source;
    bdef.pen_type = t.pen;
    EXPECT_EQ(brush_is_subtractive(), t.expected) << t.stroke << " " << t.dab << " " << t.source << " " << t.pen;
  }
}

}  // namespace
