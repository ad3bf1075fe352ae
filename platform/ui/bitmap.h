// Bitmaps: the pictures views draw (icons, panels, photographs), shared and read-only.
//
// A Bitmap is a cairo image surface with shared ownership: copies share the pixels. Its size in points is
// its size in pixels. Two kinds:
//  - with alpha (cairo ARGB32, premultiplied): the bundle's PNG images, decoded by cairo;
//  - opaque (cairo RGB24): a `platform::Image` from the engine or the image codecs, wrapped without copying
//    or converting a pixel (0x00RRGGBB words are RGB24), kept alive by the bitmap.
// Bitmaps may be made on any thread; drawing them belongs to the thread that owns the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/graphics/image.h"
#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class Bitmap {
 public:
  // An empty bitmap (no pixels, size 0 x 0); drawing it draws nothing.
  Bitmap() = default;

  // A PNG file or its bytes. Alpha is kept; 16-bit samples are reduced to 8 bits. Files larger than
  // kMaxImageFileBytes, images wider or taller than kMaxImageSide or of more than kMaxDecodedPixels
  // pixels are refused before decoding. Throws platform::ImageError naming the fault (unreadable file,
  // not a PNG, damaged data).
  static Bitmap fromPngFile(std::filesystem::path const& path);
  static Bitmap fromPngData(std::span<const uint8_t> data);

  // The image's pixels as an opaque bitmap, shared, not copied: the bitmap keeps its own reference to the
  // image. A borrowed image (Image::Borrowed) stays valid only as long as its lender says, and so does
  // the bitmap. An empty image gives an empty bitmap.
  static Bitmap fromImage(Image const& image);

  // Takes a new reference to an image surface. Throws platform::ImageError when the surface is in an error
  // state or not an ARGB32 or RGB24 image surface.
  static Bitmap fromSurface(cairo_surface_t* surface);

  bool empty() const { return surface_ == nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  Size size() const { return Size{static_cast<float>(width_), static_cast<float>(height_)}; }
  // True for ARGB32 bitmaps (PNG files), false for opaque ones.
  bool hasAlpha() const { return has_alpha_; }

  // The cairo surface (null when empty), valid while any copy of the bitmap lives.
  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  explicit Bitmap(cairo_surface_t* owned);

  std::shared_ptr<cairo_surface_t> surface_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool has_alpha_ = false;
};

}  // namespace platform::ui
