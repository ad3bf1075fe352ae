// Activity indicators: a ring of spokes, one bright and the rest fading behind it, turning a step every
// kStepInterval while animating, on a repeating timer of the main loop (none without one: the spokes
// then stand still). Stopped, it is hidden unless hidesWhenStopped is off.
#pragma once

#include <chrono>
#include <memory>

#include "platform/ui/view.h"

namespace platform {
class Timer;
}

namespace platform::ui {

enum class ActivityIndicatorStyle {
  kWhiteLarge,  // 37 x 37, white
  kWhite,       // 20 x 20, white
  kGray,        // 20 x 20, grey
};

class ActivityIndicator : public View {
 public:
  static constexpr int kSpokes = 12;
  static constexpr std::chrono::milliseconds kStepInterval{83};  // a turn a second

  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::kWhite, Point origin = Point{});
  ~ActivityIndicator() override;

  ActivityIndicatorStyle style() const { return style_; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_when_stopped_; }
  void setHidesWhenStopped(bool hides);
  // The spoke drawn brightest (0 to kSpokes − 1).
  int phase() const { return phase_; }

  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  void step();

  ActivityIndicatorStyle style_;
  bool animating_ = false;
  bool hides_when_stopped_ = true;
  int phase_ = 0;
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform::ui
