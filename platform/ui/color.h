// Colours of the view layer: red, green, blue and alpha from 0 to 1, not premultiplied.
#pragma once

#include <cstdint>

namespace platform::ui {

struct Color {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;
  bool operator==(Color const&) const = default;

  // Components on the 0-255 scale the layouts give, alpha 0-1.
  static constexpr Color rgb255(int red, int green, int blue, float alpha = 1.0f) {
    return Color{static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                 static_cast<float>(blue) / 255.0f, alpha};
  }
  static constexpr Color white(float alpha = 1.0f) { return Color{1.0f, 1.0f, 1.0f, alpha}; }
  static constexpr Color black(float alpha = 1.0f) { return Color{0.0f, 0.0f, 0.0f, alpha}; }
  static constexpr Color gray(float level, float alpha = 1.0f) { return Color{level, level, level, alpha}; }
  static constexpr Color clear() { return Color{}; }

  bool isClear() const { return alpha <= 0.0f; }
  bool isOpaque() const { return alpha >= 1.0f; }
};

}  // namespace platform::ui
