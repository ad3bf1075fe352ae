// Picture access the host gives the brush engine: touching, size, pixels and rows of a picture's plane,
// and the clone marker.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/pixels/pixel_readers.h"

void fdcTouchCanvas();
void fdcTouchRect(Rect* rect, void* picture, SInt16 flag);
// The picture's height into rows and its width into columns, answering 0; nonzero and nothing written
// when there is no picture.
SInt16 fdcGetPictureSize(void* picture, SInt16* rows, SInt16* columns);
void fdcGetPicturePixel(void* picture, PictureLayerType type, UInt32* out, SInt16 x, SInt16 y);
void fdcGetPicturePixelInterp(void* picture, PictureLayerType type, UInt32* out, SInt32 x, SInt32 y);
void fdcGetPictureRow(void* picture, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* out);
void fdcPutPictureRow(void* picture, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* in);
// Moves the clone marker to the mapped clone-source point.
void clone_screen_update(Point point);
