// Stroke playback: the automatic painting records each stroke as points and has it played into the brush
// engine as a hand would draw it: a first point, every step-th point, the last point, the stroke end and the
// batch draw of the output hub. One player, `play_stroke_points`, walks every stroke, whether recorded in
// `stroke_array` (`replay_stroke`) or traced by the smart strokes (`CSmartStrokes::DoStroke`). Every point
// goes with freshly built stroke parameters and image-hose parameters.
#pragma once

#include <span>

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;
struct StrokeParams;
struct StructuredCloneParams;

// One stroke to play: its points, where they land and which of them are played.
struct StrokeRecord {
  BrushSavePnt* points = nullptr;
  int count = 0;  // points held; below 1 nothing is played
  // Offset added to every point (16.16), and the second offset pair (0 in every playback here).
  SInt32 ox = 0;
  SInt32 oy = 0;
  SInt32 px = 0;
  SInt32 py = 0;
  UInt32 colour = 0;  // the colour the stroke starts with
  // Besides the first and the last point, point i is played when i is a multiple of `step` (below 1 counts
  // as 1) or is listed in `also_played` (ascending).
  int step = 1;
  std::span<const int> also_played{};
  bool abortable = false;         // an abandoned stroke (stroke_aborted) ends the walk
  bool stops_on_request = false;  // the engine stop flag ends the walk, polled before every inner point
  bool ends_in_output = false;    // the stroke end and the output hub's batch draw follow the last point
};

// The stroke being played; between strokes the last one's offsets and colour, without its points. The
// stroke_* globals below view its fields.
extern StrokeRecord current_stroke;

// Number of points in stroke_array; set by the automatic painting. Playback uses at most 1,200.
extern SInt16 nstroke;
// Views of current_stroke: the offset of every point, the second offset pair, the starting colour.
extern SInt32& stroke_ox;
extern SInt32& stroke_oy;
extern SInt32& stroke_px;
extern SInt32& stroke_py;
extern UInt32& stroke_color;
// The colour the paint well answered for the stroke's first dab.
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

// The one stroke player. Makes `stroke` the current stroke, starts the paint well (and the pixel and depth
// wells the brush uses) at its first point, sets replaying_stroke for the walk and plays point 0, every
// inner point the record selects, and the last point. With `ends_in_output` the stroke end and the batch
// draw follow; a walk cut short (abandoned or stopped) still ends the stroke in the brush engine but draws
// nothing. False without points, for a clone-sampling brush without a clone source, or when cut short.
bool play_stroke_points(const StrokeRecord& stroke);

// Whether the brush takes its colour from the clone source along a played stroke (clone-sample on, not a
// multi stroke): such a stroke needs a clone source.
bool stroke_samples_clone_colour();

// Plays stroke_array (nstroke points, at most 1,200) through play_stroke_points: the first point, every
// step-th, the last; for the automatic painting (stroke_playback with draw_in_output_point) the stroke end
// and the batch draw follow. False without points, for a clone-sampling brush without a clone source, or
// when an abortable stroke was abandoned.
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
