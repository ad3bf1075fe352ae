// String tables loaded from the test bundle, indexed strings and the string substitution.
#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/tests/resources/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Ombrix::Tinvolo::Utility::String::Table;

namespace {

TKdStringUTF8 Path(std::string const& p) {
  TKdStringUTF8 s;
  s.FromUTF8(p.c_str());
  return s;
}

// A table filled from the four files of the test bundle.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ScopedBundle bundle(fixture::TestBundle());
    table_.initialize();
  }
  Table table_;
};

TEST_F(StringTableTest, IndexesCountOnlyAcceptedStrings) {
  EXPECT_EQ(table_.getString(L"Layers", L"Canvas"), L"Canvas");
  EXPECT_EQ(table_.getString(L"Layers", L"Background"), L"Background");
  // The string for another system is skipped without using an index, so Background is 1.
  EXPECT_EQ(table_.getKey(L"Layers", 0), L"Canvas");
  EXPECT_EQ(table_.getKey(L"Layers", 1), L"Background");
  EXPECT_FALSE(table_.stringExists(L"Layers", L"Only on another system"));
  // Strings without a value or a key are not taken.
  EXPECT_FALSE(table_.stringExists(L"Layers", L"No value"));
  EXPECT_FALSE(table_.stringExists(L"Layers", L""));
  // A category with an empty key leaves the previous one current; its string gets the next index.
  EXPECT_EQ(table_.getString(L"Layers", L"Paper"), L"still in Layers");
  EXPECT_EQ(table_.getKey(L"Layers", 2), L"Paper");
  // Opening a category again starts its index at 0: Wet shares index 0 with Canvas, which comes first
  // in key order.
  EXPECT_EQ(table_.getString(L"Layers", L"Wet"), L"Wet");
  EXPECT_EQ(table_.getKey(L"Layers", 0), L"Canvas");
  EXPECT_EQ(table_.getStringCount(L"Layers"), 4u);
  EXPECT_EQ(table_.getKey(L"Layers", 9), L"");
  EXPECT_EQ(table_.getKey(L"No such category", 0), L"");
  // A string before any category is ignored.
  EXPECT_FALSE(table_.stringExists(L"", L"Orphan"));
}

TEST_F(StringTableTest, LaterFileWinsAndEmptyValuesCount) {
  EXPECT_EQ(table_.getString(L"Str#", L"7_1"), L"from the last file");
  EXPECT_EQ(table_.getKey(L"Str#", 0), L"7_1");  // the later file's index replaces the earlier one
  EXPECT_EQ(table_.getString(L"Str#", L"7_2"), L"kept from the base file");
  EXPECT_TRUE(table_.stringExists(L"Str#", L"7_3"));
  EXPECT_EQ(table_.getString(L"Str#", L"7_3"), L"");
  EXPECT_EQ(table_.getString(L"Str#", L"7_4"), L"");
}

TEST_F(StringTableTest, PlaceholdersOnlyInTheBrandedFileAndOnlyTheFirstOccurrence) {
  EXPECT_EQ(table_.getString(L"Branding", L"Twice"), L"Lumavista and {ShortProductName}");
  EXPECT_EQ(table_.getString(L"Branding", L"All"), L"Lumavista Show 0.1 (Lumavista Show) 2026");
  EXPECT_EQ(table_.getString(L"Branding", L"Ampersand"), L"Save & Close");  // no stripping in any file
  EXPECT_EQ(table_.getString(L"Branding", L"Accent"), L"Caf\u00e9 \u2014 Stra\u00dfe");

  Table table;
  EXPECT_TRUE(table.load(Path(fixture::TestFile("BrandedStrings.xml")), false, true));
  EXPECT_EQ(table.getString(L"Branding", L"Twice"), L"{ShortProductName} and {ShortProductName}");
  EXPECT_EQ(table.getString(L"Branding", L"Ampersand"), L"Save  Close");
}

TEST_F(StringTableTest, StringsReadBeforeAParseErrorStay) {
  EXPECT_EQ(table_.getString(L"Broken", L"Read"), L"read before the error");
  EXPECT_EQ(table_.getString(L"Broken", L"Unclosed"), L"never closed");

  Table table;
  EXPECT_FALSE(table.load(Path(fixture::TestFile("TinvoloStrings.xml")), false, false));
  EXPECT_TRUE(table.stringExists(L"Broken", L"Read"));
  EXPECT_FALSE(table.load(Path(fixture::TestFile("missing.xml")), false, false));
}

TEST_F(StringTableTest, MissingTextsReadAsTheKeyBetweenTildes) {
  EXPECT_EQ(table_.getString(L"Layers", L"K"), L"~K~");
  EXPECT_EQ(table_.getString(L"Absent", L"K"), L"~K~");
  EXPECT_EQ(table_.getString(L"", L"K"), L"~K~");
  // Asking for an absent category leaves it behind, empty.
  EXPECT_EQ(table_.getStringCount(L"Absent"), 0u);

  EXPECT_EQ(table_.getString(L"Layers_Canvas", '_'), L"Canvas");
  EXPECT_EQ(table_.getString(L"Layers_Nope", '_'), L"~Nope~");
  EXPECT_EQ(table_.getString(L"Str#_7_1", '_'), L"from the last file");  // split at the first separator
  EXPECT_EQ(table_.getString(L"no separator here", '|'), L"no separator here");
}

TEST(StringTableFiles, MissingFilesAreSkipped) {
  fixture::TempDir empty;
  fixture::ScopedBundle bundle(empty.path());
  Table table;
  table.initialize();
  EXPECT_EQ(table.getStringCount(L"Str#"), 0u);
  EXPECT_EQ(table.getString(L"Str#", L"1_11"), L"~1_11~");
}

// The singleton table is the application's own: indexed strings go through it.
TEST(IndexedStrings, FoundAndMissingEntries) {
  std::wstring wide;
  EXPECT_TRUE(GetIndexString(wide, 1, 11));
  EXPECT_EQ(wide, L"There is not enough memory to finish this operation.");
  EXPECT_TRUE(IndexStringExists(1, 11));

  EXPECT_FALSE(GetIndexString(wide, 1, 5));
  EXPECT_EQ(wide, L"~1_5~");
  EXPECT_FALSE(IndexStringExists(1, 5));
  EXPECT_FALSE(GetIndexString(wide, -1, 3));
  EXPECT_EQ(wide, L"~-1_3~");

  TKdStringUTF8 utf8;
  EXPECT_TRUE(GetIndexString(utf8, 1, 239));
  EXPECT_STREQ(utf8.GetUTF8(), "Layer %d");
  EXPECT_FALSE(GetIndexString(utf8, 1, 5));
  EXPECT_STREQ(utf8.GetUTF8(), "~1_5~");

  // The Pascal form always writes what the lookup produced and returns its answer.
  unsigned char buffer[256];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_TRUE(GetIndexString(buffer, 1, 631));
  EXPECT_EQ(p2string(buffer), "Watercolour Layer %d");
  EXPECT_FALSE(GetIndexString(buffer, 1, 5));
  EXPECT_EQ(p2string(buffer), "~1_5~");
  EXPECT_TRUE(GetIndexString(buffer, 400, 22));  // the canvas's first mask has no name of its own
  EXPECT_EQ(buffer[0], 0);
}

TEST(IndexedStrings, PascalFormCutsLongTextsAndMarksForeignCharacters) {
  fixture::TempDir dir;
  const std::string path = dir.Write("s.xml",
                                     "<s><category key='Str#'><string key='32000_1' value='a\xE2\x80\x94" "b'/>"
                                     "<string key='32000_2' value='" + std::string(300, 'x') + "'/></category></s>");
  ASSERT_TRUE(Table::instance()->load(Path(path), false, false));

  unsigned char buffer[256];
  EXPECT_TRUE(GetIndexString(buffer, 32000, 1));
  EXPECT_EQ(p2string(buffer), "a?b");
  EXPECT_TRUE(GetIndexString(buffer, 32000, 2));
  EXPECT_EQ(p2string(buffer), std::string(255, 'x'));
}

TEST(StringSubstitution, DisplayStringsComeFromTheNames) {
  CStringSubstitution* s = CStringSubstitution::getInstance();
  EXPECT_EQ(s, CStringSubstitution::getInstance());
  EXPECT_FALSE(CStringSubstitution::initInstance());

  const std::string prefix = "<str t=00012 i=003>";
  ASSERT_EQ(prefix.size(), 19u);
  std::string out;
  EXPECT_TRUE(s->getDisplayString(prefix + "Soft Brush</str>", out));
  EXPECT_EQ(out, "Soft Brush");
  EXPECT_FALSE(s->getDisplayString(std::string("Plain Name"), out));
  EXPECT_EQ(out, "Plain Name");
  EXPECT_TRUE(s->getDisplayString(prefix, out));
  EXPECT_EQ(out, "");
  // A prefix whose numbers do not read is a plain name.
  EXPECT_FALSE(s->getDisplayString(std::string("<str t=abc i=003>Text</str>"), out));

  // A text longer than 255 bytes is cut to its first 255.
  EXPECT_TRUE(s->getDisplayString(prefix + std::string(300, 'y') + "</str>", out));
  EXPECT_EQ(out, std::string(255, 'y'));

  unsigned char name[256];
  unsigned char display[256];
  c2pstrcpy(name, "Plain Name");
  display[0] = 3;
  EXPECT_TRUE(s->getDisplayString(12, 3, name, display));
  EXPECT_EQ(p2string(display), "Plain Name");
  c2pstrcpy(name, (prefix + "Soft Brush</str>").c_str());
  EXPECT_TRUE(s->getDisplayString(0, 0, name, display));
  EXPECT_EQ(p2string(display), "Soft Brush");

  c2pstrcpy(display, "untouched");
  name[0] = 0;
  EXPECT_FALSE(s->getDisplayString(1, 1, name, display));
  EXPECT_FALSE(s->getDisplayString(1, 1, nullptr, display));
  c2pstrcpy(name, prefix.c_str());  // the embedded text is empty
  EXPECT_FALSE(s->getDisplayString(1, 1, name, display));
  EXPECT_EQ(p2string(display), "untouched");

  unsigned char embedded[256];
  EXPECT_FALSE(CStringSubstitution::getEmbeddedString("<str t=00001 i=001>x", embedded));
  EXPECT_EQ(embedded[0], 0);
}

TEST(StringSubstitution, SubstitutionIndexOfABrushFile) {
  short table = 99;
  short index = 99;
  // The element lies after the first 1,024 bytes of the file.
  EXPECT_TRUE(CStringSubstitution::getSubstitutionIndex(Path(fixture::TestFile("xml/substitution_late.xml")), table, index));
  EXPECT_EQ(table, 7);
  EXPECT_EQ(index, 2);

  table = 99;
  index = 99;
  EXPECT_FALSE(CStringSubstitution::getSubstitutionIndex(Path(fixture::TestFile("xml/substitution_one.xml")), table, index));
  EXPECT_FALSE(CStringSubstitution::getSubstitutionIndex(Path(fixture::TestFile("xml/defaults3.xml")), table, index));
  EXPECT_FALSE(CStringSubstitution::getSubstitutionIndex(Path(fixture::TestFile("xml/missing.xml")), table, index));
  EXPECT_EQ(table, 99);
  EXPECT_EQ(index, 99);

  // A parse error before the attributes: false, nothing stored. After them: the values were read before
  // any fault, wherever the 1,024-byte read blocks end (the fault in the same block or in a later one).
  fixture::TempDir dir;
  EXPECT_FALSE(CStringSubstitution::getSubstitutionIndex(
      Path(dir.Write("bad.xml", "<b><x></b><format-control-parameters substitution-table='1' substitution-index='2'/>")),
      table, index));
  EXPECT_EQ(table, 99);
  EXPECT_EQ(index, 99);
  const std::string element = "<b><format-control-parameters substitution-table='1' substitution-index='2'/>";
  for (size_t padding : {size_t{0}, size_t{2000}}) {
    table = 99;
    index = 99;
    const std::string text = element + std::string(padding, ' ') + "</c>";
    EXPECT_TRUE(CStringSubstitution::getSubstitutionIndex(Path(dir.Write("bad2.xml", text)), table, index))
        << padding;
    EXPECT_EQ(table, 1);
    EXPECT_EQ(index, 2);
  }
}

}  // namespace
