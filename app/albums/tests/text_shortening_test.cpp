// Names shortened by characters: what a reader counts as one character stays whole, and the cut never
// falls inside a UTF-8 sequence.
#include "app/albums/text_shortening.h"

#include <gtest/gtest.h>

#include <string>

namespace lumavista {
namespace {

std::string Repeat(std::string const& unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(TextShortening, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    size_t characters;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},                  // precomposed é
      {"e\xCC\x81t", 2},                          // e + combining acute is one character
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},    // a flag: two regional indicators
      {"\xE6\x9D\xB1\xE4\xBA\xAC", 2},            // two CJK characters
      {"a\xFFz", 3},                              // a stray byte counts one
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterCount(c.text), c.characters) << c.text;
}

TEST(TextShortening, KeepsTextUpToTheLimitAndCutsLongerText) {
  EXPECT_EQ(ShortenWithEllipsis(Repeat("x", 49), 49, 40), Repeat("x", 49));
  EXPECT_EQ(ShortenWithEllipsis(Repeat("x", 50), 49, 40), Repeat("x", 40) + "\u2026");
  // Album names: 17 stay whole, 18 and more become 18 and the ellipsis.
  EXPECT_EQ(ShortenWithEllipsis(Repeat("n", 17), 17, 18), Repeat("n", 17));
  EXPECT_EQ(ShortenWithEllipsis(Repeat("n", 18), 17, 18), Repeat("n", 18) + "\u2026");
  EXPECT_EQ(ShortenWithEllipsis(Repeat("n", 32), 17, 18), Repeat("n", 18) + "\u2026");
}

TEST(TextShortening, CutsBetweenMultiByteCharactersOnly) {
  // 50 two-byte letters: 40 of them (80 bytes) and the ellipsis.
  EXPECT_EQ(ShortenWithEllipsis(Repeat("\xC3\xA9", 50), 49, 40), Repeat("\xC3\xA9", 40) + "\u2026");
  // 50 letters each with a combining mark: the marks stay with their letters.
  EXPECT_EQ(ShortenWithEllipsis(Repeat("e\xCC\x81", 50), 49, 40), Repeat("e\xCC\x81", 40) + "\u2026");
  // Four-byte emoji.
  EXPECT_EQ(ShortenWithEllipsis(Repeat("\xF0\x9F\x8E\xA8", 20), 17, 18), Repeat("\xF0\x9F\x8E\xA8", 18) + "\u2026");
}

TEST(TextShortening, ShortenedTextIsValidUtf8EvenFromBadBytes) {
  const std::string bad = Repeat("a", 30) + "\xFF" + Repeat("b", 30);
  EXPECT_EQ(ShortenWithEllipsis(bad, 49, 40), Repeat("a", 30) + "\xEF\xBF\xBD" + Repeat("b", 9) + "\u2026");
  // Shortening a shortened name again changes nothing.
  const std::string once = ShortenWithEllipsis(Repeat("n", 25), 17, 18);
  EXPECT_EQ(ShortenWithEllipsis(once, 17, 18), once);
}

}  // namespace
}  // namespace lumavista
