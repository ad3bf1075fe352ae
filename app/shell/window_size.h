// The smallest window the application allows.
#pragma once

#include "platform/ui/geometry.h"

namespace lumavista {

// The smallest window in which every screen lays out (a window this wide is landscape): the option menu and
// its widest panels reach 840 points from the left edge, the chooser's buttons stay clear of its selection
// count from 814 points wide, and the tallest panel (the music picker) stays below the navigation bar from
// 680 points high.
inline constexpr platform::ui::Size kMinimumWindowSize{860.0f, 680.0f};

}  // namespace lumavista
