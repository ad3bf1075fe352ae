// JPEG through libjpeg.
//
// libjpeg reports errors through the error manager's error_exit, which must not return; ours
// longjmps. As with PNG, every library call sits in a small function that holds the setjmp and
// no C++ objects; buffers and exceptions live in the callers only.
//
// The data source is our own: when the data run out before the image does, it stops with
// "truncated JPEG data" instead of padding the picture with grey as the library would. Compressed data
// that run into a marker before the picture is complete are refused the same way, except a restart
// marker, which only ends a damaged restart interval.

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/codec_internal.h"
#include "platform/graphics/exif_orientation.h"
#include "platform/graphics/image_codec.h"

namespace platform {

namespace codec {

namespace {

// Four bytes per pixel that read as one native word 0x??RRGGBB.
constexpr J_COLOR_SPACE kWordColorSpace = kLittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

struct JpegErrors {
  jpeg_error_mgr pub;  // first: libjpeg sees a jpeg_error_mgr*
  std::jmp_buf jump;
  ErrorText error;
  bool truncated;
  // The compressed data met a marker other than a restart marker before the picture was complete.
  bool ended_early;
};

struct JpegSource {
  jpeg_source_mgr pub;  // first
  JpegErrors* errors;
};

struct JpegDestination {
  jpeg_destination_mgr pub;  // first
  JpegErrors* errors;
  OutputBytes bytes;  // `size` is set when the compressor ends
};

struct JpegReadJob {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegSource source;
};

struct JpegWriteJob {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  JpegDestination destination;
  const uint8_t* pixels;
  JDIMENSION width;
  JDIMENSION height;
  size_t bytes_per_row;
  int quality;
};

[[noreturn]] void Fail(JpegErrors* errors, const char* message) {
  errors->error.Set(message);
  std::longjmp(errors->jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  Fail(errors, message);
}

// Warnings (corrupt but readable data) and trace messages are not printed. A scan that meets a marker
// before its last pixel is noted: the data end before the picture does. A restart marker met early only
// cuts its interval short; the decoder goes on at the next interval.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || cinfo->is_decompressor == 0) return;
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  const int marker = dinfo->unread_marker;
  const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
  if (errors->pub.msg_code == JWRN_HIT_MARKER && !restart) errors->ended_early = true;
}

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  source->errors->truncated = true;
  Fail(source->errors, "truncated JPEG data");
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) SourceFill(cinfo);
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Grows the buffer, whose first `filled` bytes hold data, and hands the rest to the compressor.
void Grow(JpegDestination* dest, size_t filled) {
  OutputBytes& bytes = dest->bytes;
  bytes.size = filled;
  if (!bytes.Reserve(1)) Fail(dest->errors, "out of memory");
  dest->pub.next_output_byte = bytes.data + filled;
  dest->pub.free_in_buffer = bytes.capacity - filled;
}

void DestinationInit(j_compress_ptr cinfo) { Grow(reinterpret_cast<JpegDestination*>(cinfo->dest), 0); }

// Called when the buffer is full, whatever free_in_buffer says.
boolean DestinationEmpty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  Grow(dest, dest->bytes.capacity);
  return TRUE;
}

void DestinationTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  dest->bytes.size = dest->bytes.capacity - dest->pub.free_in_buffer;
}

void InitErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JpegErrorExit;
  errors.pub.emit_message = JpegEmitMessage;
  errors.truncated = false;
  errors.ended_early = false;
}

// --- setjmp frames: trivially destructible locals only ---

bool ReadJpegHeader(JpegReadJob& job, const uint8_t* data, size_t size) noexcept {
  if (setjmp(job.errors.jump)) return false;
  jpeg_create_decompress(&job.cinfo);
  job.source.pub.init_source = SourceInit;
  job.source.pub.fill_input_buffer = SourceFill;
  job.source.pub.skip_input_data = SourceSkip;
  job.source.pub.resync_to_restart = jpeg_resync_to_restart;
  job.source.pub.term_source = SourceTerm;
  job.source.pub.next_input_byte = data;
  job.source.pub.bytes_in_buffer = size;
  job.source.errors = &job.errors;
  job.cinfo.src = &job.source.pub;
  job.cinfo.mem->max_memory_to_use = static_cast<long>(kMaxJpegWorkBytes);
  jpeg_save_markers(&job.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&job.cinfo, TRUE);
  return true;
}

bool StartJpegDecompress(JpegReadJob& job) noexcept {
  if (setjmp(job.errors.jump)) return false;
  jpeg_start_decompress(&job.cinfo);
  return true;
}

bool ReadJpegRows(JpegReadJob& job, uint8_t* pixels, size_t bytes_per_row) noexcept {
  if (setjmp(job.errors.jump)) return false;
  while (job.cinfo.output_scanline < job.cinfo.output_height) {
    JSAMPROW row = pixels + job.cinfo.output_scanline * bytes_per_row;
    jpeg_read_scanlines(&job.cinfo, &row, 1);
  }
  return true;
}

bool WriteJpegData(JpegWriteJob& job) noexcept {
  if (setjmp(job.errors.jump)) return false;
  jpeg_compress_struct& cinfo = job.cinfo;
  jpeg_create_compress(&cinfo);
  job.destination.pub.init_destination = DestinationInit;
  job.destination.pub.empty_output_buffer = DestinationEmpty;
  job.destination.pub.term_destination = DestinationTerm;
  job.destination.errors = &job.errors;
  cinfo.dest = &job.destination.pub;
  cinfo.image_width = job.width;
  cinfo.image_height = job.height;
  cinfo.input_components = 4;
  cinfo.in_color_space = kWordColorSpace;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The compressor only reads the rows.
    JSAMPROW row = const_cast<JSAMPROW>(job.pixels + cinfo.next_scanline * job.bytes_per_row);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

// --- C++ side ---

[[noreturn]] void ThrowJpegReadError(const JpegReadJob& job) {
  ThrowDecodeError("JPEG", job.errors.truncated, job.errors.error);
}

int OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const int orientation = ExifOrientation(std::span<const uint8_t>(m->data, m->data_length));
    if (orientation != 1) return orientation;
  }
  return 1;
}

// Ink amounts to light. Files written with an Adobe marker store the samples inverted.
uint32_t CmykToPixel(const uint8_t* cmyk, bool inverted) {
  uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  return MakePixel(static_cast<uint8_t>((c * k + 127) / 255), static_cast<uint8_t>((m * k + 127) / 255),
                   static_cast<uint8_t>((y * k + 127) / 255));
}

// Refuses a declared size the compressed data after the header cannot fill: at least one bit per MCU.
void CheckDataFillsPicture(const jpeg_decompress_struct& cinfo) {
  const uint64_t mcu_width = 8 * static_cast<uint64_t>(std::max(cinfo.max_h_samp_factor, 1));
  const uint64_t mcu_height = 8 * static_cast<uint64_t>(std::max(cinfo.max_v_samp_factor, 1));
  const uint64_t mcus = (cinfo.image_width + mcu_width - 1) / mcu_width * ((cinfo.image_height + mcu_height - 1) / mcu_height);
  if (uint64_t{cinfo.src->bytes_in_buffer} * 8 >= mcus) return;
  throw ImageError("truncated JPEG data: too short for its declared size of " + std::to_string(cinfo.image_width) + " x " +
                   std::to_string(cinfo.image_height) + " pixels");
}

// The DCT scale denominator (1, 2, 4 or 8) for a caller that wants at least `wanted` of an image whose
// upright size is `upright`: the largest whose scaled sides, rounded up as libjpeg rounds, still cover it.
unsigned FittingScale(ImageSize upright, ImageSize wanted) {
  for (unsigned denominator : {8u, 4u, 2u}) {
    const auto scaled = [&](int32_t side) { return (static_cast<int64_t>(side) + denominator - 1) / denominator; };
    if (scaled(upright.width) >= wanted.width && scaled(upright.height) >= wanted.height) return denominator;
  }
  return 1;
}

}  // namespace

Image DecodeJpeg(std::span<const uint8_t> data, const FitSize& fit) {
  JpegReadJob job{};  // zeroed: a struct libjpeg never set up is safe to destroy
  InitErrors(job.errors);
  job.cinfo.err = &job.errors.pub;
  struct Cleanup {
    JpegReadJob& job;
    ~Cleanup() { jpeg_destroy_decompress(&job.cinfo); }
  } cleanup{job};

  if (!ReadJpegHeader(job, data.data(), data.size())) ThrowJpegReadError(job);
  CheckDecodedSize("JPEG", job.cinfo.image_width, job.cinfo.image_height);
  CheckDataFillsPicture(job.cinfo);
  const int orientation = OrientationOf(job.cinfo);
  const bool cmyk = job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
  job.cinfo.out_color_space = cmyk ? JCS_CMYK : kWordColorSpace;
  unsigned denominator = 1;
  if (fit) {
    // Orientations 5 to 8 turn the picture a quarter: its upright width is the stored height.
    const auto width = static_cast<int32_t>(job.cinfo.image_width), height = static_cast<int32_t>(job.cinfo.image_height);
    const ImageSize upright = orientation >= 5 ? ImageSize{height, width} : ImageSize{width, height};
    denominator = FittingScale(upright, fit(upright));
    job.cinfo.scale_num = 1;
    job.cinfo.scale_denom = denominator;
  }
  const auto scaled = [&](JDIMENSION side) { return (side + denominator - 1) / denominator; };

  if (!StartJpegDecompress(job)) ThrowJpegReadError(job);
  if (job.cinfo.output_width != scaled(job.cinfo.image_width) ||
      job.cinfo.output_height != scaled(job.cinfo.image_height) || job.cinfo.output_components != 4) {
    throw ImageError("JPEG pixel format not supported");
  }
  PixelBuffer pixels(static_cast<int32_t>(job.cinfo.output_width), static_cast<int32_t>(job.cinfo.output_height));
  if (!ReadJpegRows(job, reinterpret_cast<uint8_t*>(pixels.Row(0)), static_cast<size_t>(pixels.bytes_per_row()))) {
    ThrowJpegReadError(job);
  }
  if (job.errors.ended_early) throw ImageError("truncated JPEG data");

  const bool inverted = job.cinfo.saw_Adobe_marker != 0;
  for (int32_t y = 0; y < pixels.height(); ++y) {
    uint32_t* row = pixels.Row(y);
    for (int32_t x = 0; x < pixels.width(); ++x) {
      if (cmyk) {
        row[x] = CmykToPixel(reinterpret_cast<const uint8_t*>(row + x), inverted);
      } else {
        row[x] &= 0x00FFFFFFu;  // the library fills the unused byte with 0xFF
      }
    }
  }
  return Image(ApplyExifOrientation(std::move(pixels), orientation));
}

}  // namespace codec

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
  if (image.empty()) throw ImageError("cannot encode an empty image as JPEG");
  codec::JpegWriteJob job{};
  codec::InitErrors(job.errors);
  job.cinfo.err = &job.errors.pub;
  job.pixels = reinterpret_cast<const uint8_t*>(image.Row(0));
  job.width = static_cast<JDIMENSION>(image.width());
  job.height = static_cast<JDIMENSION>(image.height());
  job.bytes_per_row = static_cast<size_t>(image.bytes_per_row());
  job.quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  struct Cleanup {
    codec::JpegWriteJob& job;
    ~Cleanup() { jpeg_destroy_compress(&job.cinfo); }
  } cleanup{job};
  if (!codec::WriteJpegData(job)) throw ImageError("cannot encode JPEG: " + job.errors.error.str());
  return job.destination.bytes.ToVector();
}

}  // namespace platform
