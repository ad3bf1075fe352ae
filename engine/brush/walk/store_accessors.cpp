/*
 * Resets the shared last_velocity to 0x10000, which is 1.0 in 16.16.
 */
#include "engine/brush/walk/store_accessors.h"

#include "engine/brush/stroke/animator_fraction.h"

SInt32 animation_start() {
  last_velocity = 0x10000;
  return 0;
}
