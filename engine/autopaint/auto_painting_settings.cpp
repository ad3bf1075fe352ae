/*
 * Copies the auto-painting style in force into the fields of the settings object. The constructor
 * loads the style list through the AutoPainting singleton and picks a style; SetKindFlags and
 * CopyStyleValues then turn that style into plain fields, and later constructor steps read those
 * fields back to fetch the smart-strokes recipe.
 */
#include "engine/autopaint/auto_painting_settings.h"

#include "engine/autopaint/auto_painting.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/services/update_dispatchers.h"

AutoPaintingSettings::AutoPaintingSettings() {
  update_void_dispatcher(kUpdateAutoPaintingStyles, false);
  // Before the application has loaded there are no styles to take over; the singleton itself is made
  // before that, so its own settings stay empty here.
  if (!app_loaded || !AutoPainting::exists()) return;

  AutoPainting* painting = AutoPainting::instance();
  AutoPaintingStyle style = autopainting_init_style;
  painting->ReadAutoPaintingStyles();
  if (isCustomStyle)
    style = custom_style;
  else
    painting->GetCurrentAutoPaintingStyle(style, g_CurrentAutoPaintingStyle);

  push_underpainting_values(style);
  painting->UpdateUnderPaintingSettings(style);

  copy_brush_key(category, style.category);
  copy_brush_key(variant, style.variant);
  SetKindFlags(style.kind);
  // Must follow SetKindFlags: randomStrokes is false until that call sets it, so an earlier call
  // would pass false even for a random-strokes style.
  painting->SetEnableRandomStrokes(randomStrokes);
  CopyStyleValues(style);

  painting->ReadSmartStrokesStyles();
  // The index was filled by CopyStyleValues; before that call it would still be 0, whichever
  // recipe the style names.
  painting->GetCurrentSmartStrokesStyle(smartStyle, smartStrokesStyleIndex);
}

AutoPaintingSettings::~AutoPaintingSettings() = default;

void AutoPaintingSettings::SetKindFlags(SInt16 kind) {
  switch (kind) {
    case kStyleCopyPhoto:
      copyPhoto = true, smartStrokes = false, smartSettings = false, randomStrokes = false;
      break;
    case kStyleSmartStrokes:
      copyPhoto = false, smartStrokes = true, smartSettings = true, randomStrokes = false;
      break;
    case kStyleRandomStrokes:
      copyPhoto = false, smartStrokes = false, smartSettings = false, randomStrokes = true;
      break;
    // When the constructor gets here the flags still hold their initial false, so an unlisted kind
    // leaves all four off.
    default:
      break;
  }
}

void AutoPaintingSettings::CopyStyleValues(const AutoPaintingStyle& style) {
  smartStrokesStyleIndex = style.smartStrokesStyle;
  spareValue = style.spareValue;
  spareFlag = false;
  strokeNumber = style.strokeNumber;
  randomness = style.randomness;
  randomPressure = style.randomPressure;
  pressure = style.pressure;
  randomScale = style.randomScale;
  scale = style.scale;
  randomAngle = style.randomAngle;
  angle = style.angle;
  radiusScale = style.radiusScale;
  speed = 0x10000;
  density = style.density;
}
