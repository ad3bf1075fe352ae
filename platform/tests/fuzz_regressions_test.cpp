// The image inputs the fuzzers keep as regressions, decoded as the fuzz targets decode them: each gives
// an image or an ImageError, nothing else.
#include <gtest/gtest.h>

#include <span>

#include "fuzz/regressions.h"
#include "platform/graphics/image_codec.h"

namespace platform {
namespace {

TEST(FuzzRegressions, ImageInputsDecodeOrAreRefused) {
  for (const char* target : {"png", "jpeg"}) {
    const auto inputs = fuzz::RegressionInputs(target);
    EXPECT_FALSE(inputs.empty()) << target;
    for (const auto& path : inputs) {
      const std::vector<uint8_t> data = fuzz::ReadBytes(path);
      const bool small = path.filename().string().rfind("small-", 0) == 0;
      try {
        const Image image = DecodeImage(std::span<const uint8_t>(data));
        EXPECT_TRUE(small) << path << " decodes";
        EXPECT_FALSE(image.empty()) << path;
      } catch (const ImageError& e) {
        EXPECT_FALSE(small) << path << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace platform
