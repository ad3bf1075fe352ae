// The application's version: the data version of this release, which the launch compares with the one
// stored in Documents and the about screens show.
#pragma once

namespace lumavista {

inline constexpr char const* currentVersion = "1.11";

}  // namespace lumavista
