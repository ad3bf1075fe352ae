// A demo photograph through the PNG reader, and written here as an LZW TIFF with horizontal
// differencing, reads back with exactly its pixels; written as a JPEG file, within its quantisation. The canvases are also written as PNG files to the
// test's temporary folder, to be looked at.
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/readers/images/jpeg_reader.h"
#include "engine/readers/images/png_reader.h"
#include "engine/readers/images/tiff_reader.h"
#include "engine/readers/tests/jpeg_writer.h"
#include "engine/readers/tests/lzw_encoder.h"
#include "engine/readers/tests/reader_fixture.h"
#include "engine/readers/tests/tiff_writer.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

namespace readers_test {
namespace {

class PhotoRoundTripTest : public ReaderTest {
 protected:
  static std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The canvas's pixels as an image (mask byte dropped), written among the tests' pictures for a look.
  static void WriteForLooking(canvas* c, const std::string& name) {
    platform::PixelBuffer buffer(c->width, c->height);
    for (int y = 0; y < c->height; ++y) {
      const std::vector<UInt32> row = Row(c, y, c->width);
      for (int x = 0; x < c->width; ++x) buffer.Row(y)[x] = row[static_cast<size_t>(x)] & 0x00FFFFFFu;
    }
    platform::WritePngFile(platform::Image(std::move(buffer)), fixture::TestOutputPath(name));
  }
};

TEST_F(PhotoRoundTripTest, APhotographReadsBackWithItsPixels) {
  const std::filesystem::path photo = std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources/demo/chelsea.png";
  const platform::Image image = platform::DecodeImageFile(photo);
  const int width = image.width();
  const int height = image.height();

  std::istringstream png_stream(FileBytes(photo));
  canvas* from_png = Keep(open_PNG(png_stream, TKdStringUTF8(photo.string().c_str()), false, false, false, false));
  ASSERT_NE(from_png, nullptr);

  // RGB rows, differenced, in LZW strips of 16 rows.
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = image.Pixel(x, y);
      for (int shift : {16, 8, 0}) row.push_back(static_cast<uint8_t>(p >> shift));
    }
    for (size_t i = row.size() - 1; i >= 3; --i) row[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
    rows.push_back(row);
  }
  TiffImage tiff;
  tiff.width = static_cast<uint32_t>(width);
  tiff.height = static_cast<uint32_t>(height);
  tiff.photometric = 2;
  tiff.samples = 3;
  tiff.compression = 5;
  tiff.predictor = 2;
  tiff.rows_per_strip = 16;
  tiff.strips = Strips(rows, 16, LzwEncode);
  std::istringstream tiff_stream(WriteTiff(tiff));
  canvas* from_tiff = Keep(open_TIFF(tiff_stream, TKdStringUTF8("/photos/chelsea.tif"), false, false, false, false));
  ASSERT_NE(from_tiff, nullptr);

  ASSERT_EQ(from_png->width, width);
  ASSERT_EQ(from_tiff->height, height);
  int differences = 0;
  for (int y = 0; y < height; ++y) {
    const std::vector<UInt32> a = Row(from_png, y, width);
    const std::vector<UInt32> b = Row(from_tiff, y, width);
    for (int x = 0; x < width; ++x) {
      const UInt32 expected = 0xFF000000u | image.Pixel(x, y);
      differences += (a[static_cast<size_t>(x)] != expected) + (b[static_cast<size_t>(x)] != expected);
    }
  }
  EXPECT_EQ(differences, 0);
  WriteForLooking(from_png, "chelsea-through-the-png-reader.png");
  WriteForLooking(from_tiff, "chelsea-through-the-tiff-reader.png");
}

// The same photograph written here as a JPEG file reads back through the engine's JPEG reader within
// the error of its quantisation.
TEST_F(PhotoRoundTripTest, APhotographThroughTheJpegReader) {
  const std::filesystem::path photo = std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources/demo/chelsea.png";
  const platform::Image image = platform::DecodeImageFile(photo);
  JpegSpec spec;
  spec.width = image.width();
  spec.height = image.height();
  spec.quality = 92;
  std::vector<uint8_t> samples;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      for (int shift : {16, 8, 0}) samples.push_back(static_cast<uint8_t>(image.Pixel(x, y) >> shift));
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "chelsea.jpg";
  std::ofstream(path, std::ios::binary) << WriteJpeg(spec, samples);

  canvas* c = Keep(open_JPEG(TKdStringUTF8(path.string()), false, false, false, false));
  std::filesystem::remove(path);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->width, spec.width);
  ASSERT_EQ(c->height, spec.height);
  double total = 0;
  int masks = 0;
  for (int y = 0; y < spec.height; ++y) {
    const std::vector<UInt32> row = Row(c, y, spec.width);
    for (int x = 0; x < spec.width; ++x) {
      const UInt32 got = row[static_cast<size_t>(x)];
      masks += (got >> 24) != 0xFF;
      for (int shift : {16, 8, 0})
        total += std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((image.Pixel(x, y) >> shift) & 0xFF));
    }
  }
  EXPECT_EQ(masks, 0);
  EXPECT_LT(total / (3.0 * spec.width * spec.height), 3.0) << "mean error per sample";
  WriteForLooking(c, "chelsea-through-the-jpeg-reader.png");
}

}  // namespace
}  // namespace readers_test
