/*
 * Keeps one Facebook login as a small JSON file between runs. Save writes the user id as text
 * together with the key and expiry, and Load accepts only that shape, giving no login for anything
 * else. File errors are logged, not passed on, so callers see just a login or none.
 */
#include "platform/facebook/session_store.h"

#include <charconv>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace platform {
namespace {

// A stored login is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxStoreBytes = 64 * 1024;

// The whole text must be a non-zero number: "12x", "" and values past 64 bits give nothing.
std::optional<uint64_t> ParseUid(const std::string& text) {
  uint64_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (error != std::errc() || end != text.data() + text.size() || uid == 0) return std::nullopt;
  return uid;
}

}  // namespace

std::optional<StoredFacebookLogin> FacebookSessionStore::Load() const {
  std::optional<std::string> bytes;
  try {
    bytes = ReadWholeFile(file_, kMaxStoreBytes);
  } catch (const FileError& error) {
    LogLine(std::string("The stored Facebook login cannot be read: ") + error.what());
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which fails the is_object() test below.
  const nlohmann::json stored = nlohmann::json::parse(*bytes, nullptr, false);
  // Types are checked first because get<std::string>() throws on a non-string.
  if (!stored.is_object() || !stored.contains("uid") || !stored["uid"].is_string() ||
      !stored.contains("session_key") || !stored["session_key"].is_string()) {
    LogLine("The stored Facebook login is damaged; it is ignored");
    return std::nullopt;
  }
  const std::optional<uint64_t> uid = ParseUid(stored["uid"].get<std::string>());
  StoredFacebookLogin login;
  login.session_key = stored["session_key"].get<std::string>();
  if (!uid || login.session_key.empty()) return std::nullopt;
  login.uid = *uid;
  // Optional: without a numeric expiry the default 0 stays.
  if (const auto expires = stored.find("expires"); expires != stored.end() && expires->is_number())
    login.expires = expires->get<double>();
  return login;
}

void FacebookSessionStore::Save(const StoredFacebookLogin& login) const {
  const nlohmann::json stored = {
      {"uid", std::to_string(login.uid)}, {"session_key", login.session_key}, {"expires", login.expires}};
  try {
    WriteFileAtomically(file_, stored.dump(), 0600);
  } catch (const FileError& error) {
    LogLine(std::string("The Facebook login cannot be stored: ") + error.what());
  }
}

void FacebookSessionStore::Remove() const {
  std::error_code error;
  // The error_code overload does not throw, and a missing file is no error.
  std::filesystem::remove(file_, error);
  if (error) LogLine("The stored Facebook login cannot be deleted: " + error.message());
}

}  // namespace platform
