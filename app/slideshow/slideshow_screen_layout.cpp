/*
 * Turns a table of placement rules into frames for the slideshow screen's sub-views. A lookup
 * takes the element's enum value as the index into the table, so row order matters and is checked
 * at compile time. The frame is then worked out in steps: choose the size, place x, place y, and
 * round if the rule asks for it. Nothing is stored between calls, so a changed view or element
 * size needs a new call.
 */
#include "app/slideshow/slideshow_screen_layout.h"

#include <array>
#include <cmath>

namespace lumavista {

namespace {

using platform::ui::Rect;
using platform::ui::Size;
using H = HorizontalRule;
using V = VerticalRule;
using E = ScreenElement;

// The last two columns are roundUp and fromViewX. An empty size leaves the size to the caller.
constexpr std::array<ScreenFrameRule, 15> kRules{{
    {E::kBusyIndicatorControlsHidden, "busy indicator, controls hidden", H::kRight, 10, V::kTop, 10, {30, 30}, false, false},
    {E::kBusyIndicatorControlsShown, "busy indicator, controls shown", H::kRight, 10, V::kTop, 50, {30, 30}, false, false},
    {E::kSingleCommentView, "SingleCommentView", H::kCentre, 0, V::kBottom, 50, {}, false, false},
    {E::kCommentView, "CommentView", H::kRight, 30, V::kCentre, 0, {250, 400}, false, true},
    {E::kSettingView, "SettingView", H::kRight, 10, V::kTop, 64, {}, false, false},
    {E::kPlayPanel, "play panel", H::kCentre, 0, V::kCentre, 0, {}, false, false},
    {E::kLoginView, "start panel", H::kCentre, 0, V::kBottom, 60, {}, false, false},
    {E::kSharePanel, "share panel", H::kCentre, 0, V::kCentre, 0, {}, true, false},
    {E::kAboutView, "about screen", H::kCentre, 0, V::kCentre, 0, {}, true, false},
    {E::kActivityView, "busy screen", H::kCentre, 0, V::kCentre, 0, {}, false, false},
    {E::kStyleEditor, "style editor", H::kCentre, 0, V::kCentre, 0, {470, 260}, false, false},
    {E::kStyleEditorButton, "style editor button", H::kLeft, 10, V::kTop, 50, {120, 26}, false, false},
    {E::kProgressBar, "progress bar", H::kFill, 0, V::kBottom, 0, {}, false, false},
    {E::kSlideshowControlsHint, "slideshow-controls hint", H::kCentre, 0, V::kAboveCentre, 0, {}, false, false},
    {E::kPlayControlsHint, "play-controls hint", H::kCentre, 0, V::kAbovePlayPanel, 0, {}, false, false},
}};

// A row left out would leave a zeroed last entry, whose element 0 fails this check too.
constexpr bool RulesInElementOrder() {
  for (size_t i = 0; i < kRules.size(); ++i)
    if (static_cast<size_t>(kRules[i].element) != i) return false;
  return true;
}
static_assert(RulesInElementOrder(), "one rule per element, in ScreenElement's order");

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const ScreenFrameRule> ScreenFrameRules() { return kRules; }

Rect ScreenFrame(ScreenElement element, Rect view, Size own, Size play_panel) {
  const ScreenFrameRule& rule = kRules[static_cast<size_t>(element)];
  // One positive dimension is enough to take the rule's whole size. This is a copy because kFill
  // overwrites the width below.
  Size size = rule.size.width > 0 || rule.size.height > 0 ? rule.size : own;
  const float width = view.width();
  const float height = view.height();
  float x = 0;
  switch (rule.horizontal) {
    case H::kLeft: x = rule.x; break;
    // For the comment list in a 1024-wide view: 1024 - 250 - 30 = 744.
    case H::kRight: x = width - size.width - rule.x; break;
    case H::kCentre: x = (width - size.width) / 2 + rule.x; break;
    case H::kFill:
      x = 0;
      size.width = width;
      break;
  }
  if (rule.fromViewX) x += view.x();
  float y = 0;
  switch (rule.vertical) {
    case V::kTop: y = rule.y; break;
    case V::kBottom: y = height - size.height - rule.y; break;
    case V::kCentre: y = (height - size.height) / 2 + rule.y; break;
    case V::kAboveCentre: y = height / 2 - size.height + rule.y; break;
    // The recursion ends after one level, since the play panel's own rule is kCentre.
    case V::kAbovePlayPanel: y = ScreenFrame(E::kPlayPanel, view, play_panel).y() - size.height; break;
  }
  // Rounding comes last, so it covers offsets too: 251.5 becomes 252. The size is left unrounded.
  if (rule.roundUp) {
    x = std::ceil(x);
    y = std::ceil(y);
  }
  return Rect(x, y, size.width, size.height);
}

}  // namespace lumavista
