/*
 * Defines the state that the engine interface and the painting share, with small helpers that
 * clear, convert or announce it.
 */
#include "engine/autopaint/engine_globals.h"

#include "engine/foundation/services/update_dispatchers.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/views/view.h"

canvas* main_drawing_buffer = nullptr;
mask_entry* main_drawing_mask = nullptr;
TKdStringUTF8 dozov_InputFileName;

TKdRect dozov_gAppWindowLocalRect{0, 0, 0, 0};
int dozov_DontUpdateApplication = 0;

int gnPasses = 0;
int gnLoops = 0;
int gnSeeds = 0;
int gnPass = 0;
int gnLoop = 0;
int gnSeed = 0;

bool show_brush_caution = false;

// Stays 1 once set: opening and painting an image both refuse until dozovInitAutoTinvolo stores 0
// again.
std::atomic<int> dozov_StopPlayback{0};
std::atomic<int> dozov_PaintInBackground{0};
std::atomic<int> dozov_RefreshEntireCanvas{0};
std::atomic<int> dozov_PausePainting{0};
std::atomic<int> iFistBrushStroke{1};
int dozov_iEnableBatchDraw = 1;
int dozov_CurrentPaintingStyle = 0;


// Drops the pointers without freeing anything, so disposing of the canvas remains the caller's
// job.
void clear_drawing_buffer() {
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
  main_drawing_mask = nullptr;
}

Rect dozovTKdRect2Rect(TKdRect r) { return RectConverter::GetRect(r); }

// Reading consumes the flag: a second call returns false until show_brush_caution is set again.
bool update_show_brush_caution_icon() {
  const bool was_set = show_brush_caution;
  show_brush_caution = false;
  return was_set;
}

void display_brush_caution_icon() {
  if (update_show_brush_caution_icon()) update_void_dispatcher(21, false);
}
