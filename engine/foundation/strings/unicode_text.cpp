#include "engine/foundation/strings/unicode_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

namespace tinvolo::unicode {
namespace {

constexpr bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsScalarValue(int64_t c) { return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Reads the code point at text[i], combining a surrogate pair; a lone surrogate is answered as itself.
// Advances i past what was read.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  const char32_t u = text[i++];
  if (IsHighSurrogate(u) && i < text.size() && IsLowSurrogate(text[i])) {
    const char32_t low = text[i++];
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  return u;
}

// Decodes the UTF-8 sequence starting at p, never reading at or beyond end. Answers the number of
// bytes taken: a whole well-formed sequence (valid set, c holds its code point) or the maximal
// ill-formed subsequence found there (valid clear), which is at least one byte.
size_t DecodeUTF8Sequence(const unsigned char* p, const unsigned char* end, char32_t& c, bool& valid) {
  const unsigned char lead = p[0];
  valid = false;
  if (lead < 0x80) {
    c = lead;
    valid = true;
    return 1;
  }
  int trailing;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;  // a continuation byte, C0, C1 or F5..FF cannot start a sequence
  }
  size_t taken = 1;
  for (int k = 0; k < trailing; ++k) {
    if (p + taken >= end) return taken;  // truncated at the end of the input
    const unsigned char b = p[taken];
    if (b < low || b > high) return taken;
    value = (value << 6) | (b & 0x3F);
    ++taken;
    low = 0x80;
    high = 0xBF;
  }
  c = value;
  valid = true;
  return taken;
}

// Decodes UTF-8 into out; on an ill-formed subsequence either stops with false (strict) or writes
// one U+FFFD for it and goes on.
bool DecodeUTF8(std::string_view bytes, bool lenient, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  out.reserve(out.size() + bytes.size());
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    char32_t c = 0;
    bool valid = false;
    p += DecodeUTF8Sequence(p, end, c, valid);
    if (valid) {
      AppendCodePoint(c, out);
    } else if (lenient) {
      out.push_back(kReplacementCharacter);
    } else {
      return false;
    }
  }
  return true;
}

size_t WriteUTF8(char32_t c, char* dst) {
  if (c < 0x80) {
    dst[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (c >> 6));
    dst[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    dst[0] = static_cast<char>(0xE0 | (c >> 12));
    dst[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    dst[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  dst[0] = static_cast<char>(0xF0 | (c >> 18));
  dst[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  dst[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  dst[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The canonical decomposition of the text (optionally case folded), as code points in canonical order:
// two texts are canonically equivalent exactly when these sequences are equal.
// Canonical ordering: inside each run of combining marks (class not 0), a stable sort by combining class.
// Short runs are sorted in place; a long run is sorted by counting its classes, so the time stays linear
// in the run's length.
void CanonicalOrder(std::vector<utf8proc_int32_t>& points) {
  constexpr size_t kShortRun = 8;
  std::vector<utf8proc_int32_t> sorted;
  for (size_t start = 0; start < points.size();) {
    if (utf8proc_get_property(points[start])->combining_class == 0) {
      ++start;
      continue;
    }
    size_t end = start + 1;
    while (end < points.size() && utf8proc_get_property(points[end])->combining_class != 0) ++end;
    if (end - start <= kShortRun) {
      for (size_t i = start + 1; i < end; ++i) {
        const auto cls = utf8proc_get_property(points[i])->combining_class;
        for (size_t j = i; j > start && utf8proc_get_property(points[j - 1])->combining_class > cls; --j)
          std::swap(points[j - 1], points[j]);
      }
    } else {
      size_t first[257] = {};
      for (size_t i = start; i < end; ++i) ++first[utf8proc_get_property(points[i])->combining_class + 1];
      for (size_t c = 1; c < 257; ++c) first[c] += first[c - 1];
      sorted.resize(end - start);
      for (size_t i = start; i < end; ++i) sorted[first[utf8proc_get_property(points[i])->combining_class]++] = points[i];
      std::copy(sorted.begin(), sorted.end(), points.begin() + static_cast<std::ptrdiff_t>(start));
    }
    start = end;
  }
}

// Each code point of `points` decomposed with `options` (a lone surrogate stands for itself), appended.
void DecomposeEach(const std::vector<utf8proc_int32_t>& points, utf8proc_option_t options,
                   std::vector<utf8proc_int32_t>& out) {
  utf8proc_int32_t decomposed[32];
  for (const utf8proc_int32_t c : points) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(c);
      continue;
    }
    int boundclass = 0;
    const utf8proc_ssize_t n = utf8proc_decompose_char(c, decomposed, 32, options, &boundclass);
    if (n < 0 || n > 32) {
      out.push_back(c);
    } else {
      out.insert(out.end(), decomposed, decomposed + n);
    }
  }
}

// The canonical decomposition (NFD). With `fold`, the decomposition is case folded and decomposed and
// ordered again, since folding can turn a combining mark into a letter (U+0345 into U+03B9) and so
// change where the marks around it belong.
std::vector<utf8proc_int32_t> CanonicalDecomposition(std::u16string_view text, bool fold) {
  std::vector<utf8proc_int32_t> points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size();) points.push_back(static_cast<utf8proc_int32_t>(NextCodePoint(text, i)));
  std::vector<utf8proc_int32_t> out;
  out.reserve(text.size() + 8);
  DecomposeEach(points, UTF8PROC_DECOMPOSE, out);
  CanonicalOrder(out);
  if (!fold) return out;
  points.clear();
  DecomposeEach(out, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD), points);
  CanonicalOrder(points);
  return points;
}

bool AllASCII(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; });
}

char16_t ASCIILower(char16_t u) { return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u; }

}  // namespace

bool DecodeAppend(std::string_view bytes, Encoding encoding, std::u16string& out) {
  if (encoding == Encoding::kLatin1) {
    DecodeAppendLenient(bytes, encoding, out);
    return true;
  }
  const size_t old_size = out.size();
  if (!DecodeUTF8(bytes, false, out)) {
    out.resize(old_size);
    return false;
  }
  return true;
}

void DecodeAppendLenient(std::string_view bytes, Encoding encoding, std::u16string& out) {
  if (encoding == Encoding::kLatin1) {
    out.reserve(out.size() + bytes.size());
    for (const char b : bytes) out.push_back(static_cast<unsigned char>(b));
    return;
  }
  DecodeUTF8(bytes, true, out);
}

bool Encode(std::u16string_view text, Encoding encoding, std::string& out) {
  out.clear();
  if (encoding == Encoding::kLatin1) {
    out.reserve(text.size());
    for (const char16_t u : text) {
      if (u > 0xFF) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char>(u));
    }
    return true;
  }
  out.resize(MaximumEncodedSize(text.size(), Encoding::kUTF8));
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.clear();
      return false;
    }
    n += WriteUTF8(c, out.data() + n);
  }
  out.resize(n);
  return true;
}

size_t EncodeUTF8Lenient(std::u16string_view text, char* dst) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacementCharacter;
    n += WriteUTF8(c, dst + n);
  }
  return n;
}

bool AppendUTF32(std::wstring_view text, std::u16string& out) {
  for (const wchar_t w : text) {
    if (!IsScalarValue(w)) return false;
  }
  AppendUTF32Lenient(text, out);
  return true;
}

void AppendUTF32Lenient(std::wstring_view text, std::u16string& out) {
  out.reserve(out.size() + text.size());
  for (const wchar_t w : text) {
    AppendCodePoint(IsScalarValue(w) ? static_cast<char32_t>(w) : char32_t{kReplacementCharacter}, out);
  }
}

std::wstring ToUTF32(std::u16string_view text, wchar_t loss) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    out.push_back((c >= 0xD800 && c <= 0xDFFF) ? loss : static_cast<wchar_t>(c));
  }
  return out;
}

bool UTF8ToUTF32(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    char32_t c = 0;
    bool valid = false;
    p += DecodeUTF8Sequence(p, end, c, valid);
    if (!valid) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return true;
}

bool UTF32ToUTF8(std::wstring_view text, std::string& out) {
  out.clear();
  out.resize(text.size() * 4);
  size_t n = 0;
  for (const wchar_t w : text) {
    if (!IsScalarValue(w)) {
      out.clear();
      return false;
    }
    n += WriteUTF8(static_cast<char32_t>(w), out.data() + n);
  }
  out.resize(n);
  return true;
}

bool CanonicallyEqual(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (AllASCII(a) && AllASCII(b)) return false;
  return CanonicalDecomposition(a, false) == CanonicalDecomposition(b, false);
}

bool CanonicallyEqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (AllASCII(a) && AllASCII(b)) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return ASCIILower(x) == ASCIILower(y); });
  }
  return CanonicalDecomposition(a, true) == CanonicalDecomposition(b, true);
}

std::u16string ComposeCanonical(std::u16string_view text) {
  std::vector<utf8proc_int32_t> points = CanonicalDecomposition(text, false);
  const utf8proc_ssize_t n = utf8proc_normalize_utf32(points.data(), static_cast<utf8proc_ssize_t>(points.size()),
                                                      static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  std::u16string out;
  if (n < 0) return std::u16string(text);
  out.reserve(static_cast<size_t>(n));
  for (utf8proc_ssize_t i = 0; i < n; ++i) AppendCodePoint(static_cast<char32_t>(points[static_cast<size_t>(i)]), out);
  return out;
}

}  // namespace tinvolo::unicode
