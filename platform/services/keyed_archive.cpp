/*
 * Builds and reads property-list archives: a root dictionary of named fields, wrapped with an
 * archiver name and a version. For writing, MakeArchive lets a callback fill an ArchiveEncoder,
 * whose methods here store through Put; a nested dictionary is filled through an encoder of its
 * own. For reading, ArchiveRoot checks the wrapper and gives back the root dictionary, and an
 * ArchiveDecoder converts a dictionary's values by key. A missing key is no error and reads as
 * zero, false or nothing, while a value of the wrong kind throws ArchiveError. The Or variants
 * turn that error into a noted problem and a fallback.
 */
#include "platform/services/keyed_archive.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

// MakeArchive writes this name and the version below, and ArchiveRoot demands exact matches, so
// changing either makes archives already written unreadable.
constexpr std::string_view kArchiverName = "LumavistaShowArchive";
constexpr int64_t kArchiveVersion = 1;

// The number a numeric value holds, as a store's number object reads it; empty for other kinds.
std::optional<double> NumberOf(const plist::Value& value) {
  if (const bool* b = value.As<bool>()) return *b ? 1.0 : 0.0;
  if (const int64_t* i = value.As<int64_t>()) return static_cast<double>(*i);
  if (const double* d = value.As<double>()) return *d;
  return std::nullopt;
}

// What `read` gives; for a value of the wrong kind or range, `fallback`, the problem noted in `coder`.
template <class T, class Read>
T OrFallback(const ArchiveDecoder& coder, Read&& read, T fallback) {
  // Only ArchiveError becomes the fallback; anything else, such as a failed allocation, still
  // reaches the caller.
  try {
    return read();
  } catch (const ArchiveError& e) {
    coder.NoteProblem(e.what());
    return fallback;
  }
}

}  // namespace

void ArchiveEncoder::Put(std::string_view key, plist::Value value) {
  // The empty test comes first because front() on an empty view is undefined. Names starting with
  // $ are kept for the format's own entries, such as $class, so a field can't be mistaken for one.
  if (key.empty() || key.front() == '$')
    throw ArchiveError("the key \"" + std::string(key) + "\" is reserved by the archive format");
  fields_.Set(std::string(key), std::move(value));
}

void ArchiveEncoder::EncodeStrings(std::string_view key, std::span<const std::string> values) {
  plist::Array array;
  array.reserve(values.size());
  for (const std::string& s : values) array.emplace_back(s);
  Put(key, plist::Value(std::move(array)));
}

void ArchiveEncoder::EncodeDictionary(std::string_view key, const std::function<void(ArchiveEncoder&)>& fill) {
  ArchiveEncoder inner;
  fill(inner);
  // Put runs only after `fill` has returned, so a `fill` that throws leaves no partial entry under
  // the key.
  Put(key, plist::Value(inner.Take()));
}

// With the key size and the problem "is not a number" this gives: the value of "size" is not a
// number.
std::string ArchiveDecoder::Described(std::string_view key, const std::string& problem) {
  return "the value of \"" + std::string(key) + "\" " + problem;
}

// A missing class and one that is not a text both give an empty string, without an error.
std::string ArchiveDecoder::ClassName() const {
  const plist::Value* name = fields_.Find("$class");
  const std::string* text = name != nullptr ? name->As<std::string>() : nullptr;
  return text != nullptr ? *text : std::string();
}

bool ArchiveDecoder::DecodeBool(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return false;
  const std::optional<double> number = NumberOf(*value);
  if (!number) throw ArchiveError(Described(key, "is not a number"));
  // Any nonzero number counts as true, 0.5 included.
  return *number != 0.0;
}

int64_t ArchiveDecoder::DecodeInt(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return 0;
  if (const int64_t* i = value->As<int64_t>()) return *i;  // whole, beyond a double's 53 bits too
  const std::optional<double> number = NumberOf(*value);
  if (!number) throw ArchiveError(Described(key, "is not a number"));
  const double truncated = std::trunc(*number);
  // The bounds are -2^63 and 2^63, the upper one excluded because int64_t ends one below it;
  // casting a double outside them is undefined. The negated form also rejects NaN, which fails
  // both comparisons. Within range the fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives
  // -2.
  if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
    throw ArchiveError(Described(key, "is out of range"));
  return static_cast<int64_t>(truncated);
}

int32_t ArchiveDecoder::DecodeInt32(std::string_view key) const {
  const int64_t value = DecodeInt(key);
  // Checked before narrowing, so 4294967296 is an error instead of turning into 0.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw ArchiveError(Described(key, "is out of a 32-bit field's range"));
  return static_cast<int32_t>(value);
}

double ArchiveDecoder::DecodeDouble(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return 0.0;
  const std::optional<double> number = NumberOf(*value);
  if (!number) throw ArchiveError(Described(key, "is not a number"));
  return *number;
}

std::optional<std::string> ArchiveDecoder::DecodeString(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->As<std::string>();
  if (text == nullptr) throw ArchiveError(Described(key, "is not a text"));
  return *text;
}

std::optional<std::vector<std::string>> ArchiveDecoder::DecodeStrings(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return std::nullopt;
  const plist::Array* array = value->As<plist::Array>();
  if (array == nullptr) throw ArchiveError(Described(key, "is not a list"));
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const plist::Value& item : *array) {
    const std::string* text = item.As<std::string>();
    // One item of another kind fails the whole list, so the caller never gets a shortened one.
    if (text == nullptr) throw ArchiveError(Described(key, "is not a list of texts"));
    out.push_back(*text);
  }
  return out;
}

// A missing key gives false, not `fallback`, because DecodeBool does not throw for it.
// DecodeInt32Or likewise gives 0.
bool ArchiveDecoder::DecodeBoolOr(std::string_view key, bool fallback) const {
  return OrFallback(*this, [&] { return DecodeBool(key); }, fallback);
}

int32_t ArchiveDecoder::DecodeInt32Or(std::string_view key, int32_t fallback) const {
  return OrFallback(*this, [&] { return DecodeInt32(key); }, fallback);
}

std::vector<std::string> ArchiveDecoder::DecodeStringsOr(std::string_view key, std::vector<std::string> fallback) const {
  // value_or makes a missing list an empty one; `fallback` is for a damaged list.
  return OrFallback(*this, [&] { return DecodeStrings(key).value_or(std::vector<std::string>{}); }, std::move(fallback));
}

std::optional<ArchiveDecoder> ArchiveDecoder::DecodeDictionary(std::string_view key) const {
  const plist::Value* value = fields_.Find(key);
  if (value == nullptr) return std::nullopt;
  const plist::Dictionary* dict = value->As<plist::Dictionary>();
  // A dictionary with a $class entry is an object with a class name, so it is refused just like a
  // value of another kind.
  if (dict == nullptr || dict->Contains("$class")) throw ArchiveError(Described(key, "is not a plain dictionary"));
  // The nested decoder is given this one's problems_ along with the inner fields.
  return ArchiveDecoder(*dict, problems_);
}

std::string DamagedValuesLine(const std::filesystem::path& path, const std::vector<std::string>& problems) {
  std::string line = "damaged values in " + path.string() + ", read as their defaults (the others kept): ";
  // The separator goes before each problem but the first: two problems a and b end the line with
  // "a; b".
  for (size_t i = 0; i < problems.size(); ++i) line += (i == 0 ? "" : "; ") + problems[i];
  return line;
}

plist::Value MakeArchive(const std::function<void(ArchiveEncoder&)>& fill) {
  ArchiveEncoder top;
  fill(top);
  plist::Dictionary archive;
  archive.Set("$archiver", plist::Value(kArchiverName));
  archive.Set("$version", plist::Value(kArchiveVersion));
  archive.Set("$top", plist::Value(top.Take()));
  return plist::Value(std::move(archive));
}

bool WriteArchiveFile(const std::filesystem::path& path, const std::function<void(ArchiveEncoder&)>& fill) {
  // The archive is complete before WriteFile is called, so a `fill` that throws leaves the file at
  // `path` as it was.
  return plist::WriteFile(path, MakeArchive(fill));
}

// The result refers into `archive`, which must outlive it; don't pass a temporary and keep the
// reference.
const plist::Dictionary& ArchiveRoot(const plist::Value& archive) {
  const plist::Dictionary* dict = archive.As<plist::Dictionary>();
  if (dict == nullptr) throw ArchiveError("not an archive: the property list is not a dictionary");
  const plist::Value* archiver = dict->Find("$archiver");
  const std::string* name = archiver != nullptr ? archiver->As<std::string>() : nullptr;
  // The name is tested before the version, so another program's archive is reported as foreign and
  // not as an unknown version.
  if (name == nullptr || *name != kArchiverName) throw ArchiveError("not an archive of this application");
  const plist::Value* version = dict->Find("$version");
  const int64_t* number = version != nullptr ? version->As<int64_t>() : nullptr;
  if (number == nullptr || *number != kArchiveVersion) throw ArchiveError("an archive of an unknown version");
  const plist::Value* top = dict->Find("$top");
  const plist::Dictionary* root = top != nullptr ? top->As<plist::Dictionary>() : nullptr;
  if (root == nullptr) throw ArchiveError("an archive without its root dictionary");
  return *root;
}

}  // namespace platform
