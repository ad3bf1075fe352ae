/*
 * Implements strings that live in a fixed buffer supplied by the derived class. The base class
 * reaches the buffer through the virtual GetString and keeps the capacity, byte length and
 * character count itself. Operations that add text clamp the new length first, then move the
 * bytes, write the zero byte behind them and bring the character count up to date. Comparison
 * works on the zero-terminated form, so bytes behind an embedded zero are held but not compared.
 */
#include "engine/foundation/strings/kd_string.h"

#include <cstring>

UInt32 KdStrLen(char const* s) { return s ? static_cast<UInt32>(std::strlen(s)) : 0; }

UInt32 KdStrCharLen(char) { return 1; }

bool KdIsJapanSystem() { return false; }

UInt32 Kd_Min(UInt32 a, UInt32 b) { return a < b ? a : b; }

constinit TKdString15 const kNullString;

// ---------------------------------------------------------------------------------------------------
// TKdString

TKdString& TKdString::operator=(TKdString const& other) {
  if (&other != this) FromText(other.GetString(), other.ByteLength());
  return *this;
}

void TKdString::Initialize(char* buffer, UInt32 capacity, char const* data, UInt32 length) {
  // The capacity must be set before SetByteLength, which clamps to it. The buffer needs capacity +
  // 1 bytes, because the terminator of a full string lands at index capacity.
  capacity_ = capacity;
  SetByteLength(length);
  if (data != nullptr && byte_length_ > 0) {
    Kdmemmove(buffer, data, byte_length_);
    buffer[byte_length_] = 0;
    char_count_ = KdStrLen(buffer);
  } else {
    byte_length_ = 0;
    char_count_ = 0;
    buffer[0] = 0;
  }
}

void TKdString::FromText(char const* data, UInt32 length) {
  SetByteLength(data != nullptr ? length : 0);
  char* buffer = GetString();
  // The data may be a part of this string's own buffer.
  Kdmemmove(buffer, data, byte_length_);
  buffer[byte_length_] = 0;
  // The count stops at an embedded zero while the byte length does not: the 3 bytes 'a', 0, 'b'
  // give ByteLength 3 and Length 1.
  char_count_ = KdStrLen(buffer);
}

void TKdString::FromCPtr(char const* s) {
  // Nothing past the capacity is kept, so nothing past it needs reading.
  if (s != nullptr) FromText(s, static_cast<UInt32>(strnlen(s, capacity_)));
}

void TKdString::FromPPtr(unsigned char const* p) {
  if (p != nullptr) FromText(reinterpret_cast<char const*>(p + 1), p[0]);
}

UInt32 TKdString::GetSubStringByteLength(UInt32 start, UInt32 count) const {
  if (start > char_count_) return 0;
  // With one byte per character, a character count is also a byte count: of 5 characters, start 3
  // and count 10 give 2.
  return Kd_Min(count, char_count_ - start);
}

TKdString::operator std::string() const { return std::string(StrGet()); }

bool TKdString::IsDynamic() const { return false; }

void TKdString::SetByteLength(UInt32 n) { byte_length_ = Kd_Min(n, capacity_); }

TKdString& TKdString::operator+=(TKdString const& other) {
  const UInt32 added = other.ByteLength();
  if (added == 0) return *this;
  const UInt32 old_length = byte_length_;
  // After the clamp, the difference to old_length is what fits: 10 bytes plus 10 in a capacity of
  // 15 copies 5. This also holds when other is this string, since its length was read beforehand.
  SetByteLength(old_length + added);
  char* buffer = GetString();
  Kdmemmove(buffer + old_length, other.GetString(), byte_length_ - old_length);
  buffer[byte_length_] = 0;
  char_count_ = KdStrLen(buffer);
  return *this;
}

void TKdString::AppendByte(unsigned char b) {
  const UInt32 old_length = byte_length_;
  SetByteLength(old_length + 1);
  if (byte_length_ == old_length) return;  // full
  char* buffer = GetString();
  buffer[old_length] = static_cast<char>(b);
  buffer[byte_length_] = 0;
  ++char_count_;
}

TKdString& TKdString::operator+=(char c) {
  AppendByte(static_cast<unsigned char>(c));
  return *this;
}

TKdString& TKdString::operator+=(unsigned short u) {
  AppendByte(static_cast<unsigned char>(u & 0xFF));
  return *this;
}

TKdString& TKdString::operator+=(unsigned int v) {
  // The bytes are clamped one by one, so with 2 bytes free 0x41424344 still appends "AB".
  for (int shift = 24; shift >= 0; shift -= 8) AppendByte(static_cast<unsigned char>(v >> shift));
  return *this;
}

short KdCompareStrings(TKdString const& a, TKdString const& b) {
  // Bytewise as unsigned values up to the first zero byte: the order of the std::string forms.
  const int c = std::strcmp(a.StrGet(), b.StrGet());
  // strcmp promises just a sign, and narrowing its int directly could lose it: 65536 would become
  // 0 as a short.
  return static_cast<short>((c > 0) - (c < 0));
}

bool TKdString::operator<(TKdString const& other) const { return KdCompareStrings(*this, other) < 0; }
bool TKdString::operator>(TKdString const& other) const { return KdCompareStrings(*this, other) > 0; }
bool TKdString::operator<=(TKdString const& other) const { return KdCompareStrings(*this, other) <= 0; }
bool TKdString::operator>=(TKdString const& other) const { return KdCompareStrings(*this, other) >= 0; }
bool TKdString::operator==(TKdString const& other) const { return std::strcmp(StrGet(), other.StrGet()) == 0; }
bool TKdString::operator!=(TKdString const& other) const { return std::strcmp(StrGet(), other.StrGet()) != 0; }

void TKdString::InsertStr(TKdString const& s, UInt32 position) {
  const UInt32 inserted_chars = s.Length();
  // An s that starts with a zero byte has Length 0 and inserts nothing, whatever its byte length.
  if (inserted_chars == 0 || static_cast<SInt32>(position) < 0 || position > char_count_) return;

  const UInt32 n = s.ByteLength();
  char const* source = s.GetString();
  char own_copy[TKdString1023::kCapacity + 1];
  std::string large_copy;
  if (&s == this) {  // inserting a string into itself: its bytes move while they are copied
    if (n < sizeof own_copy) {
      std::memcpy(own_copy, source, n);
      source = own_copy;
    } else {
      large_copy.assign(source, n);
      source = large_copy.data();
    }
  }

  char* buffer = GetString();
  const UInt32 at = GetSubStringByteLength(0, position);
  const UInt32 total = byte_length_ + n;
  if (total <= capacity_) {
    // The tail moves up before the new bytes go in, or they would overwrite it: "XY" into "abcd"
    // at 2 first moves "cd" to index 4.
    Kdmemmove(buffer + at + n, buffer + at, byte_length_ - at);
    Kdmemcpy(buffer + at, source, n);
    char_count_ += inserted_chars;
    byte_length_ = total;
    buffer[total] = 0;
    return;
  }
  // Too long: keep the first capacity bytes of head, inserted text and tail.
  if (at + n > capacity_) {
    // The inserted text itself reaches the end, so no tail survives: with capacity 15, 6 bytes at
    // position 10 keep their first 5.
    Kdmemcpy(buffer + at, source, capacity_ - at);
  } else {
    // Part of the tail still fits: with capacity 15, inserting 5 bytes at 8 into 12 leaves room
    // for 2 of the 4 tail bytes.
    Kdmemmove(buffer + at + n, buffer + at, capacity_ - at - n);
    Kdmemcpy(buffer + at, source, n);
  }
  byte_length_ = capacity_;
  buffer[capacity_] = 0;
  // The cut may have removed characters from either text, so the count is taken afresh instead of
  // added up.
  char_count_ = KdStrLen(buffer);
}

// ---------------------------------------------------------------------------------------------------
// The fixed-buffer classes

TKdString15& TKdString15::operator=(TKdString const& other) {
  if (&other != this) FromText(other.StrGet(), other.ByteLength());
  return *this;
}

TKdString255& TKdString255::operator=(TKdString const& other) {
  if (&other != this) FromText(other.StrGet(), other.ByteLength());
  return *this;
}

TKdString1023& TKdString1023::operator=(TKdString const& other) {
  if (&other != this) FromText(other.StrGet(), other.ByteLength());
  return *this;
}
