// The TIFF reader: our own baseline parser (no TIFF library) for the first full-resolution image of a
// little-endian TIFF file, read strip by strip into an engine canvas.
//
// What it reads: bilevel and grey images of 1, 4, 6 or 8 bits, palette images of 4 or 8 bits, RGB and
// CMYK of 8 bits, chunky or (colour only) planar; no compression, LZW (with or without horizontal
// differencing), ThunderScan 4-bit and PackBits. CCITT is accepted by the tag test but fails on its
// first row. Extra samples (an alpha channel) become a user mask of the canvas. XResolution in inches or
// centimetres gives the canvas's resolution.
//
// Failures are numbered stop alerts, after which no canvas is returned:
//   40 the header is not "II" or "MM" followed by 42 (read little-endian, so "MM" files end here)
//   36 no full-resolution image: no IFD takes it, or the IFD chain runs past the end of the file, loops,
//      or holds more than 64 IFDs
//   73 an ImageWidth or ImageLength of 0 or above 32,767, or no canvas could be made
//   41 compression 32865; 37 any other compression not read, LZW with a predictor other than 1 or 2,
//      or a strip table or colour map past the end of the file
//   211 photometric interpretation 4 or above 5; 38 bits per sample not read for the image's kind;
//   39 planar configuration not read; 11 no memory
//   42 a strip could not be read or decoded: its rows and every later one were written white
// Caution alert 584 (more extra samples than one alpha) is shown and the read goes on. A CMYK image ends
// with null and no alert (CMYK files are not read on this platform), as does a user mask not made.
#pragma once

#include <istream>

#include "engine/foundation/types.h"

class TKdStringUTF8;
class canvas;
class CMConvertFromCMYK;

// Reads the TIFF file on `stream` (the reader seeks in it) into a canvas named `name` (its path name).
// With `revert` the current document's canvas is reset to the image's size and reused; otherwise a new
// canvas is made. `zero_mask` gives opaque pixels the mask byte 0 instead of 255. flag3 and flag4 are
// handed on to colour management. The canvas, or null.
canvas* open_TIFF(std::istream& stream, const TKdStringUTF8& name, bool revert, bool zero_mask, bool flag3,
                  bool flag4);


// CMYK words (cyan in the low byte, then magenta, yellow, black) to RGB pixels with the mask word f_mask:
// through the converter while separations run (tiff_seps not 0), else red = 255 - min(255, C + K) and
// green and blue likewise.
void tiff_cmyk_to_rgb(CMConvertFromCMYK& converter, SInt32 tiff_seps, const UInt32* in, UInt32* out,
                      SInt32 count);
