// Drop: the dab smears the pixels under it along the stroke (method codes 17 and 25 to 27; 18 with a clone).
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

// The per-thread context of a drop dab's two passes over the pen rows (one per thread in
// dropcontext_array, store_contexts.h).
struct DropContext {
  UInt16 width;           // width of the clipped pen rectangle
  SInt16 row;             // picture row of the pen row being processed
  SInt16 maskMode;        // the state's mask_mode at the dab's start
  Rect penRect;           // the clipped part of the pen, pen coordinates
  Point origin;           // picture position of the pen's top-left pixel
  SInt32 row16;           // row in 16.16 (plus 0x8000 for the interpolating codes 17 and 25)
  UInt32* rowPixels;      // this pen row's line of `buffer`
  UInt32* maskPixels;     // the row whose mask bytes weight the masked modes
  picture* targetPicture;
  SInt32 dispX;           // displacement per unit of weight, 16.16
  SInt32 dispY;
  UInt32 channelMask;
  UInt32* buffer;
  UInt32* maskBuffer;
};

void drop_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void drop_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);

void drop_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
