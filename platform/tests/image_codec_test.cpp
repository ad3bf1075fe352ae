#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/scoped_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
// clang-format off
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <jpeglib.h>
// clang-format on
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "platform/tests/asan_detect.h"
#ifdef TINVOLO_TEST_ASAN
// The sanitizer runtime's allocation hooks (declared here: not every compiler ships their header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The message of the ImageError `f` throws, or "" when it throws nothing.
template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const ImageError& e) {
    return e.what();
  }
  return "";
}

// The largest single block taken between Start and Stop; 0 without AddressSanitizer, which reports the
// allocations.
class LargestAllocation {
 public:
  static void Start() {
#ifdef TINVOLO_TEST_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    EXPECT_TRUE(installed);
#endif
    largest = 0;
    watching = true;
  }
  static size_t Stop() {
    watching = false;
    return largest;
  }

 private:
  static void OnMalloc(const volatile void*, size_t size) {
    if (watching && size > largest) largest = size;
  }
  static void OnFree(const volatile void*) {}
  static inline std::atomic<bool> watching{false};
  static inline std::atomic<size_t> largest{0};
};

Image MakeImage(int32_t w, int32_t h, uint32_t (*pixel)(int32_t x, int32_t y)) {
  PixelBuffer buffer(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) buffer.Row(y)[x] = pixel(x, y);
  }
  return Image(std::move(buffer));
}

// Every byte value in every channel, in no smooth order.
uint32_t Noise(int32_t x, int32_t y) {
  const uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729);
  return MakePixel(static_cast<uint8_t>(v * 13), static_cast<uint8_t>(v * 31 + 7), static_cast<uint8_t>(v >> 3));
}

uint32_t Gradient(int32_t x, int32_t y) {
  return MakePixel(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(128 + x - y));
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
  return std::max({std::abs(PixelRed(a) - PixelRed(b)), std::abs(PixelGreen(a) - PixelGreen(b)),
                   std::abs(PixelBlue(a) - PixelBlue(b))});
}

// A PNG written straight with libpng, for colour types and depths our encoder never makes.
struct RawPng {
  int width = 1, height = 1, color_type = PNG_COLOR_TYPE_RGB, bit_depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
  Bytes trns;                      // palette alphas
  png_color_16 trns_color{};       // grey or RGB transparent value
  bool has_trns_color = false;
  std::vector<Bytes> rows;
};

void AppendPng(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

bool WriteRawPng(const RawPng& raw, Bytes& out, png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw.width), static_cast<png_uint_32>(raw.height),
               raw.bit_depth, raw.color_type, raw.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!raw.palette.empty()) png_set_PLTE(png, info, raw.palette.data(), static_cast<int>(raw.palette.size()));
  if (!raw.trns.empty() || raw.has_trns_color) {
    png_set_tRNS(png, info, raw.trns.empty() ? nullptr : raw.trns.data(), static_cast<int>(raw.trns.size()),
                 raw.has_trns_color ? &raw.trns_color : nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

Bytes EncodeRawPng(const RawPng& raw) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<Bytes> rows = raw.rows;
  std::vector<png_bytep> row_ptrs;
  for (auto& r : rows) row_ptrs.push_back(r.data());
  const bool ok = WriteRawPng(raw, out, png, info, row_ptrs.data());
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(ok);
  return out;
}

// A JPEG of one flat colour, written straight with libjpeg in the given colour space.
Bytes EncodeRawJpeg(J_COLOR_SPACE space, int components, Bytes sample) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), sample.begin(), sample.end());
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

// Rewrites the IHDR size of an encoded PNG, with a matching CRC so only the size is wrong.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
  PutU32(png, 16, width);
  PutU32(png, 20, height);
  PutU32(png, 29, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), png.data() + 12, 17)));
  return png;
}

// Puts an APP1 Exif segment with the given orientation right after the JPEG's SOI marker.
Bytes WithOrientation(const Bytes& jpeg, uint16_t orientation) {
  const Bytes payload = {'E', 'x', 'i', 'f', 0, 0,                                       // Exif header
                         'M', 'M', 0, 42, 0, 0, 0, 8,                                   // TIFF header
                         0, 1,                                                          // one entry
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0,
                         0, 0, 0, 0};                                                   // no next IFD
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const size_t length = payload.size() + 2;
  out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Offset of the baseline start-of-frame marker: FF C0, length, precision, height, width, ...
size_t StartOfFrame(const Bytes& jpeg) {
  const uint8_t marker[] = {0xFF, 0xC0};
  const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
  EXPECT_NE(at, jpeg.end());
  return static_cast<size_t>(at - jpeg.begin());
}

// Rewrites the size in the baseline start-of-frame segment: marker, length, precision, height, width.
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
  const size_t at = StartOfFrame(jpeg) + 5;
  jpeg[at] = static_cast<uint8_t>(height >> 8);
  jpeg[at + 1] = static_cast<uint8_t>(height);
  jpeg[at + 2] = static_cast<uint8_t>(width >> 8);
  jpeg[at + 3] = static_cast<uint8_t>(width);
  return jpeg;
}

class TempFolder : public ::testing::Test {
 protected:
  fs::path WriteBytes(const std::string& name, const Bytes& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  const fixture::TempDir temp_;
  const fs::path folder_ = temp_.path();
};

TEST(ImageCodec, DecodesTheDemoPhotographs) {
  const struct {
    const char* name;
    int32_t width, height;
  } photos[] = {
      {"astronaut.png", 512, 512}, {"coffee.png", 600, 400}, {"chelsea.png", 451, 300}, {"rocket.jpg", 640, 427}};
  for (const auto& photo : photos) {
    const Image image = DecodeImageFile(fs::path(MainBundlePath()) / "demo" / photo.name);
    EXPECT_EQ(image.width(), photo.width) << photo.name;
    EXPECT_EQ(image.height(), photo.height) << photo.name;
    uint32_t high_bits = 0, lowest = 0xFFFFFF, highest = 0;
    for (int32_t y = 0; y < image.height(); ++y) {
      for (int32_t x = 0; x < image.width(); ++x) {
        const uint32_t p = image.Pixel(x, y);
        high_bits |= p & 0xFF000000u;
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
      }
    }
    EXPECT_EQ(high_bits, 0u) << photo.name;
    EXPECT_GT(highest - lowest, 0x400000u) << photo.name << " looks flat";
  }
}

TEST(ImageCodec, PngRoundTripIsExact) {
  // A view with padded rows: only the pixels may reach the file.
  const int32_t w = 37, h = 23, stride = 40;
  auto storage = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(stride * h), 0xFFABCDEFu);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) (*storage)[static_cast<size_t>(y * stride + x)] = Noise(x, y);
  }
  const Image source(std::shared_ptr<const uint32_t>(storage, storage->data()), w, h, stride * 4);

  const Image decoded = DecodeImage(EncodePng(source));
  ASSERT_EQ(decoded.width(), w);
  ASSERT_EQ(decoded.height(), h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(decoded.Pixel(x, y), Noise(x, y)) << x << "," << y;
  }
}

// Whether two images hold the same pixels, with the first that differs.
::testing::AssertionResult SamePixels(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) {
    return ::testing::AssertionFailure() << a.width() << " x " << a.height() << " against " << b.width() << " x "
                                         << b.height();
  }
  for (int32_t y = 0; y < a.height(); ++y) {
    for (int32_t x = 0; x < a.width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// The fast packing stores the rows as they are: the same pixels back as the compact one, in a file at
// least as large as the pixels' three bytes each (a row longer than one stored block included).
TEST(ImageCodec, FastPngHoldsTheSamePixelsAsCompact) {
  struct Case {
    int32_t w, h;
    uint32_t (*pixel)(int32_t, int32_t);
  } cases[] = {{1, 1, Noise}, {37, 23, Noise}, {64, 48, Gradient}, {16384, 2, Gradient}, {300, 257, Noise}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const Image source = MakeImage(c.w, c.h, c.pixel);
    const Bytes fast = EncodePng(source, PngPacking::kFast);
    const Image compact = DecodeImage(EncodePng(source, PngPacking::kCompact));
    EXPECT_TRUE(SamePixels(DecodeImage(fast), source));
    EXPECT_TRUE(SamePixels(compact, source));
    EXPECT_GE(fast.size(), static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * 3);
  }
  const Image smooth = MakeImage(64, 48, Gradient);
  EXPECT_LT(EncodePng(smooth).size(), EncodePng(smooth, PngPacking::kFast).size());
}

// A compact encoding hurried part way starts again fast and still holds the whole picture; one never
// hurried, or hurried only once its rows are written, is the compact file itself.
TEST(ImageCodec, AHurriedPngEncodingStartsAgainFast) {
  const Image source = MakeImage(120, 90, Noise);
  const Bytes compact = EncodePng(source);
  const Bytes fast = EncodePng(source, PngPacking::kFast);
  EXPECT_EQ(EncodePng(source, PngPacking::kCompact, [] { return false; }), compact);
  for (const int rows_before : {0, 1, 45, 89, 90}) {
    SCOPED_TRACE("hurried after " + std::to_string(rows_before) + " rows");
    int asked = 0;
    const Bytes hurried = EncodePng(source, PngPacking::kCompact, [&] { return asked++ >= rows_before; });
    EXPECT_TRUE(SamePixels(DecodeImage(hurried), source));
    EXPECT_EQ(hurried, rows_before < 90 ? fast : compact);
  }
  // The fast packing is not hurried further: it never asks.
  EXPECT_EQ(EncodePng(source, PngPacking::kFast, [] {
              ADD_FAILURE() << "a fast encoding asked whether to hurry";
              return true;
            }),
            fast);
}

TEST(ImageCodec, JpegRoundTripIsClose) {
  const Image source = MakeImage(64, 48, Gradient);
  const Bytes best = EncodeJpeg(source, 95);
  const Bytes small = EncodeJpeg(source, 10);
  EXPECT_LT(small.size(), best.size());
  EXPECT_EQ(EncodeJpeg(source, 500), EncodeJpeg(source, 100));  // clamped

  const Image decoded = DecodeImage(best);
  ASSERT_EQ(decoded.width(), 64);
  ASSERT_EQ(decoded.height(), 48);
  int worst = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      EXPECT_EQ(decoded.Pixel(x, y) >> 24, 0u);
      worst = std::max(worst, MaxChannelDifference(decoded.Pixel(x, y), Gradient(x, y)));
    }
  }
  EXPECT_LE(worst, 8);
}

TEST(ImageCodec, PngColourTypesAndDepths) {
  const uint32_t white = 0xFFFFFF;
  struct Case {
    std::string name;
    RawPng png;
    std::vector<uint32_t> expected;
  };
  auto png = [](int w, int color_type, int depth, Bytes row) {
    RawPng p;
    p.width = w;
    p.color_type = color_type;
    p.bit_depth = depth;
    p.rows = {std::move(row)};
    return p;
  };
  Case palette2{"palette 2-bit", png(3, PNG_COLOR_TYPE_PALETTE, 2, {0b10'01'00'00}), {0x708090, 0x405060, 0x102030}};
  palette2.png.palette = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}};
  Case palette_trns{"palette with transparency", png(3, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}), {}};
  palette_trns.png.palette = {{0, 0, 0}, {0, 0, 0}, {0xFF, 0, 0}};
  palette_trns.png.trns = {0, 255, 128};
  palette_trns.expected = {white, 0x000000, 0xFF7F7F};
  Case grey_trns{"grey with a transparent value", png(2, PNG_COLOR_TYPE_GRAY, 8, {0x10, 0x20}), {white, 0x202020}};
  grey_trns.png.has_trns_color = true;
  grey_trns.png.trns_color.gray = 0x10;
  Case rgb_trns{"RGB with a transparent value", png(2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {0x010203, white}};
  rgb_trns.png.has_trns_color = true;
  rgb_trns.png.trns_color = {0, 4, 5, 6, 0};

  const std::vector<Case> cases = {
      {"grey 1-bit", png(3, PNG_COLOR_TYPE_GRAY, 1, {0b101'00000}), {white, 0, white}},
      {"grey 4-bit", png(2, PNG_COLOR_TYPE_GRAY, 4, {0x5F}), {0x555555, white}},
      {"grey 8-bit", png(2, PNG_COLOR_TYPE_GRAY, 8, {0x00, 0x9A}), {0, 0x9A9A9A}},
      {"grey 16-bit", png(2, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x80, 0xFF, 0xFF}), {0x808080, white}},
      {"grey + alpha", png(3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x00, 0, 0x00, 0x80, 0x40, 0xFF}),
       {white, 0x7F7F7F, 0x404040}},
      {"grey + alpha 16-bit", png(1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0, 0, 0, 0}), {white}},
      {"RGB 8-bit", png(2, PNG_COLOR_TYPE_RGB, 8, {12, 34, 56, 200, 100, 50}), {0x0C2238, 0xC86432}},
      {"RGB 16-bit", png(1, PNG_COLOR_TYPE_RGB, 16, {0x01, 0x02, 0xFF, 0xFF, 0x80, 0x80}), {0x01FF80}},
      {"RGBA 8-bit", png(3, PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 128, 10, 20, 30, 255, 9, 9, 9, 0}),
       {0xFF7F7F, 0x0A141E, white}},
      {"RGBA 16-bit",
       png(2, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}),
       {white, 0x00FF00}},
      palette2, palette_trns, grey_trns, rgb_trns,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = DecodeImage(EncodeRawPng(c.png));
    ASSERT_EQ(image.width(), static_cast<int32_t>(c.expected.size()));
    ASSERT_EQ(image.height(), 1);
    for (size_t x = 0; x < c.expected.size(); ++x) {
      EXPECT_EQ(image.Pixel(static_cast<int32_t>(x), 0), c.expected[x]) << "pixel " << x;
    }
  }
}

TEST(ImageCodec, InterlacedPng) {
  RawPng raw;
  raw.width = 13;
  raw.height = 11;
  raw.interlace = PNG_INTERLACE_ADAM7;
  for (int32_t y = 0; y < raw.height; ++y) {
    Bytes row;
    for (int32_t x = 0; x < raw.width; ++x) {
      const uint32_t p = Noise(x, y);
      row.insert(row.end(), {PixelRed(p), PixelGreen(p), PixelBlue(p)});
    }
    raw.rows.push_back(row);
  }
  const Image image = DecodeImage(EncodeRawPng(raw));
  for (int32_t y = 0; y < raw.height; ++y) {
    for (int32_t x = 0; x < raw.width; ++x) ASSERT_EQ(image.Pixel(x, y), Noise(x, y)) << x << "," << y;
  }
}

TEST(ImageCodec, JpegColourSpaces) {
  const struct {
    const char* name;
    J_COLOR_SPACE space;
    int components;
    Bytes sample;
    uint32_t expected;
  } cases[] = {
      {"grey", JCS_GRAYSCALE, 1, {0x60}, 0x606060},
      {"RGB", JCS_RGB, 3, {0x20, 0x80, 0xE0}, 0x2080E0},
      // Stored as Adobe writers do, inverted: 255 is no ink. Half cyan, no other ink.
      {"CMYK", JCS_CMYK, 4, {0x80, 0xFF, 0xFF, 0xFF}, 0x80FFFF},
  };
  for (const auto& c : cases) {
    const Image image = DecodeImage(EncodeRawJpeg(c.space, c.components, c.sample));
    ASSERT_EQ(image.width(), 16) << c.name;
    EXPECT_LE(MaxChannelDifference(image.Pixel(5, 5), c.expected), 3) << c.name << std::hex << " got "
                                                                       << image.Pixel(5, 5);
    EXPECT_EQ(image.Pixel(5, 5) >> 24, 0u) << c.name;
  }
}

// A JPEG (quality 95) of four quarters: red top left, green top right, blue bottom left, white bottom right.
Bytes FourQuartersJpeg(int32_t w, int32_t h) {
  PixelBuffer buffer(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      buffer.Row(y)[x] = y < h / 2 ? (x < w / 2 ? 0xFF0000 : 0x00FF00) : (x < w / 2 ? 0x0000FF : 0xFFFFFF);
  return EncodeJpeg(Image(std::move(buffer)), 95);
}

// The corner pixels are the colours given, within the JPEG's error.
void ExpectCorners(const Image& image, uint32_t top_left, uint32_t top_right, uint32_t bottom_left,
                   uint32_t bottom_right) {
  const int32_t r = image.width() - 1, b = image.height() - 1;
  EXPECT_LE(MaxChannelDifference(image.Pixel(0, 0), top_left), 24);
  EXPECT_LE(MaxChannelDifference(image.Pixel(r, 0), top_right), 24);
  EXPECT_LE(MaxChannelDifference(image.Pixel(0, b), bottom_left), 24);
  EXPECT_LE(MaxChannelDifference(image.Pixel(r, b), bottom_right), 24);
}

TEST(ImageCodec, JpegExifOrientation) {
  constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
  const Bytes stored = FourQuartersJpeg(64, 32);
  const struct {
    uint16_t orientation;
    uint32_t top_left, top_right, bottom_left, bottom_right;
  } cases[] = {
      {1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
      {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const Image image = DecodeImage(WithOrientation(stored, c.orientation));
    const bool turned = c.orientation >= 5;
    ASSERT_EQ(image.width(), turned ? 32 : 64);
    ASSERT_EQ(image.height(), turned ? 64 : 32);
    ExpectCorners(image, c.top_left, c.top_right, c.bottom_left, c.bottom_right);
  }
}

TEST(ImageCodec, RefusesBrokenData) {
  const Bytes png = EncodePng(MakeImage(64, 64, Noise));
  const Bytes jpeg = EncodeJpeg(MakeImage(64, 64, Noise), 90);
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); };
  Bytes bad_crc = png;
  bad_crc[17] ^= 1;  // inside IHDR
  Bytes bad_jpeg = jpeg;
  bad_jpeg[StartOfFrame(jpeg) + 4] = 3;  // sample precision 3 bits

  const struct {
    std::string name;
    Bytes data;
    std::string message;
  } cases[] = {
      {"empty", {}, "empty image data"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG or JPEG image"},
      {"PNG signature cut", cut(png, 5), "truncated PNG data"},
      {"PNG header cut", cut(png, 20), "truncated PNG data"},
      {"PNG after the header", cut(png, 33), "truncated PNG data"},
      {"PNG cut in half", cut(png, png.size() / 2), "truncated PNG data"},
      {"JPEG signature cut", cut(jpeg, 2), "truncated JPEG data"},
      {"JPEG header cut", cut(jpeg, 100), "truncated JPEG data"},
      {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), "truncated JPEG data"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { DecodeImage(c.data); }), c.message) << c.name;
  EXPECT_THAT(ErrorOf([&] { DecodeImage(bad_crc); }), StartsWith("invalid PNG data: "));
  EXPECT_THAT(ErrorOf([&] { DecodeImage(bad_jpeg); }), StartsWith("invalid JPEG data: "));
}

TEST(ImageCodec, EveryTruncationIsRefused) {
  const Bytes png = EncodePng(MakeImage(24, 16, Noise));
  const Bytes jpeg = EncodeJpeg(MakeImage(24, 16, Noise), 90);
  for (const Bytes* whole : {&png, &jpeg}) {
    for (size_t n = 0; n < whole->size(); ++n) {
      const Bytes part(whole->begin(), whole->begin() + static_cast<ptrdiff_t>(n));
      const std::string message = ErrorOf([&] { DecodeImage(part); });
      EXPECT_THAT(message, AnyOf(HasSubstr("truncated"), Eq("empty image data"))) << n << " of " << whole->size();
    }
  }
}

TEST(ImageCodec, CorruptBytesAreRefusedOrDecodedNeverCrash) {
  const Bytes png = EncodePng(MakeImage(24, 16, Noise));
  const Bytes jpeg = EncodeJpeg(MakeImage(24, 16, Noise), 90);
  for (const Bytes* whole : {&png, &jpeg}) {
    for (size_t at = 0; at < whole->size(); ++at) {
      for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>((*whole)[at] ^ 0x10)}) {
        Bytes broken = *whole;
        broken[at] = value;
        try {
          // Damaged JPEG data decode as a damaged picture, the way a photo viewer shows them.
          EXPECT_FALSE(DecodeImage(broken).empty());
        } catch (const ImageError&) {
        }
      }
    }
  }
}

TEST(ImageCodec, RefusesAbsurdSizesBeforeAllocating) {
  const Bytes png = EncodePng(MakeImage(8, 8, Noise));
  EXPECT_EQ(ErrorOf([&] { DecodeImage(WithPngSize(png, 100000, 100000)); }),
            "PNG image is 100000 x 100000 pixels; each side must be from 1 to 16384");
  EXPECT_THAT(ErrorOf([&] { DecodeImage(WithPngSize(png, 8, 16385)); }), HasSubstr("8 x 16385"));
  EXPECT_NO_THROW(DecodeImage(WithPngSize(png, 8, 8)));

  const Bytes jpeg = EncodeJpeg(MakeImage(8, 8, Noise), 90);
  EXPECT_EQ(ErrorOf([&] { DecodeImage(WithJpegSize(jpeg, 60000, 60000)); }),
            "JPEG image is 60000 x 60000 pixels; each side must be from 1 to 16384");

  // Sides in range but more pixels than kMaxDecodedPixels = 64 Mi = 67,108,864: 16384 x 16384 is
  // 268,435,456 and 8192 x 8193 is 67,117,056.
  EXPECT_EQ(ErrorOf([&] { DecodeImage(WithJpegSize(jpeg, 16384, 16384)); }),
            "JPEG image is 16384 x 16384 pixels; at most 67108864 pixels are decoded");
  EXPECT_EQ(ErrorOf([&] { DecodeImage(WithPngSize(png, 8192, 8193)); }),
            "PNG image is 8192 x 8193 pixels; at most 67108864 pixels are decoded");
}

TEST(ImageCodec, AnOversizedPngChunkIsRefusedBeforeItIsRead) {
  // A text chunk declaring 2 GiB - 16 bytes right after the header chunk, followed by three bytes: the
  // data end inside it, and no block near its declared size is ever taken.
  const Bytes png = EncodePng(MakeImage(8, 8, Noise));
  Bytes huge(png.begin(), png.begin() + 33);  // signature and IHDR
  huge.insert(huge.end(), {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 'b', 'c'});
  LargestAllocation::Start();
  EXPECT_EQ(ErrorOf([&] { DecodeImage(huge); }), "truncated PNG data");
  EXPECT_LT(LargestAllocation::Stop(), size_t{1} << 20);
}

TEST(ImageCodec, AJpegWhoseEndMarkerComesBeforeItsLastPixelIsTruncated) {
  // The scan data cut in the middle and closed by the end-of-image marker: the file ends before its
  // picture does, however short it is.
  const Bytes jpeg = EncodeJpeg(MakeImage(64, 64, Noise), 90);
  const uint8_t sos[] = {0xFF, 0xDA};
  const auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(sos), std::end(sos));
  ASSERT_NE(scan, jpeg.end());
  const size_t header = static_cast<size_t>(scan - jpeg.begin()) + 2 + (size_t{scan[2]} << 8 | scan[3]);
  for (const size_t kept : {size_t{0}, size_t{1}, (jpeg.size() - header) / 2}) {
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(header + kept));
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_EQ(ErrorOf([&] { DecodeImage(cut); }), "truncated JPEG data") << kept;
  }
  EXPECT_NO_THROW(DecodeImage(jpeg));
}

TEST(ImageCodec, AJpegWhoseDataRunIntoACommentBeforeItsLastPixelIsTruncated) {
  // The same cut closed by a comment and the end marker: any marker but a restart marker ends the data.
  // (A restart interval cut short only damages its interval: see the fuzz regression inputs.)
  const Bytes jpeg = EncodeJpeg(MakeImage(64, 64, Noise), 90);
  const uint8_t sos[] = {0xFF, 0xDA};
  const auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(sos), std::end(sos));
  ASSERT_NE(scan, jpeg.end());
  Bytes cut(jpeg.begin(), scan + static_cast<ptrdiff_t>((jpeg.end() - scan) / 2));
  cut.insert(cut.end(), {0xFF, 0xFE, 0x00, 0x04, 'o', 'k', 0xFF, 0xD9});
  EXPECT_EQ(ErrorOf([&] { DecodeImage(cut); }), "truncated JPEG data");
}

TEST(ImageCodec, DeclaredSizesTheDataCannotFillAreRefusedBeforeAllocating) {
  // 4096 x 4096 declared over the compressed data of 8 x 8 pixels: a PNG's data inflate to at most 1032
  // times their length, a JPEG's carry at least a bit per MCU. Nothing near the picture's size is taken.
  const Bytes png = WithPngSize(EncodePng(MakeImage(8, 8, Noise)), 4096, 4096);
  const Bytes jpeg = WithJpegSize(EncodeJpeg(MakeImage(8, 8, Noise), 90), 4096, 4096);
  LargestAllocation::Start();
  EXPECT_EQ(ErrorOf([&] { DecodeImage(png); }), "truncated PNG data: too short for its declared size of 4096 x 4096 pixels");
  EXPECT_EQ(ErrorOf([&] { DecodeImage(jpeg); }),
            "truncated JPEG data: too short for its declared size of 4096 x 4096 pixels");
  EXPECT_LT(LargestAllocation::Stop(), size_t{1} << 20);

  // Just over the bound: 1000 x 1000 RGB is 3,000,000 bytes of pixels, which take at least 2,907 bytes of
  // compressed data; this file has some 1.7 kB (an eighth of the pixels would fit in 364).
  const auto scattered = [](int32_t x, int32_t y) -> uint32_t {
    uint32_t v = static_cast<uint32_t>(x * 73856093 ^ y * 19349663);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return (v ^ v >> 15) & 0xFFFFFFu;
  };
  const Bytes over = WithPngSize(EncodePng(MakeImage(24, 23, scattered)), 1000, 1000);
  ASSERT_GT(over.size(), 1000u);
  ASSERT_LT(over.size(), 2900u);
  EXPECT_EQ(ErrorOf([&] { DecodeImage(over); }), "truncated PNG data: too short for its declared size of 1000 x 1000 pixels");

  // Blank pictures, the most compressible there are, still decode.
  const Image blank = MakeImage(2048, 2048, [](int32_t, int32_t) -> uint32_t { return 0xFFFFFF; });
  EXPECT_EQ(DecodeImage(EncodePng(blank)).width(), 2048);
  EXPECT_EQ(DecodeImage(EncodeJpeg(blank, 50)).width(), 2048);
}

TEST(ImageCodec, AFittedJpegDecodesAtTheSmallestDctScaleThatCoversTheWantedSize) {
  const Bytes stored = FourQuartersJpeg(640, 480);
  const struct {
    uint16_t orientation;
    ImageSize wanted;
    ImageSize decoded;
  } cases[] = {
      {1, {160, 120}, {160, 120}},  // 1/4 meets it exactly
      {1, {161, 120}, {320, 240}},  // one more pixel needs 1/2
      {1, {50, 50}, {80, 60}},      // 1/8
      {1, {640, 480}, {640, 480}},
      {1, {1024, 768}, {640, 480}},  // never enlarged
      {6, {120, 160}, {120, 160}},   // turned a quarter: the wanted size is upright
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted.width) + " x " + std::to_string(c.wanted.height));
    ImageSize asked{};
    const Image image = DecodeImage(c.orientation == 1 ? stored : WithOrientation(stored, c.orientation),
                                    [&](ImageSize upright) {
                                      asked = upright;
                                      return c.wanted;
                                    });
    EXPECT_EQ(asked, c.orientation == 1 ? (ImageSize{640, 480}) : (ImageSize{480, 640}));
    EXPECT_EQ((ImageSize{image.width(), image.height()}), c.decoded);
    if (c.orientation == 1) ExpectCorners(image, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF);
  }
  // A PNG decodes whole whatever is wanted.
  const Bytes png = EncodePng(MakeImage(64, 48, Noise));
  EXPECT_EQ(DecodeImage(png, [](ImageSize) { return ImageSize{8, 6}; }).width(), 64);
}

TEST(ImageCodec, RefusesToEncodeAnEmptyImage) {
  EXPECT_THAT(ErrorOf([] { EncodePng(Image()); }), HasSubstr("empty image"));
  EXPECT_THAT(ErrorOf([] { EncodeJpeg(Image(), 80); }), HasSubstr("empty image"));
}

using ImageFiles = TempFolder;

TEST_F(ImageFiles, WriteAndReadBack) {
  const Image source = MakeImage(20, 10, Noise);
  const fs::path png = folder_ / "painting.png";
  WriteBytes("painting.png", {'o', 'l', 'd'});  // replaced whole
  WritePngFile(source, png);
  const Image back = DecodeImageFile(png);
  ASSERT_EQ(back.width(), 20);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(back.Pixel(x, y), Noise(x, y));
  }

  const fs::path jpeg = folder_ / "photo.jpg";
  WriteJpegFile(MakeImage(64, 48, Gradient), jpeg, 90);
  EXPECT_LE(MaxChannelDifference(DecodeImageFile(jpeg).Pixel(10, 10), Gradient(10, 10)), 8);

  // Nothing but the two files is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(ImageFiles, FailedWriteKeepsTheOldFile) {
  const fs::path target = WriteBytes("keep.png", {'o', 'l', 'd'});
  EXPECT_THROW(WritePngFile(Image(), target), ImageError);
  EXPECT_EQ(fs::file_size(target), 3u);

  const fs::path nowhere = folder_ / "missing" / "out.png";
  EXPECT_THAT(ErrorOf([&] { WritePngFile(MakeImage(2, 2, Noise), nowhere); }),
              AllOf(StartsWith(nowhere.string() + ": cannot write: "), HasSubstr("No such file")));
}

TEST_F(ImageFiles, RefusesFilesThatAreNotImages) {
  const fs::path empty = WriteBytes("empty.png", {});
  const fs::path text = WriteBytes("notes.jpg", {'J', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '.', '\n'});
  const Bytes png = EncodePng(MakeImage(32, 32, Noise));
  const fs::path truncated = WriteBytes("cut.png", Bytes(png.begin(), png.begin() + 60));
  const Bytes jpeg = EncodeJpeg(MakeImage(32, 32, Noise), 80);
  const fs::path truncated_jpeg = WriteBytes("cut.jpg", Bytes(jpeg.begin(), jpeg.end() - 40));

  EXPECT_EQ(ErrorOf([&] { DecodeImageFile(empty); }), empty.string() + ": empty file");
  EXPECT_EQ(ErrorOf([&] { DecodeImageFile(text); }), text.string() + ": not a PNG or JPEG image");
  EXPECT_EQ(ErrorOf([&] { DecodeImageFile(truncated); }), truncated.string() + ": truncated PNG data");
  EXPECT_EQ(ErrorOf([&] { DecodeImageFile(truncated_jpeg); }), truncated_jpeg.string() + ": truncated JPEG data");
  EXPECT_THAT(ErrorOf([&] { DecodeImageFile(folder_ / "absent.png"); }), HasSubstr("No such file"));
  EXPECT_THAT(ErrorOf([&] { DecodeImageFile(folder_); }), HasSubstr("is a folder"));

  // A file larger than kMaxImageFileBytes (256 MiB) is refused before it is read (the file is sparse).
  const fs::path large = WriteBytes("large.png", png);
  fs::resize_file(large, (uintmax_t{256} << 20) + 1);
  EXPECT_EQ(ErrorOf([&] { DecodeImageFile(large); }),
            large.string() + ": file of 268435457 bytes; at most 268435456 bytes are read");
}

// A FIFO (or anything else than a regular file) named like a picture is refused at once: the open does
// not wait for a writer. The watchdog only keeps a regression from hanging the run.
TEST(ImageCodec, AFifoIsRefusedAtOnce) {
  const fixture::TempDir dir;
  const std::string fifo = dir.path() + "/photo.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> decoded = std::async(std::launch::async, [&] {
    try {
      DecodeImageFile(fifo);
      return std::string("decoded");
    } catch (const ImageError& e) {
      return std::string(e.what());
    }
  });
  if (decoded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // lets a blocked open return
    if (unblock >= 0) ::close(unblock);
    ADD_FAILURE() << "the decoder waited on a FIFO";
  }
  const std::string message = decoded.get();
  EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  EXPECT_NE(message.find(fifo), std::string::npos) << message;
}

}  // namespace
}  // namespace platform
