/*
 * Turns a replaceable clock into a whole-second count; gTickClock is never null, because
 * SetTickClock substitutes the platform clock for a null argument.
 */
#include "engine/foundation/toolbox/tick_count.h"

#include "engine/foundation/toolbox/numeric_conversion.h"
#include "platform/core/clock.h"

namespace {
TickClock gTickClock = &platform::AbsoluteTimeNow;
}

UInt32 TickCount() {
  return static_cast<UInt32>(toolbox_detail::TruncToInt64(gTickClock()));
}

TickClock SetTickClock(TickClock clock) {
  const TickClock previous = gTickClock;
  gTickClock = clock != nullptr ? clock : &platform::AbsoluteTimeNow;
  return previous;
}
