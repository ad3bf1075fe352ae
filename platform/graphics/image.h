// The image passed between the painting engine and the application.
//
// Pixels are 32-bit words 0x00RRGGBB in native byte order (blue in the lowest byte on a
// little-endian machine), rows top to bottom, `bytes_per_row` apart: the layout cairo calls
// RGB24. Bits 24-31 are zero in every image this layer produces and ignored by the encoders.
//
// `PixelBuffer` is the writable form with a single owner. Moving it into an `Image` freezes it:
// an `Image` is read-only, and copies share the same pixels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform {

// Largest width or height of an image, decoded or made. A file whose header claims more is
// refused before any pixel memory is allocated (16384 x 16384 pixels take 1 GiB).
inline constexpr int32_t kMaxImageSide = 16384;
// Largest pixel count of a decoded image: 64 Mi pixels take 256 MiB, and a 48-megapixel camera photo
// fits. A file that declares more is refused before any pixel memory is allocated.
inline constexpr int64_t kMaxDecodedPixels = int64_t{64} << 20;
// Largest image file read (256 MiB); a larger file is refused before it is read.
inline constexpr int64_t kMaxImageFileBytes = int64_t{256} << 20;

// Every failure of this layer: bad sizes, unreadable or malformed files, failed writes.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A width and a height in pixels.
struct ImageSize {
  int32_t width;
  int32_t height;
  bool operator==(const ImageSize&) const = default;
};

constexpr uint32_t MakePixel(uint8_t red, uint8_t green, uint8_t blue) {
  return (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
}
constexpr uint8_t PixelRed(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
constexpr uint8_t PixelGreen(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
constexpr uint8_t PixelBlue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

// Writable pixels, rows packed (bytes_per_row = 4 * width). Starts black.
class PixelBuffer {
 public:
  // Throws ImageError unless 1 <= width, height <= kMaxImageSide.
  PixelBuffer(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bytes_per_row() const { return width_ * 4; }

  uint32_t* Row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const uint32_t* Row(int32_t y) const {
    return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }

 private:
  friend class Image;
  struct FreeDeleter {
    void operator()(uint32_t* p) const noexcept { std::free(p); }
  };

  int32_t width_;
  int32_t height_;
  std::unique_ptr<uint32_t[], FreeDeleter> pixels_;
};

// Read-only pixels with shared ownership. A default-constructed Image is empty (0 x 0).
class Image {
 public:
  Image() = default;
  explicit Image(PixelBuffer&& buffer);

  // Shares pixels that `pixels` keeps alive, without copying them. Rows are `bytes_per_row`
  // apart, a multiple of 4 and at least 4 * width. An owner-less pointer (made with the aliasing
  // constructor) gives a view that is valid only while the caller keeps the memory unchanged.
  // Throws ImageError on a null pointer or sizes out of range.
  Image(std::shared_ptr<const uint32_t> pixels, int32_t width, int32_t height, int32_t bytes_per_row);

  // A borrowed view of pixels the lender owns: nothing keeps them alive, and the view (and every copy
  // of it) is valid only while the lender keeps the memory unchanged, e.g. for the length of a callback
  // that receives it. Whoever keeps the picture longer takes Copy(). Same checks as above.
  static Image Borrowed(const uint32_t* pixels, int32_t width, int32_t height, int32_t bytes_per_row);
  // Whether the image is such a borrowed view.
  bool borrowed() const { return borrowed_; }

  bool empty() const { return pixels_ == nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bytes_per_row() const { return bytes_per_row_; }

  const uint32_t* Row(int32_t y) const {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels_.get()) +
                                             static_cast<size_t>(y) * static_cast<size_t>(bytes_per_row_));
  }
  uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }

  // A writable copy of the pixels (packed rows). Throws ImageError when the image is empty.
  PixelBuffer Copy() const;

 private:
  std::shared_ptr<const uint32_t> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bytes_per_row_ = 0;
  bool borrowed_ = false;
};

}  // namespace platform
