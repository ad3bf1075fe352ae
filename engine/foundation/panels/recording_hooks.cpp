#include "engine/foundation/panels/recording_hooks.h"

void token_put(const void*, SInt32, SInt16) {}
