#include "engine/methods/dispatch/pen_type_dispatch.h"

// The pixel methods and their procedures are installed here once the method dispatch exists; until
// then no procedure is installed.
void set_pen_type() {}
