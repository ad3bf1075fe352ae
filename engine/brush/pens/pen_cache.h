// The pen cache: precomputed pens for every brush whose "dab-type" is 0 to 4.
//
// A pen is an 8-bit coverage mask (the dab) with an origin. For the current definition `bdef` the cache
// holds one anti-aliased pen (`aa_pen`) per combination of radius step, angle step and squeeze step, and
// inside each one phase pen (`pen_header`) per sub-pixel offset: 1, 2, 4 or 8 phases per axis. The entry for
// squeeze step s, angle step a and radius step r is pen_entries()[(s * n_ang_steps + a) * n_rad_steps + r].
//
// Radii, squeezes, angles (radians) and matrix entries are 16.16. Matrices are (m0, m1, m2, m3) used as
// x = m0 u + m1 v, y = m2 u + m3 v. The step arithmetic is exact: the same definition gives the same
// counts, radii and matrices on every machine.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_variables.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class TKdStringUTF8;

// One phase pen, held in a handle: the four fields, then nrows x ncols dab bytes, row-major (0 none,
// 255 full). Placed at (v, h) it covers rows v - row_org .. v - row_org + nrows - 1 and the columns alike.
struct pen_header {
  SInt16 nrows;
  SInt16 ncols;
  SInt16 row_org;
  SInt16 col_org;
};
static_assert(sizeof(pen_header) == 8);

inline UInt8* pen_dab(pen_header* pen) { return reinterpret_cast<UInt8*>(pen + 1); }
inline pen_header* pen_of(Handle h) { return h ? reinterpret_cast<pen_header*>(*h) : nullptr; }

inline constexpr int kMaxPhases = 8;

// One cache entry. pens[i * nphases + j] is the pen for a vertical offset of i / nphases and a horizontal
// offset of j / nphases pixel.
struct aa_pen {
  // The step radius times the smaller squeeze, or the step radius when that squeeze is exactly 1.0.
  SInt32 radius;
  // The angle step's backward matrix; written and read only when n_ang_steps > 1.
  SInt32 backwards[4];
  SInt16 profile;
  SInt16 nphases;
  Handle pens[kMaxPhases * kMaxPhases];
};

// The cache's globals live with the host's (pen_vector, nvector, the step counts, clone_buf_height,
// clone_buf_width, wellbuf_rect, penpic_nrows, penpic_ncols) and the brush globals (pdef_forwards,
// pdef_backwards). pen_vector holds the address of a plain block of nvector entry pointers.
inline aa_pen** pen_entries() { return reinterpret_cast<aa_pen**>(pen_vector); }

// The step parameters of a definition, computed alike by the size estimate and the build.
struct PenSteps {
  Fixed thinness;
  Fixed min_radius;
  Fixed min_x, min_y, max_x, max_y;
  Fixed radius_ratio;
  bool start_at_one;
  SInt32 rad_count;
  Fixed angle_step;
  SInt32 ang_count;
  Fixed x_step, y_step;
  SInt32 squeeze_count;
  bool squeeze_flag;
};

// value * 65536 + 0.5, truncated toward zero, saturating at the 32-bit limits (NaN gives 0).
Fixed to_fixed(double value);
// The 16.16 thinness the pens are built with: a positive "thinness" is held to the range the reader
// accepts (kThinnestBrushShape to 1), so a definition set by other means cannot make a shape the pen does
// not hold; 0, a negative value and NaN are converted as they are (0 makes no pen).
Fixed pen_thinness(float thinness);
// (c + 32768) >> 16 as a signed 16-bit value: c / 65536 rounded, halves upward.
SInt16 N(SInt32 c);

// The radius, angle and squeeze steps of `def`. A "radius-log" or "squeeze-log" whose logarithm is not
// positive gives one step on its axis. Where steps are asked for, an axis has |N| + 1 of them and at least
// 2: never a division by zero or a negative count (a negative "delta-angle" steps the other way).
PenSteps compute_pen_steps(BrushDefinition const& def);
// Radius of step k: from one pixel (start-at-one) or the minimum radius up to "radius".
Fixed pen_step_radius(PenSteps const& steps, SInt32 k);
// Phases per axis for a pen of radius r, and the bristle fraction of a static bristle dab (else 0).
SInt16 pen_phase_count(PenSteps const& steps, Fixed r, Fixed x_squeeze, Fixed y_squeeze);
Fixed pen_bristle_fraction(Fixed r);

void fix_squeeze_for_small_radius(Fixed* x_squeeze, Fixed* y_squeeze, Fixed radius);
void do_squeeze_step(SInt16 step, Fixed min_radius, Fixed max_x, Fixed max_y, bool start_at_one, Fixed x_step,
                     Fixed y_step, bool squeeze_flag, Fixed* x_squeeze, Fixed* y_squeeze);
void do_angular_step(SInt16 step, Fixed thinness, Fixed angle_step, bool squeeze_flag, Fixed x_squeeze,
                     Fixed y_squeeze, Fixed* angle, SInt32 forward[4], SInt32 backward[4]);

// Bytes the cache of `bdef` will take (a pointer per entry plus every phase pen), and its three step counts.
UInt64 compute_brush_size(SInt32* rad_count, SInt32* ang_count, SInt32* squeeze_count);
UInt64 compute_aa_pen_size(Fixed radius, Fixed angle, SInt16 phases, Fixed bristle_fraction, Fixed x_squeeze,
                           Fixed y_squeeze);
UInt64 compute_pen_size(Fixed radius, Fixed angle, Fixed h_offset, Fixed v_offset, Fixed bristle_fraction,
                        Fixed x_squeeze, Fixed y_squeeze);

// Dab blocks of the three families with their rectangle (rows, columns, left, top); null when the shape
// is empty or the block cannot be had. The caller frees the block with DisposePtr.
Ptr allocate_circular_pen_dab(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, SInt16* rows, SInt16* cols,
                              SInt16* left, SInt16* top);
Ptr allocate_bristle_pen_dab(Fixed radius, Fixed h_offset, Fixed v_offset, SInt16* rows, SInt16* cols,
                             SInt16* left, SInt16* top);
Ptr allocate_single_pixel_pen_dab(SInt16* rows, SInt16* cols, SInt16* left, SInt16* top);
// The bristle dab's rectangle about a disc of radius r pixels whose centre is offset by (dx, dy) pixels,
// with one spare pixel on every side.
void bristle_array_rect(double r, double dx, double dy, SInt16* rows, SInt16* cols, SInt16* left, SInt16* top);
Ptr allocate_bristle_array(double r, double dx, double dy, SInt16* rows, SInt16* cols, SInt16* left, SInt16* top);

// The largest pen sizes and the union of pen rectangles collected while the cache is filled.
struct PenExtent {
  SInt16 max_cols;
  SInt16 max_rows;
  Rect rect;
};

// Makes the entry of one radius step and adds its phase pens to the extent.
void do_radial_step(aa_pen* entry, Handle picture, PenSteps const& steps, SInt16 radius_step, PenExtent* extent,
                    const UInt8* water, Fixed x_squeeze, Fixed y_squeeze, Fixed angle, const SInt32 forward[4],
                    const SInt32 backward[4]);

Handle allocate_pen(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, Fixed h_offset, Fixed v_offset);
aa_pen* allocate_aa_pen(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, SInt16 phases);
void dispose_aa_pen(aa_pen* pen);

void make_pen(Handle* entry, Handle picture, Fixed radius, Fixed angle, Fixed x_squeeze, Fixed y_squeeze,
              Fixed h_offset, Fixed v_offset, const UInt8* water, Fixed bristle_fraction, const SInt32 forward[4],
              const SInt32 backward[4], bool squeeze_flag);
void make_aa_pen(aa_pen* entry, Handle picture, Fixed radius, Fixed angle, Fixed x_squeeze, Fixed y_squeeze,
                 SInt16 phases, const UInt8* water, Fixed bristle_fraction, const SInt32 forward[4],
                 const SInt32 backward[4], bool squeeze_flag);

// Builds the cache of `bdef`. picture is the captured pen picture (may be null); with a title the build
// reports progress. Answers 0, 11 (out of memory, too many pens, or a "min-radius-fraction" above 1.0:
// alert 11) or 292 (a captured dab without a picture: alert 292). Alerts 11 and 292 before any pen is
// made leave the previous cache and built_bdef as they were. A stop of the painting (dozov_StopPlayback)
// raised while the pens are made abandons the build without an alert: no cache is left (pen_vector null,
// dabs draw nothing) and the answer is kBuildBrushStopped.
SInt16 build_brush(Handle picture, TKdStringUTF8 const* title);
inline constexpr SInt16 kBuildBrushStopped = -1;
// Frees every entry and the vector; pen_vector becomes null and built_bdef is marked changed, so that the
// next pdef_modified answers true and the cache is built again.
void dispose_brush();
