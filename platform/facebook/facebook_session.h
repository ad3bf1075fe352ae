// The login a Facebook server knows the user by: the user id, the session key every request is signed
// with, and when the key expires. The application's credentials (the installation's key and secret) are
// held beside it.
//
// Main thread only. The secret and the session key are never logged, shown or sent in the clear: the
// client sends the key as one form field over the configured endpoint and the secret not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class FacebookSession {
 public:
  FacebookSession(std::string api_key, std::string api_secret);

  const std::string& apiKey() const { return api_key_; }
  const std::string& apiSecret() const { return api_secret_; }

  // The logged-in user's id; 0 when nobody is logged in.
  uint64_t uid() const { return uid_; }
  // Empty when nobody is logged in.
  const std::string& sessionKey() const { return session_key_; }
  // When the session key stops being valid, in seconds since 1970; 0 when it does not expire.
  double expirationDate() const { return expiration_date_; }

  // A session key is held.
  bool isConnected() const { return !session_key_.empty(); }

  // Takes a login over (an empty key is no login: the session ends up not connected, uid 0).
  void setLogin(uint64_t uid, std::string session_key, double expiration_date);
  // Forgets the login; the credentials stay.
  void clearLogin();

  // `ended` runs (inside setLogin or clearLogin) each time the login standing ends: logged out, or
  // replaced by another. The client ends the calls of that login through it.
  void onLoginEnded(std::function<void()> ended) { login_ended_.push_back(std::move(ended)); }

 private:
  std::string api_key_;
  std::string api_secret_;
  uint64_t uid_ = 0;
  std::string session_key_;
  double expiration_date_ = 0;
  std::vector<std::function<void()>> login_ended_;
};

}  // namespace platform
