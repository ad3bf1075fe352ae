// The colour triple: three floats in 0..1.
#pragma once

// Plain float aggregate with no defaults or range checks, plus shared constants brace-initialized
// in r, g, b order.
struct TColorRGB {
  float r;
  float g;
  float b;
};

inline constexpr TColorRGB kRGB_White{1.0f, 1.0f, 1.0f};
inline constexpr TColorRGB kRGB_Black{0.0f, 0.0f, 0.0f};
inline constexpr TColorRGB kRGB_Gray{0.5f, 0.5f, 0.5f};
inline constexpr TColorRGB kRGB_Red{1.0f, 0.0f, 0.0f};
inline constexpr TColorRGB kRGB_Green{0.0f, 1.0f, 0.0f};
inline constexpr TColorRGB kRGB_Blue{0.0f, 0.0f, 1.0f};
