// The brush and category data inputs the fuzzers keep as regressions, read through the same entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_file_check.h"
#include "engine/brush/definition/category_data.h"
#include "engine/brush/tests/pen_test_support.h"
#include "fuzz/pen_build_input.h"
#include "fuzz/regressions.h"

namespace {

// The pen build's inputs need the tile pool and the brush engine; the readers' inputs run beside them.
using FuzzRegressions = pen_test::PenCacheTest;

TEST_F(FuzzRegressions, BrushFiles) {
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

TEST_F(FuzzRegressions, CategoryDataFiles) {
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

// Every brush file the reader accepts builds its pens or is refused with an alert, within the memory budget
// and without undefined behaviour; values the brush engine cannot honour are refused by the reader.
TEST_F(FuzzRegressions, PenBuildsFromBrushFiles) {
  ASSERT_TRUE(install_speckle_fpu());
  const std::map<std::string, std::string> refused = {
      {"thinness-0.0001.xml", "thinness"}, {"speckle-scale-0.001.xml", "speckle-scale"}, {"radius-1e35.xml", "radius"}};
  const auto inputs = fuzz::RegressionInputs("pen_build");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    const fuzz::PenBuildResult result = fuzz::BuildPensFromBrushFile(path.string());
    if (const auto r = refused.find(path.filename().string()); r != refused.end()) {
      EXPECT_FALSE(result.read);
      const BrushFileCheck check = check_brush_file(path.string(), nullptr);
      EXPECT_EQ(check.error.code, kErrValueRange);
      EXPECT_EQ(check.error.attribute, r->second);
    } else if (result.read) {
      EXPECT_TRUE(result.built == 0 || result.built == 11) << result.built;
    }
  }
}

}  // namespace
