#include "engine/picture/database/rip_memory.h"

// No tile pool is in use yet, and an empty pool always has room.
bool RIP_memory_prep(unsigned long long /*bytes*/) { return true; }
