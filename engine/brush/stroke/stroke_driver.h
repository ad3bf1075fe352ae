// The stroke driver's entry points: a stroke is one first point, any number of further points and a stroke
// end. The caller fills a StrokeParams and a StructuredCloneParams for every point from its stroke globals.
#pragma once

#include "engine/foundation/types.h"

struct StructuredCloneParams;
struct BrushTrackingState;

// One recorded input point: eight 32-bit words. x and y are canvas positions in 16.16 pixels; pressure is
// 16.16 (1.0 full); tilt, bearing, wheel and rotation are further pen inputs (bearing and rotation in
// turns); the third word is carried along unread.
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

// The per-point stroke parameters, in the order the driver takes them.
struct StrokeParams {
  Fixed ox;            // playback offset added to every position (16.16)
  Fixed oy;
  Fixed px;            // replay offset in units of the current radius (16.16)
  Fixed py;
  UInt32 color;        // replay colour
  SInt32* direction;   // where the driver writes the stroke direction
  UInt8 playback;      // the stroke is played back by the automatic painting
  UInt8 replaying;     // the stroke is a replay
  UInt8 stroking_selections;  // the stroke outlines a selection
};

// The stroke direction the driver keeps (16.16 radians).
extern SInt32 stroke_direc;
// Pressure of the latest input point (16.16).
extern SInt32 stroke_pressure;

// Colour-modify procedure of the current brush, null when none is installed. Message 1 asks whether it
// works on HSV colours, 2 whether it is active, 3 asks it to modify the colour in place.
using ColorModifyProc = bool (*)(SInt16 message, BrushTrackingState* state, UInt32* colour);
extern ColorModifyProc colormodifyproc;

// The stroke colours the colour-modify procedures start from: the sampled colour, its RGB and HSV forms.
extern UInt32 jitter_color;
extern UInt32 jitter_fore_rgb_color;
extern UInt32 jitter_fore_hsv_color;

// Starts a stroke at `point`; `modifier` is true while a stroke modifier is held. The dab placement comes
// with the stroke driver: until then no dab is placed.
void BrushEngine_brush_first_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                   bool modifier);
// Continues the stroke to `point`; no dab is placed until the stroke driver exists.
void BrushEngine_brush_next_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                  bool modifier);
// Ends the current stroke.
void BrushEngine_brush_draw_end();
