/*
 * Defines the two global brush records and the predicates that sort a brush into families. The
 * predicates compute their answers from the record's current fields and store nothing, so a
 * changed dab_type or pen_type shows at the next call. Several test a span of dab codes, which
 * makes the numeric order of BrushDabType part of their logic.
 */
#include "engine/brush/definition/brush_definition.h"

BrushDefinition bdef;
BrushDefinition built_bdef;

namespace {

// Both ends count, so callers pass the first and last code of a family.
bool InRange(SInt32 v, SInt32 lo, SInt32 hi) { return v >= lo && v <= hi; }

}  // namespace

bool BrushDefinition::uses_hard_media() const {
  return dab_type == kDabCircular || dab_type == kDabCaptured || dab_type == kDabEraser;
}

// Reached by exclusion, but for the defined codes it gives the same shapes as uses_hard_media: 0,
// 3 and 4.
bool BrushDefinition::uses_angle_variance() const {
  return dab_type != kDabSinglePixel && dab_type != kDabStaticBristle && !is_computed_brush();
}

bool BrushDefinition::is_liquid_ink_brush() const {
  return InRange(dab_type, kDabLiquidInkCamelHair, kDabLiquidInkAirbrush);
}

// Codes 14 to 17: the airbrush, 18, is the one liquid ink dab left out, while the palette knife
// stays in.
bool BrushDefinition::is_liquid_ink_bristle_brush() const {
  return InRange(dab_type, kDabLiquidInkCamelHair, kDabLiquidInkBristleSpray);
}

bool BrushDefinition::is_water_color_brush() const {
  return InRange(dab_type, kDabWaterColorCamelHair, kDabWaterColorAirbrush);
}

bool BrushDefinition::is_water_color_bristle_brush() const {
  return InRange(dab_type, kDabWaterColorCamelHair, kDabWaterColorBristleSpray);
}

bool BrushDefinition::is_digital_oil_brush() const { return InRange(dab_type, kDabBlendCamelHair, kDabDigitalOilTool); }

bool BrushDefinition::is_palette_knife() const {
  return dab_type == kDabPaletteKnife || dab_type == kDabLiquidInkPaletteKnife ||
         dab_type == kDabWaterColorPaletteKnife;
}

bool BrushDefinition::is_flat_brush() const {
  return dab_type == kDabFlat || dab_type == kDabLiquidInkFlat || dab_type == kDabWaterColorFlat ||
         dab_type == kDabBlendFlat;
}

bool BrushDefinition::is_bristle_spray_brush() const {
  return dab_type == kDabBristleSpray || dab_type == kDabLiquidInkBristleSpray ||
         dab_type == kDabWaterColorBristleSpray;
}

// The plain bristle spray, 8, falls in the span, but its liquid ink and water colour counterparts,
// 17 and 22, do not count.
bool BrushDefinition::uses_airbrush_controls() const {
  return InRange(dab_type, kDabBristleSpray, kDabProjection) || dab_type == kDabLiquidInkAirbrush ||
         dab_type == kDabWaterColorAirbrush;
}

bool BrushDefinition::is_computed_bristle_brush() const {
  return InRange(dab_type, kDabCamelHair, kDabBristleSpray) || is_liquid_ink_bristle_brush() ||
         is_water_color_bristle_brush() || dab_type == kDabBlendCamelHair || dab_type == kDabBlendFlat;
}

bool BrushDefinition::use_deformable_media() const { return is_computed_bristle_brush(); }

// The flag alone is not enough: a rendered dab with the bit set still gives false.
bool BrushDefinition::is_deformable_brush() const {
  return (static_cast<UInt32>(behavior_flags) & kBehaviorDeformableBrush) != 0 && use_deformable_media();
}

bool BrushDefinition::uses_head_rotation() const {
  switch (dab_type) {
    case kDabCircular:
    case kDabCaptured:
    case kDabEraser:
    case kDabCamelHair:
    case kDabFlat:
    case kDabPaletteKnife:
    case kDabLiquidInkCamelHair:
    case kDabLiquidInkFlat:
    case kDabLiquidInkPaletteKnife:
    case kDabWaterColorCamelHair:
    case kDabWaterColorFlat:
    case kDabWaterColorPaletteKnife:
    case kDabBlendCamelHair:
    case kDabBlendFlat:
    case kDabDigitalOilTool:
      return true;
    default:
      return false;
  }
}

// The eraser is tested first because its code, 4, is not a computed brush and the next line would
// turn it down.
bool BrushDefinition::uses_feature_size() const {
  if (dab_type == kDabEraser) return true;
  if (!is_computed_brush()) return false;
  return dab_type != kDabPixelAirbrush && dab_type != kDabLineAirbrush && dab_type != kDabProjection &&
         dab_type != kDabRendered && dab_type != kDabDigitalOilTool;
}

bool BrushDefinition::uses_jitter() const {
  return dab_type != kDabProjection && dab_type != kDabRendered && dab_type != kDabDigitalOilTool;
}

bool BrushDefinition::uses_resat() const {
  return stroke_type != kStrokeImageHose && dab_type != kDabLineAirbrush && dab_type != kDabDigitalOilTool;
}

// One squeeze below 1 is enough. A record still all zero answers true, so ask after the fields are
// filled.
bool BrushDefinition::uses_squeeze() const {
  return max_x_squeeze < 1.0f || max_y_squeeze < 1.0f || min_x_squeeze < 1.0f || min_y_squeeze < 1.0f;
}

// A wet pen counts for dab codes 0 to 3, not for the eraser; water colour dabs are wet with any
// pen.
bool BrushDefinition::is_wet_brush() const {
  const bool wet_pen =
      pen_type == kPenGrainWetSubtractive || pen_type == kPenWetRemoveDensity || pen_type == kPenWetDiffuseSubtractive;
  return (dab_type <= kDabCaptured && wet_pen) || is_water_color_brush();
}

bool BrushDefinition::plugin_brush_is_used() const {
  return pen_type >= kPenFirstPlugin || stroke_type >= kStrokeFirstPlugin;
}

// The dab decides first, and the pen type can then merely take grain away. Camel hair with a grain
// pen therefore gives false.
bool BrushDefinition::uses_grain() const {
  if (dab_type == kDabBlendCamelHair || dab_type == kDabBlendFlat) return false;
  bool g = !is_computed_brush() || (dab_type == kDabRendered && brush_source == kSourcePatternOpacity);
  // Must come before the pen test: the tool is a computed brush, so `g` is false for it, yet it
  // uses grain with any pen.
  if (dab_type == kDabDigitalOilTool) return true;
  if (g) {
    // Lists the pens without grain, so a pen type added to the enum, or a plug-in one, counts as
    // using grain until it is named here.
    switch (pen_type) {
      case kPenFlatOverwrite:
      case kPenOpacity:
      case kPenSubtractive:
      case kPenCloneOpacity:
      case kPenCloneFlatOverwrite:
      case kPenEraser:
      case kPenMaskColorize:
      case kPenRemoveDensity:
      case kPenIncreaseDensity:
      case kPenWetRemoveDensity:
      case kPenFrisket:
      case kPenFlatFrisket:
      case kPenDigitalWetRemoveDensity:
        g = false;
        break;
      default:
        break;
    }
  }
  return g;
}
