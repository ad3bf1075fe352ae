// The bristles of rake strokes and the ring they form.
//
// A rake brush (stroke type Rake) paints with "njitter" bristles, clamped to 1..30, evenly spaced on a
// ring: bristle i sits at i / n of a full turn (16.16 radians, held in a float). The array has room for 30
// bristles; it is allocated when the brush engine starts and disposed by the engine clean-up. Bristles are
// always visited in array order; the ring links only record their membership.
#pragma once

#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/types.h"

// One bristle position: an input point (so that it can stand for one in a tracking state) and the
// bristle's own values there.
struct bristle_point : BrushSavePnt {
  UInt8 contact = 0;      // the bristle touches the paper
  Fixed radius = 0;       // radius of the pen last evaluated for this bristle (16.16)
  Fixed grain = 0;        // bristle grain, 16.16
  Fixed opacity = 0;      // bristle opacity, 16.16
  Fixed velocity = 0;     // distance per unit of the carried third word
  UInt32 well_color = 0;  // the colour the bristle carries into the paint well
};

struct bristle {
  queue ring{};               // membership of bristle_ring
  UInt8 down = 0;             // the bristle has put down its first dab in the current contact
  UInt8 spacing_started = 0;  // residue has been seeded
  float ring_angle = 0;       // angle on the ring, 16.16 radians held in a float
  float residue = 0;          // distance (16.16) left before the bristle's next dab
  bristle_point cur;          // position for the current input point
  bristle_point prev;         // position reached so far, advanced dab by dab
  UInt32 base_color = 0;      // the bristle's own colour
};

// Room for this many bristles.
inline constexpr int kMaxBristles = 30;

// The bristle array (the block behind `bristles`, pens/bristles.h); null before init_bristles.
bristle* bristle_array();
// The ring the bristles of the current stroke form.
extern queue bristle_ring;

// Number of bristles of the current brush: "njitter" clamped to 1..30 (a larger count would overrun the
// array, a count of 0 or less would leave the ring empty).
int bristle_count();

// Lays out the ring for the current definition: bristle i at trunc(trunc(i / n × 2^30) × 2π / 2^30).
void make_bristles();
