// The PNG reader: a PNG file on an input stream into an engine canvas, decoded by libpng through a read
// function over the stream and a row-status callback for the progress report.
//
// What each kind of PNG becomes (16-bit samples are first reduced to their high bytes; samples narrower
// than a byte are scaled to 0..255 by getColor):
//   grey, 1 to 8 bits ............... mask 0, the grey in red, green and blue, on the canvas
//   grey with a tRNS key ............ key samples 0xFF000000 (masked black), others as grey, on a floater
//   grey with alpha ................. mask 255 - alpha, on a floater
//   palette ......................... mask 0, the entry's colour (an index beyond the palette is black);
//                                     entries with a tRNS alpha are first blended over white
//   RGB (a tRNS colour key ignored) . mask 0xFF, on the canvas
//   RGB with alpha .................. mask 255 - alpha, on a floater
// A floater is made by create_layer_hide_canvas, which hides the canvas (left white) under it.
#pragma once

#include <png.h>

#include <istream>

#include "engine/foundation/types.h"

class TKdStringUTF8;
class canvas;
class layer;

// The read whose row events are being counted: its libpng structure, the events counted so far and the
// number expected. Set when a read starts decoding and left as it is afterwards.
struct PngStatus {
  png_structp png;
  UInt32 counted;
  UInt32 total;
};
extern PngStatus gPngStatus;

// Reads the PNG file at the stream's position into a canvas named `name` (its path name). With `revert`
// the current document's canvas is reset to the image's size and reused; otherwise a new canvas is made.
// The three other flags have no effect on this reader. Returns the canvas (also when the pixels went onto
// a floater), or null: not a PNG, a width or height of 0 or above what a canvas holds, a file too short
// for the picture it declares (its data after the header shorter than the picture's rows over deflate's
// densest ratio, 1,032 to 1), no room in the tile manager, a library error in the header, memory or canvas
// not obtained. Rows go into the canvas as they are decoded: the reader holds one row, never the whole
// picture. A library error in the image data ends the decoding; the rows not decoded stay white. No message
// is shown; the library's errors and warnings go to the engine's log. Ancillary chunks other than tRNS and
// pHYs are read past without being kept.
canvas* open_PNG(std::istream& stream, const TKdStringUTF8& name, bool revert, bool flag2, bool flag3,
                 bool flag4);

// libpng's read function: reads `length` bytes from the stream registered as the library's input
// pointer. A short read is a library error, so a truncated file ends the read rather than looping.
void png_tinvolo_read_data(png_structp png, png_bytep buffer, size_t length);

// The row callback (also called by the reader once per placed row of a three- or four-channel image):
// for the read in gPngStatus, reports counted / total through wk_fraction, then counts one event.
// Any other structure is ignored.
void png_readwrite_row_status_fn(png_structp png, png_uint_32 row, int pass);

// Sets the canvas's hide-canvas flag (0x40) and returns a new floater over the whole canvas, filled with
// 0xFF000000, selected and named, placed beside the current floater; null when it cannot be made.
layer* create_layer_hide_canvas(canvas* c);
