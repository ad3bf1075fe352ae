// Engine state the auto-painting and the engine interface keep for the picture layer: what the current
// stroke paints on, the name of the picture being painted, the application's window, the painting's
// progress counters and the display switches.
#pragma once

#include <atomic>

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"

class canvas;
class mask_entry;

// The canvas the current stroke belongs to, and the mask entry that limits its painting (type 4: a layer
// mask is being painted), or null.
extern canvas* main_drawing_buffer;
extern mask_entry* main_drawing_mask;

// The canvas made from the application's image (or opened from a document) for the current painting;
// null when there is none. The clean-up disposes it.
extern canvas* dozov_Canvas;

// The application path given at initialisation: the base of every brush definition file path.
extern const char* dozovApplicationPath;

// The file name of the picture being painted.
extern TKdStringUTF8 dozov_InputFileName;

// The application's window rectangles, as the engine interface was given them: the global one is kept,
// the local one bounds the document window and zoom-to-fit.
extern TKdRect dozov_gAppWindowGlobalRect;
extern TKdRect dozov_gAppWindowLocalRect;
// (left, top, right, bottom) to (top, left, bottom, right), each value truncated to 16 bits.
Rect dozovTKdRect2Rect(TKdRect r);

// Set around the final whole-view redraw: the display keeps its image for the finished painting instead
// of showing it.
extern int dozov_DontUpdateApplication;

// Progress counters of the automatic stroke generator: totals of passes, loops per pass and seeds per loop,
// and the current pass, loop and seed (from 0).
extern int gnPasses;
extern int gnLoops;
extern int gnSeeds;
extern int gnPass;
extern int gnLoop;
extern int gnSeed;
// For the progress shown: the seeds the current loop walks, the share of the painting's work done before
// the current pass and the share the current pass adds (0: no weights; the counters' progress is shown).
extern int gnSeedsWalked;
extern double gPassesDone;
extern double gPassShare;
// The progress last shown in this painting.
extern float gShownProgress;

// Set when the brush caution icon should be shown.
extern bool show_brush_caution;
// Clears the caution flag; whether it was set.
bool update_show_brush_caution_icon();
// Clears the caution flag and, when it was set, announces update 21.
void display_brush_caution_icon();

// Engine flags that the application may set from any thread while a painting runs; the painting thread
// polls them between strokes. Stop ends the painting; paint-in-background keeps progress reports but shows
// nothing; refresh-entire-canvas and pause are set by no operation of the engine.
extern std::atomic<int> dozov_StopPlayback;
extern std::atomic<int> dozov_PaintInBackground;
extern std::atomic<int> dozov_RefreshEntireCanvas;
extern std::atomic<int> dozov_PausePainting;
// 1 until the first refresh of a painting's start phase has shown the whole canvas (1 at load); while it
// is 1 every batch draw also hides the busy indicator.
extern std::atomic<int> iFistBrushStroke;
// Refresh by whole percents of progress instead of the style's refresh pair (1 at load).
extern int dozov_iEnableBatchDraw;
// The engine style number of the picture being painted; selects the refresh pair.
extern int dozov_CurrentPaintingStyle;

// The preference switches the painting reads (`prefs`) live with the brush engine's host values.
