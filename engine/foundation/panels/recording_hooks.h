// Script recording: the engine announces user actions as tokens; nothing records them on this platform,
// so records handed over are discarded.
#pragma once

#include "engine/foundation/types.h"

// Records a change of a numbered short parameter.
void rec_short_parameter_change(SInt16 parameter, SInt16 value);

// Hands a record of length bytes and the given kind to the recorder.
void token_put(const void* bytes, SInt32 length, SInt16 kind);
