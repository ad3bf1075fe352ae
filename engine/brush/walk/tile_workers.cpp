#include "engine/brush/walk/tile_workers.h"

// Not built yet: each procedure changes nothing.
void regular_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void regular_clone_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void grain_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void grain_clone_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void grain_wet_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void grain_digital_wet_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void regular_mask_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void grain_mask_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void eraser_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void regular_clone_depth_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
