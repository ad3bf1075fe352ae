#include "engine/autopaint/interface/picture_callbacks.h"

// The engine interface serves these once it exists; until then they touch, read and write nothing.
void fdcTouchCanvas() {}
void fdcTouchRect(Rect*, void*, SInt16) {}
SInt16 fdcGetPictureSize(void*, SInt16*, SInt16*) { return -1; }
void fdcGetPicturePixel(void*, PictureLayerType, UInt32*, SInt16, SInt16) {}
void fdcGetPicturePixelInterp(void*, PictureLayerType, UInt32*, SInt32, SInt32) {}
void fdcGetPictureRow(void*, PictureLayerType, SInt16, SInt16, SInt16, UInt32*) {}
void fdcPutPictureRow(void*, PictureLayerType, SInt16, SInt16, SInt16, UInt32*) {}
void clone_screen_update(Point) {}
