#include "app/slideshow/option_view.h"

#include <utility>

#include "app/shell/bundle_bitmaps.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace lumavista {

using namespace platform::ui;

namespace {

// Where a panel's buttons go: a value added to the panel's x, the first button's left edge and the gap
// between buttons.
struct PanelPlacement {
  float added_x;
  float start;
  float gap;
};

// Which panel: the main menu, a sub menu by its main-menu identifier (the music one by what it shows).
enum class Panel { kMain, kStyles, kTransitions, kSpeeds, kMusicPicker, kSoundOptions, kSaveShare, kOther };

constexpr PanelPlacement Placement(Panel panel) {
  switch (panel) {
    case Panel::kMain: return {50, 85, 10};
    case Panel::kStyles: return {35, 45, 5};
    case Panel::kTransitions: return {160, 40, 10};
    case Panel::kSpeeds: return {210, 30, 10};
    case Panel::kMusicPicker: return {260, 35, 10};
    case Panel::kSoundOptions: return {260, 40, 10};
    case Panel::kSaveShare: return {420, 25, 10};
    case Panel::kOther: return {0, 0, 10};
  }
  return {0, 0, 10};
}

// The background of a panel; null for a sub menu that keeps the one it had.
const char* BackgroundName(Panel panel) {
  switch (panel) {
    case Panel::kMain: return "control-panel.png";
    case Panel::kStyles: return "style_background.png";
    case Panel::kTransitions: return "transition_background.png";
    case Panel::kSpeeds: return "speed_background.png";
    case Panel::kSoundOptions: return "music_background1.png";
    case Panel::kMusicPicker: return "music_background2.png";
    case Panel::kSaveShare: return "save&share_background.png";
    case Panel::kOther: return nullptr;
  }
  return nullptr;
}

Panel PanelOf(bool main_menu, int32_t sub_menu, bool picker) {
  if (main_menu) return Panel::kMain;
  switch (sub_menu) {
    case menu_id::kEffect: return Panel::kStyles;
    case menu_id::kStyle: return Panel::kTransitions;
    case menu_id::kSpeed: return Panel::kSpeeds;
    case menu_id::kMusic: return picker ? Panel::kMusicPicker : Panel::kSoundOptions;
    case menu_id::kSaveShare: return Panel::kSaveShare;
    default: return Panel::kOther;
  }
}

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }

// The highlighted text colour of the buttons.
constexpr Color kHighlightText = Color::rgb255(0, 189, 223);

// An item's image with its transparency from the bundle file it names, else the opaque image it holds.
Bitmap ItemBitmap(const std::string& name, const platform::Image& image) {
  if (!name.empty())
    if (Bitmap bitmap = BundleBitmap(name); !bitmap.empty()) return bitmap;
  return Bitmap::fromImage(image);
}

Font CaptionFont() { return Font::system(14.0f); }

// The image top and the caption's distance from the foot, by menu identifier.
std::pair<float, float> ButtonMargins(int32_t id) {
  if (id <= 10) return {20, 5};
  if (InRange(id, 11, 20)) return {5, -2};
  if (InRange(id, 31, 40)) return {15, 15};
  return {10, 15};
}

// Lets a panel the option menu replaces go once the current pass is over: it may be the one whose
// callback is running.
template <class T>
void ReleaseLater(std::shared_ptr<T>& controller) {
  if (!controller) return;
  std::shared_ptr<T> old = std::move(controller);
  if (std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::main(); loop && loop->isCurrent())
    loop->post([old] {});
}

}  // namespace

// --- OptionMenuButton ---

OptionMenuButton::OptionMenuButton(std::shared_ptr<MenuItem> item) : item_(std::move(item)) {
  setOpaque(false);
  // The caption's layout (shaping, truncation) costs far more than the button's pixels: a button keeps
  // what it drew, so a painting's bands passing under the menu only lay its pixels over them again.
  setRetainsContent(true);
}

float OptionMenuButton::getWidth(int32_t id) {
  if (InRange(id, 11, 20)) return 120;
  if (InRange(id, 21, 40)) return 90;
  if (InRange(id, 51, 60)) return 80;
  return 100;
}

float OptionMenuButton::getHeight(int32_t id) {
  if (InRange(id, 11, 20)) return 110;
  return 100;
}

void OptionMenuButton::setIsSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  setNeedsDisplay();
}

void OptionMenuButton::setIsDisabled(bool disabled) {
  disabled_ = disabled;
  setNeedsDisplay();
}

void OptionMenuButton::touchesBegan(TouchSet const&, TouchEvent const*) {
  touch_begin_ = true;
  setNeedsDisplay();
}

void OptionMenuButton::touchesEnded(TouchSet const&, TouchEvent const*) {
  if (disabled_) {
    touch_begin_ = false;
    return;
  }
  if (touch_begin_) {
    touch_begin_ = false;
    if (item_->menuID <= 40)
      setIsSelected(!selected_);
    setNeedsDisplay();
  }
  if (delegate != nullptr) delegate->SelectionChanged(*this);
}

void OptionMenuButton::touchesCancelled(TouchSet const&, TouchEvent const*) {
  touch_begin_ = false;
  setNeedsDisplay();
}

void OptionMenuButton::drawRect(cairo_t* cr, Rect) {
  const MenuItem& item = *item_;
  const Rect b = bounds();
  const float w = b.width();
  const float h = b.height();
  const float image_top = ButtonMargins(item.menuID).first;

  const Bitmap normal = ItemBitmap(item.imageName, item.image);
  const Rect image_rect(w / 2 - normal.size().width / 2, image_top, normal.size().width, normal.size().height);
  Color text_color = Color::white();
  if ((selected_ || touch_begin_) && !disabled_) {
    if (item.menuID <= 10) {
      const Bitmap glow = BundleBitmap("glow.png");
      drawBitmap(cr, glow, Rect(w / 2 - glow.size().width / 2, h - glow.size().height, glow.size().width,
                                glow.size().height));
    }
    drawBitmap(cr, ItemBitmap(item.selectedImageName, item.selectedImage), image_rect);
    text_color = kHighlightText;
  } else {
    const Bitmap disabled_image = disabled_ ? ItemBitmap(item.disableImageName, item.disableImage) : Bitmap();
    drawBitmap(cr, disabled_image.empty() ? normal : disabled_image, image_rect);
  }

  const Caption caption = layoutCaption();
  drawText(cr, caption.text, CaptionFont(), caption.rect, text_color, LineBreak::kTailTruncation);
}

OptionMenuButton::Caption OptionMenuButton::layoutCaption() const {
  const float w = bounds().width();
  const float h = bounds().height();
  const float text_margin = ButtonMargins(item_->menuID).second;
  const Font font = CaptionFont();
  std::string text = truncateTail(item_->text, font, w);
  const Size size = measureText(text, font, Size{w, kUnbounded}, LineBreak::kTailTruncation);
  return {std::move(text), Rect(w / 2 - size.width / 2, h - size.height - text_margin, size.width, size.height)};
}

// --- OptionView ---

OptionView::OptionView(Rect frame, std::shared_ptr<SlideShow> settings, MusicContext music)
    : View(frame), settings_(std::move(settings)), music_(std::move(music)) {
  setOpaque(false);
  // The background's overlay blend works within the panel's own pixel surface: over its own cleared pixels
  // the smoked glass is drawn as it is, and the surface then lies over the painting. Blended straight with
  // the painting it would vanish over light or black pictures and leave the white captions unreadable.
  setRetainsContent(true);
}

OptionView::~OptionView() {
  for (const auto& button : menuButtons) button->delegate = nullptr;
  if (soundController) soundController->delegate = nullptr;
  if (musicPickerController) musicPickerController->delegate = nullptr;
}

bool OptionView::isPortrait() const {
  if (Window* w = window()) return w->size().height > w->size().width;
  if (superview() != nullptr) return superview()->bounds().height() > superview()->bounds().width();
  return false;
}

void OptionView::configure() {
  setOpaque(false);
  const Panel panel = PanelOf(isMainMenu, optionMenuButtonID, showMusicPlayController);
  if (const char* name = BackgroundName(panel)) backgroundImage = BundleBitmap(name);

  for (const auto& button : menuButtons) {
    button->delegate = nullptr;
    button->removeFromSuperview();
  }
  menuButtons.clear();

  if (soundOptionsVisible) {
    soundOptionsVisible = false;
    if (soundController) soundController->view().removeFromSuperview();
  }
  if (musicPlayerVisible) {
    musicPlayerVisible = false;
    if (musicPickerController) musicPickerController->view().removeFromSuperview();
  }

  if (!isMainMenu && optionMenuButtonID == menu_id::kMusic) {
    if (showMusicPlayController) {
      ReleaseLater(musicPickerController);
      musicPickerController = std::make_shared<MusicPlayerController>(music_);
      musicPickerController->delegate = this;
      addSubview(musicPickerController->sharedView());
      musicPlayerVisible = true;
    } else {
      ReleaseLater(soundController);
      soundController = std::make_shared<SoundOptionMenuController>(music_);
      soundController->menuItems = menuItems;
      soundController->delegate = this;
      addSubview(soundController->sharedView());
      bringSubviewToFront(&soundController->view());
      soundOptionsVisible = true;
    }
  } else {
    for (const auto& item : menuItems) {
      auto button = std::make_shared<OptionMenuButton>(item);
      button->delegate = this;
      button->setIsSelected(settings_ && settings_->isMenuItemSelected(item->menuID));
      menuButtons.push_back(button);
      addSubview(button);
    }
  }
  adjustForOrientation();
  setNeedsDisplay();
}

void OptionView::adjustForOrientation() {
  const float superview_height = superview() != nullptr ? superview()->frame().height() : 0.0f;
  const Size background = backgroundImage.size();
  const Panel panel = PanelOf(isMainMenu, optionMenuButtonID, showMusicPlayController);
  const PanelPlacement place = Placement(panel);

  float x = isPortrait() ? 0.0f : 100.0f;
  float y = superview_height - background.height - 60.0f;
  x += place.added_x;
  if (!isMainMenu) y -= 116.0f;

  float left = place.start;
  if (panel == Panel::kStyles) {
    // Two columns; each row as high as the button that starts it.
    float row_top = 30.0f;
    for (size_t i = 0; i < menuButtons.size(); ++i) {
      const int32_t id = menuButtons[i]->item().menuID;
      if (i > 0 && i % 2 == 0) {
        row_top += OptionMenuButton::getHeight(id);
        left = place.start;
      }
      menuButtons[i]->setFrame(Rect(left, row_top, OptionMenuButton::getWidth(id), OptionMenuButton::getHeight(id)));
      left += OptionMenuButton::getWidth(id) + 20.0f;
    }
  } else if (!isMainMenu && optionMenuButtonID == menu_id::kMusic) {
    const Rect panel_rect(place.start, 25.0f, background.width - 2 * place.start, background.height - 60.0f);
    if (musicPlayerVisible && musicPickerController) musicPickerController->view().setFrame(panel_rect);
    if (soundOptionsVisible && soundController) soundController->view().setFrame(panel_rect);
  } else if (isMainMenu) {
    for (const auto& button : menuButtons) {
      const int32_t id = button->item().menuID;
      button->setFrame(Rect(left, 0, OptionMenuButton::getWidth(id), OptionMenuButton::getHeight(id)));
      left += OptionMenuButton::getWidth(id) + place.gap + 30.0f;
    }
  } else {
    for (const auto& button : menuButtons) {
      const int32_t id = button->item().menuID;
      button->setFrame(Rect(left, 20, OptionMenuButton::getWidth(id), OptionMenuButton::getHeight(id)));
      left += OptionMenuButton::getWidth(id) + place.gap;
      if (!InRange(id, 11, 20) && !InRange(id, 51, 60)) left += 30.0f;
    }
  }

  setFrame(Rect(x, y, background.width, background.height));
  setAlpha(0.0f);
  View::animate(kDefaultAnimation, [this] { setAlpha(1.0f); });
}

void OptionView::setHidden(bool hidden) {
  if (hidden)
    for (const auto& button : menuButtons) button->setIsSelected(false);
  View::setHidden(hidden);
}

Rect OptionView::getSelectedButtonFrame() const {
  for (const auto& button : menuButtons)
    if (button->isSelected()) return button->frame();
  return Rect::null();
}

void OptionView::ChangeButtonState(int32_t id, bool enabled) {
  for (const auto& button : menuButtons) {
    if (button->item().menuID != id) continue;
    button->setIsDisabled(!enabled);
    return;
  }
}

void OptionView::SelectionChanged(OptionMenuButton& button) {
  const int32_t id = button.item().menuID;
  if (isMainMenu || InRange(id, 11, 40))
    for (const auto& other : menuButtons)
      if (other.get() != &button) other->setIsSelected(false);
  if (delegate == nullptr) return;
  if (isMainMenu)
    delegate->ShowHideSubMenu(button.isSelected(), button);
  else
    delegate->menuItemClick(id);
}

void OptionView::CellClicked(int32_t) {
  showMusicPlayController = true;
  configure();
  adjustForOrientation();
}

void OptionView::CellValueChanged(int32_t identifier) {
  if (delegate != nullptr) delegate->menuItemClick(identifier);
}

void OptionView::MusicPlayerControllerSelectionChange() {
  showMusicPlayController = false;
  if (delegate != nullptr) delegate->menuItemClick(0);
}

void OptionView::drawRect(cairo_t* cr, Rect) {
  // The whole background into the bounds (the context is clipped to the part being redrawn).
  drawBitmap(cr, backgroundImage, bounds(), BlendMode::kOverlay, 1.0f);
}

}  // namespace lumavista
