/*
 * Turns stored values into booleans and keeps switches in dictionary files, with a table of known
 * values in front of the disk. A read or a write asks the table first, which answers only while
 * the file's stamp equals the one kept with the value. Otherwise the dictionary is read, changed
 * where needed and written back whole, and the value enters the table with a fresh stamp. One
 * mutex guards the table for the whole process.
 */
#include "platform/services/small_stores.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace platform {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for the negative values that bytes from 0x80 up have
  // where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A decimal number, optionally signed, with an optional fraction: "12", "-3", "0.5", ".5", "+7.".
std::optional<bool> NumberIsNonZero(std::string_view text) {
  // Nothing is converted, so a long number cannot overflow: one digit other than 0 is enough.
  // "-0.0" gives false; "1.2.3" and "1e5" give no value at all.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool non_zero = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      non_zero = non_zero || c != '0';
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // An empty text, a lone sign or a lone point is not a number.
  if (!digits) return std::nullopt;
  return non_zero;
}

// The switches read or written in this process, each with the stamp of its file then: while the stamp
// stays, the file holds what it held, and the switch is not read again.
struct KnownSwitch {
  plist::FileStamp stamp;
  bool value;
};
std::mutex g_known_mutex;
std::map<std::pair<std::string, std::string>, KnownSwitch> g_known;  // guarded by g_known_mutex

// Normalised as text only: "a/./b" and "a/b" share an entry, while a relative path and its
// absolute form have one each.
std::pair<std::string, std::string> SwitchName(const std::filesystem::path& path, std::string_view key) {
  return {path.lexically_normal().string(), std::string(key)};
}

std::optional<bool> KnownValue(const std::filesystem::path& path, std::string_view key) {
  const std::optional<plist::FileStamp> stamp = plist::StampOf(path);
  if (!stamp) return std::nullopt;
  const std::lock_guard<std::mutex> lock(g_known_mutex);
  const auto found = g_known.find(SwitchName(path, key));
  if (found == g_known.end() || found->second.stamp != *stamp) return std::nullopt;
  return found->second.value;
}

void Remember(const std::filesystem::path& path, std::string_view key, bool value) {
  // Taken after the caller's read or write, so a written file is known by its new stamp. Without a
  // stamp the entry is dropped.
  const std::optional<plist::FileStamp> stamp = plist::StampOf(path);
  const std::lock_guard<std::mutex> lock(g_known_mutex);
  if (stamp) g_known[SwitchName(path, key)] = KnownSwitch{*stamp, value};
  else g_known.erase(SwitchName(path, key));
}

bool WriteDictionary(const std::filesystem::path& path, plist::Dictionary dict) {
  try {
    plist::WriteFile(path, plist::Value(std::move(dict)));
    return true;
  } catch (const std::exception& e) {  // FileError or PlistError
    LogLine(std::string("store not written: ") + e.what());
    return false;
  }
}

}  // namespace

bool TextToBool(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (EqualsIgnoringCase(text, "YES") || EqualsIgnoringCase(text, "true")) return true;
  return NumberIsNonZero(text).value_or(false);
}

bool ValueToBool(const plist::Value& value) {
  if (const bool* b = value.As<bool>()) return *b;
  if (const int64_t* i = value.As<int64_t>()) return *i != 0;
  if (const double* d = value.As<double>()) return *d != 0.0;
  if (const std::string* s = value.As<std::string>()) return TextToBool(*s);
  return false;
}

bool ReadSwitchFile(const std::filesystem::path& path, std::string_view key, bool default_value) {
  if (const std::optional<bool> known = KnownValue(path, key)) return *known;
  plist::Dictionary dict = plist::ReadDictionaryFile(path).value_or(plist::Dictionary{});
  bool value = default_value;
  if (const plist::Value* stored = dict.Find(key)) {
    value = ValueToBool(*stored);
  } else {
    dict.Set(std::string(key), plist::Value(default_value ? "YES" : "NO"));
    // The result is not needed: the default is returned even when the write fails.
    WriteDictionary(path, std::move(dict));
  }
  Remember(path, key, value);
  return value;
}

bool WriteSwitchFile(const std::filesystem::path& path, std::string_view key, bool value) {
  // An empty optional equals neither true nor false, so an unknown switch goes on to the write.
  if (KnownValue(path, key) == value) return true;  // the file holds it already
  plist::Dictionary dict = plist::ReadDictionaryFile(path).value_or(plist::Dictionary{});
  dict.Set(std::string(key), plist::Value(value ? "YES" : "NO"));
  // Leaves before Remember, so a value that never reached the file is not taken for its content.
  if (!WriteDictionary(path, std::move(dict))) return false;
  Remember(path, key, value);
  return true;
}

}  // namespace platform
