/*
 * Chooses portrait or landscape from a size's shape, then shifts a widget's frame sideways by the
 * width the layout lacks or has to spare.
 */
#include "platform/ui/orientation.h"

namespace platform::ui {

InterfaceOrientation orientationForSize(Size size) {
  return size.height > size.width ? InterfaceOrientation::kPortrait : InterfaceOrientation::kLandscape;
}

float layoutWidthFor(InterfaceOrientation orientation) {
  return isPortrait(orientation) ? kPortraitLayoutWidth : kLandscapeLayoutWidth;
}

Rect frameOnScreen(AnchoredFrame const& frame, Size screen) {
  const InterfaceOrientation orientation = orientationForSize(screen);
  Rect placed = isPortrait(orientation) ? frame.portrait : frame.landscape;
  // Negative on a screen narrower than the layout; at 1224 x 768 it is 200, moving a centred frame
  // 100.
  const float extra = screen.width - layoutWidthFor(orientation);
  switch (frame.anchor) {
    case HorizontalAnchor::kLeft:
      break;
    case HorizontalAnchor::kCentre:
      placed.origin.x += extra / 2.0f;
      break;
    case HorizontalAnchor::kRight:
      placed.origin.x += extra;
      break;
  }
  return placed;
}

}  // namespace platform::ui
