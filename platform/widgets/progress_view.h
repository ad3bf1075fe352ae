// Progress views: a thin bar whose accent-coloured part shows a progress from 0 to 1 over a grey track.
#pragma once

#include "platform/ui/view.h"

namespace platform::ui {

class ProgressView : public View {
 public:
  static constexpr float kHeight = 9.0f;

  explicit ProgressView(Rect frame = Rect());

  float progress() const { return progress_; }
  // Clamped to 0-1; NaN counts as 0. `animated` is accepted for the callers' sake; the bar moves at once.
  void setProgress(float progress, bool animated = false);

  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  float progress_ = 0.0f;
};

}  // namespace platform::ui
