// The inputs the fuzzers keep as regressions for the readers of this layer, read through the same entry
// points: the event XML document, string tables and substitution entries, the preferences file (whose
// saved form must load again) and the ruler and guide records.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "engine/foundation/prefs/xml_file.h"
#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/tests/resources/fixture.h"
#include "engine/foundation/xml/xml_document.h"
#include "fuzz/regressions.h"
#include "fuzz/rulers_guides_input.h"

namespace {

TEST(FuzzRegressions, XmlDocuments) {
  const auto inputs = fuzz::RegressionInputs("xml_document");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    Ombrix::Tinvolo::Utility::XML::Document document;
    document.load(TKdStringUTF8(path.c_str()));
  }
}

TEST(FuzzRegressions, StringTablesAndSubstitutionEntries) {
  const auto inputs = fuzz::RegressionInputs("string_table");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const TKdStringUTF8 file(path.c_str());
    Ombrix::Tinvolo::Utility::String::Table table;
    table.load(file, true, true);
    short substitution_table = 99;
    short substitution_index = 99;
    const bool found = CStringSubstitution::getSubstitutionIndex(file, substitution_table, substitution_index);
    if (!found) {
      EXPECT_EQ(substitution_table, 99) << path;
      EXPECT_EQ(substitution_index, 99) << path;
    }
  }
}

TEST(FuzzRegressions, PreferenceFilesSaveToAFileThatLoadsAgain) {
  const auto inputs = fuzz::RegressionInputs("prefs");
  EXPECT_FALSE(inputs.empty());
  fixture::TempDir dir;
  const std::string saved = dir.path() + "/saved.xml";
  for (const auto& path : inputs) {
    Obx::XmlFile file(path.wstring().c_str());
    ASSERT_TRUE(file.Save(std::filesystem::path(saved).wstring().c_str())) << path;
    pugi::xml_document again;
    const pugi::xml_parse_status status = again.load_file(saved.c_str(), pugi::parse_full).status;
    EXPECT_TRUE(status == pugi::status_ok || status == pugi::status_no_document_element) << path;
    // The engine's own reader takes only well-formed XML (with a root element).
    if (status == pugi::status_ok) {
      Ombrix::Tinvolo::Utility::XML::Document document;
      EXPECT_TRUE(document.load(TKdStringUTF8(saved.c_str()))) << path;
    }
  }
}

TEST(FuzzRegressions, RulerAndGuideRecords) {
  const auto inputs = fuzz::RegressionInputs("rulers_guides");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    ASSERT_FALSE(data.empty()) << path;
    const fuzz::RulerGuideResult read = fuzz::ReadRulerGuideInput(data.data(), data.size());
    // A settings record is read when whole (14 bytes); every whole 12-byte guide record is read.
    EXPECT_EQ(read.settings_read, read.settings_bytes >= 14) << path;
    EXPECT_EQ(read.guides_read, static_cast<SInt32>(read.guide_bytes / 12)) << path;
  }
}

}  // namespace
