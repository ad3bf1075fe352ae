// The stroke's wells: the paint a brush carries along a stroke.
//
// - The paint well: one colour carried from dab to dab (`last_dab_color`), resaturated toward the brush
//   colour before each dab and bled toward the canvas colour under the dab after it.
// - The pixel well: a buffer of carried pixels the size of the well rectangle (`wellbuf_rect`, relative to
//   the dab point), loaded from the canvas at the stroke start; the dab's source pixels (`clone_buf_org`),
//   mixed with the canvas under the dab ("bleed") and with the brush colour ("resat" squared). Both
//   weights are fractions 0..1, as the paint well uses them.
// - The depth well: the same for impasto depth.
//
// Reads outside the picture repeat its edge rows and columns. Every pixel- and depth-well procedure does
// nothing while its buffers are missing.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;
struct BrushTrackingState;
struct pen_header;
class picture;

// The canvas colour last picked up under a dab.
extern UInt32 pickup_color;
// Pixel well: the valid part of the well (relative to the dab point) and the current pen's top-left pixel
// in wellbuf2. The pre-procedures also set the store procedures' source buffer (clone_buf_org, its row
// stride clone_buf_org_width and clone_rect, the dab rectangle in picture coordinates; store_procs.h) and
// the depth well's (clone_buf_depth_org, clone_buf_depth_org_width).
extern Rect last_wellbuf_rect;
extern UInt32* clone_buf_org2;
// A saved point multi-colour loading may fill the well from; nothing in the engine sets it.
extern Point multicol_source;
extern UInt8 multicol_source_valid;
// Depth well.
extern UInt8 pixel_well_depth_new;
extern Point pixel_well_depth_lastpt;

// The methods category is 5 (cloning) or the brush has TwoDimensionalWell, and "resat" is not exactly 1.0.
bool use_pixel_well();
// The drawing picture has a valid impasto depth database and "plow" is not 0.
bool use_pixel_well_depth();
// The methods category is 5 or the brush has MultiColorBrush.
bool use_multi_color_loading();
// The brush has DeformableBrush and the host's draw-style brush value is 0.
bool use_deformable_brush();

// A digital-wet brush's picture gets its DigitalWet record (made when missing) and its wet plane.
void prepare_digital_wet(picture* p);

// The colour of the stroke's first dab. With `clone_colour`: the clone source pixel under the first point
// (mapped through the clone mapping with `map_clone`), or 1 without a source. Else with "resat" exactly
// 1.0 `colour`; else the canvas colour under the point, mixed toward `colour` by "resat".
UInt32 well_init(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone);
// Before a dab: picks up the canvas colour under it when "bleed" is not 0, and moves the brush colour
// toward the carried colour: cur_color = mix(carried, cur_color, resat-animator fraction * resat).
void well_preproc(Point pixel, SInt32 radius, UInt32 carried, float resat, BrushTrackingState* state);
// After a dab: bleeds the brush colour toward the picked-up colour; answers the colour carried on.
UInt32 well_postproc(BrushTrackingState* state);

void pixel_well_init(Point p);
void pixel_well_preproc(Point p, pen_header* pen);
void pixel_well_postproc(Point p, pen_header* pen);
void pixel_well_depth_init(Point p);
void pixel_well_depth_preproc(Point p, pen_header* pen);
void pixel_well_depth_postproc(Point p, pen_header* pen);

// Loads the well rectangle at the point from the drawing picture (edges repeated).
void load_buffer_with_canvas_data(Point p, UInt32* well, UInt32* well2, Rect* wellrect, Rect* last_rect);
void buffer_preproc(Point p, pen_header* pen, UInt32* well, UInt32* well2, Rect* wellrect);
void buffer_postproc(pen_header* pen, UInt32* well, UInt32* well2, Rect* wellrect, Rect* last_rect);
// Extends the valid part of the well (`last_rect`) to the pen's rectangle by repeating its edge pixels;
// true when any side was extended.
bool check_expand_2d_well(pen_header* pen, UInt32* well, Rect* wellrect, Rect* last_rect);

// Reads `count` pixels of a picture row from `column`, clipped to the picture; pixels outside it keep
// what the buffer held, and a row outside it reads nothing.
void clipped_pic_get(picture* p, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer);
