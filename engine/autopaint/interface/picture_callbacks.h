// Picture access the host gives the brush engine (host function slots 0 to 7) and the host's block
// allocator.
//
// Each accessor takes a picture and a plane (`PictureLayerType`) and answers a 32-bit four-character
// status: 0 success, '!MEM' out of memory, '!IMP' not implemented for that plane, 'PARM' bad parameter,
// 'DOC?' no picture. None throws. Plane 5 reads the active canvas's image under the picture: points
// outside the canvas read 0xFF000000 (mask byte 255, black). Planes 0 to 4 add no bounds test of their
// own: outside the picture they get what the database reads give there. Plane values above 5 do
// nothing and answer 0.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/pixels/pixel_readers.h"

inline constexpr SInt32 kStatusNoMemory = 0x214D454D;        // '!MEM'
inline constexpr SInt32 kStatusNotImplemented = 0x21494D50;  // '!IMP'
inline constexpr SInt32 kStatusBadParameter = 0x5041524D;    // 'PARM'
inline constexpr SInt32 kStatusNoPicture = 0x444F433F;       // 'DOC?'

// The plane that reads the active canvas's image under the picture.
inline constexpr PictureLayerType kPlaneCanvasUnder = static_cast<PictureLayerType>(5);
// What plane 5 reads where the picture lies outside the canvas.
inline constexpr UInt32 kOutsideCanvasPixel = 0xFF000000;

// Slot 0: marks the active canvas modified; 0.
SInt32 fdcTouchCanvas();
// Slot 1: chooses the drawing target and brings every tile of the picture's image that the rectangle
// touches into memory; 0.
SInt32 fdcTouchRect(Rect* rect, void* picture, SInt16 flags);
// Slot 2: the picture's height into rows and its width into columns, 0; 'DOC?' and nothing written when
// there is no picture.
SInt32 fdcGetPictureSize(void* picture, SInt16* rows, SInt16* columns);
// Slot 3: one pixel; plane 2 gives 0 and '!IMP'.
SInt32 fdcGetPicturePixel(void* picture, PictureLayerType type, UInt32* out, SInt16 x, SInt16 y);
// Slot 4: the pixel at a 16.16 position. Plane 0 interpolates its 4 x 4 neighbourhood (in a layer, fully
// transparent black neighbours count as fully transparent white); planes 2 and 5 give 0 and '!IMP'.
SInt32 fdcGetPicturePixelInterp(void* picture, PictureLayerType type, UInt32* out, SInt32 x, SInt32 y);
// Slot 5: `count` pixels of row `row` from column `x`; plane 3 without a valid database reads zeros; 0.
SInt32 fdcGetPictureRow(void* picture, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* out);
// Slot 6: writes a row; plane 3 only when valid; plane 2 answers '!IMP' and plane 5 'PARM', writing nothing.
SInt32 fdcPutPictureRow(void* picture, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* in);
// Slot 7: moves the clone marker to the clone-source point of `point` when the marker preference is on and
// no stroke is being replayed; 0.
SInt32 clone_screen_update(Point point);

// Header before each allocated block: 16 bytes keep the block aligned for any type; the requested size
// is the 32-bit word just before the block.
inline constexpr size_t kAllocatedBlockHeader = 16;
// A block of `size` bytes (not zeroed) into *out, 0; '!MEM' and *out null when it cannot be had or size
// is negative. Blocks of any size are served.
SInt32 fdcAllocateBlock(SInt32 size, void** out);
// Frees a block of fdcAllocateBlock; null is allowed. Answers 0.
SInt32 fdcDisposeBlock(void* block);
