/*
 * Answers 1 whatever brush is current, since nothing is looked up.
 */
#include "engine/brush/catalogue/methods_category.h"

SInt16 get_methods_category() { return 1; }
