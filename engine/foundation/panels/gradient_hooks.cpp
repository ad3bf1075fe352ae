/*
 * Announces an edited gradient ramp to the update dispatchers; the other functions are empty or
 * answer 0.
 */
#include "engine/foundation/panels/gradient_hooks.h"

#include "engine/foundation/services/update_dispatchers.h"

gradient_ramp** global_ramp = nullptr;
bool ramp_changed = true;
bool in_moveable_modal = false;

void update_global_ramp() {
  // The handle and the pointer behind it are both tested before marker is read.
  if (!global_ramp || !*global_ramp || (*global_ramp)->marker != -1) return;
  // Set before the dispatches, so whatever they reach already sees the ramp as changed.
  ramp_changed = true;
  update_grad_name();
  update_void_dispatcher(207, in_moveable_modal);
  update_void_dispatcher(140, true);
  update_void_dispatcher(138, in_moveable_modal);
}

void update_grad_name() {}

void test_update_ramp() {}

void ramp_scan(UInt32*, SInt16, SInt16, SInt16) {}

SInt16 weave_start(Rect*) { return 0; }

void weave_get(SInt16, SInt16, SInt16, UInt32*) {}

void weave_end() {}

void rectextents() {}

SInt16 frisketextents() { return 0; }
