// The engine readers' fuzz regression inputs, replayed through the same entry points as the fuzz targets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fuzz/engine_readers_input.h"
#include "fuzz/regressions.h"

namespace readers_test {
namespace {

bool StartsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

TEST(FuzzRegressions, PngReaderInputs) {
  const auto inputs = fuzz::RegressionInputs("png_reader");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::string name = path.filename().string();
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::PictureRead read = fuzz::ReadPngInput(data.data(), data.size());
    // Whole pictures, and pictures cut inside their image data, give a canvas.
    if (StartsWith(name, "small-") || StartsWith(name, "cut-inside-image-data")) {
      EXPECT_TRUE(read.canvas) << name;
    } else if (StartsWith(name, "cut-inside-header")) {
      EXPECT_FALSE(read.canvas) << name;
    }
  }
}

TEST(FuzzRegressions, TiffReaderInputs) {
  const auto inputs = fuzz::RegressionInputs("tiff_reader");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::string name = path.filename().string();
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::PictureRead read = fuzz::ReadTiffInput(data.data(), data.size());
    if (StartsWith(name, "small-")) {
      EXPECT_TRUE(read.canvas) << name;
    } else if (StartsWith(name, "refused-")) {
      EXPECT_FALSE(read.canvas) << name;
    }
  }
}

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
