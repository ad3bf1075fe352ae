// The stored Facebook login: the user id, the session key and its expiry, kept between runs in one file
// of the data folder beside Documents (never inside it, so a data-version change keeps it), private to
// the user (mode 0600), written whole or not at all, and deleted at log-out.
//
// The file is JSON: {"uid": "<decimal>", "session_key": "...", "expires": <seconds since 1970, 0 none>}.
// A file that is damaged, names no user or no key counts as no stored login. Nothing here logs the key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The store's file name in the data folder.
inline constexpr std::string_view kFacebookSessionFileName = "facebook-session.json";

struct StoredFacebookLogin {
  uint64_t uid = 0;
  std::string session_key;
  double expires = 0;  // seconds since 1970; 0: does not expire
};

class FacebookSessionStore {
 public:
  explicit FacebookSessionStore(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // The stored login; none when there is no file or it cannot be read (logged, without its contents).
  std::optional<StoredFacebookLogin> Load() const;
  // Replaces the file (mode 0600). A failure is logged; the login then lasts for this run only.
  void Save(const StoredFacebookLogin& login) const;
  // Deletes the file; nothing when there is none. A failure is logged.
  void Remove() const;

 private:
  std::filesystem::path file_;
};

}  // namespace platform
