// Dab shapes: the coverage bytes of the circular-family dabs ("Circular", "Captured", "Eraser") and of
// the single-pixel dab.
//
// A dab is a unit disc in radius units, optionally rotated, thinned or squeezed through the pen's forward
// matrix; its falloff is the definition's "profile" (1 Cusp, 2 Cubic, 3 Linear, 4 Rounded, 5 WaterColor,
// 6 Trapezoid, 7 Pencil; any other profile gives an all-zero dab). Profiles 1 to 4 read one shared table,
// the standard dab: a 129 x 129 distance table followed by four 4097-byte falloff ramps.
//
// Positions given to the value functions are 16.16 radius units: (0, 0) is the dab centre, 65536 one radius.
#pragma once

#include "engine/foundation/types.h"

// The standard dab block: 129 x 129 i16 distances (16384 = one radius), then ramps 1 to 4 of 4097 bytes.
inline constexpr int kStandardDabSide = 129;
inline constexpr int kStandardDabTableBytes = kStandardDabSide * kStandardDabSide * 2;  // 33282
inline constexpr int kStandardDabRampLength = 4097;
inline constexpr int kStandardDabBytes = kStandardDabTableBytes + 4 * kStandardDabRampLength;  // 49670
// The water table: entry e is the profile e / 16 pixel inside the dab edge.
inline constexpr int kWaterTableLength = 512;

// Built on first need and kept for the life of the process; null until then or when it could not be had.
extern Handle standard_dab;

// Builds `standard_dab` when it does not exist; leaves it null when the block cannot be had.
void build_standard_dab();
// Ramp k (1 to 4) of the standard dab, or null when k is outside 1..4 or the dab is not built.
const UInt8* standard_dab_ramp(SInt32 k);

// Distance of (x, y) from the centre, 16384 = one radius, bilinearly interpolated from the table; 16384
// when |x| or |y| is 65536 or more. The standard dab must exist.
SInt16 standard_dab_lookup(SInt32 x, SInt32 y);

// The coverage at (x, y) for profiles 1 to 6: ramp[d >> 2] for profiles 1 to 4 (given a ramp), the water
// table by depth inside the edge for profile 5, a full disc with a one-pixel linear rim (from `inner` on)
// for 6; 0 outside the disc and for any other profile. radius is in 16.16 pixels; the two squeezes are not
// read. A profile-5 position without a water table reads 0.
UInt8 GetDabValueAtPosition(SInt32 x, SInt32 y, SInt32 radius, SInt32 inner, const UInt8* water,
                            const UInt8* ramp, SInt32 profile, SInt32 x_squeeze, SInt32 y_squeeze);
// The pencil profile: a disc with a full band half as wide, fading linearly behind d1 toward x = -1 and by
// a square root beyond d2 toward x = +1. The six values after y are not read.
UInt8 GetPencilDabValueAtPosition(SInt32 x, SInt32 y, SInt32 radius, SInt32 inner, const UInt8* ramp,
                                  SInt32 profile, SInt32 x_squeeze, SInt32 y_squeeze, double back_start,
                                  double front_start, double front_scale, double back_scale);
// The captured pen picture over the square [-1, 1] x [-1, 1] of radius units; 0 outside it.
UInt8 GetCapturedDabValueAtPosition(SInt32 x, SInt32 y, Handle picture);

// The water-colour profile byte at depth x pixels inside the edge of a pen of radius R pixels: rising over
// the outer 1.3 pixels (bit 0 clear), then 255, then falling to 65 (bit 0 set); 65 deeper inside, for a
// negative depth and for NaN.
UInt8 water_profile(double x, double R);
// x mapped from [a, b] onto [c, d].
double map_between_intervals(double x, double a, double b, double c, double d);

// Side of the square block of a circular-family dab: twice the whole pixels of the radius plus 4, the
// radius taken as max(x squeeze, y squeeze) x radius when either squeeze is below 1.0.
SInt32 circular_dab_side(SInt32 radius, SInt32 x_squeeze, SInt32 y_squeeze);

// Fills the side x side bytes of a circular-family dab (side as allocated for the pen) from the current
// definition `bdef`. radius, angle, squeezes and offsets are 16.16 (pixels, radians, factors, pixels);
// forward maps radius-unit offsets to shape coordinates. The bristle fraction and backward matrix are not
// read.
void compute_circular_pen_dab(UInt8* dab, Handle picture, SInt32 radius, SInt32 angle, SInt32 x_squeeze,
                              SInt32 y_squeeze, SInt32 h_offset, SInt32 v_offset, const UInt8* water,
                              SInt32 bristle_fraction, const SInt32 forward[4], const SInt32 backward[4],
                              bool squeeze_flag);
// The single-pixel dab is the one byte 255 its allocation wrote: nothing to do.
void compute_single_pixel_pen_dab(UInt8* dab);
