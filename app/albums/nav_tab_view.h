// The navigation bar's source switch: two tabs, "Facebook Albums" and "Photo Library", of which the one
// of the chooser's current source is selected and lies on top (the two overlap by 20 points).
//
// A tap on the unselected tab tells the chooser which source was asked for; the chooser applies it and
// calls UpdateSelection, which settles both tabs by the source it chose. A tap on the selected tab
// changes nothing and tells no one. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bitmap.h"
#include "platform/widgets/button.h"

namespace lumavista {

class NavTabItem;

class NavTabItemDelegate {
 public:
  virtual ~NavTabItemDelegate() = default;
  virtual void TabSelected(NavTabItem& tab) = 0;
};

// One tab: "tab.png" when selected, else "tab2.png", with its title in white.
class NavTabItem : public platform::ui::Button {
 public:
  NavTabItem(platform::ui::Rect frame, std::string title);

  std::string const& title() const { return title_; }
  bool isSelected() const { return is_selected_; }
  // Redraws when the value changes.
  void setIsSelected(bool selected);
  // The tab view that owns the tab; not owned.
  NavTabItemDelegate* delegate = nullptr;

  // The tab's own touch-up action: inverts isSelected and tells the delegate.
  void buttonPressed();
  // The size of "tab2.png"; zero before the tab images were loaded.
  static platform::ui::Size getPreferredSize();

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  void configure();

  std::string title_;
  bool is_selected_ = false;
};

class NavTabViewDelegate {
 public:
  virtual ~NavTabViewDelegate() = default;
  virtual void FacebookLibrarySelected() = 0;
  virtual void iPadLibrarySelected() = 0;
};

class NavTabView : public platform::ui::View, public NavTabItemDelegate {
 public:
  static constexpr char const* kFacebookTitle = "Facebook Albums";
  static constexpr char const* kPhotoLibraryTitle = "Photo Library";

  // Builds the two tabs for the source of the Cache (isAppUsingiPadLibrary).
  explicit NavTabView(platform::ui::Rect frame);

  std::weak_ptr<NavTabViewDelegate> delegate;
  std::shared_ptr<NavTabItem> const& FBTab() const { return fb_tab_; }
  std::shared_ptr<NavTabItem> const& iPadTab() const { return ipad_tab_; }

  // Makes both tabs afresh (the old ones leave the view) and selects the tab of the current source.
  void configure();
  // With W x H the view's size: "Facebook Albums" at (0, 0, W / 2 + 10, H), "Photo Library" at
  // (W / 2 - 10, 0, W / 2, H).
  void adjustForOrientation();
  void TabSelected(NavTabItem& tab) override;
  // Selects the tab of the current source, then builds both tabs afresh.
  void UpdateSelection();

 private:
  void selectForCurrentSource();

  std::shared_ptr<NavTabItem> fb_tab_;
  std::shared_ptr<NavTabItem> ipad_tab_;
};

}  // namespace lumavista
