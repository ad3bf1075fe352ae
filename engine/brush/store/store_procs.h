// Store procedures: each puts one dab onto the target picture. It computes the dab's rectangle, rejects a
// dab outside the picture, tells the host the canvas changed and walks the tiles under the rectangle
// (tile_walk.h) with a store tile procedure, which makes the tiles it needs present and dirty and calls
// the current tile worker (`tileproc`, or `impastotileproc` for the depth stores).
//
// Host calls go through the host function table (glbFunc): the picture's size (slot 2), the clone marker
// (7), the canvas touch (0), the averaged depth (17), composite start (45), the stop alert (57), the
// rectangle touch (1), the grain rows (58) and the undo tile save (60).
#pragma once

#include "engine/brush/store/dab_procs.h"
#include "engine/brush/walk/tile_walk.h"

void pen_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void clone_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void wet_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void digital_wet_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void pen_mask_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void eraser_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void dirgrain_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void pen_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void clone_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);

// The store tile procedures handed to the walk.
void pen_store_tile_proc(contextinfo* context, tileinfo* tile);
void pen_mask_store_tile_proc(contextinfo* context, tileinfo* tile);
void pen_depth_store_tile_proc(contextinfo* context, tileinfo* tile);
void wet_store_tile_proc(contextinfo* context, tileinfo* tile);
void digital_wet_store_tile_proc(contextinfo* context, tileinfo* tile);
void eraser_store_tile_proc(contextinfo* context, tileinfo* tile);

// Average depth under the dab, written by the depth stores (and the eraser's depth pass) before they walk.
extern UInt32 z_average;
// The source buffer of the clone families: clone_buf_org points at the pixel that stands for
// clone_rect's top-left, rows clone_buf_org_width pixels apart. Filled by clone_store or the pixel well.
extern UInt32* clone_buf_org;
extern SInt16 clone_buf_org_width;
extern Rect clone_rect;
// The depth source buffer, with clone_rect as its rectangle; filled by clone_depth_store or the depth well.
extern UInt32* clone_buf_depth_org;
extern SInt16 clone_buf_depth_org_width;

// The depth average of a dab at `point`: load_averaged_pixel_depth over 0.66 of the definition's radius.
UInt32 averaged_dab_depth(picture* target, Point point);
