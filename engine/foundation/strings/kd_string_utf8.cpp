/*
 * Holds text as UTF-16 code units and converts it at the edges. Constructors and assignments
 * decode into text_, editing and searching address it by unit position, and the conversions to
 * byte strings encode it afresh on each call. utf8_cache_ exists to keep the pointer returned by
 * GetUTF8 alive, not to save encoding work. Assignment, Initialize and Purge drop that buffer,
 * whereas appending and editing in place leave it with the earlier text, so a caller has to ask
 * for the UTF-8 form again after a change.
 */
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/strings/unicode_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace unicode = tinvolo::unicode;

namespace {

// Bytes of s before its first zero byte.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// Adds behind whatever text already holds, which lets the constructors and += share it; a caller
// that replaces the text clears it first.
void AppendSystemBytes(std::string_view bytes, KdPlatformString& text) {
  unicode::DecodeAppendLenient(bytes, unicode::kSystemEncoding, text);
}

// The text in the system encoding, composing decomposed letters when that gives them a form there.
bool ToSystemBytes(KdPlatformString const& text, std::string& out) {
  // Composition is tried only after the text as it stands has failed. The letter e followed by
  // U+0301 has no ISO 8859-1 form, but composes to U+00E9, which is the single byte 0xE9.
  if (unicode::Encode(text, unicode::kSystemEncoding, out)) return true;
  return unicode::Encode(unicode::ComposeCanonical(text), unicode::kSystemEncoding, out);
}

std::string wide_to_multibyte(std::wstring const& w, unicode::Encoding encoding) {
  std::string out;
  if (encoding == unicode::Encoding::kUTF8) {
    unicode::UTF32ToUTF8(w, out);
    return out;
  }
  // Other encodings are reached through UTF-16. A null result means that an element was not a
  // Unicode character, and the whole conversion then yields an empty string instead of a partial
  // one.
  const auto text = CFStringCreateWithWideString(w);
  if (text == nullptr || !unicode::Encode(*text, encoding, out)) return std::string();
  return out;
}

std::wstring multibyte_to_wide(std::string const& s, unicode::Encoding encoding) {
  // The cut at the first zero byte comes before either decoder runs, so malformed bytes behind it
  // cannot make the conversion fail.
  const std::string_view bytes = UpToZero(s);
  std::wstring out;
  if (encoding == unicode::Encoding::kUTF8) {
    unicode::UTF8ToUTF32(bytes, out);
    return out;
  }
  KdPlatformString text;
  if (!unicode::DecodeAppend(bytes, encoding, text)) return std::wstring();
  return unicode::ToUTF32(text, L'?');
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and assignment

TKdStringUTF8::TKdStringUTF8(char const* s) {
  if (s != nullptr) AppendSystemBytes(s, text_);
}

TKdStringUTF8::TKdStringUTF8(char c) {
  // The view carries its length of 1, so the lone byte needs no terminator.
  if (c != 0) AppendSystemBytes(std::string_view(&c, 1), text_);
}

TKdStringUTF8::TKdStringUTF8(std::string const& s) { AppendSystemBytes(UpToZero(s), text_); }

TKdStringUTF8::TKdStringUTF8(std::wstring const& w) { unicode::AppendUTF32Lenient(w, text_); }

TKdStringUTF8::TKdStringUTF8(TKdString const& s) { AppendSystemBytes(s.StrGet(), text_); }

TKdStringUTF8::TKdStringUTF8(unsigned char const* p) { FromPPtr(p); }

// The UTF-8 buffer is not copied: it belongs to the string whose GetUTF8 made it, and the copy
// builds its own on demand.
TKdStringUTF8::TKdStringUTF8(TKdStringUTF8 const& other) : text_(other.text_) {}

// A moved-from standard string has unspecified content, so Purge makes the source definitely
// empty. It also releases the source's UTF-8 buffer, which ends the life of pointers obtained from
// it.
TKdStringUTF8::TKdStringUTF8(TKdStringUTF8&& other) noexcept : text_(std::move(other.text_)) { other.Purge(); }

TKdStringUTF8::~TKdStringUTF8() = default;

TKdStringUTF8& TKdStringUTF8::operator=(TKdStringUTF8 const& other) {
  if (&other != this) {
    utf8_cache_.reset();
    text_ = other.text_;
  }
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator=(TKdStringUTF8&& other) noexcept {
  if (&other != this) {
    utf8_cache_.reset();
    text_ = std::move(other.text_);
    other.Purge();
  }
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator=(TKdString const& s) {
  Initialize(s.StrGet(), false);
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator=(std::string const& s) {
  Initialize(s.c_str(), false);
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator=(std::wstring const& w) {
  utf8_cache_.reset();
  text_.clear();
  unicode::AppendUTF32Lenient(w, text_);
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator=(char const* s) {
  Initialize(s, false);
  return *this;
}

void TKdStringUTF8::Initialize(char const* s, bool utf8) {
  // The buffer is released before s is read, so s must not be a pointer that this string's own
  // GetUTF8 returned.
  utf8_cache_.reset();
  text_.clear();
  if (s == nullptr) return;
  if (utf8) {
    unicode::DecodeAppendLenient(s, unicode::Encoding::kUTF8, text_);
  } else {
    AppendSystemBytes(s, text_);
  }
}

void TKdStringUTF8::Purge() {
  // Swapping with a temporary gives the storage back as well, where clear() would normally keep it
  // allocated.
  KdPlatformString().swap(text_);
  utf8_cache_.reset();
}

void TKdStringUTF8::FromUTF8(char const* s) { Initialize(s, true); }

void TKdStringUTF8::FromCPtr(char const* s) { Initialize(s, true); }

void TKdStringUTF8::FromPPtr(unsigned char const* p) {
  utf8_cache_.reset();
  text_.clear();
  if (p == nullptr) return;
  // A Pascal string has no terminator, while AppendSystemBytes is given a C string here; the
  // bounded copy supplies the zero byte.
  TKdString255 bounded;  // at most 255 bytes, cut at an embedded zero byte
  bounded.FromPPtr(p);
  AppendSystemBytes(bounded.StrGet(), text_);
}

void TKdStringUTF8::FromCFStringRef(KdPlatformStringRef r) {
  // GetCFStringRef hands out this very address. Returning early leaves both the text and the UTF-8
  // buffer untouched.
  if (r == &text_) return;
  utf8_cache_.reset();
  if (r != nullptr) {
    text_ = *r;
  } else {
    text_.clear();
  }
}

void TKdStringUTF8::FromInt(SInt32 v) {
  // The longest result, "-2147483648", takes 11 characters and a terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%" PRId32, v);
  Initialize(digits, false);
}

void TKdStringUTF8::FromInt(SInt64 v) {
  // The longest result, "-9223372036854775808", takes 20 characters and a terminator.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRId64, v);
  Initialize(digits, false);
}

// ---------------------------------------------------------------------------------------------------
// Appending and comparing

TKdStringUTF8& TKdStringUTF8::operator+=(char c) {
  if (c != 0) AppendSystemBytes(std::string_view(&c, 1), text_);
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator+=(unsigned short u) {
  // A character above U+FFFF takes two calls, high surrogate first.
  text_.push_back(static_cast<char16_t>(u));
  return *this;
}

TKdStringUTF8& TKdStringUTF8::operator+=(TKdStringUTF8 const& other) {
  text_.append(other.text_);
  return *this;
}

TKdStringUTF8 operator+(TKdStringUTF8 const& a, TKdStringUTF8 const& b) {
  TKdStringUTF8 sum;
  sum += a;
  sum += b;
  return sum;
}

bool TKdStringUTF8::operator==(TKdStringUTF8 const& other) const {
  // This is looser than the searches, which compare units: U+00E9 equals e followed by U+0301
  // here, yet SearchStr does not find one in the other.
  return unicode::CanonicallyEqual(text_, other.text_);
}

bool TKdStringUTF8::operator!=(TKdStringUTF8 const& other) const { return !(*this == other); }

bool TKdStringUTF8::IsEqualNotCaseSensitive(TKdStringUTF8 const& other) const {
  return unicode::CanonicallyEqualIgnoringCase(text_, other.text_);
}

// ---------------------------------------------------------------------------------------------------
// Editing by position

UInt32 TKdStringUTF8::Length() const { return static_cast<UInt32>(text_.size()); }

void TKdStringUTF8::Empty() { text_.clear(); }

void TKdStringUTF8::SetLength(UInt32 n) {
  if (n < text_.size()) text_.resize(n);
}

bool TKdStringUTF8::EraseStr(UInt32 start, UInt32 count) {
  // The count is cut to what remains, so start 3 and count 10 on 5 units erase 2. The result is
  // true even when nothing was erased.
  if (start < text_.size()) text_.erase(start, std::min<size_t>(count, text_.size() - start));
  return true;
}

void TKdStringUTF8::InsertStr(TKdStringUTF8 const& s, UInt32 position) {
  const size_t at = std::min<size_t>(position, text_.size());
  if (&s == this) {
    const KdPlatformString copy = s.text_;
    text_.insert(at, copy);
  } else {
    text_.insert(at, s.text_);
  }
}

TKdStringUTF8 TKdStringUTF8::SubString(UInt32 start, UInt32 length) const {
  TKdStringUTF8 part;
  if (start < text_.size()) part.text_.assign(text_, start, std::min<size_t>(length, text_.size() - start));
  return part;
}

// ---------------------------------------------------------------------------------------------------
// Searching

SInt32 TKdStringUTF8::SearchStr(TKdStringUTF8 const& s, UInt32 start) const {
  // An empty s is refused explicitly because the standard find would report a match at start. A
  // start equal to the length passes this test and simply finds nothing.
  if (s.text_.empty() || start > text_.size()) return -1;
  const size_t at = text_.find(s.text_, start);
  return at == KdPlatformString::npos ? -1 : static_cast<SInt32>(at);
}

SInt32 TKdStringUTF8::Find(TKdStringUTF8 const& s, UInt32 start) const { return SearchStr(s, start); }

// A zero c makes an empty search string, so the result is -1.
SInt32 TKdStringUTF8::FindCharPos(char c, UInt32 start) const { return Find(TKdStringUTF8(c), start); }

SInt32 TKdStringUTF8::FindPosFromRight(TKdStringUTF8 const& s, UInt32 last) const {
  const size_t n = s.text_.size();
  if (text_.empty() || n == 0) return -1;
  // The text is known to be non-empty here, so size() - 1 cannot wrap. For 10 units, last = 6 and
  // a 3-unit s, end is 7 and rfind begins at 4, the highest start whose match still ends at unit
  // 6.
  const size_t end = std::min<size_t>(last, text_.size() - 1) + 1;  // units 0 .. last
  if (n > end) return -1;
  const size_t at = text_.rfind(s.text_, end - n);
  return at == KdPlatformString::npos ? -1 : static_cast<SInt32>(at);
}

SInt32 TKdStringUTF8::FindPosFromRight(TKdStringUTF8 const& s) const {
  // Without this test Length() - 1 would wrap to the largest unsigned value.
  if (text_.empty()) return -1;
  return FindPosFromRight(s, Length() - 1);
}

bool TKdStringUTF8::IsCharAt(UInt32 index, TKdStringUTF8 const& s) const {
  if (s.text_.empty() || index >= text_.size()) return false;
  const char16_t unit = text_[index];
  return unit != 0 && unit == s.text_[0];
}

void TKdStringUTF8::Replace(TKdStringUTF8 const& find, TKdStringUTF8 const& with, UInt32 start) {
  // Either argument may be this string itself, which the loop changes.
  const KdPlatformString pattern = find.text_;
  const KdPlatformString replacement = with.text_;
  if (pattern.empty()) return;
  const size_t n = pattern.size();
  // A replacement holding the searched text would be found again for ever: such a replacement is made
  // once per occurrence, searching on behind it.
  const bool endless = replacement.find(pattern) != KdPlatformString::npos;
  // Sizes are unsigned, so a replacement that shrinks the text counts as growth 0 instead of
  // wrapping.
  const size_t growth = replacement.size() > n ? replacement.size() - n : 0;
  // Taken once from the initial size, so the limit bounds the growth of all replacements together.
  const size_t limit = text_.size() + kReplaceGrowthLimit;
  size_t from = start;
  while (from <= text_.size()) {
    const size_t at = text_.find(pattern, from);
    if (at == KdPlatformString::npos) break;
    if (text_.size() + growth > limit) break;
    text_.replace(at, n, replacement);
    // With find "a" and with "aa", "ba" becomes "baa" and from moves to 3, past the inserted text.
    // With find "ab" and an empty with, "aabb" becomes "ab" after the match at 1; from steps back
    // to 0, finds the newly formed "ab" and leaves the text empty.
    if (endless) {
      // Keep the inserted text's last n - 1 units for occurrences it forms with what follows.
      from = at + replacement.size() - n + 1;
    } else {
      // Searching again from the start finds nothing before `at` that was not there: nothing before
      // `at` changed, so a new occurrence can only begin within n - 1 units before it.
      from = std::max<size_t>(start, at >= n - 1 ? at - (n - 1) : 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Conversions

SInt32 TKdStringUTF8::ToInt32() const {
  size_t i = 0;
  const size_t size = text_.size();
  auto is_space = [](char16_t u) { return u == u' ' || (u >= u'\t' && u <= u'\r'); };
  while (i < size && is_space(text_[i])) ++i;
  bool negative = false;
  // The increment consumes the sign whichever it is; a second sign then ends the number before it
  // has digits, giving 0.
  if (i < size && (text_[i] == u'+' || text_[i] == u'-')) negative = text_[i++] == u'-';
  int64_t value = 0;
  // One above the largest SInt32, because the negative range reaches one further: "-2147483648"
  // needs this magnitude.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<SInt32>::max()} + 1;
  for (; i < size && text_[i] >= u'0' && text_[i] <= u'9'; ++i) {
    // Clamping after each digit keeps long digit runs from overflowing: the largest intermediate
    // value is 21474836489, far inside 64 bits.
    value = std::min(value * 10 + (text_[i] - u'0'), kLimit);
  }
  if (negative) return static_cast<SInt32>(-value);
  // A positive value is brought down by one more, so "3000000000" gives 2147483647 and
  // "-3000000000" gives -2147483648.
  return static_cast<SInt32>(std::min<int64_t>(value, kLimit - 1));
}

char const* TKdStringUTF8::GetUTF8() const {
  // Sized for the worst case plus the terminator, and left uninitialised because the encoder and
  // the line after it write what will be read.
  auto buffer = std::make_unique_for_overwrite<char[]>(
      unicode::MaximumEncodedSize(text_.size(), unicode::Encoding::kUTF8) + 1);
  const size_t n = unicode::EncodeUTF8Lenient(text_, buffer.get());
  buffer[n] = 0;
  // The previous buffer is freed here, after the new one is complete; pointers from an earlier
  // call end at this point.
  utf8_cache_ = std::move(buffer);
  return utf8_cache_.get();
}

TKdStringUTF8::operator std::string() const {
  std::string bytes;
  if (!ToSystemBytes(text_, bytes)) return std::string();
  bytes.resize(UpToZero(bytes).size());  // a C string: it ends at U+0000
  return bytes;
}

TKdStringUTF8::operator std::wstring() const { return CFStringGetWideString(&text_); }

bool TKdStringUTF8::ToPPtr(unsigned char* buffer) const {
  if (buffer == nullptr) return false;
  std::string bytes;
  // The length byte cannot count past 255, and a longer text is refused whole, not cut. Unlike the
  // std::string conversion, a U+0000 does not end the text here.
  if (!ToSystemBytes(text_, bytes) || bytes.size() > 255) {
    buffer[0] = 0;
    return false;
  }
  buffer[0] = static_cast<unsigned char>(bytes.size());
  std::memcpy(buffer + 1, bytes.data(), bytes.size());
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Paths

bool TKdStringUTF8::IsDirectory() const { return false; }

void TKdStringUTF8::EnsureDirEndsWithSeparator() {
  if (!IsDirectory()) return;
  const TKdStringUTF8 separator = TKdFile::GetSeparator();
  // The emptiness test must come first, since back() requires at least one unit.
  if (text_.empty() || text_.back() != separator.text_[0]) *this += separator;
}

TKdStringUTF8 TKdStringUTF8::GetFileNameFromPathName() const {
  TKdStringUTF8 name(*this);
  const SInt32 p = name.FindPosFromRight(TKdFile::GetSeparator());
  // Erasing p + 1 units takes the separator too: "a/b.txt" has p = 1 and leaves "b.txt", while
  // "dir/" leaves an empty name.
  if (p >= 0) name.EraseStr(0, static_cast<UInt32>(p) + 1);
  return name;
}

TKdStringUTF8 TKdStringUTF8::GetPathFromPathName() const {
  TKdStringUTF8 path(*this);
  const SInt32 p = path.FindPosFromRight(TKdFile::GetSeparator());
  // Keeping p + 1 units retains the separator, so "a/b.txt" gives "a/". Joined to the file name
  // this restores the original, provided there is a separator; without one both methods return the
  // whole text.
  if (p >= 0) path.SetLength(static_cast<UInt32>(p) + 1);
  return path;
}

TKdStringUTF8 TKdFile::GetSeparator() { return TKdStringUTF8('/'); }

// ---------------------------------------------------------------------------------------------------
// Free conversions

std::unique_ptr<KdPlatformString const> CFStringCreateWithWideString(std::wstring const& w) {
  auto text = std::make_unique<KdPlatformString>();
  // On failure the partly filled string is destroyed with its owner, and the caller sees null
  // instead of a truncated text.
  if (!unicode::AppendUTF32(w, *text)) return nullptr;
  return text;
}

std::wstring CFStringGetWideString(KdPlatformStringRef s) {
  return s != nullptr ? unicode::ToUTF32(*s, L'?') : std::wstring();
}

std::string w_to_utf8(std::wstring const& w) { return wide_to_multibyte(w, unicode::Encoding::kUTF8); }

std::wstring utf8_to_w(std::string const& s) { return multibyte_to_wide(s, unicode::Encoding::kUTF8); }

std::wstring mb_to_w(std::string const& s) { return multibyte_to_wide(s, unicode::kSystemEncoding); }
