// Where the slideshow screen puts its sub-views: one rule per element, applied to the screen view's frame
// and the element's own size. The rules hold in both orientations and at any window size, since every
// place is measured from an edge or from the centre of the view (the window-size rule of
// platform/ui/orientation.h: right-edge widgets keep their distance from the right edge, centred ones
// their offset from the centre). The option menus lay themselves out (option_view.h) and the navigation
// bar's widgets are placed by NavBarHelper.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui/geometry.h"

namespace lumavista {

enum class ScreenElement : int32_t {
  kBusyIndicatorControlsHidden,  // the spinning busy indicator below the top edge
  kBusyIndicatorControlsShown,   // the same, below the navigation bar
  kSingleCommentView,            // the one-comment overlay
  kCommentView,                  // the comment list
  kSettingView,                  // the settings popover
  kPlayPanel,
  kLoginView,                    // the start panel
  kSharePanel,
  kAboutView,                    // the about and legal screens
  kActivityView,                 // the busy screen until the first picture
  kStyleEditor,
  kStyleEditorButton,
  kProgressBar,
  kSlideshowControlsHint,
  kPlayControlsHint,             // above the play panel; its y is the panel's y less the hint's height
};

// How an element's x follows the view: kLeft x = offset; kRight x = width − element width − offset;
// kCentre x = (width − element width) / 2 + offset; kFill x = 0 and the element takes the view's width.
enum class HorizontalRule : int32_t { kLeft, kRight, kCentre, kFill };
// How its y follows: kTop y = offset; kBottom y = height − element height − offset; kCentre y = (height −
// element height) / 2 + offset; kAboveCentre y = height / 2 − element height + offset; kAbovePlayPanel
// y = the play panel's y − element height.
enum class VerticalRule : int32_t { kTop, kBottom, kCentre, kAboveCentre, kAbovePlayPanel };

struct ScreenFrameRule {
  ScreenElement element;
  std::string_view name;
  HorizontalRule horizontal;
  float x;
  VerticalRule vertical;
  float y;
  // Fixed size (0 x 0: the element's own size is given).
  platform::ui::Size size;
  // The origin's values are rounded up (the panels centred with ceil).
  bool roundUp;
  // x also counts the view's own x (the comment list is placed from the view's frame).
  bool fromViewX;
};

// Every rule, one per element in ScreenElement's order.
std::span<const ScreenFrameRule> ScreenFrameRules();

// The frame of `element` in a view whose frame is `view` (the element's origin is in the view's own
// coordinates). `own` is the element's size where its rule has no fixed one; `play_panel` the panel's
// size (for the hint above it).
platform::ui::Rect ScreenFrame(ScreenElement element, platform::ui::Rect view, platform::ui::Size own = {},
                               platform::ui::Size play_panel = {});

}  // namespace lumavista
