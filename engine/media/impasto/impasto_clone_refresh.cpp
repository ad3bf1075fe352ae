#include "engine/media/impasto/impasto_clone_refresh.h"

SInt32 impasto_new_clone(SInt32 value) { return value; }
