// Rake strokes: a brush of stroke type Rake paints with a row of bristles instead of one dab.
//
// The bristles ("njitter" of them, 1 to 30) sit evenly spaced on a ring. At each input point the ring is
// laid across the stroke direction: a bristle touches the paper while its angle on the ring, scaled so that
// the contact angle maps onto a quarter turn, lies within a quarter turn of the ring's front. Every touching
// bristle gets a position beside the stroke centre (its lateral offset is the spread radius times that
// angle), its own grain and opacity, and paints spaced dabs from where its dabs reached to its new
// position. A bristle that comes down starts from grain and opacity 0 and fades in along the segment; one
// that jumps more than twice the input point's movement is lifted for that segment. With "turn" set the
// ring turns with the stroke direction (by "turn" times the change of direction), so other bristles come
// into contact; with "turn" 0 the same bristles touch for the whole stroke.
//
// Positions are 16.16 pixels, angles 16.16 radians. The first point of a stroke puts down no dab.
#pragma once

#include "engine/brush/rake/bristle_ring.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// The previous input point, the stroke direction at it and the ring's accumulated rotation (16.16
// radians, kept within −π..π); the two angles start at 0 with every stroke.
extern BrushSavePnt br_last;
extern SInt32 last_dir;
extern SInt32 cur_dir;

// Starts a rake stroke at `point`: builds the ring, gives every bristle the stroke's colour (jittered per
// bristle when colour jitter is on) and puts down no dab.
void new_brush_first_point(BrushSavePnt* point, StrokeParams& params);
// Continues the stroke to `point`: turns the ring, places each bristle and paints its dabs.
void new_brush_next_point(BrushSavePnt* point, StrokeParams& params);
// The first dab of a bristle that comes into contact, at its current position.
void bristle_first_point(bristle* b, StrokeParams& params);
// The spaced dabs of one bristle from `prev` to `cur`.
void bristle_next_point(bristle* b, StrokeParams& params);
// Puts down one dab at q with the given velocity and unit direction.
void output_bristle_point(bristle_point* q, StrokeParams& params, Fixed velocity, Fixed dx, Fixed dy);
// The colour under a point of the picture being painted (the canvas's paper where a layer is empty).
UInt32 get_pixel_from_layer(Point point);
