// The digital oil tool brush class.
#pragma once

#include "engine/brush/classes/brush_base.h"

class CDigitalOilTool : public CBrush {
 public:
  // A new digital oil tool object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);

  using CBrush::CBrush;
  // Until the class paints, every operation leaves the canvas alone: no damage, colour kept as given.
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
