/*
 * Saves and restores one flag; an inner pair restores true, keeping the outer suspension in force.
 */
#include "engine/foundation/panels/broadcasting.h"

bool broadcasting_suspended = false;

bool temp_suspend_broadcasting() {
  const bool previous = broadcasting_suspended;
  broadcasting_suspended = true;
  return previous;
}

void temp_resume_broadcasting(bool previous) { broadcasting_suspended = previous; }
