// The per-stroke output hub between the brush engine and the screen. The brush engine reports each dab's
// rectangle (`output_point_update`) and calls `finish_batch_draw` after each stroke; the hub gathers the
// changed area, advances the media layers, computes the painting progress, reports it to the application
// and, by the painting style's refresh policy, has the changed area or the whole canvas shown.
//
// Refresh policy: the first batch draw of a painting shows the whole canvas and hides the busy indicator;
// while progress is below the style's batch start each stroke's changed rectangle is shown; from then on
// the whole canvas is shown each time progress has grown by the batch step. Progress is reported in steps
// of 0.1. Nothing is shown while painting in the background, and nothing at all happens after a stop.
//
// This file also chooses the picture strokes paint into (`set_drawing_buffer`) and holds the stroke point
// array and the undo and cancel hooks of the brush engine, which do nothing on this platform.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;
class picture;

// Capacity of the stroke point array.
inline constexpr int kStrokeArrayPoints = 1200;

// The points of the stroke being played; allocated from the application by init_stroke.
extern BrushSavePnt* stroke_array;

// Area touched since the last batch draw (drawing-picture coordinates) and whether it is empty, and the
// time (TickCount) of the stroke start or the last batch draw.
extern Rect draw_extents;
extern UInt8 draw_extents_virgin;
extern UInt32 draw_extents_timestamp;
// Immediate refreshes from output_point_update are wanted; set by the stroke player.
extern UInt8 draw_in_output_point;
// Area touched since the current stroke started, and whether it is empty.
extern Rect global_extents;
extern UInt8 global_extents_virgin;

// Progress at the last refresh by the style policy and at the last progress report.
extern float previousProgress;
extern float previousUpdateProgress;
// Last whole percent refreshed by the batch-draw policy.
extern float gLastPaintProgress;

// The style's refresh pair, in double precision.
struct RefreshPair {
  double start;
  double step;
};
// By engine style number: 1 oil, 2 impressionist, 3 modern, 4 illustration, 9 pen and ink from the
// application's style block; any other style (0.3, 0.01).
RefreshPair refresh_pair(int style);

// Starts the progress of a new painting: counters, report and refresh memories all 0.
void reset_painting_progress();

// Asks the application for the stroke point array (1,200 points of 32 bytes); whether it was given.
bool init_stroke();

// Chooses the picture strokes paint into (`main_drawing_picture`), its canvas (`main_drawing_buffer`) and
// the selected mask (`main_drawing_mask`) from the active canvas, and sets the brush state's layer flags.
// False when there is no active canvas or the current layer cannot be painted.
bool set_drawing_buffer();
// No drawing buffer is handed out on this platform: null.
picture* get_drawing_buffer();

// Adds a dab's (or stroke segment's) rectangle, in drawing-picture coordinates, to the changed area. While
// the stroke player wants immediate output and more than a second has passed since the stroke started or
// the last batch draw (or `force` is set), a watercolour or liquid-ink drawing layer is advanced over the
// area at once; showing the area is left to the batch draw at the stroke's end. The second argument is not
// read.
void output_point_update(Rect* r, SInt16 unused, bool force);

// The batch end after each stroke: media steps, progress report and the refresh policy (see above).
void finish_batch_draw();

// Undo and cancel hooks of the brush engine; no undo and no user cancel on this platform.
void start_undo_stroke_start();
void start_undo_for_painting(SInt16 kind);
bool CheckForUserCancelEx(SInt32 kind);
bool test_stroke_abort();
