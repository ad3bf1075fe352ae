// Loading a photo and storing a finished painting happen once per slide.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace {

std::vector<uint8_t> DemoFile(const char* name) {
  std::ifstream in(std::filesystem::path(platform::MainBundlePath()) / "demo" / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 1024 x 768 picture the size of a painted slide, made from the demo photo tiled.
platform::Image SlideSizedImage() {
  const platform::Image photo = platform::DecodeImage(DemoFile("rocket.jpg"));
  platform::PixelBuffer slide(1024, 768);
  for (int32_t y = 0; y < slide.height(); ++y) {
    for (int32_t x = 0; x < slide.width(); ++x) slide.Row(y)[x] = photo.Pixel(x % photo.width(), y % photo.height());
  }
  return platform::Image(std::move(slide));
}

void BM_DecodeJpegPhoto(benchmark::State& state) {
  const std::vector<uint8_t> data = DemoFile("rocket.jpg");
  for (auto _ : state) benchmark::DoNotOptimize(platform::DecodeImage(data));
}
BENCHMARK(BM_DecodeJpegPhoto)->Unit(benchmark::kMillisecond);

// A 12-megapixel camera photograph (4000 x 3000, the demo photo enlarged), JPEG quality 90.
const std::vector<uint8_t>& CameraSizedJpeg() {
  static const std::vector<uint8_t> data =
      platform::EncodeJpeg(platform::ResampleImage(platform::DecodeImage(DemoFile("rocket.jpg")), 4000, 3000), 90);
  return data;
}

// The photograph brought to its painting size (1024 x 768): decoded whole, then scaled.
void BM_CameraJpegToPaintingSizeDecodedWhole(benchmark::State& state) {
  const std::vector<uint8_t>& data = CameraSizedJpeg();
  for (auto _ : state) benchmark::DoNotOptimize(platform::ScaleForPainting(platform::DecodeImage(data)));
}
BENCHMARK(BM_CameraJpegToPaintingSizeDecodedWhole)->Unit(benchmark::kMillisecond);

// The same, decoded at the DCT scale that still covers the painting size (1/2 here), then scaled.
void BM_CameraJpegToPaintingSizeDecodedFitted(benchmark::State& state) {
  const std::vector<uint8_t>& data = CameraSizedJpeg();
  for (auto _ : state) {
    platform::ImageSize target{};
    const platform::Image fitted = platform::DecodeImage(data, [&](platform::ImageSize upright) {
      return target = platform::PaintingSize(upright.width, upright.height);
    });
    benchmark::DoNotOptimize(platform::ResampleImage(fitted, target.width, target.height));
  }
}
BENCHMARK(BM_CameraJpegToPaintingSizeDecodedFitted)->Unit(benchmark::kMillisecond);

void BM_DecodePngPhoto(benchmark::State& state) {
  const std::vector<uint8_t> data = DemoFile("astronaut.png");
  for (auto _ : state) benchmark::DoNotOptimize(platform::DecodeImage(data));
}
BENCHMARK(BM_DecodePngPhoto)->Unit(benchmark::kMillisecond);

void BM_EncodePngSlide(benchmark::State& state) {
  const platform::Image slide = SlideSizedImage();
  for (auto _ : state) benchmark::DoNotOptimize(platform::EncodePng(slide));
}
BENCHMARK(BM_EncodePngSlide)->Unit(benchmark::kMillisecond);

// The packing a painting stopped by Ctrl-C is written with: rows stored as they are.
void BM_EncodePngSlideFast(benchmark::State& state) {
  const platform::Image slide = SlideSizedImage();
  for (auto _ : state) benchmark::DoNotOptimize(platform::EncodePng(slide, platform::PngPacking::kFast));
}
BENCHMARK(BM_EncodePngSlideFast)->Unit(benchmark::kMillisecond);

void BM_EncodeJpegSlide(benchmark::State& state) {
  const platform::Image slide = SlideSizedImage();
  for (auto _ : state) benchmark::DoNotOptimize(platform::EncodeJpeg(slide, 90));
}
BENCHMARK(BM_EncodeJpegSlide)->Unit(benchmark::kMillisecond);

}  // namespace
