#include "engine/methods/drop/drop.h"

// Not built yet: each procedure changes nothing.
void drop_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void drop_depth_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void drop_clone_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
