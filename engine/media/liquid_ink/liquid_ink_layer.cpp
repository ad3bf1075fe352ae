#include "engine/media/liquid_ink/liquid_ink_layer.h"

void liquid_ink_layer::m2d_draw_R(const Rect*) {}

void* liquid_ink_layer::getRowVal1() { return nullptr; }
void* liquid_ink_layer::getRowVal2() { return nullptr; }
void* liquid_ink_layer::getScanBuf() { return nullptr; }
SInt32 liquid_ink_layer::getRowSize() { return 0; }
void* liquid_ink_layer::getSoftenBuf() { return nullptr; }
SInt32 liquid_ink_layer::getSoftenBufSize() { return 0; }

void do_new_liquid_ink_layer(bool, bool) {}
