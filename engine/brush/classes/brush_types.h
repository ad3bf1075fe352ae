// The brush types: one brush object per computed dab type ("CamelHair" 5 to "DigitalOilTool" 26), made once
// at engine start (CBrushInit) and chosen by the brush state from the definition's dab type. This list is
// the only place that says which class paints which dab type and what shape and medium it has: the factory
// table, the dab-type look-up and the type predicates of CBrush are generated from it.
//
// A row is X(code, dab type, class, shape, medium). Codes run 0, 1, 2, ... in row order (the index into
// fBrushes); every computed dab type has exactly one row. The class is named only; the brush-class factory
// (engine/brushes/brush_factory.cpp) expands it with the classes' headers.
#pragma once

#include <array>

#include "engine/brush/definition/brush_definition.h"

// The bristle arrangement or nozzle of a brush type.
enum class BrushShape : UInt8 { kRound, kFlat, kKnife, kSpray, kAirbrush, kProjection, kRendered, kTool };
// The paint a brush type lays: the picture's own pixels, liquid ink, watercolour, or thick blending oil.
enum class BrushMedium : UInt8 { kPixels, kLiquidInk, kWatercolour, kBlend };

#define TINVOLO_BRUSH_TYPES(X)                                                                \
  X(0, kDabCamelHair, CBristleBrush, kRound, kPixels)                                         \
  X(1, kDabFlat, CBristleBrush, kFlat, kPixels)                                               \
  X(2, kDabAirbrush, CSpatterBrush, kAirbrush, kPixels)                                       \
  X(3, kDabPixelAirbrush, CSpatterBrush, kAirbrush, kPixels)                                  \
  X(4, kDabProjection, CPureAirbrush, kProjection, kPixels)                                   \
  X(5, kDabRendered, CRenderedBrush, kRendered, kPixels)                                      \
  X(6, kDabPaletteKnife, CKnifeBrush, kKnife, kPixels)                                        \
  X(7, kDabBristleSpray, CSprayBrush, kSpray, kPixels)                                        \
  X(8, kDabLineAirbrush, CSpatterBrush, kAirbrush, kPixels)                                   \
  X(9, kDabLiquidInkCamelHair, CBristleBrush, kRound, kLiquidInk)                             \
  X(10, kDabLiquidInkFlat, CBristleBrush, kFlat, kLiquidInk)                                  \
  X(11, kDabLiquidInkPaletteKnife, CKnifeBrush, kKnife, kLiquidInk)                           \
  X(12, kDabLiquidInkBristleSpray, CSprayBrush, kSpray, kLiquidInk)                           \
  X(13, kDabLiquidInkAirbrush, CSpatterBrush, kAirbrush, kLiquidInk)                          \
  X(14, kDabWaterColorCamelHair, CBristleBrush, kRound, kWatercolour)                         \
  X(15, kDabWaterColorFlat, CBristleBrush, kFlat, kWatercolour)                               \
  X(16, kDabWaterColorPaletteKnife, CKnifeBrush, kKnife, kWatercolour)                        \
  X(17, kDabWaterColorBristleSpray, CSprayBrush, kSpray, kWatercolour)                        \
  X(18, kDabWaterColorAirbrush, CSpatterBrush, kAirbrush, kWatercolour)                       \
  X(19, kDabBlendCamelHair, CBristleBlendBrush, kRound, kBlend)                               \
  X(20, kDabBlendFlat, CBristleBlendBrush, kFlat, kBlend)                                     \
  X(21, kDabDigitalOilTool, CDigitalOilTool, kTool, kBlend)

struct BrushTypeRow {
  int code;
  BrushDabType dab_type;
  BrushShape shape;
  BrushMedium medium;
};

#define TINVOLO_BRUSH_TYPE_ROW(code, dab, cls, shape, medium) \
  BrushTypeRow{code, dab, BrushShape::shape, BrushMedium::medium},
inline constexpr BrushTypeRow kBrushTypeRows[] = {TINVOLO_BRUSH_TYPES(TINVOLO_BRUSH_TYPE_ROW)};
#undef TINVOLO_BRUSH_TYPE_ROW

// Number of brush objects (codes 0 .. kBrushTypeCount - 1).
inline constexpr int kBrushTypeCount = static_cast<int>(std::size(kBrushTypeRows));
inline constexpr int kComputedDabTypeCount = kDabDigitalOilTool - kDabCamelHair + 1;

// The brush type of each computed dab type, indexed by dab type - kDabCamelHair (-1 for none).
inline constexpr std::array<int, kComputedDabTypeCount> kBrushTypeOfDab = [] {
  std::array<int, kComputedDabTypeCount> of{};
  of.fill(-1);
  for (const BrushTypeRow& row : kBrushTypeRows) of[static_cast<size_t>(row.dab_type - kDabCamelHair)] = row.code;
  return of;
}();

namespace brush_types_detail {
constexpr bool codes_follow_rows() {
  for (int i = 0; i < kBrushTypeCount; ++i)
    if (kBrushTypeRows[i].code != i) return false;
  return true;
}
constexpr bool each_dab_type_once() {
  int seen[kComputedDabTypeCount] = {};
  for (const BrushTypeRow& row : kBrushTypeRows) {
    if (row.dab_type < kDabCamelHair || row.dab_type > kDabDigitalOilTool) return false;
    ++seen[row.dab_type - kDabCamelHair];
  }
  for (int n : seen)
    if (n != 1) return false;
  return true;
}
}  // namespace brush_types_detail

static_assert(brush_types_detail::codes_follow_rows(), "brush type codes must run 0, 1, 2, ... in row order");
static_assert(brush_types_detail::each_dab_type_once(), "every computed dab type needs exactly one brush type");

// The shape and medium of a brush type code; kRound and kPixels outside 0 .. kBrushTypeCount - 1.
constexpr BrushShape brush_type_shape(int code) {
  return code >= 0 && code < kBrushTypeCount ? kBrushTypeRows[code].shape : BrushShape::kRound;
}
constexpr BrushMedium brush_type_medium(int code) {
  return code >= 0 && code < kBrushTypeCount ? kBrushTypeRows[code].medium : BrushMedium::kPixels;
}
