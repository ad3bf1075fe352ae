// The behaviour every brush class has until it paints: it remembers the stroke's picture, buffer and
// mask and its colour, and paints nothing (no damage).
#pragma once

#include "engine/brush/classes/brush_base.h"

class CInertBrush : public CBrush {
 public:
  using CBrush::CBrush;
  void SetUp() override {}
  void SetUpStroke(picture* p, canvas* b, mask_entry* m) override {
    pic = p;
    buffer = b;
    mask = m;
  }
  void PaintVector(BrushTrackingState*, BrushTrackingState*, bool, bool, bool) override {}
  void EndStroke(CRect& damage) override { damage.Nullify(); }
  CPixel GetColor() override { return color_; }
  void SetColor(CPixel color) override { color_ = color; }

 private:
  CPixel color_;
};
