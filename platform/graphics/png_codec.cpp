// PNG through libpng.
//
// libpng reports errors by longjmp. Every call into it happens inside a small function that
// holds the setjmp and has no C++ objects of its own; pixel buffers, vectors and exceptions
// live only in the callers, which the longjmp never crosses. Callbacks are plain C as well.

#include <png.h>

#include <csetjmp>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/codec_internal.h"
#include "platform/graphics/image_codec.h"

namespace platform {

namespace codec {

namespace {

struct PngReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool truncated = false;
  ErrorText error;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool has_alpha = false;
  size_t row_bytes = 0;
};

struct PngWriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ErrorText error;
  const uint8_t* pixels = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  size_t bytes_per_row = 0;
  PngPacking packing = PngPacking::kCompact;
  const std::function<bool()>* hurry = nullptr;  // asked between rows; null or empty: never
  bool hurried = false;                           // the rows were left unfinished because hurry said so
  OutputBytes out;  // grown by PngWrite
};

template <typename Job>
void PngError(png_structp png, png_const_charp message) {
  static_cast<Job*>(png_get_error_ptr(png))->error.Set(message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
  if (job->size - job->pos < length) {
    job->truncated = true;
    png_error(png, "truncated PNG data");
  }
  std::memcpy(out, job->data + job->pos, length);
  job->pos += length;
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
  OutputBytes& out = static_cast<PngWriteJob*>(png_get_io_ptr(png))->out;
  if (!out.Reserve(length)) png_error(png, "out of memory");
  std::memcpy(out.data + out.size, data, length);
  out.size += length;
}

void PngFlush(png_structp) {}

// --- setjmp frames: trivially destructible locals only ---

bool ReadPngInfo(PngReadJob& job) noexcept {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_read_info(job.png, job.info);
  job.width = png_get_image_width(job.png, job.info);
  job.height = png_get_image_height(job.png, job.info);
  return true;
}

// Asks libpng for four bytes per pixel that read as one native word: 0x00RRGGBB, or 0xAARRGGBB
// when the file has transparency (composited by the caller).
bool SetUpPngTransforms(PngReadJob& job) noexcept {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  const int color_type = png_get_color_type(png, job.info);
  job.has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, job.info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (kLittleEndian) png_set_bgr(png);  // bytes B G R A/X
  if (job.has_alpha) {
    if (!kLittleEndian) png_set_swap_alpha(png);  // bytes A R G B
  } else {
    png_set_filler(png, 0, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, job.info);
  job.row_bytes = png_get_rowbytes(png, job.info);
  return true;
}

bool ReadPngRows(PngReadJob& job, png_bytepp rows) noexcept {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_read_image(job.png, rows);
  png_read_end(job.png, nullptr);  // a file cut anywhere before its end chunk is refused
  return true;
}

bool WritePngData(PngWriteJob& job) noexcept {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  png_set_write_fn(png, &job, PngWrite, PngFlush);
  if (job.packing == PngPacking::kFast) {
    // Stored deflate blocks of unfiltered rows: little more than a copy with two checksums.
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else {
    // Half the time of zlib's default level for files some 7% larger: a painting is stored per slide.
    png_set_compression_level(png, 3);
  }
  png_set_IHDR(png, job.info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, job.info);
  if (kLittleEndian) png_set_bgr(png);
  png_set_filler(png, 0, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);  // dropped on write
  const bool ask = job.hurry != nullptr && *job.hurry;
  for (png_uint_32 y = 0; y < job.height; ++y) {
    if (ask && (*job.hurry)()) {
      job.hurried = true;
      return true;
    }
    // libpng copies each row before transforming it: the pixels are not written to.
    png_write_row(png, const_cast<png_bytep>(job.pixels + y * job.bytes_per_row));
  }
  png_write_end(png, job.info);
  return true;
}

// --- C++ side ---

[[noreturn]] void ThrowPngReadError(const PngReadJob& job) { ThrowDecodeError("PNG", job.truncated, job.error); }

uint8_t OverWhite(uint32_t channel, uint32_t alpha) {
  return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Whether every chunk up to the end chunk lies whole inside the data. The library takes memory for a
// chunk by its declared length before reading it, so a chunk that claims more than the data hold is
// refused here first. `image_bytes` receives the length of the compressed image data (the IDAT chunks).
bool ChunksFit(std::span<const uint8_t> data, uint64_t& image_bytes) {
  image_bytes = 0;
  size_t at = 8;  // behind the signature
  while (data.size() - at >= 8) {
    const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
                            uint32_t{data[at + 3]};
    if (data.size() - at - 8 < uint64_t{length} + 4) return false;
    if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0) return true;
    if (std::memcmp(data.data() + at + 4, "IDAT", 4) == 0) image_bytes += length;
    at += size_t{length} + 12;
  }
  return false;
}

// Deflate codes at most 258 bytes in two bits: no zlib stream inflates more than 1032 times its length.
constexpr uint64_t kMaxInflation = 1032;

// Refuses a declared size whose pixels the compressed image data cannot hold, before any row is allocated.
void CheckDataFillsPicture(const PngReadJob& job, uint64_t image_bytes) {
  const int channels = png_get_channels(job.png, job.info);
  const int depth = png_get_bit_depth(job.png, job.info);
  const uint64_t pixel_bytes = uint64_t{job.width} * job.height * static_cast<uint64_t>(channels * depth) / 8;
  if (pixel_bytes <= image_bytes * kMaxInflation) return;
  throw ImageError("truncated PNG data: too short for its declared size of " + std::to_string(job.width) + " x " +
                   std::to_string(job.height) + " pixels");
}

}  // namespace

Image DecodePng(std::span<const uint8_t> data) {
  uint64_t image_bytes = 0;
  if (!ChunksFit(data, image_bytes)) throw ImageError("truncated PNG data");
  PngReadJob job;
  job.data = data.data();
  job.size = data.size();
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError<PngReadJob>, PngWarning);
  if (!job.png) throw std::bad_alloc();
  struct Cleanup {
    PngReadJob& job;
    ~Cleanup() { png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr); }
  } cleanup{job};
  job.info = png_create_info_struct(job.png);
  if (!job.info) throw std::bad_alloc();
  png_set_read_fn(job.png, &job, PngRead);
  // Our own size check below gives the message; libpng's default limits would speak first.
  png_set_user_limits(job.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);

  if (!ReadPngInfo(job)) ThrowPngReadError(job);
  CheckDecodedSize("PNG", job.width, job.height);
  CheckDataFillsPicture(job, image_bytes);
  if (!SetUpPngTransforms(job)) ThrowPngReadError(job);
  if (job.row_bytes != size_t{job.width} * 4) throw ImageError("PNG pixel format not supported");

  PixelBuffer pixels(static_cast<int32_t>(job.width), static_cast<int32_t>(job.height));
  std::vector<png_bytep> rows(job.height);
  for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.Row(y));
  if (!ReadPngRows(job, rows.data())) ThrowPngReadError(job);

  if (job.has_alpha) {
    for (png_uint_32 y = 0; y < job.height; ++y) {
      uint32_t* row = pixels.Row(static_cast<int32_t>(y));
      for (png_uint_32 x = 0; x < job.width; ++x) {
        const uint32_t p = row[x];
        const uint32_t a = p >> 24;
        row[x] = a == 255 ? (p & 0x00FFFFFFu)
                          : MakePixel(OverWhite(PixelRed(p), a), OverWhite(PixelGreen(p), a),
                                      OverWhite(PixelBlue(p), a));
      }
    }
  }
  return Image(std::move(pixels));
}

}  // namespace codec

namespace {

// One encoding into `out`; false, with `out` untouched, when `hurry` stopped a compact one part way.
bool EncodePngOnce(const Image& image, PngPacking packing, const std::function<bool()>* hurry,
                   std::vector<uint8_t>& out) {
  codec::PngWriteJob job;
  job.packing = packing;
  job.hurry = packing == PngPacking::kCompact ? hurry : nullptr;
  job.pixels = reinterpret_cast<const uint8_t*>(image.Row(0));
  job.width = static_cast<png_uint_32>(image.width());
  job.height = static_cast<png_uint_32>(image.height());
  job.bytes_per_row = static_cast<size_t>(image.bytes_per_row());
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, codec::PngError<codec::PngWriteJob>,
                                    codec::PngWarning);
  if (!job.png) throw std::bad_alloc();
  struct Cleanup {
    codec::PngWriteJob& job;
    ~Cleanup() { png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr); }
  } cleanup{job};
  job.info = png_create_info_struct(job.png);
  if (!job.info) throw std::bad_alloc();
  if (!codec::WritePngData(job)) throw ImageError("cannot encode PNG: " + job.error.str());
  if (job.hurried) return false;
  out = job.out.ToVector();
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image, PngPacking packing, const std::function<bool()>& hurry) {
  if (image.empty()) throw ImageError("cannot encode an empty image as PNG");
  std::vector<uint8_t> out;
  if (!EncodePngOnce(image, packing, &hurry, out)) EncodePngOnce(image, PngPacking::kFast, nullptr, out);
  return out;
}

}  // namespace platform
