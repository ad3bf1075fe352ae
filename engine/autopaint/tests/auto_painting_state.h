// Clean auto-painting state for a test: both style lists freshly filled, no custom style, the style source
// at 1 and the three state sources cleared. Forget() frees the smart-strokes list and drops the custom style.
#pragma once

#include "engine/autopaint/auto_painting.h"
#include "engine/foundation/databinding/static_sources.h"

namespace auto_painting_state {

inline AutoPainting* Reset() {
  AutoPainting* painting = AutoPainting::instance();
  painting->ReadAutoPaintingStyles();
  SmartStrokesStylesList::cleanupMemory();
  painting->ReadSmartStrokesStyles();
  isCustomStyle = false;
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  gAutopaintingEnabled = false;
  gAutopaintingPlaying = false;
  gAutopaintingDone = false;
  return painting;
}

inline void Forget() {
  isCustomStyle = false;
  custom_style = autopainting_init_style;
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  SmartStrokesStylesList::cleanupMemory();
}

}  // namespace auto_painting_state
