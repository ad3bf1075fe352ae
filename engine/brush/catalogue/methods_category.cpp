#include "engine/brush/catalogue/methods_category.h"

SInt16 methods_category = 1;

SInt16 get_methods_category() { return methods_category; }
