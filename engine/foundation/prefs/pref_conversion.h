// Typed preference values and their wide-text forms.
//
// ObxPref::ToString and ObxPref::FromString turn a value of one of the supported types into text and
// back. These text forms are the ones stored in the preference file, given out and taken in by the
// data sources, and read from the defaults of automatic data sources.
//
//   bool                  "1" / "0"; reads "1", "true", "0", "false"
//   short (16-bit)        decimal; reads an optional sign and digits, -32768 .. 32767
//   SInt32                decimal; the 32-bit signed range
//   UInt32                the 32 bits printed as a signed decimal (4294967295 is "-1"); reads a
//                         magnitude up to 4294967295, a leading minus negating modulo 2^32
//   float                 general format, six significant digits, full stop as decimal point; reads
//                         only the characters "0123456789+-dDeE."
//   std::wstring          unchanged
//   TKdStringUTF8         its wide form
//   NativePicturePromise  the empty text; any text reads as a default promise
//   std::vector<NativePicturePromise>   "<" length ">" text, per element
//
// The engine's `long` and `unsigned long` are 32 bits wide: use SInt32 and UInt32 (`unsigned int`).
// A text that does not convert throws ObxPref::Detail::BadConversion; writing never fails.
#pragma once

#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

namespace ObxPref {

namespace Detail {

// The one exception of the preference store. Carries nothing.
class BadConversion {};

// Copies, destroys and recognises one held type.
class ITypeInfo {
 public:
  virtual ~ITypeInfo() = default;
  // Copy-constructs in destination the value held in source.
  virtual void Construct(std::vector<char>& destination, const std::vector<char>& source) const = 0;
  virtual void Destroy(std::vector<char>& bytes) const = 0;
  virtual std::size_t GetSize() const = 0;
  virtual bool AssertType(const std::type_info& type) const = 0;
  // A new description of the same type, owned by the caller.
  virtual ITypeInfo* Clone() const = 0;
};

// The first byte of the vector viewed as a T.
template <class T>
T& TreatAs(std::vector<char>& bytes) {
  return *std::launder(reinterpret_cast<T*>(bytes.data()));
}
template <class T>
const T& TreatAs(const std::vector<char>& bytes) {
  return *std::launder(reinterpret_cast<const T*>(bytes.data()));
}

template <class T>
class TypeInfo final : public ITypeInfo {
 public:
  void Construct(std::vector<char>& destination, const std::vector<char>& source) const override {
    ::new (static_cast<void*>(destination.data())) T(TreatAs<T>(source));
  }
  void Destroy(std::vector<char>& bytes) const override {
    if constexpr (!std::is_trivially_destructible_v<T>) TreatAs<T>(bytes).~T();
    (void)bytes;
  }
  std::size_t GetSize() const override { return sizeof(T); }
  bool AssertType(const std::type_info& type) const override { return type == typeid(T); }
  ITypeInfo* Clone() const override { return new TypeInfo<T>(*this); }
};

}  // namespace Detail

// A value of any supported type, constructed in place in a byte buffer of exactly its size.
// The buffer comes from the general allocator, so it is aligned for every supported type.
class ObjectHolder {
 public:
  template <class T>
  explicit ObjectHolder(const T& value) : m_storage(sizeof(T), 0), m_typeInfo(new Detail::TypeInfo<T>()) {
    Construct(value);
  }
  ObjectHolder(const ObjectHolder& other);
  // The held value stays where it is: the buffer itself changes hands.
  ObjectHolder(ObjectHolder&& other) noexcept;
  ObjectHolder& operator=(const ObjectHolder&) = delete;
  ObjectHolder& operator=(ObjectHolder&&) = delete;
  ~ObjectHolder();

  template <class T>
  bool AssertType() const {
    return m_typeInfo && m_typeInfo->AssertType(typeid(T));
  }

  // The held value; asking for another type than the one held throws BadConversion.
  template <class T>
  const T& Get() const {
    if (!AssertType<T>()) throw Detail::BadConversion();
    return Detail::TreatAs<T>(m_storage);
  }
  template <class T>
  T& Get() {
    if (!AssertType<T>()) throw Detail::BadConversion();
    return Detail::TreatAs<T>(m_storage);
  }

  std::size_t GetStorageSize() const { return m_storage.size(); }

 private:
  template <class T>
  void Construct(const T& value) {
    if (AssertType<T>()) ::new (static_cast<void*>(m_storage.data())) T(value);
  }
  void Destroy();

  std::vector<char> m_storage;
  std::unique_ptr<Detail::ITypeInfo> m_typeInfo;
};

namespace Detail {

// Turns holders into text and text into holders.
class IConversionPolicy {
 public:
  virtual ~IConversionPolicy() = default;
  virtual std::wstring ToString(const ObjectHolder& holder) const = 0;
  virtual ObjectHolder FromString(const std::wstring& text) const = 0;
  // A new policy of the same kind, owned by the caller (null for a type without a text form).
  virtual IConversionPolicy* Clone() const = 0;
};

// True when no character of text lies outside allowed (so true for the empty text).
bool DoesStringContainOnly(const std::wstring& text, const std::wstring& allowed);
// An optional leading sign, then decimal digits; nothing else, no blanks.
bool ConvertibleToIntegral(const std::wstring& text);
// Not empty, and only characters of "0123456789+-dDeE.".
bool ConvertibleToFloat(const std::wstring& text);

// Integer conversions in 32-bit arithmetic (see the file comment).
SInt32 IntegralTextToSigned32(const std::wstring& text);
UInt32 IntegralTextToUnsigned32(const std::wstring& text);
std::wstring Signed32ToText(SInt32 value);

// The policy of the integer types short, SInt32 and UInt32; the other supported types have
// specialisations below.
template <class T>
class ConversionPolicy : public IConversionPolicy {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4, "no text form for this type");

 public:
  // The numeric conversion of an integral text; Signed selects the signed or unsigned reading.
  template <class S, bool Signed>
  struct CFromString {
    static ObjectHolder FromString(const S& text) {
      if (!ConvertibleToIntegral(text)) throw BadConversion();
      if constexpr (Signed) {
        const SInt32 v = IntegralTextToSigned32(text);
        if (v < static_cast<SInt32>(std::numeric_limits<T>::min()) ||
            v > static_cast<SInt32>(std::numeric_limits<T>::max()))
          throw BadConversion();
        return ObjectHolder(static_cast<T>(v));
      } else {
        return ObjectHolder(static_cast<T>(IntegralTextToUnsigned32(text)));
      }
    }
  };

  std::wstring ToString(const ObjectHolder& holder) const override {
    // Widened to 32 signed bits: short by sign extension, the unsigned types by their bits.
    return Signed32ToText(static_cast<SInt32>(holder.Get<T>()));
  }
  ObjectHolder FromString(const std::wstring& text) const override {
    return CFromString<std::wstring, std::is_signed_v<T>>::FromString(text);
  }
  IConversionPolicy* Clone() const override { return new ConversionPolicy<T>(*this); }
};

template <>
class ConversionPolicy<bool> : public IConversionPolicy {
 public:
  std::wstring ToString(const ObjectHolder& holder) const override;
  ObjectHolder FromString(const std::wstring& text) const override;
  IConversionPolicy* Clone() const override { return new ConversionPolicy<bool>(*this); }
};

template <>
class ConversionPolicy<float> : public IConversionPolicy {
 public:
  std::wstring ToString(const ObjectHolder& holder) const override;
  ObjectHolder FromString(const std::wstring& text) const override;
  IConversionPolicy* Clone() const override { return new ConversionPolicy<float>(*this); }
};

template <>
class ConversionPolicy<std::wstring> : public IConversionPolicy {
 public:
  std::wstring ToString(const ObjectHolder& holder) const override { return holder.Get<std::wstring>(); }
  ObjectHolder FromString(const std::wstring& text) const override { return ObjectHolder(text); }
  IConversionPolicy* Clone() const override { return new ConversionPolicy<std::wstring>(*this); }
};

// A string class that converts itself to and from std::wstring.
template <class S>
class ConversionPolicyString : public IConversionPolicy {
 public:
  std::wstring ToString(const ObjectHolder& holder) const override {
    return static_cast<std::wstring>(holder.Get<S>());
  }
  ObjectHolder FromString(const std::wstring& text) const override { return ObjectHolder(S(text)); }
  IConversionPolicy* Clone() const override { return new ConversionPolicyString<S>(*this); }
};

template <>
class ConversionPolicy<TKdStringUTF8> : public ConversionPolicyString<TKdStringUTF8> {};

// A type without a text form: written as the empty text, read as a default value whatever the text.
template <class T>
class UnsupportedTypePolicy : public IConversionPolicy {
 public:
  std::wstring ToString(const ObjectHolder&) const override { return std::wstring(); }
  ObjectHolder FromString(const std::wstring&) const override { return ObjectHolder(T()); }
  IConversionPolicy* Clone() const override { return nullptr; }
};

template <>
class ConversionPolicy<Ombrix::Tinvolo::Utility::NativePicturePromise>
    : public UnsupportedTypePolicy<Ombrix::Tinvolo::Utility::NativePicturePromise> {};

// A list of picture promises: per element "<", the length of its text, ">", then the text.
template <>
class ConversionPolicy<std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>> : public IConversionPolicy {
 public:
  using Element = Ombrix::Tinvolo::Utility::NativePicturePromise;
  using List = std::vector<Element>;

  std::wstring ToString(const ObjectHolder& holder) const override;
  ObjectHolder FromString(const std::wstring& text) const override;
  IConversionPolicy* Clone() const override { return new ConversionPolicy<List>(*this); }

  // Reads and removes one "<length>" header from the front of remaining.
  UInt32 EatSize(std::wstring* remaining) const;

 private:
  ConversionPolicy<Element> m_elementPolicy;
  ConversionPolicy<UInt32> m_sizePolicy;
};

}  // namespace Detail

// The text form of value. Never throws BadConversion.
template <class T>
std::wstring ToString(const T& value) {
  const Detail::ConversionPolicy<T> policy;
  const ObjectHolder holder(value);
  return policy.ToString(holder);
}

// The value that text denotes; throws Detail::BadConversion when it denotes none.
template <class T>
T FromString(std::wstring text) {
  const Detail::ConversionPolicy<T> policy;
  const ObjectHolder holder = policy.FromString(text);
  return holder.Get<T>();
}

}  // namespace ObxPref
