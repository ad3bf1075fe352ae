// Tile workers: each paints the part of one dab inside one tile, calling the current pixel method per span.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void regular_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void regular_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void grain_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void grain_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void grain_wet_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void grain_digital_wet_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void regular_mask_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void grain_mask_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void eraser_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
void regular_clone_depth_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
