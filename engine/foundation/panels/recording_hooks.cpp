#include "engine/foundation/panels/recording_hooks.h"

void rec_short_parameter_change(SInt16, SInt16) {}

void token_put(const void*, SInt32, SInt16) {}
