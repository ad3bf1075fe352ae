// The application's navigation bar: a background image per page and the widgets each page puts in it.
//
// The album chooser's page ("ALBUM") shows the login area, the source tabs and the settings widget with
// the logo only; the slideshow's page shows the picture caption and the settings widget with its gear.
// NavBarHelper makes each widget once, adds it to the bar, takes it off (and drops it) when the page
// changes, and places the widgets by the table below for the window's orientation and width
// (platform/ui/orientation.h): the login area stays at the left, the tabs and the caption keep their
// offset from the centre, the settings widget its distance from the right edge.
//
// Everything here is application-wide and belongs to the main thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/albums/nav_login_view.h"
#include "app/albums/nav_tab_view.h"
#include "app/albums/picture_info_view.h"
#include "app/albums/settings_view.h"
#include "platform/ui/orientation.h"
#include "platform/widgets/navigation_controller.h"

namespace lumavista {

// The pages' names.
inline constexpr std::string_view kAlbumPage = "ALBUM";
inline constexpr std::string_view kSlideShowPage = "SLIDESHOW";

class NavBar {
 public:
  // The shared background: "toolbar_hor.png" for the page "ALBUM", "toolbar.png" for any other (an
  // empty name too). The bar NavBarHelper holds shows it at once.
  static void SetBackgroundImageForPage(std::string_view page);
  static platform::ui::Bitmap const& backgroundImage();
  // Dresses a bar in the shared background (it fills the bar).
  static void ApplyBackground(platform::ui::NavigationBar& bar);
};

enum class NavBarWidget { kLoginView, kTabView, kSettingsView, kPictureInfoView };

class NavBarHelper {
 public:
  // The widgets' frames in the bar, per orientation, and what anchors each at other widths.
  static platform::ui::AnchoredFrame const& LayoutOf(NavBarWidget widget);
  // The frame of `widget` in the bar of a window of `screen` size.
  static platform::ui::Rect FrameFor(NavBarWidget widget, platform::ui::Size screen);

  // Remembers the bar the widgets go into (not owned) and dresses it in the shared background.
  static void SetNavigationBar(platform::ui::NavigationBar& bar);
  static platform::ui::NavigationBar* navigationBar();
  // The orientation of the bar's window (landscape while the bar is in no window).
  static platform::ui::InterfaceOrientation GetOrientation();

  // Takes the bar's widgets off and lets go of them. The application calls it before its services go: the
  // login area refers to the Facebook sessions, and the bar's state lives until the program's exit.
  static void ReleaseWidgets();
  // Makes the login area when there is none, sets its delegate and adds it to the bar.
  static void AddNavLoginView(std::weak_ptr<NavLoginViewDelegate> delegate);
  // Drops the caption; makes the tab view when there is none (the delegate is set then only); adds it.
  static std::shared_ptr<NavTabView> AddNavTabView(std::weak_ptr<NavTabViewDelegate> delegate);
  // Takes the settings widget off the bar, makes it when there is none, sets its delegate, adds it and
  // shows or hides its gear.
  static void AddSettingsView(std::weak_ptr<SettingsViewDelegate> delegate, bool showGear);
  // Takes the login area and the tab view off the bar (they are kept), makes the caption when there is
  // none and adds it.
  static std::shared_ptr<PictureInfoView> AddPictureInfoView();
  // Takes the caption off the bar and drops it.
  static void ClearSlideShowResources();
  // Takes the login area and the tab view off the bar and drops both.
  static void ClearAlbumSelectionResources();
  // Places every widget there is for the current orientation and width.
  static void adjustForOrientation();
  // Sends the login area's button its touch-up action, as a tap would.
  static void touchupNavBarLoginBtn();

  static std::shared_ptr<NavLoginView> const& loginView();
  static std::shared_ptr<NavTabView> const& tabView();
  static std::shared_ptr<SettingsView> const& settingsView();
  static std::shared_ptr<PictureInfoView> const& pictureInfoView();

  // Drops every widget and forgets the bar (tests; the application's end).
  static void Reset();

 private:
  static platform::ui::Rect currentFrame(NavBarWidget widget);
  static void addToBar(platform::ui::View& widget);
};

}  // namespace lumavista
