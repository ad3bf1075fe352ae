// A Facebook user: id and first name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumavista {

class User {
 public:
  // The query for one user's first name; the placeholder takes the 64-bit user id (printf's %lld).
  static constexpr std::string_view kQuery = "select uid,first_name from user where uid == %lld";
  static std::string getQuery() { return std::string(kQuery); }
  // kQuery with the id filled in.
  static std::string queryForUser(uint64_t uid);

  uint64_t uid = 0;
  std::string name;
};

}  // namespace lumavista
