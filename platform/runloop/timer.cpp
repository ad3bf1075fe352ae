#include "platform/runloop/timer.h"

#include <stdexcept>
#include <utility>

#include "platform/runloop/run_loop.h"

namespace platform {

Timer::Timer(std::weak_ptr<RunLoop> loop, ClockTime due, std::chrono::nanoseconds interval, bool repeats,
             uint64_t order, Callback callback)
    : loop_(std::move(loop)),
      interval_(interval),
      repeats_(repeats),
      order_(order),
      due_(due),
      callback_(std::move(callback)) {}

void Timer::invalidate() {
  valid_.store(false, std::memory_order_release);
  // On another thread the loop lets the callback go at its next pass.
  const std::shared_ptr<RunLoop> loop = loop_.lock();
  if (loop != nullptr && loop->isCurrent()) releaseIfSpent();
}

void Timer::fire() {
  const std::shared_ptr<RunLoop> loop = loop_.lock();
  if (loop != nullptr) loop->requireCurrent("Timer::fire()");
  if (!isValid()) return;
  if (!repeats_) valid_.store(false, std::memory_order_release);
  call();
}

void Timer::call() {
  struct Firing {
    Timer& timer;
    explicit Firing(Timer& t) : timer(t) { ++timer.firing_; }
    ~Firing() {
      --timer.firing_;
      timer.releaseIfSpent();
    }
  } firing(*this);
  if (callback_) callback_(*this);
}

void Timer::releaseIfSpent() {
  if (firing_ == 0 && !isValid() && callback_) {
    Callback spent = std::move(callback_);
    callback_ = nullptr;
    // `spent` goes here, after the timer's own state is settled: its captures may touch the timer.
  }
}

}  // namespace platform
