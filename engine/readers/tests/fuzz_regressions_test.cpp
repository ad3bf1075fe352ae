// The engine readers' fuzz regression inputs, replayed through the same entry points as the fuzz targets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fuzz/engine_readers_input.h"
#include "fuzz/regressions.h"

namespace readers_test {
namespace {

bool StartsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

// Replays a picture reader's inputs: those named "small-..." give a canvas, those named "refused-..." none.
void ReplayPictureInputs(const char* target, fuzz::PictureRead (*read)(const uint8_t*, size_t)) {
  const auto inputs = fuzz::RegressionInputs(target);
  EXPECT_FALSE(inputs.empty()) << target;
  for (const auto& path : inputs) {
    const std::string name = path.filename().string();
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::PictureRead picture = read(data.data(), data.size());
    if (StartsWith(name, "small-")) {
      EXPECT_TRUE(picture.canvas) << name;
    } else if (StartsWith(name, "refused-")) {
      EXPECT_FALSE(picture.canvas) << name;
    }
  }
}

// Pictures cut inside their image data still give a canvas; cut inside the header, none.
TEST(FuzzRegressions, PngReaderInputs) { ReplayPictureInputs("png_reader", fuzz::ReadPngInput); }

TEST(FuzzRegressions, TiffReaderInputs) { ReplayPictureInputs("tiff_reader", fuzz::ReadTiffInput); }

TEST(FuzzRegressions, LzwStrips) {
  const std::map<std::string, bool> known{{"abab.bin", true},          {"kwkwk.bin", true},
                                          {"wide-codes.bin", true},    {"code-above-next.bin", false},
                                          {"no-end-code.bin", false},  {"room-too-small.bin", false}};
  const auto inputs = fuzz::RegressionInputs("lzw");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::string name = path.filename().string();
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::LzwRead read = fuzz::DecodeLzwInput(data.data(), data.size());
    EXPECT_LE(read.written, read.room) << name;
    if (const auto it = known.find(name); it != known.end()) {
      EXPECT_EQ(read.ok, it->second) << name;
    }
  }
}

}  // namespace
}  // namespace readers_test
