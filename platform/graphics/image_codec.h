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
// - Memory follows the data: an image whose compressed data are too short to fill its declared size is
//   refused before its pixels are allocated. A PNG's image data must hold at least 1/1032 of the
//   filtered rows (deflate codes no more than 258 bytes in two bits); a JPEG's data after its header
//   at least one bit per MCU (a Huffman-coded scan codes no block's DC in less; photographs carry
//   hundreds of bits per MCU, so only near-blank arithmetic-coded pictures are refused beside forged
//   sizes). libjpeg's own working memory (the coefficients of a progressive file) is capped at
//   kMaxJpegWorkBytes.
// - Empty, truncated (cut anywhere before the format's end marker, or a JPEG whose compressed data run
//   into any marker other than a restart marker before the last pixel of the picture), malformed and
//   non-image data throw ImageError with a message saying which. A JPEG whose structure is sound but
//   whose compressed pixels are damaged (a restart interval cut short, say) decodes to the damaged
//   picture, as photo viewers show it.
// - Fitting: a caller that scales the photograph down to a working size passes `fit`, which maps the
//   upright size (after the Exif orientation) to the size it will scale to. A JPEG is then decoded at
//   the smallest DCT scale of 1/8, 1/4, 1/2 and 1 whose result still covers that size in both sides
//   (several times faster and smaller on large photographs); the caller resamples what comes back.
//   PNG ignores `fit`.
//
// Encoding: PNG is 8-bit RGB and lossless (decoding gives back the same 0x00RRGGBB words);
// JPEG takes a quality from 1 (smallest) to 100 (best), values outside are clamped.
// A PNG is packed compact (each row filtered, then deflated) or fast (rows stored as they are, for
// some ten times less work and a file about 1.6 times larger, as the pixels themselves). A compact
// encoding given `hurry` asks it between rows; once it answers true the encoding starts again fast,
// so a caller that must finish soon still gets the whole picture.
// Files are written whole or not at all: the data go to a temporary file in the same folder,
// which then replaces the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "platform/graphics/image.h"

namespace platform {

// The size the caller will scale a photograph of the given upright size to (both sides at least 1).
using FitSize = std::function<ImageSize(ImageSize upright)>;

// Libjpeg's working memory cap: the coefficients of four full-resolution components of the largest
// picture decoded.
inline constexpr int64_t kMaxJpegWorkBytes = kMaxDecodedPixels * 8;

Image DecodeImage(std::span<const uint8_t> data, const FitSize& fit = {});
// The file is read once, into the buffer it is decoded from. Anything but a regular file (a FIFO, a
// device, a folder) is refused at once with ImageError, without waiting for it.
Image DecodeImageFile(const std::filesystem::path& path, const FitSize& fit = {});

enum class PngPacking { kCompact, kFast };

std::vector<uint8_t> EncodePng(const Image& image, PngPacking packing = PngPacking::kCompact,
                               const std::function<bool()>& hurry = {});
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);

void WritePngFile(const Image& image, const std::filesystem::path& path, PngPacking packing = PngPacking::kCompact,
                  const std::function<bool()>& hurry = {});
void WriteJpegFile(const Image& image, const std::filesystem::path& path, int quality);

}  // namespace platform
