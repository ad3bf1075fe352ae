// Checking brush files for the library's authors (the library function behind the brushcheck command).
#include "brush_test_support.h"

#include "engine/brush/definition/brush_file_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using brush_test::Complete;
using brush_test::DataPath;
using brush_test::WithValue;

// Runs the file checker on real files and compares both its result and the line of text made from
// it. Damaged files are made by changing one or two attributes of the complete fixture and writing
// the result to a temporary directory, from which check_brush_file or check_category_data_file
// reads it. SetUp silences the diagnostics and creates the directory; TearDown restores the
// default sink and deletes the directory with its contents.
class BrushFileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_diagnostic_sink(brush_test::Quiet);
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("brushcheck-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    set_diagnostic_sink(nullptr);
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(std::string const& name, std::string const& content) {
    const std::string path = (dir_ / name).string();
    // A name may contain a directory, such as "Cat/CategoryData.xml", which has to exist before
    // the stream can create the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller reads the file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(BrushFileCheckTest, ValidFilesPass) {
  for (char const* name : {"complete_brush.xml", "required_only_brush.xml"}) {
    const BrushFileCheck check = check_brush_file(DataPath(name));
    EXPECT_TRUE(check.ok) << format_brush_file_check(name, check);
    // The message starts with the name passed in, not with the path that was checked.
    EXPECT_EQ(format_brush_file_check("x.xml", check), "x.xml: ok");
  }
  BrushDefinition d;
  ASSERT_TRUE(check_brush_file(DataPath("complete_brush.xml"), &d).ok);
  EXPECT_EQ(d.njitter, 7);
}

TEST_F(BrushFileCheckTest, ReportsTheFirstErrorWithCodeElementAndLine) {
  std::string xml = WithValue(Complete(), "clone-jitter-amount", "lots");
  // Both values are bad, and the later one in the file is changed first. The report must follow
  // the order of the file, not the order of the edits.
  xml = WithValue(xml, "njitter", "99999");
  const std::string path = Write("c_Bad.xml", xml);
  const BrushFileCheck check = check_brush_file(path);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.error.code, 52);  // njitter comes first in the file
  EXPECT_EQ(check.error.element, "stroke-path-parameters");
  EXPECT_EQ(check.error.attribute, "njitter");
  // The line number is taken from the result, so the fixture can gain or lose lines without
  // breaking this comparison.
  EXPECT_EQ(format_brush_file_check(path, check),
            path + ":" + std::to_string(check.error.line) +
                ": error 52 (an integer lies outside -32768 to 32767) in element \"stroke-path-parameters\", "
                "attribute \"njitter\"");

  const BrushFileCheck missing = check_brush_file(Write("c_Missing.xml", brush_test::Without(Complete(), "turn")));
  EXPECT_EQ(missing.error.code, 54);
  EXPECT_NE(format_brush_file_check("m.xml", missing).find("error 54 (a required attribute is missing) in element "
                                                           "\"stroke-path-parameters\", attribute \"turn\""),
            std::string::npos);

  // 0.0001 is a well-formed number, so it passes the format check and fails the range check, whose
  // message adds the value and the limits.
  const BrushFileCheck thin = check_brush_file(Write("c_Thin.xml", WithValue(Complete(), "thinness", "0.0001")));
  EXPECT_EQ(thin.error.code, 55);
  EXPECT_NE(format_brush_file_check("t.xml", thin).find("error 55 (a value lies outside the range the brush engine "
                                                        "honours) in element \"physical-brush-parameters\", "
                                                        "attribute \"thinness\": 0.0001 is outside 0.001 to 1"),
            std::string::npos)
      << format_brush_file_check("t.xml", thin);

  // The root element is never closed. The code for that is 0, so a code of 0 does not mean
  // success; only ok tells that.
  const BrushFileCheck broken = check_brush_file(Write("c_Broken.xml", "<tinvolo-brush-definition>"));
  EXPECT_EQ(broken.error.code, 0);
  EXPECT_NE(format_brush_file_check("b.xml", broken).find("error 0 (the XML does not parse)"), std::string::npos);
}

TEST_F(BrushFileCheckTest, MissingFilesAndCategoryData) {
  const BrushFileCheck none = check_brush_file((dir_ / "absent.xml").string());
  EXPECT_FALSE(none.ok);
  // opened separates a file that could not be read at all from one that was read and found wrong.
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(format_brush_file_check("absent.xml", none), "absent.xml: error: the file cannot be opened");

  EXPECT_TRUE(is_category_data_path("CategoryData.xml"));
  EXPECT_TRUE(is_category_data_path("Brushes/AutoPainting Brushes/CategoryData.xml"));
  // The whole last part of the path must match; ending in the same text is not enough.
  EXPECT_FALSE(is_category_data_path("c_CategoryData.xml"));
  EXPECT_FALSE(is_category_data_path("c_Smeary Round.xml"));

  const std::string good = Write("Cat/CategoryData.xml",
                                 "<tinvolo-brush-category-data><status-parameters current-variant=\"bccd\"/>"
                                 "</tinvolo-brush-category-data>");
  EXPECT_TRUE(check_category_data_file(good).ok);
  // The root is right but there is no status-parameters element to name a variant.
  const std::string bad = Write("Bad/CategoryData.xml", "<tinvolo-brush-category-data/>");
  const BrushFileCheck check = check_category_data_file(bad);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(format_brush_file_check("CategoryData.xml", check),
            "CategoryData.xml: error: no current variant could be read");
}

}  // namespace
