// The brush and category data inputs the fuzzers keep as regressions, read through the same entry points.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_file_check.h"
#include "engine/brush/definition/category_data.h"
#include "fuzz/regressions.h"

namespace {

TEST(FuzzRegressions, BrushFiles) {
  const auto inputs = fuzz::RegressionInputs("brush_file");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    BrushDefinition definition{};
    const BrushFileCheck check = check_brush_file(path.string(), &definition);
    EXPECT_TRUE(check.opened) << path;
    format_brush_file_check(path.string(), check);
    // A radius that rounds to 0 in 16.16 is refused like one of 0.
    if (path.filename() == "radius-rounding-to-zero.xml") {
      EXPECT_FALSE(check.ok);
      EXPECT_EQ(check.error.code, kErrReal);
    }
  }
}

TEST(FuzzRegressions, CategoryDataFiles) {
  const auto inputs = fuzz::RegressionInputs("category_data");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    unsigned char stored[256] = {};
    if (open_category_data_from_XML(file, stored, "CategoryData.xml")) {
      unsigned char key[256] = {};
      decode_category_key(stored, key);
      EXPECT_LE(key[0], stored[0] / 2) << path;
    }
    std::fclose(file);
  }
}

}  // namespace
