/*
 * Reports directional grain as off: the answer is a constant zero.
 */
#include "engine/methods/grain/directional_grain.h"

SInt16 GetDirectionalGrain() { return 0; }
