// Drop: the dab smears the pixels under it along the stroke (method codes 17 and 25 to 27; 18 with a clone).
//
// Every pixel under the dab takes the colour found a short way behind it, against the stroke direction,
// so the paint under the brush is dragged forward. A pixel with dab byte h moves by weight w / D times
// amount * (cos, sin) of the direction, amount = grain amount * brush radius (grain 1.0 moves by one
// radius); w and the divisor D by code and mask mode (g grain byte, k mask byte of the mask row):
//
//                           grain codes 25, 27               codes 17, 26
//   mode 1                  w = h * g                        w = h * 256
//   mode 2 (k = 0 skips)    w = (h * g * k) >> 8             w = h * k
//   other (k = 255 skips)   w = (h * g * (255 - k)) >> 8     w = h * (255 - k)
//   D, mode 1 / other       65025 / 64770                    65280 / 65025
//
// Codes 17 and 25 sample the picture interpolated at the 16.16 source point (pixel centres at + 0.5),
// 26 and 27 the nearest pixel. With an opacity the sample is mixed toward the current colour by
// (opacity_x258 * w) >> 8 (grain codes) or opacity_x257 * h (17, 26), out of 65535, keeping its mask
// byte. Without transparency (the state's into_layer) the destination keeps its mask byte.
//
// A dab is two passes over the pen rows clipped to the picture: the first computes every displaced
// pixel into the thread's brush buffer, reading only the picture as it was before the dab; the second
// writes the buffer back. Everything reaches the picture through the host's picture functions (glbFunc).
// The first dab of a stroke (no direction yet), a dab wholly outside the picture and a dab whose clipped
// rows do not fit the brush buffer change nothing.
#pragma once

#include "engine/brush/store/dab_procs.h"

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

// Store procedures of codes 17, 25, 26, 27: the colour pass (image plane) and its impasto twin (depth
// plane, read by drop_depth_spanproc, tile_workers.h).
void drop_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void drop_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);

// The procedures the two passes hand to for_all_pen_spans, for the calling thread's context.
void drop_rectproc(Rect* clipped, Rect* pen_rect, Point origin, SInt16 hot_v, SInt16 hot_h, void* context);
void drop_rowproc(SInt16 pen_row, void* context);
void drop_rowproc2(SInt16 pen_row, void* context);
void drop_depth_rowproc(SInt16 pen_row, void* context);
void drop_spanproc(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* context);
void drop_storespan(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* context);
void drop_depth_storespan(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* context);

// The tile procedure of code 18: changes nothing.
void drop_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
