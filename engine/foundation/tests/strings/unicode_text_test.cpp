// The UTF-16 text store: codecs on exact-size buffers and the non-literal comparisons.
#include "engine/foundation/strings/unicode_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tinvolo::unicode;

// The bytes in a heap block of exactly their size, so that the address sanitizer reports any read
// beyond the end.
std::unique_ptr<char[]> Exact(std::string const& bytes) {
  auto block = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

TEST(UnicodeText, TruncatedSequencesAreNeverReadPast) {
  const std::string whole[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (auto const& sequence : whole) {
    for (size_t cut = 1; cut < sequence.size(); ++cut) {
      std::string bytes(1, 'x');
      bytes.append(sequence, 0, cut);
      const auto block = Exact(bytes);
      const std::string_view view(block.get(), bytes.size());

      std::u16string lenient;
      DecodeAppendLenient(view, Encoding::kUTF8, lenient);
      EXPECT_EQ(lenient, u"x\uFFFD") << "cut " << cut;

      std::u16string strict = u"kept";
      EXPECT_FALSE(DecodeAppend(view, Encoding::kUTF8, strict));
      EXPECT_EQ(strict, u"kept");

      std::wstring wide = L"old";
      EXPECT_FALSE(UTF8ToUTF32(view, wide));
      EXPECT_TRUE(wide.empty());
    }
    const auto block = Exact(sequence);
    std::u16string text;
    EXPECT_TRUE(DecodeAppend(std::string_view(block.get(), sequence.size()), Encoding::kUTF8, text));
  }
}

TEST(UnicodeText, MaximalSubpartsEachBecomeOneReplacement) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong: E0 needs A0..BF next
      {"\xE1\x80\x41", u"\uFFFD\u0041"},        // a valid prefix, then an ASCII byte
      {"\xF1\x80\x80", u"\uFFFD"},              // truncated four-byte prefix
      {"\xF5\x80", u"\uFFFD\uFFFD"},            // F5 never starts a sequence
      {"\xFF", u"\uFFFD"},
      {"\xEF\xBF\xBF", u"\uFFFF"},  // a noncharacter is still valid
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (auto const& c : cases) {
    std::u16string text;
    DecodeAppendLenient(c.bytes, Encoding::kUTF8, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(UnicodeText, EncodingsRoundTrip) {
  const std::u16string text = u"A\u00e9\u20ac\U0001F600";
  std::string utf8;
  ASSERT_TRUE(Encode(text, Encoding::kUTF8, utf8));
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_LE(utf8.size(), MaximumEncodedSize(text.size(), Encoding::kUTF8));
  std::u16string back;
  ASSERT_TRUE(DecodeAppend(utf8, Encoding::kUTF8, back));
  EXPECT_EQ(back, text);

  std::string latin1;
  EXPECT_FALSE(Encode(text, Encoding::kLatin1, latin1));
  EXPECT_TRUE(latin1.empty());
  ASSERT_TRUE(Encode(u"A\u00e9\u00ff", Encoding::kLatin1, latin1));
  EXPECT_EQ(latin1, "A\xE9\xFF");

  std::u16string all_bytes;
  std::string every(256, '\0');
  for (int i = 0; i < 256; ++i) every[static_cast<size_t>(i)] = static_cast<char>(i);
  EXPECT_TRUE(DecodeAppend(every, kSystemEncoding, all_bytes));
  ASSERT_EQ(all_bytes.size(), 256u);
  EXPECT_EQ(all_bytes[0xE9], u'\u00e9');

  EXPECT_EQ(ToUTF32(text, L'?'), L"A\u00e9\u20ac\U0001F600");
  const std::u16string lone = u"a\xDC00" "b";
  std::string bad;
  EXPECT_FALSE(Encode(lone, Encoding::kUTF8, bad));
  char out[9];
  EXPECT_EQ(std::string(out, EncodeUTF8Lenient(lone, out)), "a\xEF\xBF\xBD" "b");
}

TEST(UnicodeText, Comparisons) {
  EXPECT_TRUE(CanonicallyEqual(u"\u00c5", u"A\u030a"));
  EXPECT_TRUE(CanonicallyEqual(u"\u212b", u"\u00c5"));  // the angstrom sign is canonically Å
  EXPECT_FALSE(CanonicallyEqual(u"\ufb01", u"fi"));     // a compatibility ligature is not
  EXPECT_FALSE(CanonicallyEqual(u"\xD800", u"\xDC00"));  // lone surrogates stay distinct
  EXPECT_TRUE(CanonicallyEqualIgnoringCase(u"\u00c5ngstr\u00f6m", u"A\u030angstro\u0308M"));
  EXPECT_FALSE(CanonicallyEqualIgnoringCase(u"a", u"b"));
  EXPECT_EQ(ComposeCanonical(u"e\u0301t\u00e9"), u"\u00e9t\u00e9");
}

TEST(UnicodeText, ATextEqualsItsOwnCompositionIgnoringCase) {
  // alpha, ypogegrammeni (class 240), acute (class 230): canonically ordered alpha, acute, ypogegrammeni,
  // which composes to U+1FB4. Folding turns the ypogegrammeni into iota (class 0), so the folding must
  // come after the ordering: both sides fold to alpha, acute, iota.
  const std::u16string text = u"\u03B1\u0345\u0301";
  ASSERT_EQ(ComposeCanonical(text), u"\u1FB4");
  EXPECT_TRUE(CanonicallyEqual(text, u"\u1FB4"));
  EXPECT_TRUE(CanonicallyEqualIgnoringCase(text, u"\u1FB4"));
  EXPECT_TRUE(CanonicallyEqualIgnoringCase(u"\u0391\u0301\u0345", u"\u1FB4"));  // capital alpha
  EXPECT_TRUE(CanonicallyEqualIgnoringCase(text, u"\u03AC\u03B9"));              // alpha-acute, iota
  EXPECT_FALSE(CanonicallyEqualIgnoringCase(text, u"\u03B1\u03B9\u0301"));      // acute on the iota
}

TEST(UnicodeText, LongRunsOfMarksAreOrderedStablyByClass) {
  // 3,000 marks alternating acute (230), dot below (220) and grave (230): the canonical order puts every
  // dot below first, then the acutes and graves as they came.
  std::u16string mixed = u"a", ordered = u"a", wrong = u"a";
  std::u16string above;
  for (int i = 0; i < 1000; ++i) {
    mixed += u"\u0301\u0323\u0300";
    ordered += u"\u0323";
    above += u"\u0301\u0300";
    wrong += u"\u0323";
  }
  ordered += above;
  for (int i = 0; i < 1000; ++i) wrong += u"\u0300\u0301";  // the marks of one class swapped
  EXPECT_TRUE(CanonicallyEqual(mixed, ordered));
  EXPECT_TRUE(CanonicallyEqualIgnoringCase(mixed + u"X", ordered + u"x"));
  EXPECT_FALSE(CanonicallyEqual(mixed, wrong));
  // A short run the same way.
  EXPECT_TRUE(CanonicallyEqual(u"a\u0301\u0323\u0300", u"a\u0323\u0301\u0300"));
  EXPECT_FALSE(CanonicallyEqual(u"a\u0301\u0323\u0300", u"a\u0323\u0300\u0301"));
}

}  // namespace
