// The script recorder's input: records handed to it are discarded, nothing is recorded.
#pragma once

#include "engine/foundation/types.h"

void token_put(const void* bytes, SInt32 length, SInt16 kind);
