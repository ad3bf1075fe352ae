#include "engine/brush/catalogue/methods_category.h"

// The category comes from the variant catalogue once it exists; until then the first one.
SInt16 get_methods_category() { return 0; }
