/*
 * Keeps one application-wide record of the navigation bar, its background and the four widgets,
 * and moves the widgets on and off the bar as pages change. The Add functions make a widget if the
 * record has none, place it for the current window and put it on the bar; the Clear functions take
 * widgets off and drop them, so the next Add makes new ones. The bar is held weakly and looked up
 * at each use, so these calls are harmless before it is set or after it is gone. A background
 * chosen before there is a bar is applied when the bar arrives.
 */
#include "app/albums/nav_bar.h"

#include "app/albums/facebook_services.h"
#include "platform/ui/bundle_images.h"
#include "platform/ui/window.h"

namespace lumavista {

using namespace platform::ui;

namespace {

// The frames in the 44-point bar of a 768-wide portrait and a 1024-wide landscape window.
const AnchoredFrame kLayout[] = {
    /* kLoginView */ {Rect(5, 0, 300, 44), Rect(5, 0, 300, 44), HorizontalAnchor::kLeft},
    /* kTabView */ {Rect(222, 0, 330, 44), Rect(349, 0, 330, 44), HorizontalAnchor::kCentre},
    /* kSettingsView */ {Rect(568, 0, 200, 44), Rect(824, 0, 200, 44), HorizontalAnchor::kRight},
    /* kPictureInfoView */ {Rect(222, 0, 325, 44), Rect(312, 0, 400, 44), HorizontalAnchor::kCentre},
};

// The widgets are owned here, so one taken off the bar keeps its state until its pointer is reset.
// The bar belongs to others and is held weakly.
struct NavBarState {
  std::weak_ptr<NavigationBar> bar;
  std::shared_ptr<NavLoginView> login;
  std::shared_ptr<NavTabView> tabs;
  std::shared_ptr<SettingsView> settings;
  std::shared_ptr<PictureInfoView> caption;
  Bitmap background;
};

// Made at the first call and kept until the program exits, hence the need to release the widgets
// earlier.
NavBarState& State() {
  static NavBarState state;
  return state;
}

// Leaves the caller's pointer as it is: the widget is off the bar but still exists. Null is
// accepted, so callers need not check.
void TakeOff(const std::shared_ptr<View>& view) {
  if (view) view->removeFromSuperview();
}

// Without a bar, or with a bar in no window yet, the landscape size stands in, so widgets made
// early get landscape frames until adjustForOrientation runs.
Size ScreenSize() {
  NavigationBar* bar = NavBarHelper::navigationBar();
  if (bar != nullptr && bar->window() != nullptr) return bar->window()->size();
  return kLandscapeScreen;
}

}  // namespace

// --- NavBar ---

void NavBar::SetBackgroundImageForPage(std::string_view page) {
  State().background = LoadBundleImage(page == kAlbumPage ? "toolbar_hor.png" : "toolbar.png");
  if (NavigationBar* bar = NavBarHelper::navigationBar()) ApplyBackground(*bar);
}

Bitmap const& NavBar::backgroundImage() { return State().background; }

void NavBar::ApplyBackground(NavigationBar& bar) {
  bar.setBackgroundImage(State().background);
  bar.setNeedsDisplay();
}

// --- NavBarHelper ---

AnchoredFrame const& NavBarHelper::LayoutOf(NavBarWidget widget) { return kLayout[static_cast<int>(widget)]; }

// The table's gaps explain the anchors: the settings widget ends at the right edge in both layouts
// (568 + 200 = 768 and 824 + 200 = 1024), while the tabs' middle is 3 points right of centre in
// portrait (387 against 384) and 2 in landscape (514 against 512).
Rect NavBarHelper::FrameFor(NavBarWidget widget, Size screen) { return frameOnScreen(LayoutOf(widget), screen); }

Rect NavBarHelper::currentFrame(NavBarWidget widget) { return FrameFor(widget, ScreenSize()); }

void NavBarHelper::SetNavigationBar(NavigationBar& bar) {
  // The bar must already be owned by a shared_ptr; otherwise the lock gives null and the record
  // holds no bar.
  State().bar = std::static_pointer_cast<NavigationBar>(bar.weak_from_this().lock());
  if (!State().background.empty()) NavBar::ApplyBackground(bar);
}

// The pointer is valid only while the bar's owner keeps it, so it is for use at once and not for
// storing.
NavigationBar* NavBarHelper::navigationBar() {
  return State().bar.lock().get();
}

InterfaceOrientation NavBarHelper::GetOrientation() { return orientationForSize(ScreenSize()); }

void NavBarHelper::addToBar(View& widget) {
  if (NavigationBar* bar = navigationBar()) bar->addSubview(widget.shared_from_this());
}

// Unlike Reset, this leaves the bar and the background in the record.
void NavBarHelper::ReleaseWidgets() {
  NavBarState& state = State();
  TakeOff(state.login);
  TakeOff(state.tabs);
  TakeOff(state.settings);
  TakeOff(state.caption);
  state.login.reset();
  state.tabs.reset();
  state.settings.reset();
  state.caption.reset();
}

void NavBarHelper::AddNavLoginView(std::weak_ptr<NavLoginViewDelegate> delegate) {
  NavBarState& state = State();
  if (!state.login) {
    state.login = std::make_shared<NavLoginView>(currentFrame(NavBarWidget::kLoginView));
    state.login->setBackgroundColor(Color::clear());
  }
  state.login->delegate = std::move(delegate);
  // Without a Facebook server there is nobody to greet and nothing to log in to.
  state.login->setHidden(!FacebookOffered());
  addToBar(*state.login);
}

std::shared_ptr<NavTabView> NavBarHelper::AddNavTabView(std::weak_ptr<NavTabViewDelegate> delegate) {
  // The caption goes first because it occupies the same middle part of the bar as the tabs.
  ClearSlideShowResources();
  NavBarState& state = State();
  if (!state.tabs) {
    state.tabs = std::make_shared<NavTabView>(currentFrame(NavBarWidget::kTabView));
    state.tabs->setBackgroundColor(Color::clear());
    // A delegate passed while the tabs exist is ignored; ClearAlbumSelectionResources has to drop
    // them before a new one can take effect.
    state.tabs->delegate = std::move(delegate);
  }
  addToBar(*state.tabs);
  return state.tabs;
}

void NavBarHelper::AddSettingsView(std::weak_ptr<SettingsViewDelegate> delegate, bool showGear) {
  NavBarState& state = State();
  TakeOff(state.settings);
  if (!state.settings) {
    state.settings = std::make_shared<SettingsView>(currentFrame(NavBarWidget::kSettingsView));
    state.settings->setBackgroundColor(Color::clear());
  }
  state.settings->delegate = std::move(delegate);
  addToBar(*state.settings);
  state.settings->showSettingsGear(showGear);
}

std::shared_ptr<PictureInfoView> NavBarHelper::AddPictureInfoView() {
  NavBarState& state = State();
  // Both are kept in the record, so AddNavLoginView and AddNavTabView can put the same widgets
  // back with their state.
  TakeOff(state.login);
  TakeOff(state.tabs);
  if (!state.caption) {
    state.caption = std::make_shared<PictureInfoView>(currentFrame(NavBarWidget::kPictureInfoView));
    state.caption->setBackgroundColor(Color::clear());
  }
  addToBar(*state.caption);
  return state.caption;
}

void NavBarHelper::ClearSlideShowResources() {
  NavBarState& state = State();
  TakeOff(state.caption);
  state.caption.reset();
}

void NavBarHelper::ClearAlbumSelectionResources() {
  NavBarState& state = State();
  TakeOff(state.login);
  TakeOff(state.tabs);
  state.login.reset();
  state.tabs.reset();
}

// Widgets that are off the bar are placed too: the Add functions set a frame only when they make a
// widget, so a kept one would otherwise return with the frame of the old orientation.
void NavBarHelper::adjustForOrientation() {
  NavBarState& state = State();
  if (state.login) state.login->setFrame(currentFrame(NavBarWidget::kLoginView));
  if (state.tabs) state.tabs->setFrame(currentFrame(NavBarWidget::kTabView));
  if (state.settings) state.settings->setFrame(currentFrame(NavBarWidget::kSettingsView));
  if (state.caption) state.caption->setFrame(currentFrame(NavBarWidget::kPictureInfoView));
}

void NavBarHelper::touchupNavBarLoginBtn() {
  if (const std::shared_ptr<NavLoginView>& login = State().login) login->loginBtn().sendActions(kControlEventTouchUpInside);
}

// These four return references to the record's own pointers, which are null before the widget is
// made and after it is dropped. Copy the pointer to keep a widget beyond that.
std::shared_ptr<NavLoginView> const& NavBarHelper::loginView() { return State().login; }
std::shared_ptr<NavTabView> const& NavBarHelper::tabView() { return State().tabs; }
std::shared_ptr<SettingsView> const& NavBarHelper::settingsView() { return State().settings; }
std::shared_ptr<PictureInfoView> const& NavBarHelper::pictureInfoView() { return State().caption; }

void NavBarHelper::Reset() {
  ClearSlideShowResources();
  ClearAlbumSelectionResources();
  NavBarState& state = State();
  // Taken off before the record is replaced, since the bar holds its subviews itself and would go
  // on showing the widget.
  TakeOff(state.settings);
  state = NavBarState{};
}

}  // namespace lumavista
