/*
 * Prints an id into the text of kQuery, cast to match its %lld.
 */
#include "app/shell/user.h"

#include <cstdio>

namespace lumavista {

std::string User::queryForUser(uint64_t uid) {
  char text[96];
  std::snprintf(text, sizeof text, kQuery.data(), static_cast<long long>(uid));
  return text;
}

}  // namespace lumavista
