// The application's painting styles, the one map from their names (the painter's --style names; the
// slideshow names its menu entries by them) to what the engine paints them with: the engine style (the
// 1-based auto-painting style that dozovAutoTinvoloOpenImage selects), that style's brush variant in
// "AutoPainting Brushes" and its smart-strokes recipe (the 1-based number in the recipe list). The
// auto-painting styles check their rows against this map when they are compiled; the painter
// (tools/lumavista-paint) and the application's slideshow settings look the engine style up here.
//
// Rows in engine-style order, the order of the painter's --all-styles and of the contact sheet. The
// application's menu lists them in an order of its own.
#pragma once

#include <cstddef>
#include <string_view>

struct ApplicationStyle {
  std::string_view name;   // the painter's --style name and file suffix, lower case
  int engine_style;        // 1 to 10
  std::string_view brush;  // the engine style's brush variant
  int recipe;              // the engine style's smart-strokes recipe
};

inline constexpr ApplicationStyle kApplicationStyles[] = {
    {.name = "oil", .engine_style = 1, .brush = "Smeary Round", .recipe = 6},
    {.name = "impressionist", .engine_style = 2, .brush = "Impressionist Cloner", .recipe = 7},
    {.name = "modern", .engine_style = 3, .brush = "Captured Bristle", .recipe = 9},
    {.name = "illustration", .engine_style = 4, .brush = "Opaque Acrylic", .recipe = 4},
    {.name = "pen-and-ink", .engine_style = 9, .brush = "Grainy Variable Pencil", .recipe = 2},
};

// The style of a name (exact, lower case); null for any other.
constexpr const ApplicationStyle* find_application_style(std::string_view name) {
  for (const ApplicationStyle& style : kApplicationStyles)
    if (style.name == name) return &style;
  return nullptr;
}

// The engine style of a named application style; a name that is not one gives 1 (oil), the application's
// default.
constexpr int engine_style_of(std::string_view name) {
  const ApplicationStyle* style = find_application_style(name);
  return style != nullptr ? style->engine_style : kApplicationStyles[0].engine_style;
}
