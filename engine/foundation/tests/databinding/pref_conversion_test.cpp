/*
 * Tests the text forms of preference values: writing with ToString, reading with FromString, plus
 * the type-erased holder and the conversion policies. Refused text raises BadConversion instead of
 * giving a default. Tables list texts with the value or refusal expected, and round trips show
 * where writing and reading do not mirror each other, as with floats and picture promises.
 */
#include "engine/foundation/prefs/pref_conversion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>

namespace {

using ObxPref::FromString;
using ObxPref::ObjectHolder;
using ObxPref::ToString;
using ObxPref::Detail::BadConversion;
using Promise = Ombrix::Tinvolo::Utility::NativePicturePromise;
using PromiseList = std::vector<Promise>;

// Expected value, or nullopt when the text must throw BadConversion.
template <class T>
struct ReadCase {
  const wchar_t* text;
  std::optional<T> expected;
};

// Runs one table of texts through FromString<T>. The comparison is exact, with no tolerance for
// floats.
template <class T>
void ExpectReads(const std::vector<ReadCase<T>>& cases) {
  for (const ReadCase<T>& c : cases) {
    if (c.expected) {
      // Starts at the default so that a read that throws still leaves something defined to
      // compare.
      T value{};
      EXPECT_NO_THROW(value = FromString<T>(c.text)) << "\"" << testing::PrintToString(std::wstring(c.text)) << "\"";
      EXPECT_EQ(value, *c.expected) << testing::PrintToString(std::wstring(c.text));
    } else {
      EXPECT_THROW(FromString<T>(c.text), BadConversion) << testing::PrintToString(std::wstring(c.text));
    }
  }
}

TEST(PrefConversion, Booleans) {
  // Four exact texts are accepted: other capitals, surrounding blanks and other numbers are
  // refused.
  ExpectReads<bool>({
      {L"1", true},
      {L"true", true},
      {L"0", false},
      {L"false", false},
      {L"TRUE", std::nullopt},
      {L"True", std::nullopt},
      {L"yes", std::nullopt},
      {L" 1", std::nullopt},
      {L"1 ", std::nullopt},
      {L"", std::nullopt},
      {L"2", std::nullopt},
  });
  EXPECT_EQ(ToString(true), L"1");
  EXPECT_EQ(ToString(false), L"0");
  // Reading accepts the words but writing uses digits, so "true" comes back as 1.
  EXPECT_EQ(ToString(FromString<bool>(L"true")), L"1");
}

TEST(PrefConversion, IntegralTextTest) {
  struct Case {
    const wchar_t* text;
    bool convertible;
  };
  // The form is at most one leading sign, then one or more decimal digits and nothing else.
  // Leading zeros are allowed.
  const Case cases[] = {
      {L"7", true},   {L"+7", true},   {L"-7", true},   {L"007", true},  {L"-", false},
      {L"+", false},  {L"1-2", false}, {L"--1", false}, {L"+-1", false}, {L"0x10", false},
      {L" 7", false}, {L"7 ", false},  {L"", false},    {L"1.5", false}, {L"12+", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ObxPref::Detail::ConvertibleToIntegral(c.text), c.convertible)
        << testing::PrintToString(std::wstring(c.text));
}

TEST(PrefConversion, ShortBounds) {
  // Both limits are included, and the next value on each side is refused instead of wrapping.
  // "1+2" is refused as a whole, not read as 1, and the long row of nines exceeds even a signed
  // 64-bit integer, so overflow at that width has to be caught too.
  ExpectReads<short>({
      {L"32767", 32767},
      {L"-32768", -32768},
      {L"+12", 12},
      {L"007", 7},
      {L"-0", 0},
      {L"32768", std::nullopt},
      {L"-32769", std::nullopt},
      {L"1+2", std::nullopt},
      {L"-", std::nullopt},
      {L"99999999999999999999", std::nullopt},
  });
  EXPECT_EQ(ToString<short>(-32768), L"-32768");
  EXPECT_EQ(ToString<short>(32767), L"32767");
}

TEST(PrefConversion, LongIsThirtyTwoBits) {
  // 4294967296 is 2^32, which would turn into 0 if only the low 32 bits were kept, so the range
  // has to be checked before narrowing. Leading zeros add nothing to the value, so the length of
  // the text cannot stand in for that check.
  ExpectReads<SInt32>({
      {L"2147483647", 2147483647},
      {L"-2147483648", std::numeric_limits<SInt32>::min()},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"4294967296", std::nullopt},
      {L"0000000000000000000000042", 42},
  });
  EXPECT_EQ(ToString<SInt32>(std::numeric_limits<SInt32>::min()), L"-2147483648");
}

TEST(PrefConversion, UnsignedWrapsThroughSignedText) {
  struct Case {
    UInt32 value;
    const wchar_t* text;
  };
  // Values from 2^31 up are written as the signed number with the same 32 bits: 3000000000 -
  // 4294967296 = -1294967296. Reading that text gives the unsigned value back.
  const Case written[] = {
      {4294967295u, L"-1"}, {3000000000u, L"-1294967296"}, {2147483648u, L"-2147483648"}, {2147483647u, L"2147483647"},
      {0u, L"0"},
  };
  for (const Case& c : written) {
    EXPECT_EQ(ToString(c.value), c.text);
    EXPECT_EQ(FromString<UInt32>(c.text), c.value) << testing::PrintToString(std::wstring(c.text));
  }
  // Plain unsigned text is read as well, and a minus sign wraps: -4294967295 + 4294967296 = 1. A
  // magnitude of 2^32 is refused with either sign.
  ExpectReads<UInt32>({
      {L"4294967295", 4294967295u},
      {L"3000000000", 3000000000u},
      {L"-4294967295", 1u},
      {L"+5", 5u},
      {L"4294967296", std::nullopt},
      {L"-4294967296", std::nullopt},
      {L"x", std::nullopt},
  });
}

TEST(PrefConversion, FloatFormatting) {
  struct Case {
    float value;
    const wchar_t* text;
  };
  // Writing keeps six significant digits and changes to an exponent for very small numbers or
  // those with more than six digits before the point. Infinity is written as inf, although reading
  // refuses that text.
  const Case cases[] = {
      {0.5f, L"0.5"},
      {0.1f, L"0.1"},
      {100.0f, L"100"},
      {0.00001f, L"1e-05"},
      {1234567.0f, L"1.23457e+06"},
      {-2.25f, L"-2.25"},
      {0.0f, L"0"},
      {std::numeric_limits<float>::infinity(), L"inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToString(c.value), c.text) << c.value;
  // Digits beyond the sixth are lost.
  EXPECT_EQ(FromString<float>(ToString(1234567.0f)), 1234570.0f);
}

TEST(PrefConversion, FloatReading) {
  // Two stages decide: a test of the characters, then a number read from the front. Text that
  // fails the first is refused. Text that passes but holds no number gives 0, and reading stops at
  // the first character that does not fit, so 1d5 gives 1.
  ExpectReads<float>({
      {L"0.5", 0.5f},
      {L"2.5", 2.5f},
      {L"-1.5", -1.5f},
      {L"+3", 3.0f},
      {L"1e-05", 0.00001f},
      {L"1.23457e+06", 1234570.0f},
      {L".", 0.0f},  // passes the character test, reads no number
      {L"-", 0.0f},
      {L"1d5", 1.0f},  // d passes the character test but is no exponent marker
      {L"", std::nullopt},
      {L"inf", std::nullopt},
      {L"nan", std::nullopt},
      {L"0,5", std::nullopt},
      {L" 0.5", std::nullopt},
      {L"0x1p3", std::nullopt},
  });
}

TEST(PrefConversion, FloatUsesFullStopWhateverTheGlobalLocale) {
  // A global locale whose decimal separator is a comma must not leak into the text forms.
  struct CommaPunct : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    // The string holds the byte 3, so digits are grouped in threes: this locale would write 123456
    // as 123.456 and 1.5 as 1,5.
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L'.'; }
  };
  // The locale takes over the new facet and frees it, so there is no delete here. The global
  // locale is shared by the whole program, hence the old one is kept and put back at the end.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  EXPECT_EQ(ToString(1.5f), L"1.5");
  EXPECT_EQ(ToString(123456.0f), L"123456");
  EXPECT_EQ(FromString<float>(L"1.5"), 1.5f);
  EXPECT_THROW(FromString<float>(L"1,5"), BadConversion);
  std::locale::global(previous);
}

TEST(PrefConversion, TextsKeepEverything) {
  // Text is kept as it is: blanks are not trimmed, "<0>" is not taken for a list entry, and the
  // way through TKdStringUTF8 must also keep characters outside ASCII.
  const std::wstring texts[] = {L"", L" padded ", L"<0>", L"caf\u00e9 \U0001F3A8", L"line\nbreak"};
  for (const std::wstring& text : texts) {
    EXPECT_EQ(ToString(text), text);
    EXPECT_EQ(FromString<std::wstring>(text), text);
    EXPECT_EQ(ToString(TKdStringUTF8(text)), text);
    EXPECT_EQ(static_cast<std::wstring>(FromString<TKdStringUTF8>(text)), text);
  }
}

TEST(PrefConversion, PicturePromisesHaveNoTextForm) {
  // The name is lost in writing, and reading gives a default promise whatever the text, so a round
  // trip does not restore a promise.
  const Promise named(L"layer 1", nullptr);
  EXPECT_EQ(ToString(named), L"");
  EXPECT_EQ(FromString<Promise>(L"anything at all"), Promise());
  EXPECT_EQ(FromString<Promise>(L"").getKey(), L"N/A");
}

TEST(PrefConversion, PromiseSequences) {
  // An element is written as the length of its text in angle brackets, followed by that text. A
  // promise has empty text, so it becomes just <0>, and only the number of elements survives.
  EXPECT_EQ(ToString(PromiseList()), L"");
  EXPECT_EQ(ToString(PromiseList(2)), L"<0><0>");
  EXPECT_EQ(ToString(PromiseList(3)), L"<0><0><0>");

  struct Case {
    const wchar_t* text;
    std::optional<std::size_t> count;
  };
  // Reading takes the length, passes over that many characters and then needs another "<" or the
  // end. In <2>ab<0> the 2 covers ab and a second element follows; in <0>x nothing covers the x,
  // so the text is refused. The length may carry a sign but no blank.
  const Case cases[] = {
      {L"", 0},
      {L"<0><0>", 2},
      {L"<1>a", 1},  // the element text is ignored
      {L"<2>ab<0>", 2},
      {L"<9>ab", 1},  // a length beyond the text takes what remains
      {L"<-0>", 1},
      {L"<0>x", std::nullopt},
      {L"x<0>", std::nullopt},
      {L"<0", std::nullopt},
      {L"<>", std::nullopt},
      {L"<a>", std::nullopt},
      {L"< 1>a", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.count) {
      PromiseList list;
      EXPECT_NO_THROW(list = FromString<PromiseList>(c.text)) << testing::PrintToString(std::wstring(c.text));
      EXPECT_EQ(list.size(), *c.count) << testing::PrintToString(std::wstring(c.text));
      for (const Promise& p : list) EXPECT_EQ(p, Promise());
    } else {
      EXPECT_THROW(FromString<PromiseList>(c.text), BadConversion) << testing::PrintToString(std::wstring(c.text));
    }
  }
}

TEST(PrefConversion, HolderKeepsItsTypeAndSize) {
  const ObjectHolder b(true);
  EXPECT_TRUE(b.AssertType<bool>());
  // The exact type is compared, so a held bool is not accepted as an int.
  EXPECT_FALSE(b.AssertType<int>());
  EXPECT_EQ(b.GetStorageSize(), sizeof(bool));
  EXPECT_TRUE(b.Get<bool>());

  const ObjectHolder text(std::wstring(L"a long text that does not fit in the small buffer"));
  // The size is that of the string object, however long its text is.
  EXPECT_EQ(text.GetStorageSize(), sizeof(std::wstring));
  EXPECT_THROW(text.Get<float>(), BadConversion);

  // Copies and moves carry the held value.
  const ObjectHolder copy(text);
  // The original is read as well, so a copy that emptied it would show.
  EXPECT_EQ(copy.Get<std::wstring>(), text.Get<std::wstring>());
  ObjectHolder moved(ObjectHolder(PromiseList(4)));
  EXPECT_EQ(moved.Get<PromiseList>().size(), 4u);
}

TEST(PrefConversion, PoliciesClone) {
  const ObxPref::Detail::ConversionPolicy<short> shortPolicy;
  // Clone() returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
  std::unique_ptr<ObxPref::Detail::IConversionPolicy> clone(shortPolicy.Clone());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->ToString(ObjectHolder(short{-5})), L"-5");
  const ObxPref::Detail::ConversionPolicy<Promise> promisePolicy;
  // Not every policy can be cloned: this one gives null, so a caller has to check the result.
  EXPECT_EQ(promisePolicy.Clone(), nullptr);
}

}  // namespace
