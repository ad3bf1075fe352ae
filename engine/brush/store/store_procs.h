// Store procedures: each puts one dab onto the target picture, walking the tiles it touches with the
// current tile procedure (`tileproc`, or `impastotileproc` for the depth stores).
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void pen_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void clone_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void wet_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void digital_wet_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void pen_mask_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void eraser_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void dirgrain_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void pen_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void clone_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
