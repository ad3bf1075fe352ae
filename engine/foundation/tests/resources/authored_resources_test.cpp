// The application's own resource files load and hold what the engine asks of them.
#include "engine/foundation/services/app_services.h"
#include "engine/foundation/services/application_defaults.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/tests/resources/fixture.h"
#include "engine/foundation/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

using Ombrix::Tinvolo::ApplicationDefaults;
using Ombrix::Tinvolo::Utility::String::Table;

namespace {

TKdStringUTF8 U8(std::string const& s) {
  TKdStringUTF8 t;
  t.FromUTF8(s.c_str());
  return t;
}

// No bundle override is set here, so the lookups go to the application's own resources and not to
// the test bundle.
TEST(AuthoredResources, EveryStringFileParsesWhole) {
  for (const char* file : {"Base_StringData.xml", "TinvoloStrings.xml", "BrandedStrings.xml", "StringData.xml"}) {
    TKdStringUTF8 path;
    ASSERT_TRUE(getLocalizedResource(U8(file), path)) << file;
    // Each file gets a new table, so entries from one file cannot hide a failure in the next.
    Table table;
    EXPECT_TRUE(table.load(path, false, false)) << file;
  }
}

TEST(AuthoredResources, DefaultsGiveTheMaximumBrushRadius) {
  TKdStringUTF8 path;
  ASSERT_TRUE(getLocalizedResource(U8("ApplicationDefaults.xml"), path));
  // The file is parsed on its own first, so a malformed document is reported separately from a
  // wrong value below.
  Ombrix::Tinvolo::Utility::XML::Document doc;
  EXPECT_TRUE(doc.load(path));
  // The three reads must agree: one gives the number, the other two give the text "2000", directly
  // and through the service object.
  EXPECT_EQ(ApplicationDefaults::ValueForMaxBrushRadius(), 2000.0f);
  EXPECT_EQ(ApplicationDefaults::ValueForKey("max-brush-radius"), "2000");
  EXPECT_EQ(_AppServices()->getApplicationDefaultsValueForKey("max-brush-radius"), "2000");
}

// Every indexed string the engine asks for, with what each must hold.
TEST(AuthoredResources, IndexedStringsTheEngineUses) {
  struct Entry {
    short list;
    short index;
  };
  const Entry alerts[] = {{1, 11},  {1, 19},  {1, 24},  {1, 36},  {1, 37},  {1, 38},  {1, 39},  {1, 40},
                          {1, 41},  {1, 42},  {1, 73},  {1, 136}, {1, 211}, {1, 218}, {1, 249}, {1, 292},
                          {1, 388}, {1, 540}, {1, 566}, {1, 568}, {1, 569}, {1, 584}, {1, 606}, {1, 625},
                          {9876, 3}, {9876, 5}, {9876, 6}, {9876, 7}, {9876, 8}, {9876, 9}, {9876, 11}};
  const Entry titles[] = {{1, 3},   {1, 27},  {1, 47},  {1, 80},    {1, 101},   {1, 295},
                          {1, 345}, {1, 346}, {1, 393}, {400, 235}, {400, 244}};
  const Entry names[] = {{400, 14}, {400, 23}, {400, 115}, {400, 208}, {1, 289}, {3, 75}};
  const Entry numbered[] = {{1, 239}, {1, 624}, {1, 631}, {624, 1}, {631, 1}, {25, 1}, {25, 2}, {25, 3}, {25, 4}};

  // Fetches one entry through both forms of GetIndexString and returns the Pascal form as a
  // std::string. The buffers hold 256 bytes: a length byte and up to 255 characters. The checks
  // are EXPECTs because ASSERT returns void and cannot be used in a lambda that returns a value.
  // An entry with empty text still has to be found, or the first check fails.
  auto text_of = [](Entry e) {
    unsigned char buffer[256];
    EXPECT_TRUE(GetIndexString(buffer, e.list, e.index)) << e.list << "_" << e.index;
    // Every text fits a Pascal string in the system encoding as it stands.
    TKdStringUTF8 utf8;
    GetIndexString(utf8, e.list, e.index);
    unsigned char exact[256];
    EXPECT_TRUE(utf8.ToPPtr(exact)) << e.list << "_" << e.index;
    return p2string(buffer);
  };
  for (Entry e : alerts) {
    const std::string t = text_of(e);
    EXPECT_GT(t.size(), 20u) << e.list << "_" << e.index;
    EXPECT_TRUE(t.back() == '.' || t.back() == '?') << t;
    EXPECT_EQ(t.find('{'), std::string::npos) << t;  // placeholders replaced
  }
  // Titles and names may be short and need no closing punctuation, so they are only required to
  // hold some text.
  for (Entry e : titles) EXPECT_FALSE(text_of(e).empty()) << e.list << "_" << e.index;
  for (Entry e : names) EXPECT_FALSE(text_of(e).empty()) << e.list << "_" << e.index;
  for (Entry e : numbered) {
    const std::string t = text_of(e);
    // This one must stop the test: without a "%d" both searches below would return npos, and the
    // comparisons would pass for the wrong reason.
    ASSERT_NE(t.find("%d"), std::string::npos) << t;
    // The first and last positions coincide only when there is exactly one "%d", so one integer
    // argument satisfies the format.
    EXPECT_EQ(t.find("%d"), t.rfind("%d")) << t;
    // The first percent sign must be the one in "%d". A text such as "50% of %d" fails, since the
    // sign is at 2 and the directive at 7.
    EXPECT_EQ(t.find('%'), t.find("%d")) << t;  // no other format directive
  }
  // The canvas's first mask entry has an empty name, so it gets the default "Mask 0".
  EXPECT_EQ(text_of({400, 22}), "");
  EXPECT_EQ(text_of({400, 14}), "Mask");
  // These two texts are stored under two number pairs each, so a change to one copy has to be made
  // in the other as well.
  EXPECT_EQ(text_of({1, 631}), text_of({631, 1}));
  EXPECT_EQ(text_of({1, 624}), text_of({624, 1}));
}

}  // namespace
