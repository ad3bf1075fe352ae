#include "platform/services/property_list.h"

#include <sys/stat.h>

#include <plist/plist.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/services/property_list_text.h"

namespace platform::plist {
namespace {

struct NodeDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

void CheckText(std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos)
    throw PlistError(std::string(what) + " holds a zero byte and cannot be stored in a property list");
}

Node ToNode(const Value& value, int depth) {
  if (depth > kMaxPlistDepth) throw PlistError("property list nested deeper than " + std::to_string(kMaxPlistDepth));
  if (const bool* b = value.As<bool>()) return Node(plist_new_bool(*b ? 1 : 0));
  // libplist 2.2 keeps unsigned integers only; the two's complement bits of a signed value go through
  // whole, and its XML writer prints them back as the signed number.
  if (const int64_t* i = value.As<int64_t>()) return Node(plist_new_uint(static_cast<uint64_t>(*i)));
  if (const double* d = value.As<double>()) return Node(plist_new_real(*d));
  if (const std::string* s = value.As<std::string>()) {
    CheckText(*s, "a text");
    return Node(plist_new_string(s->c_str()));
  }
  if (const Data* data = value.As<Data>()) {
    return Node(plist_new_data(reinterpret_cast<const char*>(data->bytes.data()), data->bytes.size()));
  }
  if (const Array* array = value.As<Array>()) {
    Node node(plist_new_array());
    for (const Value& item : *array) plist_array_append_item(node.get(), ToNode(item, depth + 1).release());
    return node;
  }
  const Dictionary& dict = *value.As<Dictionary>();
  Node node(plist_new_dict());
  for (const auto& [key, item] : dict) {
    CheckText(key, "a key");
    plist_dict_set_item(node.get(), key.c_str(), ToNode(item, depth + 1).release());
  }
  return node;
}

// The value of the tree the library read from a prepared text (see PrepareForLibrary): the arrays that
// were dictionaries are read back into dictionaries, and the items of chunks into their container.
class TreeReader {
 public:
  explicit TreeReader(const std::vector<BuiltArray>& arrays) : arrays_(arrays) {}

  Value Read(plist_t root) {
    Value value = FromNode(root, 1);
    if (next_array_ != arrays_.size()) throw PlistError("not a valid XML property list");
    return value;
  }

 private:
  // The next array of the text, in the order of their opening tags.
  const BuiltArray& NextArray() {
    if (next_array_ >= arrays_.size()) throw PlistError("not a valid XML property list");
    return arrays_[next_array_++];
  }

  static std::string TextOf(plist_t node) {
    // Read with its length: the library's copying getter aborts the process on a text with a zero byte.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) return std::string();
    const std::string_view view(text, length);
    if (view.find('\0') != std::string_view::npos) throw PlistError("holds a text with a zero byte");
    return std::string(view);
  }

  Value FromNode(plist_t node, int depth) {
    if (depth > kMaxPlistDepth) throw PlistError("nested deeper than " + std::to_string(kMaxPlistDepth) + " levels");
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
      }
      case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<int64_t>(u));
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
      }
      case PLIST_STRING: return Value(TextOf(node));
      case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        const CString bytes(raw);
        Data data;
        if (bytes) data.bytes.assign(reinterpret_cast<const uint8_t*>(bytes.get()), reinterpret_cast<const uint8_t*>(bytes.get()) + length);
        return Value(std::move(data));
      }
      case PLIST_ARRAY: {
        const BuiltArray built = NextArray();
        if (built.kind == BuiltArray::Kind::kChunk) throw PlistError("not a valid XML property list");
        const bool dictionary = built.kind == BuiltArray::Kind::kDictionary;
        const uint32_t n = plist_array_get_size(node);
        const uint64_t items = built.chunked ? uint64_t{n} * kChunkItems : n;
        Array array;
        Dictionary dict;
        if (dictionary) dict.Reserve(static_cast<size_t>(items / 2));
        else array.reserve(static_cast<size_t>(items));
        // In a dictionary a key, then its value; a last key without one is left out.
        std::optional<std::string> key;
        const auto add = [&](plist_t item) {
          if (!dictionary) {
            array.push_back(FromNode(item, depth + 1));
          } else if (!key) {
            if (plist_get_node_type(item) != PLIST_STRING) throw PlistError("not a valid XML property list");
            key = TextOf(item);
          } else {
            dict.Set(std::move(*key), FromNode(item, depth + 1));
            key.reset();
          }
        };
        for (uint32_t i = 0; i < n; ++i) {
          const plist_t item = plist_array_get_item(node, i);
          if (!built.chunked) {
            add(item);
            continue;
          }
          if (plist_get_node_type(item) != PLIST_ARRAY || NextArray().kind != BuiltArray::Kind::kChunk)
            throw PlistError("not a valid XML property list");
          const uint32_t m = plist_array_get_size(item);
          for (uint32_t j = 0; j < m; ++j) add(plist_array_get_item(item, j));
        }
        if (dictionary) return Value(std::move(dict));
        return Value(std::move(array));
      }
      case PLIST_DATE: throw PlistError("holds a date, which these stores never write");
      case PLIST_UID: throw PlistError("holds a keyed-encoding reference, which these stores never write");
      default: throw PlistError("holds a node of unknown type");
    }
  }

  const std::vector<BuiltArray>& arrays_;
  size_t next_array_ = 0;
};

// The stores that could neither be read nor moved aside: WriteFile leaves them alone.
std::mutex g_held_mutex;
std::set<std::string> g_held;  // absolute, normal paths; guarded by g_held_mutex

std::string HeldKey(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal().string();
}

bool IsHeld(const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> lock(g_held_mutex);
  return g_held.count(HeldKey(path)) != 0;
}

// Holds or releases `path`; returns whether it was held before.
bool SetHeld(const std::filesystem::path& path, bool held) {
  const std::string key = HeldKey(path);
  const std::lock_guard<std::mutex> lock(g_held_mutex);
  const bool was = g_held.count(key) != 0;
  if (held) g_held.insert(key);
  else g_held.erase(key);
  return was;
}

// The copies of a damaged store kept beside it: "<name>.damaged", then "<name>.damaged-2" and so on. An
// earlier copy is never replaced: the first one holds the store as its first damage left it, the nearest
// to what the user saved.
constexpr int kMaxDamagedCopies = 3;

std::string DamagedName(const std::filesystem::path& path, int number) {
  std::string name = path.filename().string() + ".damaged";
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

// Where the next copy of the damaged store at `path` goes: the first of its names that nothing takes
// (empty when every one is taken), and the bytes the copies kept already hold.
struct DamagedSlot {
  std::string name;
  uint64_t kept_bytes = 0;
};

DamagedSlot FindDamagedSlot(const std::filesystem::path& path) {
  DamagedSlot slot;
  for (int number = 1; number <= kMaxDamagedCopies; ++number) {
    const std::string name = DamagedName(path, number);
    struct stat info {};
    if (::lstat((path.parent_path() / name).c_str(), &info) != 0) {
      if (slot.name.empty()) slot.name = name;
    } else if (S_ISREG(info.st_mode)) {
      slot.kept_bytes += static_cast<uint64_t>(info.st_size);
    }
  }
  return slot;
}

// Holds the damaged store at `path` of which no copy could be kept (`why`): left as it is and never
// written while it stays damaged, so that what it held is not lost. The end of the log line.
std::string HoldUncopied(const std::filesystem::path& path, const std::string& why) {
  SetHeld(path, true);
  return "; no copy kept: " + why + ", so it is left as it is and not written";
}

std::string AllCopiesTaken(const std::filesystem::path& path) {
  return std::to_string(kMaxDamagedCopies) + " copies are kept already, " + DamagedName(path, 1) + " to " +
         DamagedName(path, kMaxDamagedCopies);
}

// Holds the store at `path` that could not be set aside; the end of the log line, or none when it was
// held already (the line was said then).
std::optional<std::string> HoldUnread(const std::filesystem::path& path, const std::string& why) {
  if (SetHeld(path, true)) return std::nullopt;
  return "; it cannot be moved aside (" + why + "), so it is left as it is and not written";
}

// Sets the store file at `path`, which could not be read, aside before anything can write the store
// anew: renamed to the next free name of its damaged copies, or else held (left as it is, never
// written). Returns the end of the log line; empty optional when the line was said already (the store was
// held before and still is).
std::optional<std::string> SetUnreadFileAside(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string();
    const std::string why = std::system_category().message(errno);
    if (SetHeld(path, true)) return std::nullopt;
    return "; it cannot be looked at (" + why + "), so it is left as it is and not written";
  }
  // A link, a folder, a FIFO or a device holds nothing of the store's: writing the store replaces the
  // entry (or fails on a folder), and nothing behind it is touched.
  if (!S_ISREG(info.st_mode)) return std::string();
  const DamagedSlot slot = FindDamagedSlot(path);
  if (slot.name.empty()) return HoldUnread(path, AllCopiesTaken(path));
  try {
    if (RenameFileBeside(path, slot.name)) {
      SetHeld(path, false);
      return "; moved aside as " + slot.name + " (nothing copied)";
    }
    return std::string();
  } catch (const FileError& e) {
    std::string_view why = e.what();  // the line names the path already
    if (const std::string named = path.string() + ": "; why.starts_with(named)) why.remove_prefix(named.size());
    return HoldUnread(path, std::string(why));
  }
}

}  // namespace

const Value* Dictionary::Find(std::string_view key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

Value* Dictionary::Find(std::string_view key) {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void Dictionary::Set(std::string key, Value value) {
  const auto [place, added] = index_.try_emplace(key, entries_.size());
  if (!added) {
    entries_[place->second].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

void Dictionary::Reserve(size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}

bool Dictionary::Erase(std::string_view key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return false;
  const size_t place = found->second;
  index_.erase(found);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
  for (auto& [name, at] : index_)
    if (at > place) --at;
  return true;
}

bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

std::string ToXml(const Value& value) {
  const Node node = ToNode(value, 1);
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.get(), &raw, &length);
  if (raw == nullptr) throw PlistError("the property list could not be written as XML");
  std::string xml(raw, length);
  plist_to_xml_free(raw);
  return xml;
}

Value FromXml(std::string_view xml) {
  // The parser accepts a document cut off before its closing tags; a store that lost its end is damaged.
  std::string_view trimmed = xml;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ' ||
                              trimmed.back() == '\t'))
    trimmed.remove_suffix(1);
  if (!trimmed.ends_with("</plist>")) throw PlistError(xml.empty() ? "empty" : "not a whole XML property list");
  if (xml.size() > kMaxPlistFileBytes) throw PlistError("larger than " + std::to_string(kMaxPlistFileBytes) + " bytes");
  // No XML text holds a zero byte. The parser keeps one inside a text or a key, and the library's getters
  // abort the process on such a value (a key's only getter among them): refused before parsing.
  if (xml.find('\0') != std::string_view::npos) throw PlistError("holds a zero byte, which no XML text holds");
  // Refuses a text nested too deep before the library builds a tree of it.
  const LibraryText prepared = PrepareForLibrary(xml);
  plist_t raw = nullptr;
  plist_from_xml(prepared.text.data(), static_cast<uint32_t>(prepared.text.size()), &raw);
  const Node node(raw);
  if (!node) throw PlistError("not a valid XML property list");
  return TreeReader(prepared.arrays).Read(node.get());
}

void WriteFile(const std::filesystem::path& path, const Value& value, mode_t mode) {
  const std::string xml = ToXml(value);
  if (IsHeld(path)) return;
  WriteFileAtomically(path, xml, mode);
}

std::string KeepDamagedCopy(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size > kMaxPlistFileBytes) return SetUnreadFileAside(path).value_or("");
  const DamagedSlot slot = FindDamagedSlot(path);
  if (slot.name.empty()) return HoldUncopied(path, AllCopiesTaken(path));
  if (slot.kept_bytes + size > kMaxPlistFileBytes)
    return HoldUncopied(path, "the copies kept already hold " + std::to_string(slot.kept_bytes) + " bytes");
  try {
    CopyFileReplacing(path, path.parent_path() / slot.name);
  } catch (const FileError& e) {
    return HoldUncopied(path, e.what());
  }
  SetHeld(path, false);
  return "; a copy is kept as " + slot.name;
}

namespace {

// Says that the store at `path` is damaged (`why`) and keeps a copy, or holds it when none can be kept.
// A store held already says nothing more while it stays held.
void ReportDamage(const std::filesystem::path& path, bool was_held, const std::string& why) {
  const std::string kept = KeepDamagedCopy(path);
  if (was_held && IsHeld(path)) return;
  LogLine("damaged store: " + path.string() + ": " + why + kept);
}

// ReadFile, and ReadDictionaryFile when `dictionary` is set.
std::optional<Value> ReadStore(const std::filesystem::path& path, StoreStatus* status, bool dictionary) {
  StoreStatus found = StoreStatus::kDamaged;
  std::optional<Value> value;
  const bool was_held = IsHeld(path);
  try {
    const std::optional<std::string> xml = ReadWholeFile(path, kMaxPlistFileBytes);
    if (!xml) {
      found = StoreStatus::kMissing;
    } else {
      Value read = FromXml(*xml);
      if (dictionary && !read.Is<Dictionary>()) throw PlistError("not a dictionary");
      SetHeld(path, false);  // read whole: the file may be written again
      value = std::move(read);
      found = StoreStatus::kRead;
    }
  } catch (const FileError& e) {
    if (const std::optional<std::string> aside = SetUnreadFileAside(path))
      LogLine(std::string("unreadable store: ") + e.what() + *aside);
  } catch (const PlistError& e) {
    ReportDamage(path, was_held, e.what());
  }
  if (status != nullptr) *status = found;
  return value;
}

}  // namespace

std::optional<Value> ReadFile(const std::filesystem::path& path, StoreStatus* status) {
  return ReadStore(path, status, false);
}

std::optional<Dictionary> ReadDictionaryFile(const std::filesystem::path& path, StoreStatus* status) {
  std::optional<Value> value = ReadStore(path, status, true);
  if (!value) return std::nullopt;
  return std::move(*value->As<Dictionary>());
}

}  // namespace platform::plist
