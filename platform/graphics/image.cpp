/*
 * Allocates pixel memory, hands it from its single writer to shared readers, and copies it out
 * again. Moving a PixelBuffer into an Image passes on the same block, while Copy() fills a fresh
 * one. Sizes given by a caller go through one range check, so the later row arithmetic works on
 * positive, bounded sides.
 */
#include "platform/graphics/image.h"

#include <cstring>
#include <new>
#include <string>

namespace platform {

namespace {

void CheckSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
    throw ImageError("image size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is out of range (each side from 1 to " + std::to_string(kMaxImageSide) + ")");
  }
}

}  // namespace

PixelBuffer::PixelBuffer(int32_t width, int32_t height) : width_(width), height_(height) {
  // This comes before the product below, where a negative side would turn into a huge size_t.
  CheckSize(width, height);
  // calloc: large blocks come as zeroed pages that cost nothing until written.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  pixels_.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
  if (!pixels_) throw std::bad_alloc();
}

Image::Image(PixelBuffer&& buffer)
    : width_(buffer.width_), height_(buffer.height_), bytes_per_row_(buffer.bytes_per_row()) {
  // A moved-from buffer still reports its old width and height; the null pointer alone shows that
  // it is spent.
  if (!buffer.pixels_) throw ImageError("image made from a moved-from pixel buffer");
  // Should the control block fail to allocate, the shared pointer frees the pixels itself.
  pixels_ = std::shared_ptr<const uint32_t>(buffer.pixels_.release(), PixelBuffer::FreeDeleter{});
}

Image::Image(std::shared_ptr<const uint32_t> pixels, int32_t width, int32_t height, int32_t bytes_per_row)
    : pixels_(std::move(pixels)), width_(width), height_(height), bytes_per_row_(bytes_per_row) {
  if (!pixels_) throw ImageError("image made from null pixels");
  CheckSize(width, height);
  // Rows may be padded: a width of 10 accepts 40 or 44 bytes, but not 42 (no whole word) or 36
  // (too short).
  if (bytes_per_row % 4 != 0 || bytes_per_row / 4 < width) {
    throw ImageError("bytes per row " + std::to_string(bytes_per_row) + " does not fit a row of " +
                     std::to_string(width) + " pixels");
  }
}

Image Image::Borrowed(const uint32_t* pixels, int32_t width, int32_t height, int32_t bytes_per_row) {
  // The aliasing constructor with an empty owner gives a non-null pointer that frees nothing.
  Image view(std::shared_ptr<const uint32_t>(std::shared_ptr<const uint32_t>(), pixels), width, height, bytes_per_row);
  view.borrowed_ = true;
  return view;
}

PixelBuffer Image::Copy() const {
  if (empty()) throw ImageError("cannot copy an empty image");
  PixelBuffer copy(width_, height_);
  for (int32_t y = 0; y < height_; ++y) {
    // Copied row by row because the source rows may be padded and those of the copy are packed.
    std::memcpy(copy.Row(y), Row(y), static_cast<size_t>(width_) * sizeof(uint32_t));
  }
  return copy;
}

}  // namespace platform
