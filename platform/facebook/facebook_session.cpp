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
  uid_ = uid;
  session_key_ = std::move(session_key);
  expiration_date_ = expiration_date;
}

void FacebookSession::clearLogin() {
  uid_ = 0;
  session_key_.clear();
  expiration_date_ = 0;
}

}  // namespace platform
