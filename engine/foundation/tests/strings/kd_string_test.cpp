// Fixed-buffer strings, Pascal strings and the byte copies.
#include "engine/foundation/strings/kd_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class S>
S Make(std::string const& text) {
  S s;
  s.FromText(text.data(), static_cast<UInt32>(text.size()));
  return s;
}

// The rule every string must keep: the byte length stays within the capacity and a zero follows
// the last byte, so the buffer needs one byte more than the capacity.
template <class S>
void ExpectInvariant(S const& s) {
  EXPECT_LE(s.ByteLength(), S::kCapacity);
  EXPECT_EQ(s.StrGet()[s.ByteLength()], '\0');
}

TEST(KdFixedString, LayoutIsHeaderThenBuffer) {
  // The header (table pointer, three 32-bit counts) is followed by the buffer, padded to pointer size.
  auto padded = [](size_t n) { return (n + alignof(void*) - 1) / alignof(void*) * alignof(void*); };
  EXPECT_EQ(sizeof(TKdString15), padded(sizeof(void*) + 3 * sizeof(UInt32) + 16));
  EXPECT_EQ(sizeof(TKdString255), padded(sizeof(void*) + 3 * sizeof(UInt32) + 256));
  EXPECT_EQ(sizeof(TKdString1023), padded(sizeof(void*) + 3 * sizeof(UInt32) + 1024));
  EXPECT_FALSE(kNullString.IsDynamic());
  EXPECT_EQ(kNullString.Length(), 0u);
  EXPECT_EQ(kNullString.ByteLength(), 0u);
  EXPECT_STREQ(kNullString.StrGet(), "");
}

TEST(KdFixedString, CutsWhatDoesNotFit) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // Four ways of filling a string must cut alike at 15 bytes: by length, from a C string, through
  // Initialize on its own buffer, and by assignment from a larger string type.
  std::vector<TKdString15> cases(4);
  cases[0].FromText(twenty.data(), 20);
  cases[1].FromCPtr(twenty.c_str());
  cases[2].Initialize(cases[2].GetString(), 15, twenty.data(), 20);
  cases[3] = Make<TKdString255>(twenty);
  for (auto const& s : cases) {
    EXPECT_EQ(s.ByteLength(), 15u);
    EXPECT_EQ(s.Length(), 15u);
    EXPECT_EQ(s.StrGet()[15], '\0');
    EXPECT_EQ(std::string(s), twenty.substr(0, 15));
  }
  const std::string long_text(1500, 'x');
  auto s255 = Make<TKdString255>(long_text);
  auto s1023 = Make<TKdString1023>(long_text);
  EXPECT_EQ(s255.ByteLength(), 255u);
  EXPECT_EQ(s1023.Length(), 1023u);
  ExpectInvariant(s255);
  ExpectInvariant(s1023);
}

TEST(KdFixedString, NullAndEmptyInputs) {
  auto s = Make<TKdString15>("keep");
  s.FromCPtr(nullptr);
  s.FromPPtr(nullptr);
  EXPECT_EQ(std::string(s), "keep");
  // Unlike the two pointer forms above, FromText with a null pointer clears the string, and the
  // length of 9 is disregarded.
  s.FromText(nullptr, 9);
  EXPECT_EQ(s.ByteLength(), 0u);
  EXPECT_STREQ(s.StrGet(), "");
  s.Initialize(s.GetString(), 15, "abc", 0);
  EXPECT_EQ(s.Length(), 0u);
}

TEST(KdFixedString, PascalInputKeepsBytesButCountsToTheZero) {
  const unsigned char p[] = {5, 'a', 'b', 0, 'c', 'd'};
  TKdString15 s;
  s.FromPPtr(p);
  EXPECT_EQ(s.ByteLength(), 5u);
  EXPECT_EQ(s.Length(), 2u);
  // Six bytes are compared, so the terminator after the five copied ones is checked too.
  EXPECT_EQ(std::memcmp(s.StrGet(), "ab\0cd", 6), 0);
}

TEST(KdFixedString, Appends) {
  TKdString15 code;
  // The four bytes are appended from the highest down: 0x54, 0x45, 0x58, 0x54 read as TEXT.
  code += 0x54455854u;
  EXPECT_EQ(std::string(code), "TEXT");
  EXPECT_EQ(code.Length(), 4u);

  auto nearly_full = Make<TKdString15>("0123456789abc");
  nearly_full += 0x54455854u;  // only T and E fit
  EXPECT_EQ(std::string(nearly_full), "0123456789abcTE");

  auto full = Make<TKdString255>(std::string(255, 'z'));
  full += 'q';
  full += static_cast<unsigned short>(0x4141);
  EXPECT_EQ(full.ByteLength(), 255u);
  EXPECT_EQ(full.Length(), 255u);
  ExpectInvariant(full);

  TKdString15 low;
  low += static_cast<unsigned short>(0x1241);  // the low byte only
  EXPECT_EQ(std::string(low), "A");

  auto head = Make<TKdString15>("0123456789");
  head += Make<TKdString255>("abcdefghij");
  EXPECT_EQ(std::string(head), "0123456789abcde");
  EXPECT_EQ(head.Length(), 15u);

  auto twice = Make<TKdString15>("abcdef");
  // Source and destination are the same buffer, so the append must stop after the original six
  // bytes instead of chasing the growing end.
  twice += twice;
  EXPECT_EQ(std::string(twice), "abcdefabcdef");

  auto unchanged = Make<TKdString15>("abc");
  unchanged += TKdString15();
  EXPECT_EQ(std::string(unchanged), "abc");
}

TEST(KdFixedString, InsertStr) {
  struct Case {
    UInt32 position;
    const char* expected;
  };
  // The result is always the first 15 bytes of head, inserted text and tail. At position 5 that is
  // 5 + 8 bytes, leaving room for two of the tail. A position equal to the length appends; one
  // past it does nothing.
  const Case cases[] = {
      {5, "01234abcdefgh56"},       // the tail is cut
      {10, "0123456789abcde"},      // appended, the inserted text cut
      {11, "0123456789"},           // beyond the end: unchanged
      {0, "abcdefgh0123456"},       //
      {0xFFFFFFFFu, "0123456789"},  // negative as a signed value: unchanged
  };
  for (auto const& c : cases) {
    auto s = Make<TKdString15>("0123456789");
    s.InsertStr(Make<TKdString15>("abcdefgh"), c.position);
    EXPECT_EQ(std::string(s), c.expected) << "position " << c.position;
    EXPECT_EQ(s.Length(), std::strlen(c.expected));
    ExpectInvariant(s);
  }

  auto fits = Make<TKdString255>("hello world");
  fits.InsertStr(Make<TKdString15>("big "), 6);
  EXPECT_EQ(std::string(fits), "hello big world");
  EXPECT_EQ(fits.Length(), 15u);
  fits.InsertStr(TKdString15(), 3);
  EXPECT_EQ(std::string(fits), "hello big world");

  auto self = Make<TKdString15>("abc");
  // The inserted text is the string being changed, so it must be taken as it was before the tail
  // moves: "a", then "abc", then "bc".
  self.InsertStr(self, 1);
  EXPECT_EQ(std::string(self), "aabcbc");
}

TEST(KdFixedString, ComparisonsAndAssignment) {
  const auto abc = Make<TKdString15>("abc");
  const auto abd = Make<TKdString255>("abd");
  const auto ab = Make<TKdString1023>("ab");
  EXPECT_LT(KdCompareStrings(abc, abd), 0);
  EXPECT_GT(KdCompareStrings(abc, ab), 0);  // a proper prefix sorts first
  EXPECT_EQ(KdCompareStrings(abc, Make<TKdString255>("abc")), 0);
  // 0xE9 is 233 and sorts after 'a' (97); as a signed char it would be negative and sort before
  // it.
  EXPECT_GT(KdCompareStrings(Make<TKdString15>("\xE9"), abc), 0);  // bytes compare unsigned
  EXPECT_TRUE(abc < abd && abd > abc && abc <= abc && abc >= ab);
  EXPECT_TRUE(abc == Make<TKdString1023>("abc") && abc != abd);

  TKdString15 small;
  small = Make<TKdString255>("a text longer than fifteen");
  EXPECT_EQ(std::string(small), "a text longer t");
  // Going through references to the base class runs its assignment with the same object on both
  // sides, which must leave the text alone.
  TKdString& base = small;
  TKdString& same = small;
  base = same;  // assignment to itself
  EXPECT_EQ(std::string(small), "a text longer t");
  TKdString15 copy(small);
  small += 'x';
  EXPECT_EQ(std::string(copy), "a text longer t");

  // Gives how many of the requested bytes exist: from 1 only "bc" remains of the ten asked for,
  // and a start past the end gives 0.
  EXPECT_EQ(abc.GetSubStringByteLength(1, 10), 2u);
  EXPECT_EQ(abc.GetSubStringByteLength(0, 2), 2u);
  EXPECT_EQ(abc.GetSubStringByteLength(7, 2), 0u);
}

TEST(KdMultibyte, OneBytePerCharacter) {
  // The two bytes of the accented letter count separately, which makes 6 and not 5.
  EXPECT_EQ(KdStrLen("h\xC3\xA9llo"), 6u);
  EXPECT_EQ(KdStrLen(nullptr), 0u);
  EXPECT_EQ(KdStrCharLen('\xC3'), 1u);
  EXPECT_FALSE(KdIsJapanSystem());
  EXPECT_EQ(Kd_Min(3, 9), 3u);
}

TEST(PascalStrings, Conversions) {
  unsigned char p[256];
  const std::string three_hundred(300, 'k');
  // A Pascal string has one count byte, so 255 characters is the most it can hold and the rest of
  // the 300 is cut.
  EXPECT_EQ(c2pstrcpy(p, three_hundred.c_str()), p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 255), three_hundred.substr(0, 255));

  c2pstrcpy(p, nullptr);
  EXPECT_EQ(p[0], 0);

  // In place both ways, as the older code converts its buffers.
  char buffer[256] = "in place";
  // The text has to move up one byte to make room for the count. Storing the count first would
  // overwrite the first letter, so the length and the overlapping move must come before it.
  auto* as_pascal = c2pstrcpy(reinterpret_cast<unsigned char*>(buffer), buffer);
  EXPECT_EQ(as_pascal[0], 8);
  EXPECT_EQ(std::memcmp(as_pascal + 1, "in place", 8), 0);
  EXPECT_STREQ(p2cstrcpy(buffer, as_pascal), "in place");

  const unsigned char with_zero[] = {5, 'a', 'b', 0, 'c', 'd'};
  // p2string stops at the embedded zero although the count says 5, while pstrcpy below copies the
  // count and all five bytes.
  EXPECT_EQ(p2string(with_zero), "ab");
  EXPECT_EQ(p2string(nullptr), "");
  char c_out[8] = "x";
  EXPECT_STREQ(p2cstrcpy(c_out, nullptr), "");

  unsigned char copy[256] = {9};
  pstrcpy(copy, with_zero);
  EXPECT_EQ(std::memcmp(copy, with_zero, 6), 0);
  pstrcpy(copy, nullptr);
  EXPECT_EQ(copy[0], 0);

  char dst[16];
  // The return value points at the terminator just written, so passing it to the next call
  // overwrites that zero and continues the text.
  char* end = cpystr(dst, "abc");
  EXPECT_EQ(end, dst + 3);
  EXPECT_EQ(*end, '\0');
  cpystr(end, "def");  // chains
  EXPECT_STREQ(dst, "abcdef");

  // Only the first n bytes count: the strings differ at the third, so 2 matches and 3 does not. A
  // count of zero or less compares nothing and reports a match.
  EXPECT_TRUE(cmpbuf("abc", "abd", 2));
  EXPECT_FALSE(cmpbuf("abc", "abd", 3));
  EXPECT_TRUE(cmpbuf("abc", "xyz", 0));
  EXPECT_TRUE(cmpbuf("abc", "xyz", -4));
}

TEST(ByteCopy, MoveMatchesAReferenceForEveryGapAndLength) {
  constexpr int kSize = 160;
  // Negative gaps move down, positive ones up, and lengths above the gap overlap. The touched
  // range runs from 45 - 40 = 5 to 45 + 40 + 70 = 155, inside the 160 bytes.
  for (int gap = -40; gap <= 40; ++gap) {
    for (UInt32 n = 0; n <= 70; ++n) {
      unsigned char ours[kSize], reference[kSize];
      // Since 7 is odd, no value repeats within the 160 bytes, so a misplaced byte shows up.
      for (int i = 0; i < kSize; ++i) ours[i] = reference[i] = static_cast<unsigned char>(i * 7 + 3);
      const int src = 45, dst = src + gap;
      Kdmemmove(ours + dst, ours + src, n);
      std::memmove(reference + dst, reference + src, n);
      // Comparing the whole buffers also catches writes before or behind the moved range.
      ASSERT_EQ(std::memcmp(ours, reference, kSize), 0) << "gap " << gap << " length " << n;
    }
  }
}

TEST(ByteCopy, CopyAndTheDirectionalSteps) {
  unsigned char src[23], dst[23] = {};
  for (int i = 0; i < 23; ++i) src[i] = static_cast<unsigned char>(100 + i);
  Kdmemcpy(dst + 1, src, 22);  // unaligned destination, 5 words and 2 bytes
  EXPECT_EQ(std::memcmp(dst + 1, src, 22), 0);
  EXPECT_EQ(dst[0], 0);

  unsigned char up[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The destination lies below the source, so the copy must run from the low end up; starting at
  // the top would smear the last byte downwards.
  KdmemMove1ByteUP(up, up + 1, 11);
  EXPECT_EQ(up[0], 1);
  EXPECT_EQ(up[10], 11);
  unsigned char down[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Here the destination lies above the source, so the copy starts at the end. Running upwards
  // would read bytes 2 and 3 after they had been replaced, repeating 0 and 1.
  KdmemMove1ByteDown(down + 2, down, 10);
  EXPECT_EQ(down[2], 0);
  EXPECT_EQ(down[11], 9);
  unsigned char words[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Eleven bytes are two words and three single bytes, so both the word steps and the remainder
  // are exercised. The distance of 5 exceeds a word, so no word overlaps its own target.
  KdmemcpyDown4(words + 5, words, 11);
  EXPECT_EQ(words[5], 0);
  EXPECT_EQ(words[15], 10);
  // Moves the same eleven bytes back, so the values 0 to 10 must stand at the front again.
  KdmemcpyUP4(words, words + 5, 11);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[10], 10);
}

}  // namespace
