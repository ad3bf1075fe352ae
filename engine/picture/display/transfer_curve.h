// The display transfer curve: four 256-entry tables (red, green, blue, alpha, in one 1,024-byte block)
// through which the display could map channel values, and the flag that says the curve is the identity.
#pragma once

#include "engine/foundation/types.h"

extern bool unity_transfer;
extern UInt8* transfer_table_red;  // also the start of the block
extern UInt8* transfer_table_green;
extern UInt8* transfer_table_blue;
extern UInt8* transfer_table_alpha;

// Makes the curve the identity: the flag is set and every table maps i to i. The tables are left alone
// while their block has not been made.
void set_unity_transfer();
