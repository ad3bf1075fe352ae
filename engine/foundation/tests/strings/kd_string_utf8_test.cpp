// The general string: encodings, positions in UTF-16 units, non-literal equality, editing, searching.
#include "engine/foundation/strings/kd_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TKdStringUTF8 U8(const char* utf8) {
  TKdStringUTF8 s;
  s.FromUTF8(utf8);
  return s;
}

std::string Text(TKdStringUTF8 const& s) { return s.GetUTF8(); }

TEST(KdStringUTF8, EachEntryPointReadsItsEncoding) {
  const char e_acute_utf8[] = "\xC3\xA9";
  TKdStringUTF8 from_utf8;
  from_utf8.FromCPtr(e_acute_utf8);
  EXPECT_EQ(from_utf8.Length(), 1u);
  EXPECT_EQ(Text(from_utf8), "\xC3\xA9");

  // The same bytes read in the system encoding (Latin-1) are two characters: Ã and ©.
  const TKdStringUTF8 from_system(e_acute_utf8);
  EXPECT_EQ(from_system.Length(), 2u);
  EXPECT_EQ(Text(from_system), "\xC3\x83\xC2\xA9");

  struct Case {
    TKdStringUTF8 s;
    const char* utf8;
  };
  const unsigned char pascal[] = {4, 'c', 'a', 'f', 0xE9};
  const unsigned char pascal_with_zero[] = {4, 'a', 0, 'b', 'c'};
  TKdString15 fixed;
  fixed.FromCPtr("na\xEFve");
  const Case cases[] = {
      {TKdStringUTF8("caf\xE9"), "caf\xC3\xA9"},
      {TKdStringUTF8(std::string("caf\xE9\0tail", 9)), "caf\xC3\xA9"},  // up to the first zero byte
      {TKdStringUTF8(fixed), "na\xC3\xAFve"},
      {TKdStringUTF8(pascal), "caf\xC3\xA9"},
      {TKdStringUTF8(pascal_with_zero), "a"},
      {TKdStringUTF8(static_cast<unsigned char const*>(nullptr)), ""},
      {TKdStringUTF8(static_cast<char const*>(nullptr)), ""},
      {TKdStringUTF8('\xE9'), "\xC3\xA9"},
      {TKdStringUTF8('\0'), ""},
      {TKdStringUTF8(std::wstring(L"\u00e9\U0001F600")), "\xC3\xA9\xF0\x9F\x98\x80"},
      {TKdFile::GetSeparator(), "/"},
  };
  for (auto const& c : cases) EXPECT_EQ(Text(c.s), c.utf8);

  TKdStringUTF8 s;
  s = std::string("\xE9t\xE9");
  EXPECT_EQ(Text(s), "\xC3\xA9t\xC3\xA9");
  s = fixed;
  EXPECT_EQ(s.Length(), 5u);
  s = "\xFF";
  EXPECT_EQ(Text(s), "\xC3\xBF");
  s = std::wstring(L"wide");
  EXPECT_EQ(Text(s), "wide");
  s.FromPPtr(pascal);
  EXPECT_EQ(Text(s), "caf\xC3\xA9");
  s += '\xE9';
  s += '\0';  // a zero byte appends nothing
  EXPECT_EQ(Text(s), "caf\xC3\xA9\xC3\xA9");
}

TEST(KdStringUTF8, SurrogatePairsCountTwoUnits) {
  const TKdStringUTF8 smile = U8("a\xF0\x9F\x98\x80z");  // U+1F600
  EXPECT_EQ(smile.Length(), 4u);
  const std::wstring wide = smile;
  ASSERT_EQ(wide.size(), 3u);  // fewer wide elements than UTF-16 units
  EXPECT_EQ(wide[1], static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(w_to_utf8(wide), "a\xF0\x9F\x98\x80z");
  EXPECT_EQ(smile.SubString(1, 2), U8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(smile.Find(U8("z"), 0), 3);

  TKdStringUTF8 built;
  built += static_cast<unsigned short>(0xD83D);
  built += static_cast<unsigned short>(0xDE00);
  EXPECT_EQ(Text(built), "\xF0\x9F\x98\x80");

  // A lone surrogate has no UTF-8 or UTF-32 form: U+FFFD in UTF-8, '?' in a wide string, and no
  // system-encoding form at all.
  const TKdStringUTF8 lone = smile.SubString(0, 2);
  EXPECT_EQ(Text(lone), "a\xEF\xBF\xBD");
  EXPECT_EQ(std::wstring(lone), L"a?");
  EXPECT_EQ(std::string(lone), "");
  unsigned char p[256];
  EXPECT_FALSE(lone.ToPPtr(p));
}

TEST(KdStringUTF8, MalformedUTF8BecomesReplacementCharacters) {
  struct Case {
    const char* bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {"ok\xC3", "ok\xEF\xBF\xBD"},                           // truncated two-byte sequence at the end
      {"\xE2\x82", "\xEF\xBF\xBD"},                           // truncated three-byte sequence
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                       // truncated four-byte sequence
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                         // interrupted sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"a\x80" "b", "a\xEF\xBF\xBD" "b"},                     // stray continuation byte
  };
  for (auto const& c : cases) {
    EXPECT_EQ(Text(U8(c.bytes)), c.utf8) << c.bytes;
    // utf8_to_w says "not valid" with an empty result instead.
    EXPECT_EQ(utf8_to_w(c.bytes), L"") << c.bytes;
  }
}

TEST(KdStringUTF8, EqualityIsCanonical) {
  const TKdStringUTF8 precomposed = U8("caf\xC3\xA9");  // é as U+00E9
  const TKdStringUTF8 decomposed = U8("cafe\xCC\x81");  // e + U+0301
  EXPECT_EQ(precomposed.Length(), 4u);
  EXPECT_EQ(decomposed.Length(), 5u);
  EXPECT_TRUE(precomposed == decomposed);
  EXPECT_FALSE(precomposed != decomposed);
  // Combining marks of different classes in either order: dot below (220) and circumflex (230).
  EXPECT_TRUE(U8("a\xCC\xA3\xCC\x82") == U8("a\xCC\x82\xCC\xA3"));
  EXPECT_TRUE(U8("\xE1\xBA\xAD") == U8("a\xCC\x82\xCC\xA3"));  // U+1EAD
  EXPECT_FALSE(U8("cafe") == precomposed);
  EXPECT_FALSE(U8("ABC") == U8("abc"));
  EXPECT_TRUE(TKdStringUTF8() == U8(""));

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case ignoring_case[] = {
      {"ABC", "abc", true},
      {"Caf\xC3\xA9", "CAFE\xCC\x81", true},
      {"Stra\xC3\x9F" "e", "STRASSE", true},
      {"\xCE\xA3\xCE\xA5\xCE\x9D", "\xCF\x83\xCF\x85\xCE\xBD", true},  // Greek
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"", "", true},
  };
  for (auto const& c : ignoring_case) {
    EXPECT_EQ(U8(c.a).IsEqualNotCaseSensitive(U8(c.b)), c.equal) << c.a << " / " << c.b;
  }
}

TEST(KdStringUTF8, EditingClampsPositions) {
  TKdStringUTF8 s = U8("hello");
  s.InsertStr(U8(" world"), 99);  // beyond the end: appended
  EXPECT_EQ(Text(s), "hello world");
  s.InsertStr(U8(">"), 0);
  EXPECT_EQ(Text(s), ">hello world");
  s.InsertStr(s, 1);
  EXPECT_EQ(Text(s), ">>hello worldhello world");

  s = U8("abcdef");
  EXPECT_TRUE(s.EraseStr(2, 2));
  EXPECT_EQ(Text(s), "abef");
  EXPECT_TRUE(s.EraseStr(3, 100));
  EXPECT_EQ(Text(s), "abe");
  EXPECT_TRUE(s.EraseStr(50, 1));  // a start beyond the end deletes nothing
  EXPECT_EQ(Text(s), "abe");

  s = U8("abcdef");
  EXPECT_EQ(Text(s.SubString(2, 3)), "cde");
  EXPECT_EQ(Text(s.SubString(4, 100)), "ef");
  EXPECT_EQ(Text(s.SubString(6, 1)), "");
  EXPECT_EQ(Text(s.SubString(100, 1)), "");

  s.SetLength(10);  // never lengthens
  EXPECT_EQ(Text(s), "abcdef");
  s.SetLength(2);
  EXPECT_EQ(Text(s), "ab");
  s.Empty();
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_STREQ(s.GetUTF8(), "");
}

TEST(KdStringUTF8, Searching) {
  const TKdStringUTF8 s = U8("abcabc");
  EXPECT_EQ(s.SearchStr(U8("bc"), 0), 1);
  EXPECT_EQ(s.SearchStr(U8("bc"), 2), 4);
  EXPECT_EQ(s.Find(U8("bc"), 5), -1);
  EXPECT_EQ(s.Find(U8("abc"), 6), -1);
  EXPECT_EQ(s.Find(U8("a"), 1000), -1);  // a start beyond the end finds nothing
  EXPECT_EQ(s.Find(TKdStringUTF8(), 0), -1);
  EXPECT_EQ(s.FindCharPos('c', 3), 5);
  EXPECT_EQ(s.FindCharPos('\0', 0), -1);

  EXPECT_EQ(s.FindPosFromRight(U8("bc")), 4);
  EXPECT_EQ(s.FindPosFromRight(U8("bc"), 4), 1);  // "bc" at 4 does not lie inside 0..4
  EXPECT_EQ(s.FindPosFromRight(U8("bc"), 5), 4);
  EXPECT_EQ(s.FindPosFromRight(U8("bc"), 999), 4);
  EXPECT_EQ(s.FindPosFromRight(U8("abc"), 1), -1);
  EXPECT_EQ(s.FindPosFromRight(U8("abcabcd")), -1);
  EXPECT_EQ(TKdStringUTF8().FindPosFromRight(U8("a")), -1);
  EXPECT_EQ(s.FindPosFromRight(TKdStringUTF8()), -1);

  TKdStringUTF8 with_zero = U8("ab");
  with_zero += static_cast<unsigned short>(0);
  struct Case {
    UInt32 index;
    const char* what;
    bool expected;
  };
  const Case cases[] = {
      {0, "a", true}, {1, "bcd", true}, {1, "a", false}, {0, "", false}, {2, "", false}, {3, "a", false},
  };
  for (auto const& c : cases) EXPECT_EQ(with_zero.IsCharAt(c.index, U8(c.what)), c.expected) << c.index;
  TKdStringUTF8 zero;
  zero += static_cast<unsigned short>(0);
  EXPECT_FALSE(with_zero.IsCharAt(2, zero));  // a zero unit is never a match
}

TEST(KdStringUTF8, Replace) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    UInt32 start;
    const char* expected;
  };
  const Case cases[] = {
      {"{number} of {number}", "{number}", "12", 0, "12 of 12"},
      {"line\none\n\ttwo", "\n", "", 0, "lineone\ttwo"},
      {"a-b-c", "-", "--", 0, "a--b--c"},          // the replacement holds the searched text
      {"aaa", "a", "aa", 0, "aaaaaa"},             //
      {"{x}", "{x}", "{x}{x}", 0, "{x}{x}"},       //
      {"aabb", "ab", "", 0, "" },                   // occurrences formed with the text before
      // Searching again from the start after each replacement:
      {"aab", "ab", "bc", 0, "bcc"},               // "aab" -> "abc" -> "bcc"
      {"abb", "ab", "ca", 0, "cca"},               // "abb" -> "cab" (tail a + b) -> "cca"
      {"aaab", "ab", "ba", 1, "abaa"},             // "aaab" -> "aaba" -> "abaa", nothing before 1
      {"abab", "ab", "ba", 0, "bbaa"},             // "baab" -> "baba" -> "bbaa"
      // A replacement holding the searched text is made once per occurrence, its tail still searched:
      {"abb", "ab", "aba", 0, "ababa"},            // "aba" + "b" -> "ab" + "aba"
      {"x-y-z", "-", "+", 2, "x-y+z"},             // only from the start position
      {"abc", "", "x", 0, "abc"},                  // nothing to find
      {"abc", "c", "d", 10, "abc"},                // a start beyond the end
  };
  for (auto const& c : cases) {
    TKdStringUTF8 s = U8(c.text);
    s.Replace(U8(c.find), U8(c.with), c.start);
    EXPECT_EQ(Text(s), c.expected) << c.text << " / " << c.find << " / " << c.with;
  }
  // "ab" -> "bbaa" from "aab" would grow for ever (each a crossing a b doubles both): it stops at the limit.
  TKdStringUTF8 growing = U8("aab");
  growing.Replace(U8("ab"), U8("bbaa"), 0);
  EXPECT_GT(growing.Length(), 3 + TKdStringUTF8::kReplaceGrowthLimit - 2);
  EXPECT_LE(growing.Length(), 3 + TKdStringUTF8::kReplaceGrowthLimit);

  TKdStringUTF8 self = U8("abab");
  self.Replace(self, U8("x"), 0);
  EXPECT_EQ(Text(self), "x");
  self.Replace(U8("x"), self, 0);
  EXPECT_EQ(Text(self), "x");
}

TEST(KdStringUTF8, PathNames) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"/a/b.xml", "/a/", "b.xml"}, {"name.png", "name.png", "name.png"}, {"", "", ""},
      {"/", "/", ""},               {"dir/", "dir/", ""},                 {"/top", "/", "top"},
  };
  for (auto const& c : cases) {
    const TKdStringUTF8 path = U8(c.path);
    EXPECT_EQ(Text(path.GetPathFromPathName()), c.folder) << c.path;
    EXPECT_EQ(Text(path.GetFileNameFromPathName()), c.file) << c.path;
  }
  TKdStringUTF8 dir = U8("/a/dir");
  EXPECT_FALSE(dir.IsDirectory());
  dir.EnsureDirEndsWithSeparator();
  EXPECT_EQ(Text(dir), "/a/dir");
}

TEST(KdStringUTF8, SystemEncodingAndPascalOutput) {
  unsigned char p[256];
  struct Case {
    TKdStringUTF8 s;
    bool fits;
    size_t pascal_length;
    size_t system_bytes;  // of the std::string form
  };
  const Case cases[] = {
      {TKdStringUTF8(std::string(255, '\xE9')), true, 255, 255},  // 255 characters, 510 UTF-8 bytes
      {TKdStringUTF8(std::string(256, 'a')), false, 0, 256},
      {U8("caf\xC3\xA9"), true, 4, 4},
      {U8("cafe\xCC\x81"), true, 4, 4},  // decomposed: composed before encoding
      {U8("\xE2\x82\xAC"), false, 0, 0},  // the euro sign has no Latin-1 form
      {TKdStringUTF8(), true, 0, 0},
  };
  for (auto const& c : cases) {
    std::memset(p, 0x55, sizeof p);
    EXPECT_EQ(c.s.ToPPtr(p), c.fits);
    EXPECT_EQ(p[0], c.pascal_length);
    EXPECT_EQ(std::string(c.s).size(), c.system_bytes);
  }
  EXPECT_FALSE(U8("x").ToPPtr(nullptr));

  ASSERT_TRUE(U8("na\xC3\xAFve").ToPPtr(p));
  EXPECT_EQ(std::memcmp(p, "\x05na\xEFve", 6), 0);
  EXPECT_EQ(std::string(U8("na\xC3\xAFve")), "na\xEFve");
  EXPECT_EQ(mb_to_w("na\xEFve"), L"na\u00efve");
}

TEST(KdStringUTF8, UTF8CacheBelongsToTheString) {
  TKdStringUTF8 s;
  const char* empty = s.GetUTF8();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  s.FromUTF8("first");
  EXPECT_STREQ(s.StrGet(), "first");
  s += U8(" second");
  EXPECT_STREQ(s.GetUTF8(), "first second");  // each call encodes the current text
  const TKdStringUTF8 copy(s);
  EXPECT_NE(copy.GetCFStringRef(), s.GetCFStringRef());  // copies never share text
  s.FromCFStringRef(s.GetCFStringRef());
  EXPECT_STREQ(s.GetUTF8(), "first second");
  TKdStringUTF8 other;
  other.FromCFStringRef(s.GetCFStringRef());
  EXPECT_TRUE(other == s);
  other.FromCFStringRef(nullptr);
  EXPECT_EQ(other.Length(), 0u);
  TKdStringUTF8 moved(std::move(s));
  EXPECT_STREQ(moved.GetUTF8(), "first second");
  EXPECT_EQ(Text(U8("ab") + U8("cd")), "abcd");
}

TEST(KdStringUTF8, Numbers) {
  struct Case {
    const char* text;
    SInt32 value;
  };
  const Case cases[] = {
      {"42", 42},           {"  -17", -17},       {"+5", 5},
      {"12abc", 12},        {"abc", 0},           {"", 0},
      {"-", 0},             {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {"-2147483648", INT_MIN},
  };
  for (auto const& c : cases) EXPECT_EQ(U8(c.text).ToInt32(), c.value) << c.text;

  TKdStringUTF8 s;
  s.FromInt(SInt32{-2147483647 - 1});
  EXPECT_EQ(Text(s), "-2147483648");
  s.FromInt(SInt64{INT64_MIN});
  EXPECT_EQ(Text(s), "-9223372036854775808");
}

TEST(KdStringConversions, WideStrings) {
  EXPECT_EQ(w_to_utf8(L"caf\u00e9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8_to_w(std::string("caf\xC3\xA9\0ignored", 13)), L"caf\u00e9");
  const std::wstring invalid_cases[] = {
      std::wstring(1, static_cast<wchar_t>(0x110000)),
      std::wstring(1, static_cast<wchar_t>(0xD800)),
      std::wstring(1, static_cast<wchar_t>(-1)),
  };
  for (auto const& w : invalid_cases) {
    EXPECT_EQ(w_to_utf8(L"ok" + w), "");
    EXPECT_EQ(CFStringCreateWithWideString(w), nullptr);
    EXPECT_EQ(Text(TKdStringUTF8(L"ok" + w)), "ok\xEF\xBF\xBD");  // the constructor replaces
  }
  const auto platform = CFStringCreateWithWideString(L"x\U0001F600");
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->size(), 3u);
  EXPECT_EQ(CFStringGetWideString(platform.get()), L"x\U0001F600");
  EXPECT_EQ(CFStringGetWideString(nullptr), L"");
}

}  // namespace
