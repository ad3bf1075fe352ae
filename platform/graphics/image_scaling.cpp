#include "platform/graphics/image_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr int32_t kLargeSide = 1024;
constexpr int32_t kSmallSide = 768;
constexpr int32_t kKeepBelow = 512;

// The source pixels one output pixel reads along an axis, and their weights (summing to 1).
struct Taps {
  int32_t first = 0;
  std::vector<float> weights;
};

// Area average: output pixel i covers source [i * ratio, (i + 1) * ratio).
std::vector<Taps> shrink_taps(int32_t from, int32_t to) {
  const double ratio = static_cast<double>(from) / to;
  std::vector<Taps> taps(static_cast<size_t>(to));
  for (int32_t i = 0; i < to; ++i) {
    const double start = i * ratio;
    const double end = std::min(static_cast<double>(from), (i + 1) * ratio);
    const int32_t first = static_cast<int32_t>(std::floor(start));
    const int32_t last = std::min(from - 1, static_cast<int32_t>(std::ceil(end)) - 1);
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = first;
    for (int32_t s = first; s <= last; ++s) {
      const double covered = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      t.weights.push_back(static_cast<float>(covered / ratio));
    }
  }
  return taps;
}

// Linear interpolation between the source pixel centres around the output pixel's centre.
std::vector<Taps> grow_taps(int32_t from, int32_t to) {
  const double ratio = static_cast<double>(from) / to;
  std::vector<Taps> taps(static_cast<size_t>(to));
  for (int32_t i = 0; i < to; ++i) {
    const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
    const int32_t left = std::min(static_cast<int32_t>(std::floor(centre)), from - 1);
    const double f = centre - left;
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = left;
    if (left + 1 < from && f > 0.0)
      t.weights = {static_cast<float>(1.0 - f), static_cast<float>(f)};
    else
      t.weights = {1.0f};
  }
  return taps;
}

std::vector<Taps> axis_taps(int32_t from, int32_t to) {
  return to < from ? shrink_taps(from, to) : grow_taps(from, to);
}

// The nearest channel value, halves away from zero (as lround rounds), clamped to 0..255.
uint8_t to_channel(float v) {
  if (v >= 0.0f && v < 255.5f) {
    // The whole part and the fraction are both exact here.
    const int whole = static_cast<int>(v);
    return static_cast<uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
  }
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// to_channel of in[i] into out[i] for i < n.
void to_channels(const float* in, uint8_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Four at a time when all four lie in the range rounded inline, by the same whole part and fraction.
  const __m128 low = _mm_setzero_ps();
  const __m128 high = _mm_set1_ps(255.5f);
  const __m128 half = _mm_set1_ps(0.5f);
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(in + i);
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(v, low), _mm_cmplt_ps(v, high))) != 0xF) {
      for (size_t j = i; j < i + 4; ++j) out[j] = to_channel(in[j]);
      continue;
    }
    const __m128i whole = _mm_cvttps_epi32(v);
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(whole)), half));
    const __m128i rounded = _mm_sub_epi32(whole, up);  // up is all ones (-1) where the fraction is a half or more
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), _mm_setzero_si128());
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + i, &four, 4);
  }
#endif
  for (; i < n; ++i) out[i] = to_channel(in[i]);
}

// sums[i] += weight * in[i] for i < n, or sums[i] = weight * in[i] for the first tap: adding a product to
// zero only ever turns -0 into +0, which rounds to the same channel and adds the same to later products.
void add_weighted(float* sums, const float* in, float weight, size_t n, bool first) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 w = _mm_set1_ps(weight);
  if (first) {
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(sums + i, _mm_mul_ps(w, _mm_loadu_ps(in + i)));
  } else {
    for (; i + 4 <= n; i += 4)
      _mm_storeu_ps(sums + i, _mm_add_ps(_mm_loadu_ps(sums + i), _mm_mul_ps(w, _mm_loadu_ps(in + i))));
  }
#endif
  for (; i < n; ++i) sums[i] = first ? weight * in[i] : sums[i] + weight * in[i];
}

}  // namespace

ImageSize PaintingSize(int32_t width, int32_t height) {
  const ImageSize target = width > height ? ImageSize{kLargeSide, kSmallSide} : ImageSize{kSmallSide, kLargeSide};
  if (width < kKeepBelow && height < kKeepBelow) return ImageSize{width, height};
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float sx = static_cast<float>(target.width) / static_cast<float>(width);
  const float sy = static_cast<float>(target.height) / static_cast<float>(height);
  if (sx < sy)
    return ImageSize{target.width, std::max(1, static_cast<int32_t>(std::floor(static_cast<float>(target.width) / aspect)))};
  return ImageSize{std::max(1, static_cast<int32_t>(std::floor(static_cast<float>(target.height) * aspect))), target.height};
}

Image ResampleImage(const Image& image, int32_t width, int32_t height) {
  if (image.empty()) throw ImageError("cannot scale an empty image");
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
    throw ImageError("cannot scale to " + std::to_string(width) + " x " + std::to_string(height));
  if (width == image.width() && height == image.height()) return image;

  const std::vector<Taps> across = axis_taps(image.width(), width);
  const std::vector<Taps> down = axis_taps(image.height(), height);

  // Horizontal pass into float rows of three channels, then the vertical pass. The horizontal pass writes
  // every float, so the rows start uninitialised.
  const std::unique_ptr<float[]> rows(new float[static_cast<size_t>(image.height()) * static_cast<size_t>(width) * 3]);
  for (int32_t y = 0; y < image.height(); ++y) {
    const uint32_t* src = image.Row(y);
    float* out = rows.get() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int32_t x = 0; x < width; ++x) {
      const Taps& t = across[static_cast<size_t>(x)];
      float r = 0.0f, g = 0.0f, b = 0.0f;
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint32_t p = src[t.first + static_cast<int32_t>(k)];
        r += t.weights[k] * PixelRed(p);
        g += t.weights[k] * PixelGreen(p);
        b += t.weights[k] * PixelBlue(p);
      }
      out[3 * x] = r;
      out[3 * x + 1] = g;
      out[3 * x + 2] = b;
    }
  }

  // Each output row sums its weighted source rows a whole row at a time, in tap order as a pixel would.
  PixelBuffer result(width, height);
  const size_t row_floats = static_cast<size_t>(width) * 3;
  std::vector<float> sums(row_floats);
  std::vector<uint8_t> channels(row_floats);
  for (int32_t y = 0; y < height; ++y) {
    const Taps& t = down[static_cast<size_t>(y)];
    if (t.weights.empty()) std::fill(sums.begin(), sums.end(), 0.0f);
    for (size_t k = 0; k < t.weights.size(); ++k)
      add_weighted(sums.data(), rows.get() + (static_cast<size_t>(t.first) + k) * row_floats, t.weights[k], row_floats,
                   k == 0);
    to_channels(sums.data(), channels.data(), row_floats);
    uint32_t* dst = result.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* in = channels.data() + 3 * static_cast<size_t>(x);
      dst[x] = MakePixel(in[0], in[1], in[2]);
    }
  }
  return Image(std::move(result));
}

Image ScaleForPainting(const Image& image) {
  if (image.empty()) throw ImageError("cannot scale an empty image");
  const ImageSize size = PaintingSize(image.width(), image.height());
  return ResampleImage(image, size.width, size.height);
}

}  // namespace platform
