// The widget kit's own look, for the controls the application does not dress in its bundle images: flat
// fills, one accent colour, the system font, and a few shared measures, so every widget reads the same.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/text.h"

namespace platform::ui::theme {

inline constexpr Color kAccent = Color::rgb255(0, 122, 204);          // actions, on-states, selection
inline constexpr Color kAccentPressed = Color::rgb255(0, 90, 158);    // an accent control held down
inline constexpr Color kText = Color::rgb255(33, 37, 41);             // body text on light surfaces
// Headers, details: at least 4.5 : 1 on every light ground (the album chooser's, of luminance 0.78, is the darkest).
inline constexpr Color kSecondaryText = Color::rgb255(88, 96, 104);
inline constexpr Color kDisabledText = Color::rgb255(173, 181, 189);
inline constexpr Color kSurface = Color::rgb255(255, 255, 255);       // controls, rows
inline constexpr Color kGroupedBackground = Color::rgb255(235, 238, 242);
inline constexpr Color kSeparator = Color::rgb255(206, 212, 218);
inline constexpr Color kBorder = Color::rgb255(173, 181, 189);
inline constexpr Color kHighlight = Color::rgb255(204, 229, 246);     // a row or button held down
inline constexpr Color kBar = Color::rgb255(248, 249, 250);           // navigation bar
inline constexpr Color kTrack = Color::rgb255(222, 226, 230);         // switch off, progress track

inline constexpr float kCornerRadius = 6.0f;
inline constexpr float kPadding = 10.0f;  // inner margin of rows, buttons and bars

inline Font controlFont() { return Font::boldSystem(15.0f); }
inline Font bodyFont() { return Font::system(16.0f); }
inline Font headerFont() { return Font::boldSystem(14.0f); }

}  // namespace platform::ui::theme
