// Buttons: a title and images per control state, and a touch-up-inside action (control.h).
//
// A custom button draws only what it is given: its background image for the state stretched over the
// bounds, then its image centred at its own size (shrunk to fit, keeping its aspect ratio, when larger),
// then its title centred in the title colour of the state. A rounded-rectangle button first draws the
// kit's own rounded plate (white, grey border; tinted while highlighted, greyed when disabled) and titles
// in the accent colour. A state without an image, title or title colour of its own shows the normal
// state's.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/bitmap.h"
#include "platform/ui/text.h"
#include "platform/widgets/control.h"

namespace platform::ui {

enum class ButtonType { kCustom, kRoundedRect };

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::kCustom, Rect frame = Rect());

  ButtonType type() const { return type_; }

  void setTitle(std::string title, ControlState state);
  void setTitleColor(Color color, ControlState state);
  void setImage(Bitmap image, ControlState state);
  void setBackgroundImage(Bitmap image, ControlState state);
  void setTitleFont(Font font);
  Font const& titleFont() const { return font_; }

  // What the state given shows (with the normal state's as the fallback).
  std::string title(ControlState state) const;
  Color titleColor(ControlState state) const;
  Bitmap image(ControlState state) const;
  Bitmap backgroundImage(ControlState state) const;
  // Of the current state.
  std::string currentTitle() const { return title(state()); }
  Bitmap currentImage() const { return image(state()); }

  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  template <class T>
  static T lookUp(std::map<ControlState, T> const& values, ControlState state, T fallback);

  ButtonType type_;
  Font font_;
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> title_colors_;
  std::map<ControlState, Bitmap> images_;
  std::map<ControlState, Bitmap> backgrounds_;
};

}  // namespace platform::ui
