/*
 * Turns PNG bytes, engine images and ready cairo surfaces into one shared cairo image surface,
 * whose size and alpha flag are read once at construction. A file is read whole and passed on as
 * bytes; their header is checked before cairo's stream decoder pulls them through a read callback.
 * Each factory settles the surface's error status before the private constructor runs, because
 * that constructor checks nothing and takes over one reference. A surface that fails on the way is
 * destroyed before ImageError is thrown.
 */
#include "platform/ui/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform::ui {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};

// PNG stores its integers high byte first: 00 00 04 00 is 1024. Each byte is widened to unsigned
// before the shift, since a plain uint8_t would promote to int and a high bit could reach its
// sign.
uint32_t bigEndian32(uint8_t const* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Checks the signature and the header's size before cairo allocates anything.
void checkPngHeader(std::span<const uint8_t> data) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) throw ImageError("not a PNG image");
  // The header chunk follows the 8 signature bytes: 4 of length, 4 of type (offset 12), then 13 of
  // data with width at 16 and height at 20. The size test covers all 29 bytes, so the reads below
  // stay inside the span.
  if (data.size() < 8 + 8 + 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    throw ImageError("PNG image cut short before its header");
  }
  const uint32_t width = bigEndian32(data.data() + 16);
  const uint32_t height = bigEndian32(data.data() + 20);
  if (width == 0 || height == 0) throw ImageError("PNG image with a zero width or height");
  // The product is taken in 64 bits; in 32 bits 65536 x 65536 would wrap to 0.
  if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide) ||
      static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDecodedPixels) {
    throw ImageError("PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is larger than images may be");
  }
}

struct PngReader {
  std::span<const uint8_t> data;
  size_t at = 0;
};

cairo_status_t readPngBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // `at` never passes the end, so this subtraction cannot wrap, and a short read fails without
  // moving it.
  if (reader->data.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Only the address counts: it is the key under which a surface holds its image.
cairo_user_data_key_t g_image_key;

}  // namespace

Bitmap::Bitmap(cairo_surface_t* owned)
    : surface_(owned, SurfaceDeleter{}),
      width_(cairo_image_surface_get_width(owned)),
      height_(cairo_image_surface_get_height(owned)),
      has_alpha_(cairo_image_surface_get_format(owned) == CAIRO_FORMAT_ARGB32) {}

Bitmap Bitmap::fromPngFile(std::filesystem::path const& path) {
  // Read without waiting on anything but a regular file (a FIFO is refused at once).
  std::optional<std::string> bytes;
  try {
    bytes = ReadWholeFile(path, static_cast<size_t>(kMaxImageFileBytes));
  } catch (FileError const& e) {
    // Rethrown as ImageError, so a read failure reaches callers as the same type as a decoding
    // failure.
    throw ImageError(e.what());
  }
  if (!bytes) throw ImageError("cannot open " + path.string());
  try {
    return fromPngData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  } catch (ImageError const& e) {
    throw ImageError(path.string() + ": " + e.what());
  }
}

Bitmap Bitmap::fromPngData(std::span<const uint8_t> data) {
  checkPngHeader(data);
  PngReader reader{data, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPngBytes, &reader);
  const cairo_status_t status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface, not null, and the status was fetched before it is
    // released.
    cairo_surface_destroy(surface);
    throw ImageError(std::string("damaged PNG image: ") + cairo_status_to_string(status));
  }
  return Bitmap(surface);
}

Bitmap Bitmap::fromImage(Image const& image) {
  if (image.empty()) return Bitmap();
  // cairo only reads a source surface; the pixels stay read-only.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.Row(0)));
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, image.width(), image.height(), image.bytes_per_row());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw ImageError("cairo cannot wrap a " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                     " image");
  }
  // The surface points into the image's pixels, so a heap copy of the image travels with it and is
  // deleted by cairo when the surface's last reference goes.
  auto* keep = new Image(image);
  if (cairo_surface_set_user_data(surface, &g_image_key, keep, [](void* p) { delete static_cast<Image*>(p); }) !=
      CAIRO_STATUS_SUCCESS) {
    // A failed call has not taken the copy over, so the callback will not run and it is deleted
    // here.
    delete keep;
    cairo_surface_destroy(surface);
    throw ImageError("out of memory wrapping an image");
  }
  return Bitmap(surface);
}

Bitmap Bitmap::fromSurface(cairo_surface_t* surface) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    throw ImageError("not a usable image surface");
  }
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    throw ImageError("image surfaces must be ARGB32 or RGB24");
  }
  // The extra reference is the one the bitmap will drop; the caller keeps its own.
  return Bitmap(cairo_surface_reference(surface));
}

}  // namespace platform::ui
