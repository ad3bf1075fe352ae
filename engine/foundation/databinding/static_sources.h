// The data sources that exist from program start.
//
// They are defined in one source file, constructed during static initialisation and registered
// under their names before the engine first starts; the listeners bound to the brush-substitution and
// current-colour sources are constructed right after their sources (panels/bound_listeners.h).
//
//   name                                     type           default     persistent
//   "autopainting-enabled"                   bool           false
//   "autopainting-playing"                   bool           false
//   "autopainting-done"                      bool           false
//   "current-autopainting-style"             short          1
//   "current-autopainting-preset"            TKdStringUTF8  empty
//   "current-grain-brush"                    bool           false
//   "current-nozzle-brush"                   bool           false
//   "current-pattern-brush"                  bool           false
//   "layer-selected"                         bool           false
//   "enable-cut" / "enable-copy" / "enable-paste"           bool  false
//   "current-fill-color" / "current-fill-gradient"          bool  false
//   "Dialog-FileSave-DefaultFormat-Override" short          0           yes
//   "background-window-source"               short          1 (maximized)
//   "current-color-rgb"                      UInt32         0x00FF0000
//   "current-color"                          UInt32         0x55FF8000 (packed HSV)
//   "brush-substitution-opacity"             SInt32         0
//   "brush-substitution-radius"              SInt32         0
//   "painting-focus-count"                   SInt32         0
//   "more-than-one-sketchbook-page"          bool           false       (panels/sketchbook.h)
#pragma once

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

namespace Ombrix::Tinvolo::DataBinding {

// Does nothing; referring to it brings the static sources into every program that uses the registry.
void LinkStaticDataSources();

}  // namespace Ombrix::Tinvolo::DataBinding

// The state of the background window: maximized.
inline constexpr short kBackgroundWindowMaximized = 1;

extern Ombrix::Tinvolo::DataBinding::DataSource<bool> gAutopaintingEnabled;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> gAutopaintingPlaying;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> gAutopaintingDone;
extern Ombrix::Tinvolo::DataBinding::DataSource<short> g_CurrentAutoPaintingStyle;
extern Ombrix::Tinvolo::DataBinding::DataSource<TKdStringUTF8> g_CurrentAutopaintingPreset;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_GrainBrush;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_NozzleBrush;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_PatternBrush;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> sLayerSelected;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_CutState;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_CopyState;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_PasteState;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_ColorFillVisibility;
extern Ombrix::Tinvolo::DataBinding::DataSource<bool> g_GradientFillVisibility;
extern Ombrix::Tinvolo::DataBinding::DataSource<short> gNewFilesFormatOverride;
extern Ombrix::Tinvolo::DataBinding::DataSource<short> backgroundWindowStateDS;
extern Ombrix::Tinvolo::DataBinding::DataSource<UInt32> g_CurrentColorRGB;
extern Ombrix::Tinvolo::DataBinding::DataSource<UInt32> g_CurrentColorHSV;
extern Ombrix::Tinvolo::DataBinding::DataSource<SInt32> subst_opacity;
extern Ombrix::Tinvolo::DataBinding::DataSource<SInt32> subst_max_radius_log;
extern Ombrix::Tinvolo::DataBinding::DataSource<SInt32> g_PaintingFocusCount;
