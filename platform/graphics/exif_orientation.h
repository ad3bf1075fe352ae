// The orientation a camera records in a photo's Exif data, and turning pixels upright by it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/graphics/image.h"

namespace platform {

// Orientation values 1-8 as Exif defines them: 1 upright, 2 mirrored left-right, 3 turned half
// round, 4 mirrored top-bottom, 5 mirrored along the main diagonal, 6 needs a quarter turn
// clockwise, 7 mirrored along the other diagonal, 8 needs a quarter turn anticlockwise.
//
// Reads the payload of a JPEG APP1 segment ("Exif\0\0" then a TIFF header and IFD0). Returns 1
// when the segment is not Exif, carries no orientation, or is malformed in any way.
int ExifOrientation(std::span<const uint8_t> app1_payload);

// The stored pixels turned upright: orientations 5-8 swap width and height (into a new buffer);
// orientations 2-4 are mirrored in place in the stored buffer. Orientation 1 and values outside 1-8
// return the pixels unchanged.
PixelBuffer ApplyExifOrientation(PixelBuffer&& stored, int orientation);

}  // namespace platform
