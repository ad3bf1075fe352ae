// Segmented controls: a row of equal segments with titles, one of them selected. A tap on another
// segment selects it and sends kControlEventValueChanged once; selecting by code sends nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/widgets/control.h"

namespace platform::ui {

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;
  static constexpr float kDefaultHeight = 30.0f;

  explicit SegmentedControl(std::vector<std::string> titles, Rect frame = Rect());

  int numberOfSegments() const { return static_cast<int>(titles_.size()); }
  std::string const& titleForSegment(int index) const;
  // kNoSegment when none is selected (also the answer to an index out of range).
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);
  // The segment's rectangle in bounds coordinates.
  Rect segmentRect(int index) const;

  void drawRect(cairo_t* cr, Rect dirty) override;

 protected:
  void endedTracking(Point location, bool inside) override;

 private:
  std::vector<std::string> titles_;
  int selected_ = kNoSegment;
};

}  // namespace platform::ui
