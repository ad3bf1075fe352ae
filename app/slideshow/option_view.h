// The slideshow screen's option menu: a main menu of large icon buttons along the foot of the screen and,
// above it, one sub menu at a time (paint styles, transitions, speeds, music, save and share), both
// OptionViews drawn from the bundle images. The music sub menu has no buttons: it holds the music
// settings table or the song picker (music_controllers.h).
//
// Buttons up to menu identifier 40 are radio or toggle buttons (a tap flips their selection); above 40 they
// are momentary (highlighted while the finger is down). Every tap on an enabled button reaches the panel,
// which keeps one selection at a time where that applies and tells its delegate: the main menu with
// ShowHideSubMenu, a sub menu and the music panels with menuItemClick. Positions come from the table in
// option_view.cpp, per panel and orientation (portrait when the window is taller than wide).
//
// Delegates are not owned. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/menu_items.h"
#include "app/shell/slide_show.h"
#include "app/slideshow/music_controllers.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace lumavista {

class OptionMenuButton;

class OptionMenuButtonDelegate {
 public:
  virtual ~OptionMenuButtonDelegate() = default;
  virtual void SelectionChanged(OptionMenuButton& button) = 0;
};

class OptionMenuButton : public platform::ui::View {
 public:
  explicit OptionMenuButton(std::shared_ptr<MenuItem> item);

  // The size of a button by its item's menu identifier: 120 x 110 for 11-20, 90 x 100 for 21-40, 80 x 100
  // for 51-60, 100 x 100 otherwise.
  static float getWidth(int32_t menu_id);
  static float getHeight(int32_t menu_id);

  const MenuItem& item() const { return *item_; }
  bool isSelected() const { return selected_; }
  // Redraws only when the value changes.
  void setIsSelected(bool selected);
  bool isDisabled() const { return disabled_; }
  void setIsDisabled(bool disabled);
  bool isTouchBegin() const { return touch_begin_; }
  // Where the caption is drawn, in the button's coordinates: centred across, its foot at the caption margin.
  platform::ui::Rect captionRect() const { return layoutCaption().rect; }

  OptionMenuButtonDelegate* delegate = nullptr;

  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesCancelled(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  // The caption as drawn: the item's text cut to the button's width, and where it goes.
  struct Caption {
    std::string text;
    platform::ui::Rect rect;
  };
  Caption layoutCaption() const;
  std::shared_ptr<MenuItem> item_;
  bool selected_ = false;
  bool disabled_ = false;
  bool touch_begin_ = false;
};

class OptionViewDelegate {
 public:
  virtual ~OptionViewDelegate() = default;
  virtual void menuItemClick(int32_t menu_id) { (void)menu_id; }
  virtual void ShowHideSubMenu(bool show, OptionMenuButton& button) {
    (void)show;
    (void)button;
  }
};

class OptionView : public platform::ui::View,
                   public OptionMenuButtonDelegate,
                   public SoundOptionMenuControllerDelegate,
                   public MusicPlayerControllerDelegate {
 public:
  // `settings` says which sub-menu entries are selected; `music` is what the music panels drive.
  OptionView(platform::ui::Rect frame, std::shared_ptr<SlideShow> settings, MusicContext music);
  ~OptionView() override;

  // Rebuilds the panel for isMainMenu, optionMenuButtonID, menuItems and showMusicPlayController: its
  // background, one button per entry (a sub menu's selected as the settings say) or the music panel;
  // then places it.
  void configure();
  // Places the panel and its buttons for the current orientation and fades the panel in over 0.3 s.
  void adjustForOrientation();
  // Hiding first clears every button's selection. (View::setHidden does not clear it.)
  void setHidden(bool hidden);
  // The frame of the first selected button, or the null rectangle.
  platform::ui::Rect getSelectedButtonFrame() const;
  // The first button with the identifier is enabled or disabled and redrawn; nothing when there is none.
  void ChangeButtonState(int32_t menu_id, bool enabled);

  void SelectionChanged(OptionMenuButton& button) override;
  // From the music panels.
  void CellClicked(int32_t identifier) override;
  void CellValueChanged(int32_t identifier) override;
  void MusicPlayerControllerSelectionChange() override;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

  bool isMainMenu = false;
  MenuItemList menuItems;
  std::vector<std::shared_ptr<OptionMenuButton>> menuButtons;
  int32_t optionMenuButtonID = 0;
  platform::ui::Bitmap backgroundImage;
  bool showMusicPlayController = false;
  std::shared_ptr<SoundOptionMenuController> soundController;
  std::shared_ptr<MusicPlayerController> musicPickerController;
  bool soundOptionsVisible = false;
  bool musicPlayerVisible = false;
  OptionViewDelegate* delegate = nullptr;

 private:
  bool isPortrait() const;

  std::shared_ptr<SlideShow> settings_;
  MusicContext music_;
};

}  // namespace lumavista
