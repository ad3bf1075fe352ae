// The engine's portable strings.
//
//   TKdString15, TKdString255, TKdString1023  multibyte C strings in a fixed buffer inside the object
//                                              (15, 255, 1023 bytes); whatever does not fit is cut.
//   TKdStringUTF8                              the general string: UTF-16 text, handed out as UTF-8.
//   w_to_utf8, utf8_to_w, mb_to_w              wide (UTF-32) <-> UTF-8 / system-encoding byte strings.
//   pstrcpy, p2cstrcpy, c2pstrcpy, p2string    Pascal strings (a length byte, then at most 255 bytes).
//   Kdmemcpy, Kdmemmove                        byte copies (byte_copy.h).
//
// Encodings: wide strings are UTF-32, one element per character. Byte strings are UTF-8 or the system
// encoding, ISO 8859-1 (see unicode_text.h); each entry point below says which one it reads or writes.
// In particular the `char const*` and std::string constructors of TKdStringUTF8 read the system
// encoding, while FromCPtr and FromUTF8 read UTF-8.
//
// Character counts: in the fixed-buffer strings every character is one byte. In TKdStringUTF8,
// positions and lengths count UTF-16 code units, so a character above U+FFFF counts 2.
#pragma once

#include "engine/foundation/strings/byte_copy.h"
#include "engine/foundation/types.h"

#include <memory>
#include <string>

// ---------------------------------------------------------------------------------------------------
// Multibyte rules. Every character is one byte here: there is no double-byte system.

// Bytes before the first zero byte (0 for a null pointer).
UInt32 KdStrLen(char const* s);
// Bytes taken by the character that starts with c: always 1.
UInt32 KdStrCharLen(char c);
// Whether the system uses double-byte characters: never.
bool KdIsJapanSystem();

UInt32 Kd_Min(UInt32 a, UInt32 b);

// ---------------------------------------------------------------------------------------------------
// Fixed-buffer strings.
//
// The text always sits in the buffer followed by a zero byte at index ByteLength(). Bytes beyond the
// capacity are dropped without notice by every operation that adds text. Length() is the KdStrLen of
// the buffer, except after single-byte appends of a zero byte, which count as one character.

class TKdString {
 public:
  TKdString() = default;
  virtual ~TKdString() = default;

  // Copies the other string's text (up to this string's capacity); nothing when other is this string.
  virtual TKdString& operator=(TKdString const& other);

  // Appends what fits of another string's bytes.
  virtual TKdString& operator+=(TKdString const& other);
  // Appends one byte; a full buffer leaves the string unchanged.
  virtual TKdString& operator+=(char c);
  // Appends the low byte of u.
  virtual TKdString& operator+=(unsigned short u);
  // Appends the four bytes of v from the most significant down, so a four-character code appends its
  // letters in reading order (0x54455854 appends "TEXT"); each byte is dropped once the buffer is full.
  virtual TKdString& operator+=(unsigned int v);

  // Order of the std::string forms (bytewise, a proper prefix first); equality by strcmp.
  virtual bool operator<(TKdString const& other) const;
  virtual bool operator>(TKdString const& other) const;
  virtual bool operator<=(TKdString const& other) const;
  virtual bool operator>=(TKdString const& other) const;
  virtual bool operator==(TKdString const& other) const;
  virtual bool operator!=(TKdString const& other) const;

  // Inserts s before the character at position; a position equal to Length() appends; a larger one,
  // or one negative as a signed 32-bit value, changes nothing. What passes the capacity is cut from
  // the end: head, inserted text, then as much of the tail as still fits.
  virtual void InsertStr(TKdString const& s, UInt32 position);

  // False for every fixed-buffer string: the buffer never grows.
  virtual bool IsDynamic() const;
  // Byte length = min(n, capacity). Writes neither the terminator nor the character count.
  virtual void SetByteLength(UInt32 n);

  virtual char* GetString() = 0;
  virtual char const* GetString() const = 0;

  // Sets the capacity and the text: the first min(length, capacity) bytes of data (empty for null data).
  void Initialize(char* buffer, UInt32 capacity, char const* data, UInt32 length);
  // Replaces the text by the first min(length, capacity) bytes of data (empty for null data).
  void FromText(char const* data, UInt32 length);
  // Replaces the text by a C string; nothing for a null pointer.
  void FromCPtr(char const* s);
  // Replaces the text by the bytes of a Pascal string; nothing for a null pointer.
  void FromPPtr(unsigned char const* p);

  char const* StrGet() const { return GetString(); }
  UInt32 ByteLength() const { return byte_length_; }
  UInt32 Length() const { return char_count_; }

  // Bytes taken by count characters from start, count cut at the end of the text.
  UInt32 GetSubStringByteLength(UInt32 start, UInt32 count) const;

  // The text up to its first zero byte.
  operator std::string() const;

 protected:
  constexpr explicit TKdString(UInt32 capacity) noexcept : capacity_(capacity) {}
  TKdString(TKdString const&) = default;

 private:
  void AppendByte(unsigned char b);

  UInt32 char_count_ = 0;
  UInt32 byte_length_ = 0;
  UInt32 capacity_ = 0;
};

// Sign of the bytewise comparison of the std::string forms: below 0, 0 or above 0.
short KdCompareStrings(TKdString const& a, TKdString const& b);

class TKdString15 : public TKdString {
 public:
  constexpr TKdString15() noexcept : TKdString(kCapacity) {}
  TKdString15(TKdString15 const& other) : TKdString15() { TKdString::operator=(other); }
  ~TKdString15() override = default;
  TKdString15& operator=(TKdString const& other) override;
  TKdString15& operator=(TKdString15 const& other) { return operator=(static_cast<TKdString const&>(other)); }
  char* GetString() override { return buffer_; }
  char const* GetString() const override { return buffer_; }

  static constexpr UInt32 kCapacity = 15;

 private:
  char buffer_[kCapacity + 1] = {};
};

class TKdString255 : public TKdString {
 public:
  constexpr TKdString255() noexcept : TKdString(kCapacity) {}
  TKdString255(TKdString255 const& other) : TKdString255() { TKdString::operator=(other); }
  ~TKdString255() override = default;
  TKdString255& operator=(TKdString const& other) override;
  TKdString255& operator=(TKdString255 const& other) { return operator=(static_cast<TKdString const&>(other)); }
  char* GetString() override { return buffer_; }
  char const* GetString() const override { return buffer_; }

  static constexpr UInt32 kCapacity = 255;

 private:
  char buffer_[kCapacity + 1] = {};
};

class TKdString1023 : public TKdString {
 public:
  constexpr TKdString1023() noexcept : TKdString(kCapacity) {}
  TKdString1023(TKdString1023 const& other) : TKdString1023() { TKdString::operator=(other); }
  ~TKdString1023() override = default;
  TKdString1023& operator=(TKdString const& other) override;
  TKdString1023& operator=(TKdString1023 const& other) { return operator=(static_cast<TKdString const&>(other)); }
  char* GetString() override { return buffer_; }
  char const* GetString() const override { return buffer_; }

  static constexpr UInt32 kCapacity = 1023;

 private:
  char buffer_[kCapacity + 1] = {};
};

// The empty string, constant-initialised so that static initialisers may use it.
extern constinit TKdString15 const kNullString;

// ---------------------------------------------------------------------------------------------------
// The general string.

// The text a TKdStringUTF8 holds: mutable UTF-16 code units.
using KdPlatformString = std::u16string;
using KdPlatformStringRef = KdPlatformString const*;

class TKdStringUTF8 {
 public:
  TKdStringUTF8() = default;
  // A C string read in the system encoding; empty for a null pointer.
  TKdStringUTF8(char const* s);
  // One character: the byte c in the system encoding; a zero byte gives an empty string.
  explicit TKdStringUTF8(char c);
  // The bytes of s up to its first zero byte, read in the system encoding.
  TKdStringUTF8(std::string const& s);
  // A UTF-32 text; an element that is not a Unicode character becomes U+FFFD.
  TKdStringUTF8(std::wstring const& w);
  // The C string of s (up to its first zero byte), read in the system encoding.
  TKdStringUTF8(TKdString const& s);
  // A Pascal string, cut at an embedded zero byte, read in the system encoding; empty for null.
  TKdStringUTF8(unsigned char const* p);
  TKdStringUTF8(TKdStringUTF8 const& other);
  TKdStringUTF8(TKdStringUTF8&& other) noexcept;
  virtual ~TKdStringUTF8();

  virtual TKdStringUTF8& operator=(TKdStringUTF8 const& other);
  // System encoding, as the constructors.
  virtual TKdStringUTF8& operator=(TKdString const& s);
  virtual TKdStringUTF8& operator=(std::string const& s);
  // UTF-32, as the constructor.
  virtual TKdStringUTF8& operator=(std::wstring const& w);
  // System encoding, as the constructor.
  TKdStringUTF8& operator=(char const* s);
  TKdStringUTF8& operator=(TKdStringUTF8&& other) noexcept;

  // Appends the byte c read in the system encoding (nothing for a zero byte).
  virtual TKdStringUTF8& operator+=(char c);
  // Appends one UTF-16 code unit as it is.
  virtual TKdStringUTF8& operator+=(unsigned short u);
  virtual TKdStringUTF8& operator+=(TKdStringUTF8 const& other);

  // Non-literal equality: canonically equivalent texts (a precomposed letter and the letter followed
  // by its combining mark) are equal.
  virtual bool operator==(TKdStringUTF8 const& other) const;
  virtual bool operator!=(TKdStringUTF8 const& other) const;

  // Inserts s before position; a position beyond Length() appends.
  virtual void InsertStr(TKdStringUTF8 const& s, UInt32 position);

  // Replaces the text by a C string read as UTF-8 (utf8) or in the system encoding. Malformed UTF-8
  // becomes U+FFFD, one per maximal ill-formed subsequence.
  void Initialize(char const* s, bool utf8);
  // Drops the text and the UTF-8 cache.
  void Purge();
  // UTF-8 C strings (see Initialize).
  void FromUTF8(char const* s);
  void FromCPtr(char const* s);
  // As the Pascal-string constructor.
  void FromPPtr(unsigned char const* p);
  // A copy of a platform string; nothing when r is this string's own, empty for null.
  void FromCFStringRef(KdPlatformStringRef r);
  // The decimal form of v.
  void FromInt(SInt32 v);
  void FromInt(SInt64 v);

  // UTF-16 code units.
  UInt32 Length() const;
  void Empty();
  // Cuts the text to n units; never lengthens.
  void SetLength(UInt32 n);
  // Deletes count units from start, count cut at the end; a start beyond the end deletes nothing.
  bool EraseStr(UInt32 start, UInt32 count);
  // The units from start, length of them, both cut to the text.
  TKdStringUTF8 SubString(UInt32 start, UInt32 length) const;

  // Position of the first occurrence of s that starts at or after start, or -1 (also for an empty s
  // and a start beyond the end). Literal: code units are compared as they are.
  SInt32 SearchStr(TKdStringUTF8 const& s, UInt32 start) const;
  SInt32 Find(TKdStringUTF8 const& s, UInt32 start) const;
  // Find of the one-character string c (system encoding).
  SInt32 FindCharPos(char c, UInt32 start) const;
  // Position of the last occurrence of s lying wholly inside units 0 to last, or -1.
  SInt32 FindPosFromRight(TKdStringUTF8 const& s, UInt32 last) const;
  SInt32 FindPosFromRight(TKdStringUTF8 const& s) const;
  // Whether the unit at index exists, is not 0 and equals the first unit of s (false for an empty s).
  bool IsCharAt(UInt32 index, TKdStringUTF8 const& s) const;

  // Replaces every occurrence of find that starts at or after start by with, searching again from start
  // after each replacement, so occurrences that a replacement forms with the text around it are
  // replaced as well. Two cases would never end and are cut short: a with that contains find is made
  // once per occurrence, the search going on from its last find.Length() - 1 units; and the text
  // grows by at most kReplaceGrowthLimit units (replacing stops before the one that would pass it).
  static constexpr size_t kReplaceGrowthLimit = 1 << 16;
  void Replace(TKdStringUTF8 const& find, TKdStringUTF8 const& with, UInt32 start);

  // Non-literal equality ignoring case (full Unicode case folding).
  bool IsEqualNotCaseSensitive(TKdStringUTF8 const& other) const;

  // The decimal value of the text: leading white space, an optional sign, then digits, up to the first
  // other character; 0 when there are no digits; saturated to the 32-bit range.
  SInt32 ToInt32() const;

  // The text as zero-terminated UTF-8 in a buffer the string owns (a lone surrogate is written as
  // U+FFFD). The pointer stays valid until the next GetUTF8 or StrGet, a re-initialisation or the
  // string's destruction. Not to be called on one string from two threads at once.
  char const* GetUTF8() const;
  char const* StrGet() const { return GetUTF8(); }

  // The text in the system encoding, up to a U+0000; empty when a character has no form there
  // (a decomposed letter is composed first).
  operator std::string() const;
  // The text as UTF-32; a lone surrogate becomes '?'.
  operator std::wstring() const;
  // Writes the text as a Pascal string in the system encoding into a 256-byte buffer. False, with the
  // buffer holding the empty string, when it needs more than 255 bytes or has a character without a
  // system-encoding form.
  bool ToPPtr(unsigned char* buffer) const;

  // The held text itself, not a copy.
  KdPlatformStringRef GetCFStringRef() const { return &text_; }

  // No file-system query is made: false for every string.
  bool IsDirectory() const;
  // Appends "/" to a directory path that lacks it; as IsDirectory is false, nothing changes.
  void EnsureDirEndsWithSeparator();
  // Everything after the last "/" (the whole text when there is none).
  TKdStringUTF8 GetFileNameFromPathName() const;
  // Everything up to and including the last "/" (the whole text when there is none).
  TKdStringUTF8 GetPathFromPathName() const;

 private:
  KdPlatformString text_;
  mutable std::unique_ptr<char[]> utf8_cache_;
};

TKdStringUTF8 operator+(TKdStringUTF8 const& a, TKdStringUTF8 const& b);

class TKdFile {
 public:
  // The path separator "/".
  static TKdStringUTF8 GetSeparator();
};

// ---------------------------------------------------------------------------------------------------
// Conversions.

// A new platform string from a UTF-32 text; null when an element is not a Unicode character.
std::unique_ptr<KdPlatformString const> CFStringCreateWithWideString(std::wstring const& w);
// Every character of s as one UTF-32 element; a lone surrogate becomes '?'. Empty for null.
std::wstring CFStringGetWideString(KdPlatformStringRef s);

// UTF-32 to UTF-8; empty when an element is not a Unicode character.
std::string w_to_utf8(std::wstring const& w);
// UTF-8 up to the first zero byte to UTF-32; empty when the bytes are not valid UTF-8.
std::wstring utf8_to_w(std::string const& s);
// System-encoding bytes up to the first zero byte to UTF-32.
std::wstring mb_to_w(std::string const& s);

// ---------------------------------------------------------------------------------------------------
// C and Pascal strings. A Pascal string is a length byte n followed by n bytes.

// Copies the length byte and the n bytes; a null src gives the empty Pascal string.
void pstrcpy(unsigned char* dst, unsigned char const* src);
// Moves the n bytes to dst (dst may overlap src, as in an in-place conversion) and ends them with a
// zero byte; a null src gives an empty C string. Returns dst.
char* p2cstrcpy(char* dst, unsigned char const* src);
// Copies strlen(src) bytes, cut to 255, to dst + 1 and their count to dst[0]; dst may be src itself
// (an in-place conversion). A null src gives the empty Pascal string. Returns dst.
unsigned char* c2pstrcpy(unsigned char* dst, char const* src);
// The Pascal string's bytes up to the first zero byte; empty for null.
std::string p2string(unsigned char const* p);
// Copies the C string with its terminator; returns the address of the terminator written in dst.
char* cpystr(char* dst, char const* src);
// Whether the first n bytes are equal; true for n <= 0.
bool cmpbuf(char const* a, char const* b, short n);
