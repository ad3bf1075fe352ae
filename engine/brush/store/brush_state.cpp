#include "engine/brush/store/brush_state.h"

BrushStateRec BSR;
