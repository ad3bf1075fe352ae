// The stroke driver: turns the input points of one stroke into spaced dabs. A stroke is one first point,
// any number of further points and a stroke end; the caller fills a StrokeParams and a
// StructuredCloneParams for every point from its stroke globals.
//
// Between input points the driver places dabs every `spacing` along the path (16.16 pixels: "advance"
// times the radius measured across the pen in the stroke direction, at least "min-advance", and never
// below 1/16 pixel), interpolating pressure, tilt, wheel, bearing and rotation (the last two along the
// shorter arc). The distance still to go is carried from one input segment to the next, so the first dab
// after the first point lies one spacing along the path. Rake strokes and computed brushes are handed on;
// every other dab goes through output_point.
#pragma once

#include "engine/foundation/types.h"

struct StructuredCloneParams;
struct aa_pen;
class CDeformableBitmapBrush;

// One recorded input point: eight 32-bit words. x and y are canvas positions in 16.16 pixels; pressure is
// 16.16 (1.0 full); tilt, bearing, wheel and rotation are further pen inputs (bearing and rotation in
// turns, 65536 one turn); the third word is carried along unread.
struct BrushSavePnt {
  Fixed x;
  Fixed y;
  SInt32 carried;
  Fixed pressure;
  Fixed tilt;
  Fixed bearing;
  Fixed wheel;
  Fixed rotation;
};
static_assert(sizeof(BrushSavePnt) == 32);

// The state of one dab handed to everything downstream: its interpolated point, the stroke's speed (the
// segment length between input points, 16.16) and the unit direction of the segment (both 0 at the first
// point).
struct BrushTrackingState {
  BrushSavePnt* point;
  Fixed velocity;
  Fixed dx;
  Fixed dy;
};

// The per-point stroke parameters, in the order the driver takes them.
struct StrokeParams {
  Fixed ox;            // playback offset added to every position (16.16)
  Fixed oy;
  Fixed px;            // replay offset in units of the current radius (16.16)
  Fixed py;
  UInt32 color;        // replay colour
  SInt32* direction;   // where the driver writes the stroke direction (16.16 radians)
  UInt8 playback;      // the stroke is played back by the automatic painting
  UInt8 replaying;     // the stroke is a replay
  UInt8 stroking_selections;  // the stroke outlines a selection
};

// The image-hose nozzle choice of one dab: ranks as 16.16 fractions (0x80000000 for a Sequential rank),
// the angle in turns (0..65535), the scale (16.16), a spare word and the nozzle description.
struct ih_data {
  SInt32 rank1;
  SInt32 rank2;
  SInt32 rank3;
  SInt32 angle;
  SInt32 scale;
  SInt32 spare;
  StructuredCloneParams* clone;
};

// The stroke direction the driver keeps for the host (16.16 radians; 100.0 until the pen moves).
extern SInt32 stroke_direc;

// Colour-modify procedure: message 1 asks whether it works on HSV colours, 2 whether it is active, 3 asks
// it to modify the colour in place and answers whether it did. Messages 1 and 2 read no state or colour.
using ColorModifyProc = bool (*)(SInt16 message, BrushTrackingState* state, UInt32* colour);
// Location-modify procedure: moves the 16.16 position (x, y) in place.
using LocModifyProc = void (*)(SInt32* position, BrushTrackingState* state);
// The modifiers of the current brush, installed by set_standard_store_level_procs; null when none.
extern ColorModifyProc colormodifyproc;
extern LocModifyProc locmodifyproc;

// The stroke colours the playback's colour sampling starts from: the sampled colour, its RGB and HSV forms.
extern UInt32 jitter_color;
extern UInt32 jitter_fore_rgb_color;
extern UInt32 jitter_fore_hsv_color;

// Stroke state, reset at each first point.
extern BrushSavePnt lastpoint;      // the path position reached so far
extern SInt32 last_v;               // velocity carried between segments
extern Fixed phase;                 // distance still to travel before the next dab
extern UInt8 phase_init;            // phase has been seeded in this stroke
extern Fixed total_dist;            // path length so far, for tapering resaturation
extern BrushSavePnt g_pLastBrushPoint;
extern BrushSavePnt last_bsp;
extern BrushTrackingState last_bts;
extern Fixed backwards[4];          // the current pen's backward transform (a, b, c, d)
extern float stroke_direction;      // radians 0..2 pi; 100.0 at the first point
extern SInt32 stroke_pressure;
extern float stroke_resat;          // resaturation of the paint well
extern UInt8 cbrush_do_depth;
extern UInt8 cbrush_do_color;
// Clone following: the amount at full pressure (16.16 pixels).
extern Fixed master_clone_following_amount;

// Engine hooks that would replace the whole point handling; nothing sets them, so they stay empty.
using StrokePointHook = void (*)(BrushSavePnt* point);
extern StrokePointHook firstpointproc;
extern StrokePointHook nextpointproc;
extern void (*endproc)();

// The deformable-media object of the current stroke, or null.
extern CDeformableBitmapBrush* pDeformableBitmapBrush;

// Starts a stroke at `point`; `modifier` is true while a stroke modifier is held.
void BrushEngine_brush_first_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                   bool modifier);
// Continues the stroke to `point`, placing the dabs of the segment.
void BrushEngine_brush_next_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                  bool modifier);
// Ends the current stroke.
void BrushEngine_brush_draw_end();
// Stroke end of the dab brushes: dries a marker brush's digital-wet paint.
void EndStroke();

// Emits one dab at the state's point: pen choice, colour and position modifiers, per-dab amounts, wells
// and the store. The brush colours (cur_color, fore_rgb_color, fore_hsv_color) are restored afterwards,
// and a playback offset added to the point is taken off again.
void output_point(BrushTrackingState* state, StrokeParams& params, StructuredCloneParams& clone);
// The pen of this dab from the radius, angle and squeeze animators, or null when no dab is to be placed
// (an Angle-animated pen before the direction is known; an empty pen cache). Image-hose strokes set the
// radius and answer null.
aa_pen* evaluate_pen(BrushTrackingState* state);
// The image-hose nozzle choice; false when no nozzle is to be placed.
bool compute_image_hose_animators(BrushTrackingState* state, ih_data* ih);
// The nozzle angle in turns (0..65535).
SInt32 compute_animation_angle(BrushTrackingState* state);
