// Loading a photo and storing a finished painting happen once per slide.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"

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

void BM_EncodeJpegSlide(benchmark::State& state) {
  const platform::Image slide = SlideSizedImage();
  for (auto _ : state) benchmark::DoNotOptimize(platform::EncodeJpeg(slide, 90));
}
BENCHMARK(BM_EncodeJpegSlide)->Unit(benchmark::kMillisecond);

}  // namespace
