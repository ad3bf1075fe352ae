// The --size argument of the windowed tools: "WIDTHxHEIGHT", from 200x150 to 4096x4096.
#pragma once

#include <cstdio>
#include <optional>

#include "platform/ui/geometry.h"

namespace tools {

inline constexpr char kWindowSizeRule[] = "--size takes WIDTHxHEIGHT, from 200x150 to 4096x4096";

// The size the text names; nothing when it is not of that form or out of range.
inline std::optional<platform::ui::Size> ParseWindowSize(char const* text) {
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 200 || h < 150 || w > 4096 || h > 4096) {
    return std::nullopt;
  }
  return platform::ui::Size{static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace tools
