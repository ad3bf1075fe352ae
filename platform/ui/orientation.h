// Interface orientation and the window-size rule every screen lays itself out by.
//
// The screens' layouts are given for a 768-point-wide portrait and a 1024-point-wide landscape screen. A
// desktop window does not rotate: it is portrait when it is taller than wide and landscape otherwise, and
// a screen lays itself out again when its window is resized. At widths other than the layout's, a widget
// keeps what anchors it: a widget at the left edge keeps its x, one at the right edge its distance from
// the right edge, a centred one its offset from the centre. Heights and vertical positions are the
// layout's.
#pragma once

#include "platform/ui/geometry.h"

namespace platform::ui {

enum class InterfaceOrientation { kPortrait, kLandscape };

// The widths the layouts are given for.
inline constexpr float kPortraitLayoutWidth = 768.0f;
inline constexpr float kLandscapeLayoutWidth = 1024.0f;
// The landscape screen, for a view that is in no window yet.
inline constexpr Size kLandscapeScreen{1024.0f, 768.0f};

// Portrait when taller than wide (a square window is landscape).
InterfaceOrientation orientationForSize(Size size);
inline bool isPortrait(InterfaceOrientation o) { return o == InterfaceOrientation::kPortrait; }
float layoutWidthFor(InterfaceOrientation orientation);

enum class HorizontalAnchor { kLeft, kCentre, kRight };

// One widget's place: its frame in each orientation's layout and what holds it at other widths.
struct AnchoredFrame {
  Rect portrait;
  Rect landscape;
  HorizontalAnchor anchor = HorizontalAnchor::kLeft;
};

// The widget's frame on a screen of `screen` size: the layout of the screen's orientation, moved
// horizontally by the anchor's rule when the screen's width differs from the layout's.
Rect frameOnScreen(AnchoredFrame const& frame, Size screen);

}  // namespace platform::ui
