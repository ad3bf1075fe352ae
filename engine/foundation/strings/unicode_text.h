// UTF-16 text and its encodings: the text store behind TKdStringUTF8.
//
// The engine's general string keeps its text as UTF-16 code units (positions and lengths count
// units, a character above U+FFFF takes two). This file gives that store its codecs (UTF-8, UTF-32,
// the system encoding) and the two non-literal comparisons (canonical equivalence, and canonical
// equivalence ignoring case), which rest on utf8proc's Unicode data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tinvolo::unicode {

static_assert(sizeof(wchar_t) == 4, "wide strings hold one UTF-32 element per character");

enum class Encoding {
  kUTF8,
  kLatin1,
};

// The system encoding: the 8-bit encoding of byte strings that state no encoding of their own (C and
// Pascal strings of the older engine code, the std::string conversions). Linux has no system-wide 8-bit
// codepage, so ISO 8859-1 (Latin-1) stands in for it everywhere: every byte decodes to the code point
// of the same value, so decoding never fails, and only U+0000 to U+00FF can be encoded.
inline constexpr Encoding kSystemEncoding = Encoding::kLatin1;

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// Upper bound of the bytes that `units` UTF-16 code units need in an encoding (UTF-8: 3 per unit,
// a surrogate pair taking 4 for its two units; Latin-1: 1 per unit).
constexpr size_t MaximumEncodedSize(size_t units, Encoding encoding) {
  return encoding == Encoding::kUTF8 ? units * 3 : units;
}

// Decodes bytes and appends the text to `out`. Answers false, leaving `out` unchanged, when the bytes
// are not valid in the encoding (malformed, overlong or truncated UTF-8, encoded surrogates, values
// above U+10FFFF). Never reads beyond bytes.size().
bool DecodeAppend(std::string_view bytes, Encoding encoding, std::u16string& out);

// As DecodeAppend, but each maximal ill-formed subsequence becomes one U+FFFD, so nothing fails.
void DecodeAppendLenient(std::string_view bytes, Encoding encoding, std::u16string& out);

// Encodes the text into `out` (replacing its contents). Answers false, with `out` empty, when the text
// holds a lone surrogate or, for Latin-1, a character above U+00FF.
bool Encode(std::u16string_view text, Encoding encoding, std::string& out);

// Writes the text as UTF-8 into dst, each lone surrogate as U+FFFD, and answers the byte count. dst
// must hold MaximumEncodedSize(text.size(), kUTF8) bytes; no terminator is written.
size_t EncodeUTF8Lenient(std::u16string_view text, char* dst);

// Appends a UTF-32 text. Answers false, leaving `out` unchanged, when an element is not a Unicode
// scalar value (negative, a surrogate, or above U+10FFFF).
bool AppendUTF32(std::wstring_view text, std::u16string& out);

// As AppendUTF32, with every invalid element replaced by U+FFFD.
void AppendUTF32Lenient(std::wstring_view text, std::u16string& out);

// The text as UTF-32, one element per character; a lone surrogate becomes `loss`.
std::wstring ToUTF32(std::u16string_view text, wchar_t loss);

// Direct UTF-8 <-> UTF-32 conversions (no UTF-16 step). Both answer false, with `out` empty, on input
// that is not valid (as DecodeAppend and AppendUTF32 define it).
bool UTF8ToUTF32(std::string_view bytes, std::wstring& out);
bool UTF32ToUTF8(std::wstring_view text, std::string& out);

// Non-literal equality: canonically equivalent sequences (a precomposed letter and its decomposed
// form, combining marks in either canonical order) are equal. Lone surrogates compare as themselves.
bool CanonicallyEqual(std::u16string_view a, std::u16string_view b);

// Non-literal equality after full Unicode case folding ("ABC" equals "abc", "Straße" equals "STRASSE").
bool CanonicallyEqualIgnoringCase(std::u16string_view a, std::u16string_view b);

// The canonical composition (NFC) of the text; lone surrogates are kept in place.
std::u16string ComposeCanonical(std::u16string_view text);

}  // namespace tinvolo::unicode
