#include "platform/ui/animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {

// A cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2): y at the given x.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
  auto coordinate = [](double p1, double p2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
  };
  // x(t) grows monotonically with t: bisect for the t giving x, to well below a pixel's worth.
  double low = 0.0, high = 1.0, t = x;
  for (int i = 0; i < 40; ++i) {
    t = (low + high) / 2.0;
    if (coordinate(x1, x2, t) < x) {
      low = t;
    } else {
      high = t;
    }
  }
  return coordinate(y1, y2, t);
}

}  // namespace

double animationCurveValue(AnimationCurve curve, double time) {
  if (!(time > 0.0)) return 0.0;
  if (time >= 1.0) return 1.0;
  switch (curve) {
    case AnimationCurve::kEaseInOut:
      // Symmetric about the middle; exact there.
      if (time == 0.5) return 0.5;
      return cubicBezier(0.42, 0.0, 0.58, 1.0, time);
    case AnimationCurve::kEaseIn:
      return cubicBezier(0.42, 0.0, 1.0, 1.0, time);
    case AnimationCurve::kEaseOut:
      return cubicBezier(0.0, 0.0, 0.58, 1.0, time);
    case AnimationCurve::kLinear:
      break;
  }
  return time;
}

// The animations of one animate() call and its completion.
struct AnimationGroup {
  std::function<void(bool)> completion;
  int running = 0;
  bool recorded = false;   // some property was animated
  bool finished = true;    // none was replaced or cancelled
  bool completed = false;  // the completion has been called or queued
};

struct PropertyAnimation {
  std::shared_ptr<View> view;  // kept alive while it moves
  int property = 0;
  std::array<float, 4> from{};
  std::array<float, 4> to{};
  ClockTime start{};
  std::chrono::nanoseconds duration{};
  AnimationCurve curve = AnimationCurve::kEaseInOut;
  std::shared_ptr<AnimationGroup> group;
};

// The main loop's running animations and open animate() blocks.
class Animator {
 public:
  ~Animator() { dropAll(); }

  // The animator of the main loop, made on first use; null off the main loop's thread or without one.
  static Animator* current() {
    static std::weak_ptr<RunLoop> s_loop;
    static std::unique_ptr<Animator> s_animator;
    std::shared_ptr<RunLoop> loop = RunLoop::main();
    if (loop == nullptr || !loop->isCurrent()) return nullptr;
    if (s_loop.lock() != loop || s_animator == nullptr) {
      // A new main loop: animations of an earlier one end where they are.
      s_animator.reset();
      s_animator = std::make_unique<Animator>();
      s_animator->loop_ = loop;
      s_loop = loop;
    }
    return s_animator.get();
  }

  void begin(AnimationOptions const& options, std::function<void(bool)> completion) {
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    blocks_.push_back(Block{options, std::move(group)});
  }

  void end() {
    Block block = std::move(blocks_.back());
    blocks_.pop_back();
    if (!block.group->recorded) complete(block.group, true, /*now=*/false);
  }

  bool inBlock() const { return !blocks_.empty(); }

  // A setter changed `property` of `view` to `to` inside a block: the drawn value moves there.
  bool record(View& view, int property, float const* to) {
    std::shared_ptr<View> shared = view.weak_from_this().lock();
    if (shared == nullptr || blocks_.empty()) return false;
    Block const& block = blocks_.back();
    const int count = valueCount(property);
    std::shared_ptr<PropertyAnimation>& slot = view.animations_[property];
    if (slot != nullptr && slot->group == block.group) {
      std::copy(to, to + count, slot->to.begin());
      return true;
    }
    auto animation = std::make_shared<PropertyAnimation>();
    animation->view = shared;
    animation->property = property;
    animation->from = shownValue(view, property);
    std::copy(to, to + count, animation->to.begin());
    animation->start = loop_->clock().now();
    const double seconds = std::isfinite(block.options.duration) ? std::max(0.0, block.options.duration) : 0.0;
    animation->duration = std::chrono::nanoseconds(static_cast<int64_t>(std::min(seconds, 1.0e6) * 1e9));
    animation->curve = block.options.curve;
    animation->group = block.group;
    if (slot != nullptr) remove(slot);
    slot = animation;
    block.group->recorded = true;
    ++block.group->running;
    running_.push_back(std::move(animation));
    if (frame_timer_ == nullptr) {
      frame_timer_ = loop_->scheduleRepeating(kAnimationFrameInterval, [this](Timer&) { tick(); });
    }
    return true;
  }

  // Ends the animation in `view`'s slot `property`; its group will not finish.
  void remove(std::shared_ptr<PropertyAnimation> animation) {
    View& view = *animation->view;
    view.animations_[animation->property].reset();
    running_.erase(std::find(running_.begin(), running_.end(), animation));
    animation->group->finished = false;
    if (--animation->group->running == 0) complete(animation->group, false, /*now=*/false);
    if (running_.empty()) stopTimer();
  }

 private:
  struct Block {
    AnimationOptions options;
    std::shared_ptr<AnimationGroup> group;
  };

  static int valueCount(int property) {
    switch (static_cast<View::Property>(property)) {
      case View::Property::kFrame:
        return 4;
      case View::Property::kBoundsOrigin:
        return 2;
      default:
        return 1;
    }
  }

  static std::array<float, 4> shownValue(View const& view, int property) {
    switch (static_cast<View::Property>(property)) {
      case View::Property::kFrame: {
        const Rect f = view.shown_frame_;
        return {f.x(), f.y(), f.width(), f.height()};
      }
      case View::Property::kBoundsOrigin:
        return {view.shown_bounds_origin_.x, view.shown_bounds_origin_.y, 0.0f, 0.0f};
      default:
        return {view.shown_alpha_, 0.0f, 0.0f, 0.0f};
    }
  }

  void tick() {
    const ClockTime now = loop_->clock().now();
    std::vector<std::shared_ptr<AnimationGroup>> ended;
    // Copies: a view's setShown may not start animations, but the list is changed as they end.
    for (std::shared_ptr<PropertyAnimation> const& animation : std::vector(running_)) {
      const double elapsed = static_cast<double>((now - animation->start).count());
      const double duration = static_cast<double>(animation->duration.count());
      const double time = duration > 0.0 ? elapsed / duration : 1.0;
      std::array<float, 4> value = animation->to;
      if (time < 1.0) {
        const double progress = animationCurveValue(animation->curve, time);
        for (size_t i = 0; i < value.size(); ++i) {
          value[i] = static_cast<float>(animation->from[i] + (animation->to[i] - animation->from[i]) * progress);
        }
      }
      View& view = *animation->view;
      view.setShown(static_cast<View::Property>(animation->property), value.data());
      if (time >= 1.0) {
        view.animations_[animation->property].reset();
        running_.erase(std::find(running_.begin(), running_.end(), animation));
        if (--animation->group->running == 0) ended.push_back(animation->group);
      }
    }
    if (running_.empty()) stopTimer();
    for (auto const& group : ended) complete(group, group->finished, /*now=*/true);
  }

  // Calls the group's completion once: now, or in the next pass of the main loop.
  void complete(std::shared_ptr<AnimationGroup> const& group, bool finished, bool now) {
    if (group->completed) return;
    group->completed = true;
    if (!group->completion) return;
    if (now) {
      std::function<void(bool)> completion = std::move(group->completion);
      completion(finished);
    } else {
      loop_->post([group, finished] {
        std::function<void(bool)> completion = std::move(group->completion);
        completion(finished);
      });
    }
  }

  void stopTimer() {
    if (frame_timer_ != nullptr) frame_timer_->invalidate();
    frame_timer_ = nullptr;
  }

  // Ends every animation without a completion, the drawn values at the values set.
  void dropAll() {
    stopTimer();
    for (auto const& animation : running_) {
      View& view = *animation->view;
      view.animations_[animation->property].reset();
      view.setShown(static_cast<View::Property>(animation->property), animation->to.data());
    }
    running_.clear();
  }

  std::shared_ptr<RunLoop> loop_;
  std::vector<Block> blocks_;
  std::vector<std::shared_ptr<PropertyAnimation>> running_;
  std::shared_ptr<Timer> frame_timer_;
};

void View::animate(AnimationOptions const& options, std::function<void()> const& changes,
                   std::function<void(bool finished)> completion) {
  Animator* animator = Animator::current();
  if (animator == nullptr) {
    if (changes) changes();
    if (completion) completion(true);
    return;
  }
  animator->begin(options, std::move(completion));
  struct EndBlock {
    Animator* animator;
    ~EndBlock() { animator->end(); }
  } end_block{animator};
  if (changes) changes();
}

bool View::animateChange(Property property, float const* to) {
  Animator* animator = Animator::current();
  if (animator == nullptr || !animator->inBlock()) return false;
  return animator->record(*this, static_cast<int>(property), to);
}

void View::cancelAnimation(Property property) {
  std::shared_ptr<PropertyAnimation> running = animations_[static_cast<int>(property)];
  if (running == nullptr) return;
  if (Animator* animator = Animator::current()) animator->remove(running);
}

void View::cancelAnimations() {
  for (int p = 0; p < static_cast<int>(Property::kCount); ++p) {
    std::shared_ptr<PropertyAnimation> running = animations_[p];
    if (running == nullptr) continue;
    if (Animator* animator = Animator::current()) animator->remove(running);
    setShown(static_cast<Property>(p), running->to.data());
  }
}

bool View::isAnimating() const {
  return std::any_of(std::begin(animations_), std::end(animations_), [](auto const& a) { return a != nullptr; });
}

}  // namespace platform::ui
