/*
 * Holds the state that the painting, the display and the engine interface share, with helpers for
 * rectangles and the caution icon. The atomics can be polled while another thread sets them; the
 * plain variables have no such protection.
 */
#include "engine/core/engine_globals.h"

#include "engine/foundation/services/update_dispatchers.h"

canvas* main_drawing_buffer = nullptr;
mask_entry* main_drawing_mask = nullptr;
TKdStringUTF8 dozov_InputFileName;

TKdRect dozov_gAppWindowGlobalRect{0, 0, 0, 0};
TKdRect dozov_gAppWindowLocalRect{0, 0, 0, 0};
canvas* dozov_Canvas = nullptr;
const char* dozovApplicationPath = nullptr;
int dozov_DontUpdateApplication = 0;

int gnPasses = 0;
int gnLoops = 0;
int gnSeeds = 0;
int gnPass = 0;
int gnLoop = 0;
int gnSeed = 0;
int gnSeedsWalked = 0;
double gPassesDone = 0.0;
double gPassShare = 0.0;
float gShownProgress = 0.0f;

bool show_brush_caution = false;

std::atomic<int> dozov_StopPlayback{0};
std::atomic<int> dozov_PaintInBackground{0};
std::atomic<int> dozov_RefreshEntireCanvas{0};
std::atomic<int> dozov_PausePainting{0};
std::atomic<int> iFistBrushStroke{1};
int dozov_iEnableBatchDraw = 1;
int dozov_CurrentPaintingStyle = 0;



Rect dozovTKdRect2Rect(TKdRect r) {
  // Left 10, top 20, right 110, bottom 220 become {20, 10, 220, 110}; only values from -32768 to
  // 32767 survive the casts.
  return Rect{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
              static_cast<SInt16>(r.right)};
}

bool update_show_brush_caution_icon() {
  // Copied before the reset, so one request is reported once and a second call returns false.
  const bool was_set = show_brush_caution;
  show_brush_caution = false;
  return was_set;
}

void display_brush_caution_icon() {
  // The flag is already clear during the dispatch, so a request raised by a handler stays for the
  // next call.
  if (update_show_brush_caution_icon()) update_void_dispatcher(21, false);
}
