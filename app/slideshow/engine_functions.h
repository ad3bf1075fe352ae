// The engine's function interface as one table, so the engine bridge can be run against a stand-in engine
// in tests. The real engine's table is the default everywhere in the application.
#pragma once

#include "engine/autopaint/interface/engine_interface.h"

namespace lumavista {

struct EngineFunctions {
  decltype(&dozovInitAutoTinvolo) initAutoTinvolo;
  decltype(&dozovSetViewRect) setViewRect;
  decltype(&dozovAutoTinvoloOpenImage) openImage;
  decltype(&dozovAutoTinvoloPaintImage) paintImage;
  decltype(&dozovCleanupAutotinvoloLibrary) cleanupLibrary;
  decltype(&dozovStopPlayback) stopPlayback;
  decltype(&dozovPaintInBackground) paintInBackground;
  decltype(&dozovRefreshEntireCanvas) refreshEntireCanvas;
  decltype(&dozovGetCanvasImage) getCanvasImage;
};

// The painting engine's own functions.
const EngineFunctions& realEngineFunctions();

}  // namespace lumavista
