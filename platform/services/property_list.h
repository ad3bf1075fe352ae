// Property lists: the value model of the application's small stores and archives, read and written as
// XML property-list files.
//
// A value is a boolean, a signed 64-bit integer, a real, a text, a byte string (data), an array or a
// dictionary. Dictionaries keep their keys in the order they were set. Texts and keys come back byte for
// byte (UTF-8 by convention, any other bytes too; a CR as it is, and CDATA as long as it is); a text or
// key holding a zero byte cannot be stored whole and is refused when writing, and a file that holds a
// zero byte is damaged. A file declared ISO-8859-1 or windows-1252 (under their usual names) is read
// into UTF-8 texts, and one declared in another encoding that holds more than ASCII is damaged; a UTF-8
// byte-order mark is passed over; a file in UTF-16 is damaged.
//
// Files are written whole (see WriteFileAtomically), in one pass over the value, in UTF-8 with the
// header, tab indentation and escaping (&, < and >, and a CR as "&#13;") that stores have on disk, reals
// to 17 digits (-0.0 keeps its sign). Reading streams the text through expat once to count each
// container's items and once to build the values, each container made at its final size: time and memory
// in proportion to the file. Anything that is not a complete property list of these types is damaged: a
// truncated file, other XML, dates (<date>), booleans with text (<true>yes</true>) and other elements,
// entity declarations, nesting deeper than kMaxPlistDepth or more than kMaxPlistElements elements
// (refused at the first tag past the limit, however deep or long the rest).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::plist {

class PlistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value whose text would be longer than the writer may write.
class PlistTooLarge : public PlistError {
 public:
  using PlistError::PlistError;
};

// Deepest nesting of arrays and dictionaries read or written (the root counts as 1).
inline constexpr int kMaxPlistDepth = 64;
// Largest property-list file read (16 MiB), and so the largest written.
inline constexpr size_t kMaxPlistFileBytes = size_t{16} << 20;
// Most elements (keys included) read from one file: what the reader builds stays within a few times the
// file's size however small its elements.
inline constexpr size_t kMaxPlistElements = 2'000'000;

// What one read may take; the stores' limits unless told otherwise.
struct ReadLimits {
  size_t max_bytes = kMaxPlistFileBytes;
  size_t max_elements = kMaxPlistElements;
};

class Value;

using Array = std::vector<Value>;

struct Data {
  std::vector<uint8_t> bytes;
  bool operator==(const Data&) const = default;
};

// Keys in the order they were first set. A small dictionary is searched in turn; from kIndexedKeys keys
// on, a table of the entries' places finds each key (a store of many keys reads in time in proportion to
// its size). An empty dictionary holds no memory beyond itself.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;
  static constexpr size_t kIndexedKeys = 9;

  Dictionary() = default;
  Dictionary(const Dictionary& other);
  Dictionary& operator=(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept = default;
  Dictionary& operator=(Dictionary&&) noexcept = default;
  ~Dictionary();

  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // Replaces the value of an existing key in place, else appends the key.
  void Set(std::string key, Value value);
  bool Erase(std::string_view key);
  // Makes room for `count` keys in all.
  void Reserve(size_t count);

  // Defined below Value: the entries' type is complete only there.
  size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  bool operator==(const Dictionary& other) const;

 private:
  // The place of `key` in entries_, or entries_.size().
  size_t PlaceOf(std::string_view key) const;
  // Makes the table for `count` keys and enters every entry.
  void BuildIndex(size_t count);
  void IndexEntry(size_t place);

  std::vector<Entry> entries_;
  // Open addressing: each slot holds an entry's place + 1, or 0; at most half of them are taken. Null
  // while the dictionary is small.
  std::unique_ptr<std::vector<uint32_t>> index_;
};

class Value {
 public:
  using Storage = std::variant<bool, int64_t, double, std::string, Data, Array, Dictionary>;

  Value() = default;  // false
  Value(bool b) : storage_(b) {}  // NOLINT: implicit on purpose, like the other scalars
  Value(int32_t i) : storage_(int64_t{i}) {}
  Value(int64_t i) : storage_(i) {}
  Value(double d) : storage_(d) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(std::string_view s) : storage_(std::string(s)) {}
  Value(const char* s) : storage_(std::string(s)) {}
  Value(Data d) : storage_(std::move(d)) {}
  Value(Array a) : storage_(std::move(a)) {}
  Value(Dictionary d) : storage_(std::move(d)) {}

  template <class T>
  bool Is() const {
    return std::holds_alternative<T>(storage_);
  }
  // The value as T, or null when it holds another type.
  template <class T>
  const T* As() const {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* As() {
    return std::get_if<T>(&storage_);
  }
  const Storage& storage() const { return storage_; }

  bool operator==(const Value& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

// A value is as large as a text: the containers' memory is what they hold.
static_assert(sizeof(Value) <= 40);

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return entries_.end(); }

// The XML text of a property list. Throws PlistError for a text or key with a zero byte or nesting deeper
// than kMaxPlistDepth, PlistTooLarge for a text that would be longer than `max_bytes`.
std::string ToXml(const Value& value, size_t max_bytes = std::string::npos);

// The value of an XML property list. Throws PlistError when the text is not one (see the top), and
// std::bad_alloc when its values cannot be held in memory.
Value FromXml(std::string_view xml, const ReadLimits& limits = {});

// Writes `value` to `path` atomically; a new file gets `mode` less the umask. Throws PlistError (the
// value cannot be written: its message starts with the path; PlistTooLarge when the text would pass
// kMaxPlistFileBytes, which no read takes) or FileError (the file cannot); the previous file stays in
// either case.
// A store that ReadFile could neither read nor move aside is not written: the call returns false without
// touching it, as the read's log line said (see ReadFile and HeldBecause). Returns true when the file
// was written.
bool WriteFile(const std::filesystem::path& path, const Value& value, mode_t mode = 0666);

// A store file's state as the system tells it: what it is (device, inode), its size and the time of its
// last change. Each write replaces the file, so the same stamp means the same bytes: a store read once
// need not be read again while its stamp stays. Empty when no regular file is there.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// What reading a store found: its value, no file, or a file that cannot be read or is damaged.
enum class StoreStatus { kRead, kMissing, kDamaged };

// The property list at `path`. Empty when no file is there, and also when the file cannot be read or is
// damaged: one line saying so goes to the log. `status`, when given, tells the two apart. A store whose
// values cannot be held in memory counts as damaged.
//
// What was not read is never written over. A damaged file is kept as a copy (KeepDamagedCopy). A regular
// file that cannot be read at all (no permission, larger than kMaxPlistFileBytes, a read error) is renamed
// to the next free name of the copies instead ("<name>.damaged", then "<name>.damaged-2" and
// "<name>.damaged-3"; an older copy is never replaced): nothing is copied, so the folder's write
// permission suffices and a huge file costs nothing; the store then starts anew. When the rename fails or
// every name is taken, or no copy of a damaged file can be kept, the file is held: left as it is, and
// WriteFile skips that path for the rest of the process (until a read of it succeeds or a copy is kept);
// the log line says so, and later failed reads of it add none.
std::optional<Value> ReadFile(const std::filesystem::path& path, StoreStatus* status = nullptr);

// What happened to the store at `path` that is held (see ReadFile), as the end of a sentence that starts
// with its path: "was read whole but is damaged, and no copy of it could be kept (...)", "could not be
// read, nor moved aside (...)"; empty when it is not held.
std::string HeldBecause(const std::filesystem::path& path);

// What tells a read to stop: the run is ending (a termination signal came), and a long read must not hold
// it up. Asked between slices of the text (a store of up to 256 KiB is always read whole); once it
// answers true, a longer read in progress or started later ends at once without a value, the store
// counts as damaged (StoreStatus::kDamaged, so that nothing takes it for a first launch) but no copy is
// made and it is held: never written during the run, nothing of it lost. Null (the default): reads are
// never stopped.
using ReadStop = bool (*)();
void SetReadStop(ReadStop stop);

// Told the path of each store file that ReadFile or ReadDictionaryFile is about to read: a seam through
// which tests count the reads of a store. Null (the default): nobody is told.
using ReadObserver = void (*)(const std::filesystem::path& path);
void SetReadObserver(ReadObserver observer);

// Keeps a copy of the damaged store file at `path` beside it, so that the store can be written anew
// without losing what it held: as "<name>.damaged", or when an earlier copy is there (never replaced) as
// "<name>.damaged-2" or "<name>.damaged-3". Returns the end of the log line that reports the damage:
// "; a copy is kept as <name>.damaged", or why no copy was made: every name is taken, the copies would
// then hold more than kMaxPlistFileBytes in all, the copy failed (nothing for a path that holds no regular
// file); the store is then held (see ReadFile), so that writing it anew cannot lose what it holds. A file
// larger than kMaxPlistFileBytes is renamed aside rather than copied, so nothing is ever copied beyond what
// the reader reads. The readers here call it for every damaged file they find.
std::string KeepDamagedCopy(const std::filesystem::path& path);

// ReadFile, when the file holds a dictionary; a file holding another value counts as damaged.
std::optional<Dictionary> ReadDictionaryFile(const std::filesystem::path& path, StoreStatus* status = nullptr);

}  // namespace platform::plist
