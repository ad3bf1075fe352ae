/*
 * Does nothing when called, so callers see no state change.
 */
#include "engine/readers/images/structured_clone_open.h"

void structured_clone_open() {}
