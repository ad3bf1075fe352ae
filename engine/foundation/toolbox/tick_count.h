// The tick counter: whole seconds of the platform's absolute time.
#pragma once

#include "engine/foundation/types.h"

// Seconds since the platform's reference date, truncated toward zero to 32 bits.
UInt32 TickCount();

// Replaces the clock TickCount reads (seconds since the reference date); null restores the
// platform clock. Returns the clock that was in use. For tests that need a known tick count.
using TickClock = double (*)();
TickClock SetTickClock(TickClock clock);
