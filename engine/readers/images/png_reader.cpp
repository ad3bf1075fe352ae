#include "engine/readers/images/png_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/packed_samples.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/picture_revert.h"
#include "engine/readers/images/resolution_units.h"

PngStatus gPngStatus{nullptr, 0, 0};

namespace {

constexpr png_uint_32 kLargestSide = kLargestPictureSide;
// Deflate's densest code, a 258-byte match in two bits, gives at most 1,032 bytes for each byte it takes:
// a file whose data after the header is shorter than the picture's rows over that cannot hold them.
constexpr UInt64 kMostInflatedPerByte = 1032;
// The ancillary chunks the library keeps (the reader reads tRNS and pHYs only, and skips the others) and the
// largest it allocates for one: a real file's metadata fits, a small file cannot ask for gigabytes.
constexpr png_uint_32 kMostKeptChunks = 64;
constexpr png_alloc_size_t kLargestChunk = 8000000;
// The progress caption: indexed string 244 of list 400.
constexpr short kCaptionList = 400;
constexpr short kCaptionIndex = 244;

constexpr UInt32 kMaskedBlack = 0xFF000000u;
constexpr UInt32 kWhite = 0x00FFFFFFu;

// The library's errors and warnings go to the engine's log, one line each; an error then ends the step that
// met it by the library's long jump.
void log_png_message(const char* kind, png_const_charp message) {
  const std::string line = std::string("PNG ") + kind + " (readers): " + (message != nullptr ? message : "");
  diagnostic_line(line.c_str());
}
[[noreturn]] void log_png_error(png_structp png, png_const_charp message) {
  log_png_message("error", message);
  png_longjmp(png, 1);
}
void log_png_warning(png_structp, png_const_charp message) { log_png_message("warning", message); }

// The library's read and info structures of one read, released together.
class PngStructures {
 public:
  PngStructures()
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, log_png_error, log_png_warning)) {}
  ~PngStructures() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngStructures(const PngStructures&) = delete;
  PngStructures& operator=(const PngStructures&) = delete;

  bool create_info() { return (info_ = png_create_info_struct(png_)) != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_ = nullptr;
};

// The steps below run under the library's error recovery, which leaves them by a long jump: each answers
// false after a library error and holds nothing that needs destroying.

bool read_png_header(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kLargestSide, kLargestSide);
  png_set_chunk_cache_max(png, kMostKeptChunks);
  png_set_chunk_malloc_max(png, kLargestChunk);
  // Every ancillary chunk but tRNS (which the library keeps anyway) and pHYs is read past, never stored.
  static constexpr png_byte kUsedChunks[] = "pHYs";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsedChunks, 1);
  png_read_info(png, info);
  png_set_read_status_fn(png, png_readwrite_row_status_fn);
  return true;
}

struct Transformations {
  bool strip_16;      // samples of 16 bits to their high bytes
  bool add_alpha;     // a filler byte 0xFF after the colour of an opaque RGB pixel
  bool bgr;           // blue, green, red: with the fourth byte, a little-endian engine pixel
  bool invert_alpha;  // the fourth byte 255 minus alpha, as the engine's mask
};

// Every transformation is set before the library's single update, which fixes the row layout. An
// interlaced image is not combined by the library: its passes come as rows of their own, which the reader
// places itself.
bool set_png_transformations(png_structp png, png_infop info, const Transformations* wanted) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (wanted->strip_16) png_set_strip_16(png);
  if (wanted->add_alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  if (wanted->bgr) png_set_bgr(png);
  if (wanted->invert_alpha) png_set_invert_alpha(png);
  png_read_update_info(png, info);
  return true;
}

// The next row of the image, or of the current pass of an interlaced one.
bool read_png_row(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool finish_png(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, nullptr);
  return true;
}

// One pass of the image: the rows and columns it holds and where they go. A plain image is one pass of
// every pixel.
struct Pass {
  png_uint_32 rows;
  png_uint_32 columns;
  png_uint_32 first_row;
  png_uint_32 row_step;
  png_uint_32 first_column;
  png_uint_32 column_step;
};

std::vector<Pass> passes_of(png_uint_32 width, png_uint_32 height, bool interlaced) {
  if (!interlaced) return {{height, width, 0, 1, 0, 1}};
  std::vector<Pass> passes;
  for (int p = 0; p < PNG_INTERLACE_ADAM7_PASSES; ++p) {
    const auto u = [](int value) { return static_cast<png_uint_32>(value); };
    const Pass pass{PNG_PASS_ROWS(height, p), PNG_PASS_COLS(width, p), u(PNG_PASS_START_ROW(p)),
                    u(PNG_PASS_ROW_OFFSET(p)), u(PNG_PASS_START_COL(p)), u(PNG_PASS_COL_OFFSET(p))};
    // The library skips the passes that hold no pixel.
    if (pass.rows != 0 && pass.columns != 0) passes.push_back(pass);
  }
  return passes;
}

// The bytes the compressed data inflates to: every row of every pass with its filter byte.
UInt64 inflated_size(const std::vector<Pass>& passes, UInt64 bits_per_pixel) {
  UInt64 bytes = 0;
  for (const Pass& pass : passes) bytes += pass.rows * (1 + (pass.columns * bits_per_pixel + 7) / 8);
  return bytes;
}

// The bytes after the stream's position, or -1 when the stream cannot tell.
SInt64 bytes_left(std::istream& stream) {
  const std::streampos here = stream.tellg();
  if (here < 0) return -1;
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.clear();
  stream.seekg(here);
  return end < here ? -1 : static_cast<SInt64>(end - here);
}

UInt32 grey_pixel(UInt32 grey) { return grey * 0x010101u; }

// Blends a colour component over white by its transparency alpha, rounded.
png_byte blend_over_white(png_byte component, png_byte alpha) {
  const UInt16 t = static_cast<UInt16>(component * alpha + 255 * (255 - alpha) + 128);
  return static_cast<png_byte>((t + (t >> 8)) >> 8);
}

// How the rows of a one- or two-channel image become engine pixels.
struct SampleConversion {
  int channels = 1;
  UInt8 bits = 8;
  bool palette_valid = false;
  int palette_size = 0;
  png_color palette[PNG_MAX_PALETTE_LENGTH] = {};
  bool grey_key = false;
  UInt32 key = 0;

  void convert(const UInt8* row, UInt32* out, png_uint_32 width) const {
    for (png_uint_32 x = 0; x < width; ++x) {
      const auto n = static_cast<SInt32>(x);
      if (channels == 1 && palette_size > 0 && palette_valid) {
        const UInt8 index = getColor(row, n, bits, false);
        out[x] = index < palette_size
                     ? (UInt32{palette[index].red} << 16) | (UInt32{palette[index].green} << 8) | palette[index].blue
                     : 0;
      } else if (grey_key) {
        out[x] = getColor(row, n, bits, false) == key ? kMaskedBlack : grey_pixel(getColor(row, n, bits, true));
      } else if (channels == 2) {
        const UInt32 grey = getColor(row, 2 * n, bits, true);
        const UInt32 alpha = getColor(row, 2 * n + 1, bits, true);
        out[x] = ((255 - alpha) << 24) | grey_pixel(grey);
      } else {
        out[x] = grey_pixel(getColor(row, n, bits, true));
      }
    }
  }
};

}  // namespace

void png_tinvolo_read_data(png_structp png, png_bytep buffer, size_t length) {
  auto* stream = static_cast<std::istream*>(png_get_io_ptr(png));
  if (stream == nullptr || !stream->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length)))
    png_error(png, "read past the end of the file");
}

void png_readwrite_row_status_fn(png_structp png, png_uint_32, int) {
  if (png != gPngStatus.png || gPngStatus.total == 0) return;
  wk_fraction(static_cast<float>(gPngStatus.counted) / static_cast<float>(gPngStatus.total), true);
  ++gPngStatus.counted;
}

layer* create_layer_hide_canvas(canvas* c) {
  c->attributes |= kCruiserHidden;
  return create_floater(c, 0, 0, c->width, c->height, false, true, kMaskedBlack, true, false, true);
}

canvas* open_PNG(std::istream& stream, const TKdStringUTF8& name, bool revert, bool, bool, bool) {
  png_byte signature[8];
  if (!stream.read(reinterpret_cast<char*>(signature), sizeof signature) || png_sig_cmp(signature, 0, 8) != 0)
    return nullptr;

  PngStructures structures;
  png_structp png = structures.png();
  if (png == nullptr) return nullptr;
  png_set_read_fn(png, &stream, png_tinvolo_read_data);
  if (!structures.create_info()) return nullptr;
  png_infop info = structures.info();
  if (!read_png_header(png, info)) return nullptr;

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return nullptr;
  const int channels = png_get_channels(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  const std::vector<Pass> passes = passes_of(width, height, interlaced);
  // The header has been read up to the image data: what is left of the file must be able to hold it.
  const SInt64 left = bytes_left(stream);
  if (left >= 0 && inflated_size(passes, UInt64(channels) * bit_depth) > UInt64(left) * kMostInflatedPerByte)
    return nullptr;
  if (!RIP_memory_prep(UInt64{width} * height * 4)) return nullptr;

  const int colour_type = png_get_color_type(png, info);
  const bool one_or_two_channels = channels <= 2;
  const bool opaque = (colour_type & PNG_COLOR_MASK_ALPHA) == 0;
  const Transformations wanted{bit_depth > 8, !one_or_two_channels && opaque, !one_or_two_channels,
                               colour_type == PNG_COLOR_TYPE_RGB_ALPHA};
  if (!set_png_transformations(png, info, &wanted)) return nullptr;

  // One row as the library gives it, and one row of engine pixels; an interlaced image also needs the
  // target's row that a pass's pixels go into.
  const size_t row_words = (png_get_rowbytes(png, info) + 3) / 4;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[row_words]);
  std::unique_ptr<UInt32[]> converted(new (std::nothrow) UInt32[width]);
  std::unique_ptr<UInt32[]> merged(interlaced ? new (std::nothrow) UInt32[width] : nullptr);
  if (row == nullptr || converted == nullptr || (interlaced && merged == nullptr)) return nullptr;

  const auto h = static_cast<SInt16>(height);
  const auto w = static_cast<SInt16>(width);
  canvas* c = nullptr;
  if (revert) {
    c = static_cast<canvas*>(revert_picture(h, w, false));
    if (c != nullptr && !opaque &&
        !picture_database::new_database(c->image, c, w, h, kWhite, tile_data_pixels, true, 0.0, 0.0))
      return nullptr;
  } else {
    c = make_picture(h, w, name, kWhite, true);
  }
  if (c == nullptr) return nullptr;
  // A canvas made here goes again when the pixels have nowhere to go; a reverted one is the document's.
  const auto fail = [&]() -> canvas* {
    wk_done();
    if (!revert) dispose_picture(c);
    return nullptr;
  };

  unsigned char caption[256];
  GetIndexString(caption, kCaptionList, kCaptionIndex);
  wk_start(caption);

  picture* target = c;
  if (!opaque && (target = create_layer_hide_canvas(c)) == nullptr) return fail();

  auto conversion = std::make_unique<SampleConversion>();
  if (one_or_two_channels) {
    conversion->channels = channels;
    conversion->bits = static_cast<UInt8>(png_get_bit_depth(png, info));  // after the reduction to 8 bits
    png_colorp palette = nullptr;
    int palette_size = 0;
    conversion->palette_valid = png_get_PLTE(png, info, &palette, &palette_size) != 0 && palette != nullptr;
    if (conversion->palette_valid) {
      conversion->palette_size = std::min(palette_size, PNG_MAX_PALETTE_LENGTH);
      std::memcpy(conversion->palette, palette, sizeof(png_color) * static_cast<size_t>(conversion->palette_size));
    }
    png_bytep trans_alpha = nullptr;
    int trans_count = 0;
    png_color_16p trans_colour = nullptr;
    if (png_get_tRNS(png, info, &trans_alpha, &trans_count, &trans_colour) != 0) {
      if (conversion->palette_valid) {
        for (int i = 0; i < std::min(trans_count, conversion->palette_size) && trans_alpha != nullptr; ++i) {
          png_color& entry = conversion->palette[i];
          entry.red = blend_over_white(entry.red, trans_alpha[i]);
          entry.green = blend_over_white(entry.green, trans_alpha[i]);
          entry.blue = blend_over_white(entry.blue, trans_alpha[i]);
        }
      } else if (colour_type == PNG_COLOR_TYPE_GRAY && trans_colour != nullptr) {
        // A 16-bit key is matched as the samples are: by its high byte.
        conversion->grey_key = true;
        conversion->key = wanted.strip_16 ? trans_colour->gray >> 8 : trans_colour->gray;
        if ((target = create_layer_hide_canvas(c)) == nullptr) return fail();
      }
    }
  }

  // Each row goes into the target as soon as it is decoded. After a library error in the image data the
  // rows not decoded are taken as white bytes, as they would have stood in buffers made white beforehand.
  gPngStatus = {png, 0, 2 * height + (interlaced ? height : 0)};
  auto* bytes = reinterpret_cast<png_bytep>(row.get());
  bool decoding = true;
  for (const Pass& pass : passes) {
    for (png_uint_32 r = 0; r < pass.rows; ++r) {
      if (decoding) decoding = read_png_row(png, bytes);
      if (!decoding) std::memset(bytes, 0xFF, row_words * 4);
      UInt32* pixels = row.get();
      if (one_or_two_channels) {
        conversion->convert(bytes, converted.get(), pass.columns);
        pixels = converted.get();
      }
      const auto y = static_cast<SInt16>(target->origin_v + pass.first_row + r * pass.row_step);
      if (pass.column_step == 1) {
        RIP_pb_put(target->image, y, target->origin_h, static_cast<SInt16>(pass.columns), pixels);
      } else {
        RIP_pb_get(target->image, y, target->origin_h, w, merged.get());
        for (png_uint_32 x = 0; x < pass.columns; ++x) merged[pass.first_column + x * pass.column_step] = pixels[x];
        RIP_pb_put(target->image, y, target->origin_h, w, merged.get());
      }
      if (!one_or_two_channels) png_readwrite_row_status_fn(png, 0, 0);
    }
  }
  if (decoding) finish_png(png);
  wk_done();

  double dpi = 72.0;
  png_uint_32 x_resolution = 0;
  png_uint_32 y_resolution = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_resolution, &y_resolution, &unit) != 0 && unit == PNG_RESOLUTION_METER)
    dpi = x_resolution * 0.0254;
  c->resolution = static_cast<float>(dpi_to_dpu(dpi));
  return c;
}
