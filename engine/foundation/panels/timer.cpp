/*
 * Wraps a heap-allocated platform timer, which the outer Timer owns and deletes through the
 * virtual destructor of ITimerImpl.
 */
#include "engine/foundation/panels/timer.h"

namespace Ombrix::Tinvolo::Framework {

Mac::Timer::Timer(ITimerClient* timerClient, int interval) : ITimerImpl(timerClient) { StartTimer(interval); }

void Mac::Timer::StartTimer(int) {}

Timer::Timer(ITimerClient* client, int interval) : impl(new Mac::Timer(client, interval)) {}

Timer::~Timer() { delete impl; }

}  // namespace Ombrix::Tinvolo::Framework
