// The static bristle dab ("dab-type" 2): many small round bristle spots inside the pen's disc, placed by
// the speckle point set repeated in both directions, spaced by "speckle-scale", sized by "factor" and
// varied by "rand-rad".
//
// Every dab resets the shared jitter generator (`seed`) to 0x1234567 before drawing, so one definition
// always gives the same dabs once the generator has started.
#pragma once

#include "engine/brush/pens/blue_noise_set.h"
#include "engine/foundation/types.h"

// One step of the jitter generator: seed / (2^31 - 1), in (0, 1).
double urand_local();

// Renders the bristle dab of a phase pen of `bdef` into `dab`, whose rectangle is the one
// allocate_bristle_array gives for the same radius and offsets. radius and offsets are 16.16 pixels; the
// bristle fraction (pen radius over "radius", 16.16) scales the spacing by its "scale-size" power. The
// angle is not read.
void compute_bristle_pen_dab(UInt8* dab, SInt32 radius, SInt32 angle, SInt32 h_offset, SInt32 v_offset,
                             SInt32 bristle_fraction);
// The renderer: a disc of radius r pixels offset by (dx, dy) pixels, spacing pixels per point-set unit,
// bristle size factor and randomness, the disc centre (cx, cy) in the point set, the soft edge switch
// (one pixel wide), the set's mean nearest distance, and the generator seed. Overlapping bristles keep the
// larger value. A spacing that is not a positive finite number leaves the dab empty.
void render_bristle_array(UInt8* dab, double r, double dx, double dy, double spacing, double factor, double cx,
                          double cy, bool soften, double randomness, double mean, SInt32 seed_value);
