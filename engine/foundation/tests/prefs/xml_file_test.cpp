// Keyed access to an XML preference file: reading, writing, lists and saving.
#include "engine/foundation/prefs/xml_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/tests/resources/fixture.h"
#include "engine/foundation/xml/xml_document.h"

namespace {

using Obx::XmlFile;
using ObxPref::Detail::BadConversion;
using Promise = Ombrix::Tinvolo::Utility::NativePicturePromise;

// Selects the datasource element whose name attribute is ab. Used for writing, it also says what
// to create: the root, the element and its attribute.
const wchar_t kKeyAb[] = L"/preferences/datasource[@name='ab']";

std::wstring WideText(const std::string& s) { return utf8_to_w(s); }

// Binary mode keeps the line ends as they are on disk, so tests can compare exact bytes. A file
// that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document as it would be saved.
std::string Saved(XmlFile& file, const fixture::TempDir& dir) {
  // The name is fixed, so a second call with the same folder replaces the first result, and a test
  // can look at the file again under this name. A failed save is recorded but does not end the
  // test.
  const std::string path = dir.path() + "/saved.xml";
  EXPECT_TRUE(file.Save(WideText(path).c_str()));
  return ReadText(path);
}

// Whether the engine's own XML reader takes the file.
bool WellFormed(const std::string& path) {
  Ombrix::Tinvolo::Utility::XML::Document document;
  return document.load(TKdStringUTF8(path.c_str()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The order in which a directory is iterated is unspecified. Sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Collects the diagnostic lines written while it lives.
class DiagnosticCapture {
 public:
  // The lines live in shared storage, so those of an earlier capture are dropped first.
  DiagnosticCapture() {
    lines().clear();
    set_diagnostic_sink([](char const* line) { lines().push_back(line); });
  }
  // Sets no sink at all instead of the one that was there before, so captures must not be nested:
  // the inner one would end the outer one's recording.
  ~DiagnosticCapture() { set_diagnostic_sink(nullptr); }
  // A static reached through a function, so the sink's lambda needs no capture and the list exists
  // before its first use.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
};

TEST(XmlFileTokenize, SplitsOutsideQuotesOnly) {
  struct Case {
    std::wstring text;
    // A set of single characters, not one string to search for: with both brackets given, the text
    // is split at either of them.
    std::wstring separators;
    std::vector<std::wstring> tokens;
  };
  // The rows fix three rules. Empty tokens are dropped, so three slashes give nothing. A separator
  // inside quotes is plain text, and so is a quote of the other kind. A quote that is never closed
  // runs to the end, so the last row keeps its final slash in the token.
  const std::vector<Case> cases = {
      {L"/preferences/datasource[@name='ab']", L"/", {L"preferences", L"datasource[@name='ab']"}},
      {L"/a/b[@n='x/y]z']/c", L"/", {L"a", L"b[@n='x/y]z']", L"c"}},
      {L"/a/b[@n=\"it's/\"]", L"/", {L"a", L"b[@n=\"it's/\"]"}},
      {L"datasource[@name='a]b'][@flag]", L"][", {L"datasource", L"@name='a]b'", L"@flag"}},
      {L"//a///b/", L"/", {L"a", L"b"}},
      {L"", L"/", {}},
      {L"///", L"/", {}},
      {L"x", L"/", {L"x"}},
      // Text that ends in a quote keeps its last token.
      {L"/a/'b'", L"/", {L"a", L"'b'"}},
      {L"/a/b'/", L"/", {L"a", L"b'/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Obx::Detail::Tokenize(c.text, c.separators), c.tokens) << w_to_utf8(c.text);
}

TEST(XmlFileConcatPaths, JoinsWithOneSlash) {
  struct Case {
    std::wstring first, second, joined;
  };
  // Slashes are trimmed only where the two parts meet, and one is put between them. When one part
  // is empty or nothing but slashes, the other is returned as it is, so a leading slash is neither
  // added nor lost.
  const std::vector<Case> cases = {
      {L"", L"/a", L"/a"},         {L"//", L"b", L"b"},         {L"/a", L"", L"/a"},
      {L"/a", L"//", L"/a"},       {L"/a//", L"//b", L"/a/b"},  {L"/a", L"text()", L"/a/text()"},
      {L"", L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Obx::Detail::ConcatPaths(c.first, c.second), c.joined) << w_to_utf8(c.first) << " + " << w_to_utf8(c.second);
}

TEST(XmlFile, NewStoreHasNothingUntilTheFirstSet) {
  fixture::TempDir dir;
  // A file that does not exist is no error. The store simply starts with an empty document.
  XmlFile file(WideText(dir.path() + "/missing.xml").c_str());
  EXPECT_FALSE(file.Exists(kKeyAb));
  // Not even the document node counts as existing while there is no content.
  EXPECT_FALSE(file.Exists(L"/"));
  EXPECT_FALSE(file.Exists(L"/preferences"));

  // Set to true before each failing read, so the checks prove that Get clears it.
  bool found = true;
  EXPECT_FALSE(file.Get<bool>(kKeyAb, &found));
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(file.Get<std::wstring>(kKeyAb, &found), L"");
  EXPECT_FALSE(found);
  // The second argument decides how a failure is told: with a pointer it is set to false and a
  // default comes back, while with null the call throws. A missing key reads as empty text, which
  // is no number.
  EXPECT_THROW(file.Get<SInt32>(kKeyAb, nullptr), BadConversion);

  // The first write builds the whole path: the root, the datasource, and the name attribute taken
  // from the predicate.
  file.Set<bool>(kKeyAb, true);
  EXPECT_TRUE(file.Exists(kKeyAb));
  EXPECT_TRUE(file.Get<bool>(kKeyAb, &found));
  EXPECT_TRUE(found);
  // A new document gets a declaration and four blanks of indentation for each level, and a true
  // bool is stored as 1.
  EXPECT_EQ(Saved(file, dir),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<preferences>\n"
            "    <datasource name=\"ab\">1</datasource>\n"
            "</preferences>\n");
  // Nothing is written until Save.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing.xml"));
}

TEST(XmlFile, SetReplacesAndNewNamesFollowInOrder) {
  fixture::TempDir dir;
  // An empty name gives a store with no file behind it. It can still be saved under a name passed
  // to Save.
  XmlFile file(L"");
  file.Set<SInt32>(L"/preferences/datasource[@name='zeta']", 1);
  file.Set<SInt32>(L"/preferences/datasource[@name='alpha']", 2);
  // Finds the element made by the first call and changes its text in place, so zeta stays ahead of
  // alpha.
  file.Set<SInt32>(L"/preferences/datasource[@name='zeta']", -3);
  // The store keeps text only and no type, so a key that held a number can take a string.
  file.Set<std::wstring>(L"/preferences/datasource[@name='alpha']", L"two");
  EXPECT_EQ(file.Get<SInt32>(L"/preferences/datasource[@name='zeta']", nullptr), -3);
  EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource[@name='alpha']", nullptr), L"two");
  EXPECT_EQ(file.GetSequence<std::wstring>(L"/preferences/datasource/@name", nullptr),
            (std::vector<std::wstring>{L"zeta", L"alpha"}));
  EXPECT_EQ(Saved(file, dir),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<preferences>\n"
            "    <datasource name=\"zeta\">-3</datasource>\n"
            "    <datasource name=\"alpha\">two</datasource>\n"
            "</preferences>\n");
}

TEST(XmlFile, ValuesOfEveryTypeKeepTheirTextForm) {
  XmlFile file(L"");
  const std::wstring key = L"/preferences/datasource[@name='v']";
  // The lowest value of a short, where a mistake in handling the sign would show.
  file.Set<short>(key.c_str(), -32768);
  EXPECT_EQ(file.Get<short>(key.c_str(), nullptr), -32768);
  file.Set<UInt32>(key.c_str(), 4294967295u);
  // Unsigned values are written in signed form: 4294967295 less 2 to the power of 32 is -1.
  // Reading the key as UInt32 turns that back into 4294967295, while other readers of the file
  // will see the -1.
  EXPECT_EQ(file.Get<std::wstring>(key.c_str(), nullptr), L"-1");
  EXPECT_EQ(file.Get<UInt32>(key.c_str(), nullptr), 4294967295u);
  file.Set<float>(key.c_str(), 0.25f);
  EXPECT_EQ(file.Get<std::wstring>(key.c_str(), nullptr), L"0.25");
  EXPECT_EQ(file.Get<float>(key.c_str(), nullptr), 0.25f);
  file.Set<TKdStringUTF8>(key.c_str(), TKdStringUTF8(std::wstring(L"Caf\u00e9 \u00e0 <&> \u4e2d")));
  EXPECT_EQ(static_cast<std::wstring>(file.Get<TKdStringUTF8>(key.c_str(), nullptr)), L"Caf\u00e9 \u00e0 <&> \u4e2d");
  bool found = false;
  // The element still holds the text set just before. Reading it as a picture promise counts as
  // found all the same, unlike a number or a bool, which would need fitting text.
  file.Get<Promise>(key.c_str(), &found);
  EXPECT_TRUE(found);
}

TEST(XmlFile, TextThatDoesNotConvertFailsWithoutLosingThePath) {
  fixture::TempDir dir;
  const std::string path = dir.Write("p.xml",
                                     "<preferences><datasource name='t'>true</datasource>"
                                     "<datasource name='y'>yes</datasource>"
                                     "<datasource name='e'></datasource>"
                                     "<datasource name='n'>12</datasource></preferences>");
  XmlFile file(WideText(path).c_str());
  bool found = false;
  EXPECT_TRUE(file.Get<bool>(L"/preferences/datasource[@name='t']", &found));
  EXPECT_TRUE(found);
  // The element is there, but its text is no bool. Found therefore means that a value was
  // obtained, not that the key exists.
  EXPECT_FALSE(file.Get<bool>(L"/preferences/datasource[@name='y']", &found));
  EXPECT_FALSE(found);

  // An element without text exists and reads as the empty text, which is no bool.
  EXPECT_TRUE(file.Exists(L"/preferences/datasource[@name='e']"));
  // The same empty text that a missing key gives. Only the flag, true here, tells the two apart.
  EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource[@name='e']", &found), L"");
  EXPECT_TRUE(found);
  EXPECT_FALSE(file.Get<bool>(L"/preferences/datasource[@name='e']", &found));
  EXPECT_FALSE(found);

  // A failed read leaves no composed path behind: the next absolute key reads as itself.
  EXPECT_THROW(file.Get<short>(L"/preferences/datasource[@name='y']", nullptr), BadConversion);
  // The read before this one threw halfway through its work. Were its path still in place, this
  // key would be added to it and select nothing.
  EXPECT_EQ(file.Get<short>(L"/preferences/datasource[@name='n']", &found), 12);
  EXPECT_TRUE(found);

  // Reading takes any expression; one that selects no node, or does not compile, finds nothing.
  EXPECT_TRUE(file.Exists(L"datasource[@name='n']"));
  // A key without a leading slash is resolved from the root element, so it finds the children of
  // preferences. This holds for reading only, as Set refuses such a key.
  EXPECT_EQ(file.Get<short>(L"datasource[@name='n']", nullptr), 12);
  // The last datasource is the one named n, hence 12.
  EXPECT_EQ(file.Get<short>(L"/preferences/datasource[last()]", nullptr), 12);
  // This expression yields a number and not nodes, so there is nothing that could exist.
  EXPECT_FALSE(file.Exists(L"count(/preferences/datasource)"));
  // The closing bracket is missing, so the expression does not compile. The next one uses a
  // variable that nobody has defined. Both end in a plain false and no exception.
  EXPECT_FALSE(file.Exists(L"/preferences/datasource[@name='n'"));
  EXPECT_FALSE(file.Exists(L"/preferences/datasource[@name=$x]"));
  EXPECT_FALSE(file.Exists(nullptr));
}

TEST(XmlFile, QuotedSlashesAndBracketsStayInThePredicateValue) {
  XmlFile file(L"");
  // Split at every slash and bracket, this key would fall apart into wrong steps. The quotes keep
  // the whole of a/b]c[d as the value to match, and as the attribute value to create.
  const wchar_t key[] = L"/preferences/datasource[@name='a/b]c[d']";
  file.Set<SInt32>(key, 5);
  EXPECT_EQ(file.Get<SInt32>(key, nullptr), 5);
  EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource/@name", nullptr), L"a/b]c[d");
  const wchar_t doubleQuoted[] = L"/preferences/datasource[@name=\"it's\"]";
  file.Set<SInt32>(doubleQuoted, 6);
  // The name differs from the first one, so Set added a second datasource, found here by its
  // position. Double quotes around the value are what allow the apostrophe in it.
  EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource[2]/@name", nullptr), L"it's");
  EXPECT_EQ(file.Get<SInt32>(doubleQuoted, nullptr), 6);
}

TEST(XmlFile, PresencePredicatesAndSeveralPredicates) {
  fixture::TempDir dir;
  XmlFile file(WideText(dir.Write("p.xml", "<root><item flag='old'>x</item></root>")).c_str());
  // An existing element with the attribute matches whatever its value.
  file.Set<std::wstring>(L"/root/item[@flag]", L"y");
  // The old value of the attribute is still there, so the write changed the text of the existing
  // item and left its attribute alone.
  EXPECT_EQ(file.Get<std::wstring>(L"/root/item[@flag='old']", nullptr), L"y");
  // A new element gets the attribute with the empty value, and every predicate of the step.
  file.Set<std::wstring>(L"/root/other[@flag][@kind='k']", L"z");
  // A predicate without a value can only say that the attribute must be present, so creation gives
  // it the empty string.
  EXPECT_EQ(file.Get<std::wstring>(L"/root/other[@flag=''][@kind='k']", nullptr), L"z");
  // Predicates must all match: a differing value makes a new element.
  file.Set<std::wstring>(L"/root/other[@flag][@kind='j']", L"w");
  // The first element matches the flag but has k as its kind, not j. It stays unchanged and the
  // new one follows it.
  EXPECT_EQ(file.GetSequence<std::wstring>(L"/root/other", nullptr), (std::vector<std::wstring>{L"z", L"w"}));
}

TEST(XmlFile, AttributeStepKeys) {
  XmlFile file(L"");
  // The element is made when missing; the value goes into the attribute.
  file.Set<SInt32>(L"/preferences/window/@width", 640);
  file.Set<SInt32>(L"/preferences/window/@height", 480);
  // Writes to the attribute made two lines above, so 640 is replaced.
  file.Set<SInt32>(L"/preferences/window/@width", 800);
  EXPECT_EQ(file.Get<SInt32>(L"/preferences/window/@width", nullptr), 800);
  EXPECT_EQ(file.Get<SInt32>(L"/preferences/window/@height", nullptr), 480);
  // Exactly one window, with empty text: all three writes went to the same element, and none of
  // them touched its content.
  EXPECT_EQ(file.GetSequence<std::wstring>(L"/preferences/window", nullptr), std::vector<std::wstring>{L""});
  // An attribute step after a predicate.
  file.Set<bool>(L"/preferences/datasource[@name='ab']/@locked", true);
  EXPECT_TRUE(file.Get<bool>(L"/preferences/datasource[@name='ab']/@locked", nullptr));
  // The attribute key created the element along with its predicate attribute, so the element key
  // now finds it, without text.
  EXPECT_EQ(file.Get<std::wstring>(kKeyAb, nullptr), L"");
  // A key ending in "]" is an element key even when its last "/" is followed by "@".
  file.Set<SInt32>(L"/preferences/datasource[@name='x/@y']", 9);
  EXPECT_EQ(file.Get<SInt32>(L"/preferences/datasource[@name='x/@y']", nullptr), 9);
}

TEST(XmlFile, KeysOutsideTheWritingSubsetStoreNothing) {
  fixture::TempDir dir;
  XmlFile file(L"");
  const std::vector<std::wstring> refused = {
      L"",
      L"/",
      L"a",
      L"preferences/datasource",         // no leading "/"
      L"/preferences/",                  // trailing "/"
      L"/preferences/bad name",          // not an XML name
      L"/preferences/item[1]",           // positional predicates are for reading only
      L"/preferences/item[@a b='x']",    // attribute name with a blank
      L"/preferences/./item",
      L"/preferences/item/@",            // empty attribute name
      L"/preferences/item/@1st",
      L"/preferences/item/text()",
      L"/preferences/a\u00D7b",          // the multiplication sign is no name character
      L"/preferences/\u0300accent",      // a combining mark cannot start a name
      L"/preferences/item/@n\u00F7",     // nor is the division sign
      L"/preferences/item[@\u2190='x']", // an arrow, in a predicate's attribute
  };
  for (const std::wstring& key : refused) {
    // Both ways of writing have to refuse the same keys, and to return normally when they do.
    file.Set<SInt32>(key.c_str(), 1);
    file.SetSequence<Promise>(key.c_str(), {Promise()}, L"listElement");
  }
  // Here the key is fine and the name of the items is not. The list element must not be created
  // either, or the check below would find it.
  file.SetSequence<Promise>(L"/preferences/list", {Promise()}, L"bad name");
  // Only the declaration is left, so no refused key created the valid steps before its bad one. A
  // key such as /preferences/bad name leaves no preferences element behind.
  EXPECT_EQ(Saved(file, dir), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TEST(XmlFile, NamesOfOtherScriptsAreStoredAndLoadAgain) {
  fixture::TempDir dir;
  // A null name works like an empty one and gives an empty document.
  XmlFile file(nullptr);
  // Puts letters outside ASCII into every place a name can take: the root, a child element and an
  // attribute.
  file.Set<std::wstring>(L"/pr\u00E9f\u00E9rences/\u8A2D\u5B9A/@\u00E9t\u00E9", L"oui");
  const std::string saved = (std::filesystem::path(dir.path()) / "saved.xml").string();
  ASSERT_TRUE(file.Save(WideText(saved).c_str()));
  // The engine's own reader is asked as well, since a store that loads its own output proves
  // nothing about other readers.
  EXPECT_TRUE(WellFormed(saved));
  EXPECT_EQ(XmlFile(WideText(saved).c_str())
                .Get<std::wstring>(L"/pr\u00E9f\u00E9rences/\u8A2D\u5B9A/@\u00E9t\u00E9", nullptr),
            L"oui");
}

TEST(XmlFile, ASecondRootElementIsNeverMade) {
  fixture::TempDir dir;
  const std::string path = dir.Write("p.xml", "<settings><a>1</a></settings>");
  XmlFile file(WideText(path).c_str());
  // The key starts at preferences, but the root is settings. An XML document has a single root
  // element, so the write is dropped without an exception.
  file.Set<SInt32>(kKeyAb, 2);
  EXPECT_FALSE(file.Exists(kKeyAb));
  file.Set<SInt32>(L"/settings/b", 3);
  EXPECT_EQ(file.Get<SInt32>(L"/settings/b", nullptr), 3);
  // The loaded file had no declaration, and none is added. The indentation is redone with four
  // blanks.
  EXPECT_EQ(Saved(file, dir), "<settings>\n    <a>1</a>\n    <b>3</b>\n</settings>\n");
}

TEST(XmlFile, Sequences) {
  fixture::TempDir dir;
  XmlFile file(L"");
  bool found = false;
  // A key that selects nothing: an empty list, and success.
  EXPECT_TRUE(file.GetSequence<Promise>(L"/preferences/datasource[@name='l']/listElement", &found).empty());
  EXPECT_TRUE(found);

  const wchar_t key[] = L"/preferences/datasource[@name='l']";
  // Takes the key of the element that holds the list, while reading takes the key of the items:
  // the item name is passed apart here and becomes the last step there.
  file.SetSequence<Promise>(key, {Promise(), Promise(), Promise()}, L"listElement");
  EXPECT_EQ(file.GetSequence<Promise>(L"/preferences/datasource[@name='l']/listElement", &found).size(), 3u);
  EXPECT_TRUE(found);
  // A new list replaces the children; an empty one leaves the element without children.
  file.SetSequence<SInt32>(key, {7, 8}, L"listElement");
  EXPECT_EQ(file.GetSequence<SInt32>(L"/preferences/datasource[@name='l']/listElement", nullptr),
            (std::vector<SInt32>{7, 8}));
  file.SetSequence<SInt32>(key, {}, L"listElement");
  EXPECT_TRUE(file.Exists(key));
  // Matches children of any kind, so it also rules out leftover text, which a search for
  // listElement would miss.
  EXPECT_FALSE(file.Exists(L"/preferences/datasource[@name='l']/node()"));
  EXPECT_EQ(Saved(file, dir),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<preferences>\n"
            "    <datasource name=\"l\" />\n"
            "</preferences>\n");
}

TEST(XmlFile, SequencesOfAttributesAndFailingItems) {
  fixture::TempDir dir;
  // The third value is no number while the fourth is, which shows whether reading goes on after a
  // failure.
  XmlFile file(WideText(dir.Write("p.xml", "<r><item v='1'/><item v='2'/><item v='x'/><item v='4'/></r>")).c_str());
  bool found = true;
  // Reading stops at the first value that does not convert: 1 and 2 are returned, x fails, and 4
  // is never reached. The caller gets a shortened list, so the flag has to be checked before it is
  // used.
  EXPECT_EQ(file.GetSequence<SInt32>(L"/r/item/@v", &found), (std::vector<SInt32>{1, 2}));
  EXPECT_FALSE(found);
  // Without a flag to report through, the same failure throws and no partial list comes back.
  EXPECT_THROW(file.GetSequence<SInt32>(L"/r/item/@v", nullptr), BadConversion);
  // Every value is valid as text, so the same key gives all four.
  EXPECT_EQ(file.GetSequence<std::wstring>(L"/r/item/@v", &found), (std::vector<std::wstring>{L"1", L"2", L"x", L"4"}));
  EXPECT_TRUE(found);
  // The failure left no path behind.
  EXPECT_EQ(file.Get<SInt32>(L"/r/item[2]/@v", nullptr), 2);
}

TEST(XmlFile, LoadedContentIsKeptAndValuesSurviveAReload) {
  fixture::TempDir dir;
  // The declaration names a one-byte encoding, in which the byte E9 is the letter é. The reader
  // has to honour this, since E9 followed by a less-than sign is not valid UTF-8.
  const std::string path = dir.Write("UserPrefs.xml",
                                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                     "<!-- kept -->\n"
                                     "<preferences>\n"
                                     "  <datasource name=\"a\">caf\xE9</datasource>\n"
                                     "  <other keep=\"yes\"><child/></other>\n"
                                     "</preferences>\n");
  {
    XmlFile file(WideText(path).c_str());
    EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr), L"caf\u00e9");
    // Blanks at the start, a double blank and a tab at the end: each would be lost if text were
    // trimmed or collapsed on the way out or in.
    file.Set<std::wstring>(L"/preferences/datasource[@name='b']", L"  two  blanks \u00e9\u4e2d\t");
    // Text of nothing but blanks is easily taken for indentation, so it has a case of its own.
    file.Set<std::wstring>(L"/preferences/datasource[@name='c']", L"   ");
    EXPECT_TRUE(file.Save(WideText(path).c_str()));
  }
  // The é is now two bytes, C3 A9, and the declaration says UTF-8 to match. Comments and elements
  // that no key has touched are kept, but the file's own indentation is not.
  EXPECT_EQ(ReadText(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- kept -->\n"
            "<preferences>\n"
            "    <datasource name=\"a\">caf\xC3\xA9</datasource>\n"
            "    <other keep=\"yes\">\n"
            "        <child />\n"
            "    </other>\n"
            "    <datasource name=\"b\">  two  blanks \xC3\xA9\xE4\xB8\xAD\t</datasource>\n"
            "    <datasource name=\"c\">   </datasource>\n"
            "</preferences>\n");
  XmlFile reloaded(WideText(path).c_str());
  EXPECT_EQ(reloaded.Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr), L"caf\u00e9");
  EXPECT_EQ(reloaded.Get<std::wstring>(L"/preferences/datasource[@name='b']", nullptr), L"  two  blanks \u00e9\u4e2d\t");
  EXPECT_EQ(reloaded.Get<std::wstring>(L"/preferences/datasource[@name='c']", nullptr), L"   ");
  EXPECT_TRUE(reloaded.Exists(L"/preferences/other[@keep='yes']/child"));
}

TEST(XmlFile, AFileThatDoesNotParseIsReportedAndKeepsWhatWasRead) {
  fixture::TempDir dir;
  // The text breaks off inside the second datasource, after the first one is complete.
  const std::string path = dir.Write("p.xml", "<preferences><datasource name='a'>1</datasource><datasource name='b'>2");
  // Has to exist before the store, because the file is read and the problem reported in the
  // constructor.
  DiagnosticCapture capture;
  XmlFile file(WideText(path).c_str());
  // Asserted and not just expected, as the next line reads the first entry and must not do so on
  // an empty list.
  ASSERT_EQ(DiagnosticCapture::lines().size(), 1u);
  EXPECT_NE(DiagnosticCapture::lines()[0].find(path), std::string::npos);
  // The constructor does not throw or discard the document, so the part before the break can still
  // be read.
  EXPECT_EQ(file.Get<SInt32>(L"/preferences/datasource[@name='a']", nullptr), 1);
}

TEST(XmlFile, SaveReplacesTheFileWhole) {
  fixture::TempDir dir;
  const std::string path = dir.Write("prefs/UserPrefs.xml", "<preferences><datasource name='a'>old</datasource></preferences>");
  XmlFile file(WideText(path).c_str());
  file.Set<std::wstring>(L"/preferences/datasource[@name='a']", L"new");
  // Narrower than what a new file usually gets, so the check below can tell kept permissions from
  // fresh ones.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(file.Save(WideText(path).c_str()));
  EXPECT_EQ(XmlFile(WideText(path).c_str()).Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr), L"new");
  // No temporary file is left, and the permissions of the replaced file are kept.
  EXPECT_EQ(FolderEntries(dir.path() + "/prefs"), std::vector<std::string>{"UserPrefs.xml"});
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(XmlFile, AFailedSaveKeepsThePreviousFileAndReturnsNormally) {
  fixture::TempDir dir;
  XmlFile file(L"");
  file.Set<SInt32>(kKeyAb, 1);
  DiagnosticCapture capture;

  // A missing folder: nothing is written.
  const std::string missing = dir.path() + "/no/such/folder/UserPrefs.xml";
  EXPECT_FALSE(file.Save(WideText(missing).c_str()));
  // Looks at the first missing folder, which shows that no part of the path was created.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no"));
  // An empty name and a null one are refused like any other failed save: with false and a
  // diagnostic line.
  EXPECT_FALSE(file.Save(L""));
  EXPECT_FALSE(file.Save(nullptr));

  // The rename cannot replace a folder: what was there stays, and the temporary file goes.
  const std::string occupied = dir.Write("taken/inside.txt", "keep");
  EXPECT_FALSE(file.Save(WideText(dir.path() + "/taken").c_str()));
  EXPECT_EQ(ReadText(occupied), "keep");
  // The new content is written next to the target before the rename, so a leftover file would
  // appear in this listing.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"taken"});
  // One line for each failed save: the missing folder, the empty name, the null name and the
  // occupied name.
  EXPECT_EQ(DiagnosticCapture::lines().size(), 4u);

  // The document is unchanged and still saves.
  EXPECT_TRUE(file.Save(WideText(dir.path() + "/ok.xml").c_str()));
  EXPECT_EQ(XmlFile(WideText(dir.path() + "/ok.xml").c_str()).Get<SInt32>(kKeyAb, nullptr), 1);
}

}  // namespace

namespace {

// Whether the engine's event XML reader, which takes well-formed XML only, reads the whole file.
TEST(XmlFile, TheSavedFileAlwaysLoadsAgain) {
  // Damaged declarations and one out of place: each save writes one well-formed declaration first.
  const char* const loaded[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"<preferences/>",
      "<?xml version=1.0?><preferences/>",
      "<?xml version=\"1.0\" x=\"?>\"?><preferences/>",
      "<!-- first --><?xml version=\"1.0\"?><preferences/>",
      "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><preferences/>",
  };
  fixture::TempDir dir;
  const std::string saved = dir.path() + "/saved.xml";
  for (const char* text : loaded) {
    // Keeps the complaints about the damaged text out of the test output. Their number is not
    // checked.
    DiagnosticCapture capture;
    XmlFile file(WideText(dir.Write("damaged.xml", text)).c_str());
    file.Set<std::wstring>(L"/preferences/datasource[@name='a']", L"kept");
    // Ends the test on failure, because the checks below would otherwise read the file that an
    // earlier round saved under the same name.
    ASSERT_TRUE(file.Save(WideText(saved).c_str())) << text;
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(ReadText(saved).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text;
    // XML allows a declaration only at the start of the document. A damaged or second one kept
    // further down would fail here, although the prefix is right.
    EXPECT_TRUE(WellFormed(saved)) << text;
    EXPECT_EQ(XmlFile(WideText(saved).c_str()).Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr),
              L"kept")
        << text;
  }
}

TEST(XmlFile, WhatALoadedFileHoldsThatXmlDoesNotIsMadeWellFormedOnSave) {
  // Read leniently, written strictly: names with characters no XML name holds are escaped (a clash with an
  // attribute already there drops the escaped one), bytes that are no UTF-8 become U+FFFD, a comment loses
  // its "--", and a processing instruction without a proper target is dropped.
  fixture::TempDir dir;
  // The literals are split because a hex escape in C++ takes every hex digit that follows it:
  // without the break, the b would become part of the escape before it.
  const std::string loaded = std::string("<preferences>") +
                             "<a\xC3\x97" "b n\xC3\xB7=\"1\" n_x00F7_=\"kept\">x\xFFy</a\xC3\x97" "b>"
                             "<!-- one -- two -->"
                             "<?\xC3\x97pi data?>"
                             "<ok\xC3\xA9 v=\"\xEF\xBF\xBE\"/>"
                             "</preferences>";
  XmlFile file(WideText(dir.Write("loaded.xml", loaded)).c_str());
  const std::string text = Saved(file, dir);
  EXPECT_TRUE(WellFormed(dir.path() + "/saved.xml")) << text;
  // The character U+00D7 in the element name becomes _x00D7_. The attribute with U+00F7 would
  // become n_x00F7_, which is already taken, so the one holding 1 is dropped and kept stays. The
  // stray byte FF in the text turns into U+FFFD, the bytes EF BF BD.
  EXPECT_NE(text.find("<a_x00D7_b n_x00F7_=\"kept\">x\xEF\xBF\xBDy</a_x00D7_b>"), std::string::npos) << text;
  // Two hyphens in a row may not stand inside an XML comment, so a blank is put between them.
  EXPECT_NE(text.find("<!-- one - - two -->"), std::string::npos) << text;
  EXPECT_EQ(text.find("pi data"), std::string::npos) << text;
  // The bytes EF BF BE are proper UTF-8 for U+FFFE, but XML does not allow that character, so it
  // is replaced too. The é in the element name is a valid name character and stays unescaped.
  EXPECT_NE(text.find("<ok\xC3\xA9 v=\"\xEF\xBF\xBD\""), std::string::npos) << text;
  // The document in memory keeps what was read.
  EXPECT_TRUE(file.Exists(L"/preferences/a\u00D7b"));
}

TEST(XmlFile, ControlCharactersXmlCannotHoldAreNotSaved) {
  // U+0015 and U+0001 have no form in XML 1.0, not even &#21;; tab, line feed and carriage return do.
  fixture::TempDir dir;
  XmlFile file(nullptr);
  // Split like the literal in the test above: b and c are hex digits and would be drawn into the
  // escapes before them.
  file.Set<std::wstring>(L"/preferences/datasource[@name='a']", L"a\x15" L"b\x01" L"c\td");
  file.Set<std::wstring>(L"/preferences/datasource[@name='b']/@note", L"x\x15y");
  const std::string text = Saved(file, dir);
  // A numeric reference would not help, since XML 1.0 forbids the character in that form as well
  // and a strict reader would reject the file.
  EXPECT_EQ(text.find("&#21;"), std::string::npos);
  EXPECT_TRUE(WellFormed(dir.path() + "/saved.xml"));
  XmlFile reloaded(WideText(dir.path() + "/saved.xml").c_str());
  // The control characters vanish without a substitute, unlike the invalid ones in the test above,
  // which become U+FFFD. A value holding them is therefore shorter after a reload: a, b, c, a tab
  // and d.
  EXPECT_EQ(reloaded.Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr), L"abc\td");
  // Attribute values go through the same filter as element text.
  EXPECT_EQ(reloaded.Get<std::wstring>(L"/preferences/datasource[@name='b']/@note", nullptr), L"xy");
  // The document in memory keeps what was set.
  EXPECT_EQ(file.Get<std::wstring>(L"/preferences/datasource[@name='a']", nullptr), L"a\x15" L"b\x01" L"c\td");
}

}  // namespace
