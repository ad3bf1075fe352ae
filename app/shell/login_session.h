// Who is logged in to Facebook, as the settings need to know it: the user id, 0 when nobody is.
#pragma once

#include <cstdint>

namespace lumavista {

class LoginSession {
 public:
  virtual ~LoginSession() = default;
  // The logged-in user's id; 0 when nobody is logged in.
  virtual uint64_t currentUid() const = 0;
};

// Nobody logged in (the session until a Facebook client is configured).
class NoLoginSession : public LoginSession {
 public:
  uint64_t currentUid() const override { return 0; }
};

}  // namespace lumavista
