// The blue-noise point set as the brush engine uses it: loaded once at engine start into doubles, with the
// mean of the points' nearest distances. The compiled-in table itself is in blue_noise_points.h.
#pragma once

#include "engine/brush/pens/blue_noise_points.h"
#include "engine/foundation/types.h"

// One loaded point: its position in the unit square. The record keeps its 64-byte slot.
struct SpeckleRecord {
  double x;
  double y;
  UInt8 reserved[48];
};
static_assert(sizeof(SpeckleRecord) == 64);

// Loaded by install_speckle_fpu: the point count (0 when loading failed), the points, the mean of their
// nearest distances and the square root of the count.
extern SInt16 npoints;
extern SpeckleRecord* pointbuf;
extern double avgmindist;
extern double s_scale;

// Loads the blue-noise point set into a block from the application's allocation service; false (and no
// points) when the block cannot be had.
bool install_speckle_fpu();
