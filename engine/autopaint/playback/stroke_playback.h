// Stroke playback: the automatic painting records each stroke as points in `stroke_array` and has it played
// into the brush engine as a hand would draw it: a first point, further points at a fixed step, the last
// point, the stroke end and the batch draw of the output hub. Every point goes with freshly built stroke
// parameters and image-hose parameters from the globals below.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;
struct StrokeParams;
struct StructuredCloneParams;

// Number of points in stroke_array; set by the automatic painting. Playback uses at most 1,200.
extern SInt16 nstroke;
// Offset added to every point of the stroke being played (16.16), and the second offset pair (0 in every
// playback here).
extern SInt32 stroke_ox;
extern SInt32 stroke_oy;
extern SInt32 stroke_px;
extern SInt32 stroke_py;
// The colour the stroke starts with, and the colour the paint well answered for its first dab.
extern UInt32 stroke_color;
extern UInt32 last_dab_color;
// Set while replay_stroke walks a stroke (also by the smart strokes); the stroke was abandoned; the stroke
// is played by the automatic painting; the stroke outlines a selection (never set).
extern UInt8 replaying_stroke;
extern UInt8 stroke_aborted;
extern UInt8 stroke_playback;
extern UInt8 stroking_selections;
// Modifier keys held while stroking: never set, so 0.
extern SInt16 stroke_modifiers;

// Plays the recorded stroke from origin (x, y in 16.16 canvas coordinates; moved in place into the drawing
// picture's coordinates). Chooses the drawing target first (alert 606 and false without one). A multi
// stroke is not replayed: with "clone-sample" on it only samples the stroke colour from the clone source.
// Otherwise the stroke goes through replay_stroke with immediate output wanted. `step` is the point step
// (below 1 counts as 1); the time scale is not used.
bool play_stroke(SInt32* origin, bool centred, bool abortable, SInt16 step, SInt16 time_scale);

// Walks stroke_array: point 0, then points 1, 1 + step, ... while below the last, then the last point;
// for the automatic painting the stroke end and the batch draw follow. False without points, for a
// clone-sampling brush without a clone source, or when an abortable stroke was abandoned.
bool replay_stroke(SInt32 ox, SInt32 oy, SInt32 px, SInt32 py, UInt32 colour, bool abortable, SInt16 step,
                   SInt16 time_scale);

// Starts a stroke at p: the output extents start empty, then the brush engine's first point.
void brush_first_point(BrushSavePnt* p);
// The brush engine's next point, unless the stroke was abandoned or (when abortable) is abandoned now.
void brush_next_point(BrushSavePnt* p, bool abortable);

// Ends the stroke in the installed stroke engine.
void brush_draw_end();

// Hooks of the stroke player that have no effect here.
void replay_multi(SInt32 a, SInt32 b, bool c);
void uncenter_stroke(bool on);
void stroke_max_rect(Rect* r);

// The stroke entry points playback drives: the brush engine's unless another engine was installed.
struct StrokeEngine {
  void (*first_point)(BrushSavePnt*, StrokeParams&, StructuredCloneParams&, bool);
  void (*next_point)(BrushSavePnt*, StrokeParams&, StructuredCloneParams&, bool);
  void (*draw_end)();
};
// Installs `engine` (null entries restore the brush engine's) and answers the one it replaces.
StrokeEngine install_stroke_engine(const StrokeEngine& engine);
