// A brush object that paints nothing, to reach the services of the brush-class base.
#pragma once

#include "engine/brush/classes/brush_base.h"

namespace brush_test {

class InertBrush : public CBrush {
 public:
  explicit InertBrush(CBrushType type = 0) : CBrush(type, nullptr) {}
  void SetUp() override {}
  void SetUpStroke(picture*, canvas*, mask_entry*) override {}
  void PaintVector(BrushTrackingState*, BrushTrackingState*, bool, bool, bool) override {}
  void EndStroke(CRect&) override {}
  CPixel GetColor() override { return CPixel(); }
  void SetColor(CPixel) override {}
};

}  // namespace brush_test
