// Keyed archives: objects stored by key in a property list, in this application's own format.
//
// An archive file is a property-list dictionary
//   "$archiver" = "LumavistaShowArchive", "$version" = 1, "$top" = { root key -> value, ... }
// in which every archived object is a dictionary whose "$class" key names its class, beside the object's
// own keys. A dictionary without "$class" is a plain dictionary of values. Keys starting with "$" are the
// format's own: objects and plain dictionaries cannot use them.
//
// A class is archivable when it offers
//   static constexpr std::string_view kArchiveClassName = "...";
//   void EncodeWithCoder(ArchiveEncoder& coder) const;
//   static T DecodeWithCoder(ArchiveDecoder& coder);   (T, or something T can be built from)
//
// Decoding reads leniently where the stores expect it: a missing key reads as 0, false or absent, and
// numbers convert among each other (a boolean stored as the integer 1 reads as true, the real 2.9 as the
// integer 2). A value of the wrong kind (a text where a number belongs, an object of another class) and
// an integer out of a 32-bit field's range throw ArchiveError: the archive is damaged. A reader that can
// take a store value by value uses the "...Or" calls instead: a wrong value then gives the caller's
// fallback and is noted as a problem, and ReadArchiveFile logs the problems and keeps a copy of the file.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/services/property_list.h"

namespace platform {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArchiveEncoder;
class ArchiveDecoder;

template <class T>
concept Archivable = requires(const T& object, ArchiveEncoder& encoder, ArchiveDecoder& decoder) {
  { T::kArchiveClassName } -> std::convertible_to<std::string_view>;
  object.EncodeWithCoder(encoder);
  T::DecodeWithCoder(decoder);
};

namespace archive_detail {
template <class T>
const auto& Deref(const T& item) {
  if constexpr (requires { *item; item.get(); }) return *item;  // smart pointers
  else if constexpr (std::is_pointer_v<T>) return *item;
  else return item;
}
}  // namespace archive_detail

class ArchiveEncoder {
 public:
  void EncodeBool(std::string_view key, bool value) { Put(key, plist::Value(value)); }
  void EncodeInt(std::string_view key, int64_t value) { Put(key, plist::Value(value)); }
  void EncodeDouble(std::string_view key, double value) { Put(key, plist::Value(value)); }
  void EncodeString(std::string_view key, std::string_view value) { Put(key, plist::Value(value)); }
  void EncodeStrings(std::string_view key, std::span<const std::string> values);
  // Any property-list value as it is (a dictionary in it must not hold "$class").
  void EncodeValue(std::string_view key, plist::Value value) { Put(key, std::move(value)); }

  template <Archivable T>
  void EncodeObject(std::string_view key, const T& object) {
    Put(key, plist::Value(ObjectFields(object)));
  }
  // A list of objects: the range's items are objects or (smart) pointers to them.
  template <class Range>
  void EncodeObjects(std::string_view key, const Range& items) {
    plist::Array array;
    for (const auto& item : items) array.emplace_back(ObjectFields(archive_detail::Deref(item)));
    Put(key, plist::Value(std::move(array)));
  }
  // A plain dictionary whose entries `fill` encodes (objects, values, nested dictionaries).
  void EncodeDictionary(std::string_view key, const std::function<void(ArchiveEncoder&)>& fill);

  // The dictionary encoded so far.
  const plist::Dictionary& fields() const { return fields_; }
  plist::Dictionary Take() { return std::move(fields_); }

 private:
  template <Archivable T>
  static plist::Dictionary ObjectFields(const T& object) {
    ArchiveEncoder inner;
    inner.fields_.Set("$class", plist::Value(std::string_view(T::kArchiveClassName)));
    object.EncodeWithCoder(inner);
    return inner.Take();
  }
  void Put(std::string_view key, plist::Value value);

  plist::Dictionary fields_;
};

class ArchiveDecoder {
 public:
  // Decodes the keys of an object's or a plain dictionary's fields; `fields` must outlive the decoder.
  explicit ArchiveDecoder(const plist::Dictionary& fields)
      : fields_(fields), problems_(std::make_shared<std::vector<std::string>>()) {}

  bool Contains(std::string_view key) const { return fields_.Contains(key); }
  // The class named by "$class"; empty for a plain dictionary.
  std::string ClassName() const;

  bool DecodeBool(std::string_view key) const;
  int64_t DecodeInt(std::string_view key) const;
  int32_t DecodeInt32(std::string_view key) const;
  double DecodeDouble(std::string_view key) const;
  std::optional<std::string> DecodeString(std::string_view key) const;
  std::optional<std::vector<std::string>> DecodeStrings(std::string_view key) const;
  // The value as stored; null when missing.
  const plist::Value* DecodeValue(std::string_view key) const { return fields_.Find(key); }

  // As DecodeBool, DecodeInt32 and DecodeStrings (a missing key included), but a value of the wrong kind
  // or range gives `fallback` and is noted (problems()) instead of throwing.
  bool DecodeBoolOr(std::string_view key, bool fallback) const;
  int32_t DecodeInt32Or(std::string_view key, int32_t fallback) const;
  std::vector<std::string> DecodeStringsOr(std::string_view key, std::vector<std::string> fallback) const;
  // The object under `key` as DecodeObject gives it, or null for a missing key and, noted, for a value
  // that is not such an object.
  template <Archivable T>
  auto DecodeObjectOrNull(std::string_view key) const -> decltype(T::DecodeWithCoder(std::declval<ArchiveDecoder&>())) {
    try {
      return DecodeObject<T>(key).value_or(nullptr);
    } catch (const ArchiveError& e) {
      NoteProblem(e.what());
      return nullptr;
    }
  }
  // What the "...Or" calls of this decoder and of the decoders made from it replaced by fallbacks.
  const std::vector<std::string>& problems() const { return *problems_; }
  void NoteProblem(std::string text) const { problems_->push_back(std::move(text)); }

  // The object under `key`, built by T::DecodeWithCoder; empty when the key is missing.
  template <Archivable T>
  auto DecodeObject(std::string_view key) const -> std::optional<decltype(T::DecodeWithCoder(std::declval<ArchiveDecoder&>()))> {
    const plist::Value* value = fields_.Find(key);
    if (value == nullptr) return std::nullopt;
    return DecodeObjectValue<T>(*value, key);
  }
  // The list of objects under `key`; empty optional when the key is missing.
  template <Archivable T>
  auto DecodeObjects(std::string_view key) const
      -> std::optional<std::vector<decltype(T::DecodeWithCoder(std::declval<ArchiveDecoder&>()))>> {
    const plist::Value* value = fields_.Find(key);
    if (value == nullptr) return std::nullopt;
    const plist::Array* array = value->As<plist::Array>();
    if (array == nullptr) throw ArchiveError(Described(key, "is not a list"));
    std::vector<decltype(T::DecodeWithCoder(std::declval<ArchiveDecoder&>()))> out;
    out.reserve(array->size());
    for (const plist::Value& item : *array) out.push_back(DecodeObjectValue<T>(item, key));
    return out;
  }
  // A decoder over the plain dictionary under `key`; empty when the key is missing.
  std::optional<ArchiveDecoder> DecodeDictionary(std::string_view key) const;

 private:
  ArchiveDecoder(const plist::Dictionary& fields, std::shared_ptr<std::vector<std::string>> problems)
      : fields_(fields), problems_(std::move(problems)) {}

  template <Archivable T>
  auto DecodeObjectValue(const plist::Value& value, std::string_view key) const {
    const plist::Dictionary* dict = value.As<plist::Dictionary>();
    if (dict == nullptr) throw ArchiveError(Described(key, "is not an object"));
    const plist::Value* name = dict->Find("$class");
    const std::string* text = name != nullptr ? name->As<std::string>() : nullptr;
    if (text == nullptr || *text != T::kArchiveClassName)
      throw ArchiveError(Described(key, "is not an object of class " + std::string(T::kArchiveClassName)));
    ArchiveDecoder inner(*dict, problems_);
    return T::DecodeWithCoder(inner);
  }
  static std::string Described(std::string_view key, const std::string& problem);

  const plist::Dictionary& fields_;
  std::shared_ptr<std::vector<std::string>> problems_;
};

// The property-list value of an archive whose root keys `fill` encodes.
plist::Value MakeArchive(const std::function<void(ArchiveEncoder&)>& fill);

// Writes the archive whose root keys `fill` encodes to `path` atomically. Throws FileError, PlistError
// or ArchiveError; the previous file stays.
// Returns false when the store is held and was left as it is (see plist::WriteFile).
bool WriteArchiveFile(const std::filesystem::path& path, const std::function<void(ArchiveEncoder&)>& fill);

// The root dictionary of an archive value; throws ArchiveError when the value is not an archive of this
// format and version.
const plist::Dictionary& ArchiveRoot(const plist::Value& archive);

// The log line of a store whose values `problems` were read as their defaults.
std::string DamagedValuesLine(const std::filesystem::path& path, const std::vector<std::string>& problems);

// Reads the archive at `path` and hands its root keys to `decode`, returning what it returns. Empty when
// no file is there, and also when the file is damaged (not a property list, not an archive of this
// format, or `decode` throws ArchiveError): the store then counts as missing, with one log line. A file
// whose values `decode` read in part as fallbacks (the "...Or" calls) gives what `decode` made, with one
// log line. A damaged file is kept as "<name>.damaged" (plist::KeepDamagedCopy) either way. `status`,
// when given, tells a missing file from a damaged one (a file read in part counts as read).
template <class Decode>
auto ReadArchiveFile(const std::filesystem::path& path, Decode&& decode, plist::StoreStatus* status = nullptr)
    -> std::optional<decltype(decode(std::declval<ArchiveDecoder&>()))> {
  const std::optional<plist::Value> value = plist::ReadFile(path, status);
  if (!value) return std::nullopt;
  try {
    ArchiveDecoder root(ArchiveRoot(*value));
    auto decoded = decode(root);
    if (!root.problems().empty()) LogLine(DamagedValuesLine(path, root.problems()) + plist::KeepDamagedCopy(path));
    return decoded;
  } catch (const ArchiveError& e) {
    LogLine("damaged store, read as missing: " + path.string() + ": " + e.what() + plist::KeepDamagedCopy(path));
    if (status != nullptr) *status = plist::StoreStatus::kDamaged;
    return std::nullopt;
  }
}

}  // namespace platform
