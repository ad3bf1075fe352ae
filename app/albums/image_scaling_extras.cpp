/*
 * Fits pictures into given sizes, either on a blank canvas of exactly the target size or as a bare
 * thumbnail without a surround. The canvas route uses one scale for both axes, resamples the
 * source, copies it into place and returns its frame beside the canvas. The square thumbnail takes
 * that same route with a fixed target, while the bare one does its own arithmetic. Nothing is kept
 * between calls.
 */
#include "app/albums/image_scaling_extras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace lumavista {

namespace {

constexpr int32_t kThumbnailSide = 110;

void LogLine(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

platform::Image imageByScalingProportionallyForIPad(const platform::Image& image) {
  if (image.empty()) return image;
  return platform::ScaleForPainting(image);
}

FittedImage imageByScalingProportionallyToSize(const platform::Image& image, platform::ImageSize target) {
  const int32_t w = image.width(), h = image.height(), tw = target.width, th = target.height;
  if (image.empty() || tw < 1 || th < 1 || tw > platform::kMaxImageSide || th > platform::kMaxImageSide) {
    LogLine("could not scale image");
    return {};
  }
  if (w == tw && h == th) return FittedImage{image, ImageFrame{0, 0, w, h}};

  const float wf = static_cast<float>(tw) / static_cast<float>(w);
  const float hf = static_cast<float>(th) / static_cast<float>(h);
  // The smaller factor lets both sides fit: 1024 x 768 into 110 x 110 takes 110 / 1024, which
  // gives 110 x 82 (82.5 rounded down), y = 14 and x = 0.
  const float s = wf < hf ? wf : hf;
  ImageFrame content;
  content.width = static_cast<int32_t>(std::floor(static_cast<double>(w) * static_cast<double>(s)));
  content.height = static_cast<int32_t>(std::floor(static_cast<double>(h) * static_cast<double>(s)));
  if (wf < hf) content.y = static_cast<int32_t>(std::floor((th - content.height) * 0.5));
  if (wf > hf) content.x = static_cast<int32_t>(std::floor((tw - content.width) * 0.5));

  platform::PixelBuffer canvas(tw, th);
  // A very flat source can round down to nothing: 1000 x 1 into 110 x 110 has a height of 0.11, so
  // 0, and the canvas stays blank.
  if (content.width >= 1 && content.height >= 1) {
    try {
      const platform::Image scaled = platform::ResampleImage(image, content.width, content.height);
      // Copied row by row because a canvas row is as long as the target, not the picture.
      for (int32_t y = 0; y < content.height; ++y)
        std::memcpy(canvas.Row(content.y + y) + content.x, scaled.Row(y), static_cast<size_t>(content.width) * 4);
    } catch (const std::exception&) {
      LogLine("Exception in imageByScalingProportionallyToSize: drawInRect()!");
    }
  }
  return FittedImage{platform::Image(std::move(canvas)), content};
}

FittedImage imageByScalingProportionallyForThumbnailSize(const platform::Image& image) {
  return imageByScalingProportionallyToSize(image, platform::ImageSize{kThumbnailSide, kThumbnailSide});
}

platform::Image imageByScalingProportionallyToSizeOne(const platform::Image& image) {
  if (image.empty()) return {};
  const float w = static_cast<float>(image.width()), h = static_cast<float>(image.height());
  const float side = static_cast<float>(kThumbnailSide);
  const float thumb_w = w > h ? side : side * w / h;
  const float thumb_h = w > h ? side * h / w : side;
  // The thumbnail's rows are as long as its own width, whatever the source's row length.
  const int32_t width = static_cast<int32_t>(thumb_w), height = static_cast<int32_t>(thumb_h);
  // Truncation can leave a side at 0, as with 110 * 1 / 1000 for a 1000 x 1 source.
  if (width < 1 || height < 1) return {};
  return platform::ResampleImage(image, width, height);
}

}  // namespace lumavista
