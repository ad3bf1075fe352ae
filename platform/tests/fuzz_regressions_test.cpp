// The inputs the fuzzers keep as regressions, read as the fuzz targets read them: each image gives an
// image or an ImageError, each store a property list or a PlistError, nothing else.
#include <gtest/gtest.h>

#include <span>

#include "fuzz/regressions.h"
#include "platform/graphics/image_codec.h"
#include "platform/services/property_list.h"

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

// Inputs named "damaged-..." are refused; the others are stores the program wrote.
TEST(FuzzRegressions, StoreInputsReadOrAreDamaged) {
  const auto inputs = fuzz::RegressionInputs("stores");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const bool damaged = path.filename().string().rfind("damaged-", 0) == 0;
    try {
      plist::FromXml(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      EXPECT_FALSE(damaged) << path << " reads";
    } catch (const plist::PlistError& e) {
      EXPECT_TRUE(damaged) << path << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace platform
