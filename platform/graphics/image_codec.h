// PNG and JPEG files to and from images.
//
// Decoding picks the format from the data's signature, never from the file name.
// - JPEG: the Exif orientation (values 1-8 of the APP1 "Exif" segment) is applied, so the image
//   comes out upright as the camera meant it. Grey, RGB, YCbCr, CMYK and YCCK files are read.
//   Colour profiles are not applied.
// - PNG: every colour type and bit depth; 16-bit samples are scaled to 8 bits. An alpha channel
//   (or a tRNS transparency entry) is composited over white, as a photo shows on paper; the image
//   has no alpha of its own. Gamma and colour profile chunks are not applied.
// - Images wider or taller than kMaxImageSide, or of more than kMaxDecodedPixels pixels, are refused
//   before their pixels are allocated; files larger than kMaxImageFileBytes before they are read.
//   Running out of memory is reported as ImageError too.
// - Empty, truncated (cut anywhere before the format's end marker, or a JPEG whose end marker comes
//   before the last pixel of its picture), malformed and non-image
//   data throw ImageError with a message saying which. A JPEG whose structure is sound but whose
//   compressed pixels are damaged decodes to the damaged picture, as photo viewers show it.
//
// Encoding: PNG is 8-bit RGB and lossless (decoding gives back the same 0x00RRGGBB words);
// JPEG takes a quality from 1 (smallest) to 100 (best), values outside are clamped.
// Files are written whole or not at all: the data go to a temporary file in the same folder,
// which then replaces the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/graphics/image.h"

namespace platform {

Image DecodeImage(std::span<const uint8_t> data);
Image DecodeImageFile(const std::filesystem::path& path);

std::vector<uint8_t> EncodePng(const Image& image);
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);

void WritePngFile(const Image& image, const std::filesystem::path& path);
void WriteJpegFile(const Image& image, const std::filesystem::path& path, int quality);

}  // namespace platform
