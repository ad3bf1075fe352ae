// A timer that drives a timer client. The platform timer is never started on this system, so no
// client is ever ticked.
#pragma once

namespace Ombrix::Tinvolo::Framework {

class ITimerClient {
 public:
  virtual ~ITimerClient() = default;
  virtual void Tick() = 0;
};

class ITimerImpl {
 public:
  explicit ITimerImpl(ITimerClient* timerClient) : client(timerClient) {}
  virtual ~ITimerImpl() = default;

 protected:
  ITimerClient* client;
};

namespace Mac {

// The platform timer: keeps the client and starts with the interval.
class Timer : public ITimerImpl {
 public:
  Timer(ITimerClient* client, int interval);
  ~Timer() override = default;

  // Delivers no tick.
  void StartTimer(int interval);
};

}  // namespace Mac

class Timer {
 public:
  Timer(ITimerClient* client, int interval);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  virtual ~Timer();

 private:
  ITimerImpl* impl;
};

}  // namespace Ombrix::Tinvolo::Framework
