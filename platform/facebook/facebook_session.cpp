/*
 * Holds one login's values and runs the registered handlers when a held key is cleared or replaced
 * by a different one.
 */
#include "platform/facebook/facebook_session.h"

#include <utility>

namespace platform {

FacebookSession::FacebookSession(std::string api_key, std::string api_secret)
    : api_key_(std::move(api_key)), api_secret_(std::move(api_secret)) {}

void FacebookSession::setLogin(uint64_t uid, std::string session_key, double expiration_date) {
  if (session_key.empty()) {
    clearLogin();
    return;
  }
  // Compared before the members change: renewing the same key with a new expiry, or logging in
  // from empty, tells no handler.
  const bool another = isConnected() && session_key != session_key_;
  uid_ = uid;
  session_key_ = std::move(session_key);
  expiration_date_ = expiration_date;
  if (another)
    for (const auto& ended : login_ended_) ended();
}

void FacebookSession::clearLogin() {
  const bool ended = isConnected();
  uid_ = 0;
  session_key_.clear();
  expiration_date_ = 0;
  if (ended)
    for (const auto& told : login_ended_) told();
}

}  // namespace platform
