/*
 * Keeps the paint a brush carries from dab to dab, either as a single colour or as rectangular
 * wells of colour and depth around the dab point. An init function fills a well at the stroke
 * start; then each dab runs a preproc, which mixes in fresh paint and samples the canvas, and a
 * postproc, which mixes the canvas sample into what is carried on. The colour and depth wells
 * share wellbuf_rect and last_wellbuf_rect. Both preprocs must therefore run before either
 * postproc, because a postproc replaces the valid rectangle that the other preproc still has to
 * extend from.
 */
#include "engine/brush/stroke/wells.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/brush/catalogue/methods_category.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/word_fill.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/impasto/depth_wells.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

// Canvas colour sampled by well_preproc and mixed in by well_postproc, so the two must run in that
// order for a dab. It keeps its old value when bleed is 0 or there is no drawing picture.
UInt32 pickup_color = 0;
// The part of the wells that holds usable paint, relative to the dab point: the whole well after
// an init, the last pen's rectangle after a postproc.
Rect last_wellbuf_rect{0, 0, 0, 0};
// Points into the second colour well at the pen's top-left pixel. It owns nothing and is set again
// by buffer_preproc.
UInt32* clone_buf_org2 = nullptr;
Point multicol_source{0, 0};
// While set, pixel_well_init loads a multi-colour brush from multicol_source instead of the
// stroke's own point. pixel_well_preproc clears it once the pen outgrows the valid part of the
// well.
UInt8 multicol_source_valid = 0;
// Set until the first depth dab that touches the picture; that dab has no earlier point to take a
// movement from, so it skips the smoothing.
UInt8 pixel_well_depth_new = 0;
Point pixel_well_depth_lastpt{0, 0};

namespace {

constexpr SInt16 kMethodsCategoryCloning = 5;
constexpr SInt16 kAlertOutOfMemory = 11;
constexpr SInt16 kAlertSourceTooLarge = 24;

picture* drawing_picture() { return main_drawing_picture; }
canvas* drawing_buffer() { return main_drawing_buffer; }
// When this is true, picture positions and canvas positions differ by GetOrgX and GetOrgY, and
// code that reads the canvas or a clone source must add them.
bool into_other_picture() { return drawing_picture() != static_cast<picture*>(drawing_buffer()); }

// A drawing mask that takes the paint (kinds 2 to 4).
mask_entry* painted_mask() {
  mask_entry* m = main_drawing_mask;
  return m != nullptr && m->type >= 2 && m->type <= 4 ? m : nullptr;
}

bool digital_wet_with_plane(const BrushDefinition& d, picture* p) {
  return d.is_digital_wet_brush() && p != nullptr && p->wet_db.valid();
}

// The well's width and height.
SInt32 rect_width(const Rect& r) { return r.right - r.left; }
SInt32 rect_height(const Rect& r) { return r.bottom - r.top; }

// The pen's rectangle placed at `at`.
Rect pen_rect_at(const pen_header* pen, Point at) {
  // row_org and col_org are the pen's hot spot, so a pen of 9 rows with row_org 4 placed at v =
  // 100 covers rows 96 up to but not including 105.
  const SInt16 top = static_cast<SInt16>(at.v - pen->row_org);
  const SInt16 left = static_cast<SInt16>(at.h - pen->col_org);
  return Rect{top, left, static_cast<SInt16>(top + pen->nrows), static_cast<SInt16>(left + pen->ncols)};
}

bool outside_picture(const Rect& r, SInt16 rows, SInt16 cols) {
  return r.right <= 0 || r.left >= cols || r.top >= rows || r.bottom <= 0;
}

// The pixel-well weights: fractions 0..1 of "bleed" and "resat" squared.
float bleed_weight() { return std::clamp(engine_bdef().bleed, 0.0f, 1.0f); }
// Squaring makes low settings gentler: a resat of 0.5 brings in a quarter of fresh paint per dab.
// well_init uses the plain value instead.
float resat_weight() {
  const float r = engine_bdef().resat;
  return std::clamp(r * r, 0.0f, 1.0f);
}

// The scratch row of the pixel well: grown to the dab width when needed, never shrunk.
std::vector<UInt32>& scratch_row() {
  // One row is shared by all calls, and growing it may move it, so take data() only after
  // grow_scratch_row has succeeded.
  static std::vector<UInt32> row;
  return row;
}
bool grow_scratch_row(size_t width) {
  std::vector<UInt32>& row = scratch_row();
  if (row.size() >= width) return true;
  // A failed allocation is turned into false so that buffer_preproc can raise its alert; the row
  // keeps its earlier size and stays usable.
  try {
    row.resize(width);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Re-packs a layer word as mask << 24 | R << 16 | G << 8 | B.
void decode_layer_row(UInt32* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    SInt16 m = 0, r = 0, g = 0, b = 0;
    trans_mask_decode(row[i], m, r, g, b);
    row[i] = static_cast<UInt32>(m & 0xFF) << 24 | static_cast<UInt32>(r & 0xFF) << 16 |
             static_cast<UInt32>(g & 0xFF) << 8 | static_cast<UInt32>(b & 0xFF);
  }
}

// Columns `left` to `right` (exclusive) of a row into `out`: `read` fills the part x0..x1 that lies inside
// 0..cols, and the columns outside it repeat the first and last pixel read.
template <class Read>
void read_edge_filled(SInt32 cols, SInt32 left, SInt32 right, UInt32* out, Read read) {
  // With cols 4, left -2 and right 5, columns 0 to 3 are read into out[2] to out[5]; out[0] and
  // out[1] then repeat out[2], and out[6] repeats out[5].
  const SInt32 x0 = std::max<SInt32>(left, 0);
  const SInt32 x1 = std::min<SInt32>(right, cols);
  // With no column inside the picture there is no pixel to repeat, so `out` keeps its old
  // contents. Callers have to rule this out beforehand, as outside_picture does.
  if (x1 <= x0) return;
  read(static_cast<SInt16>(x0), static_cast<SInt16>(x1 - x0), out + (x0 - left));
  if (x0 > left) longfilllong(out, x0 - left, static_cast<SInt32>(out[x0 - left]));
  if (right > x1) longfilllong(out + (x1 - left), right - x1, static_cast<SInt32>(out[x1 - 1 - left]));
}

// One row of the picture's plane, the row clamped to the picture and the columns edge-filled.
void read_edge_row(IPictureDatabase* db, SInt16 rows, SInt16 cols, SInt32 row, SInt32 left, SInt32 right, UInt32* out) {
  // Rows above or below the picture repeat its first or last row, which matches the way the
  // columns are filled.
  const SInt16 y = static_cast<SInt16>(std::clamp<SInt32>(row, 0, rows - 1));
  read_edge_filled(cols, left, right, out, [&](SInt16 x, SInt16 n, UInt32* to) { RIP_pb_get(db, y, x, n, to); });
}

// The canvas as it shows under the drawing picture, for one row: the composite below the picture with the
// picture's row merged onto it by the layer's merge procedure. `own` receives the picture's row.
void read_shown_row(picture* p, SInt16 rows, SInt16 cols, SInt32 row, SInt32 left, SInt32 right, UInt32* out,
                    UInt32* own) {
  const SInt16 count = static_cast<SInt16>(right - left);
  const SInt16 y = static_cast<SInt16>(std::clamp<SInt32>(row, 0, rows - 1));
  // The composite is addressed in canvas coordinates, hence the origin added here, while the
  // picture's own row below is read in picture coordinates.
  pb_get_composited_below_floater(drawing_buffer(), p, static_cast<SInt16>(y + GetOrgY(nullptr)),
                                          static_cast<SInt16>(left + GetOrgX(nullptr)), count, out);
  read_edge_row(p->image, rows, cols, row, left, right, own);
  // The layer's combine state and the coordinates are set before the merge procedure is fetched
  // and run. If there is no raster or no procedure, `out` holds just the composite below the
  // picture.
  float_combine_setup(static_cast<layer*>(p), false);
  IRIP* raster = RIP_instance();
  if (raster == nullptr) return;
  raster->SetCombineCoordinates(left, y);
  if (MergeProc merge = raster->GetFloatCombineProc()) merge(out, own, count);
}

// Rows of `r` (picture coordinates) of the drawing picture into `out` (row stride `stride`), as the canvas
// shows them when the brush samples the canvas, else the picture's own pixels (decoded in a layer).
void read_canvas_rows(picture* p, SInt16 rows, SInt16 cols, const Rect& r, UInt32* out, SInt32 stride,
                      UInt32* own, SInt32 own_stride) {
  // Sampling the canvas takes precedence over decoding: merged rows are left as the merge made
  // them, and only rows read straight from a layer are unpacked. An own_stride of 0 puts every own
  // row into the same buffer.
  const bool sample = pBSR->sample_canvas != 0;
  const bool decode = pBSR->into_layer != 0;
  for (SInt32 y = r.top; y < r.bottom; ++y) {
    UInt32* row = out + static_cast<ptrdiff_t>(y - r.top) * stride;
    if (sample) {
      read_shown_row(p, rows, cols, y, r.left, r.right, row, own + static_cast<ptrdiff_t>(y - r.top) * own_stride);
    } else {
      read_edge_row(p->image, rows, cols, y, r.left, r.right, row);
      if (decode) decode_layer_row(row, rect_width(r));
    }
  }
}

// Extends the valid rectangle v of a well (buffer rows of `stride`, origin at the well rect's top-left) to
// p, both relative to the dab point; true when a side was extended.
bool expand_well(UInt32* well, const Rect& wellrect, Rect p, Rect v) {
  // Clipping to the well's rectangle keeps the writes below inside the buffer when the pen is
  // larger than the well.
  p.top = std::max(p.top, wellrect.top);
  p.left = std::max(p.left, wellrect.left);
  p.bottom = std::min(p.bottom, wellrect.bottom);
  p.right = std::min(p.right, wellrect.right);
  // Without any valid pixel there is nothing to spread, so the well stays as it is and the caller
  // is told that nothing was extended.
  if (v.bottom <= v.top || v.right <= v.left) return false;
  const SInt32 stride = rect_width(wellrect);
  auto at = [&](SInt32 y, SInt32 x) -> UInt32& {
    return well[static_cast<ptrdiff_t>(y - wellrect.top) * stride + (x - wellrect.left)];
  };
  const bool extended = p.left < v.left || p.right > v.right || p.top < v.top || p.bottom > v.bottom;
  // Columns come first, on the rows both rectangles share, because the row copies below take the
  // full width of p and need its side pixels filled. With v spanning columns -3 to 3 (exclusive)
  // and p -5 to 5, columns -5 and -4 repeat column -3, and columns 3 and 4 repeat column 2.
  for (SInt32 y = std::max(p.top, v.top); y < std::min(p.bottom, v.bottom); ++y) {
    for (SInt32 x = p.left; x < v.left; ++x) at(y, x) = at(y, v.left);
    for (SInt32 x = v.right; x < p.right; ++x) at(y, x) = at(y, v.right - 1);
  }
  const SInt32 width = p.right - p.left;
  if (width <= 0) return extended;
  // Rows above v copy its top row and rows below copy its last row, corners included, since those
  // rows were widened just before.
  for (SInt32 y = p.top; y < v.top; ++y) std::copy_n(&at(v.top, p.left), width, &at(y, p.left));
  for (SInt32 y = v.bottom; y < p.bottom; ++y) std::copy_n(&at(v.bottom - 1, p.left), width, &at(y, p.left));
  return extended;
}

Rect pen_rect_at_origin(const pen_header* pen) { return pen_rect_at(pen, Point{0, 0}); }

}  // namespace

// A resat of 1.0 would replace the whole well with fresh paint at every dab, so nothing would be
// carried and the well is not used.
bool use_pixel_well() {
  const BrushDefinition& d = engine_bdef();
  return (get_methods_category() == kMethodsCategoryCloning ||
          (d.behavior_flags & kBehaviorTwoDimensionalWell) != 0) &&
         d.resat != 1.0f;
}

bool use_pixel_well_depth() {
  picture* p = drawing_picture();
  return p != nullptr && p->depth_db.valid() && engine_bdef().plow != 0.0f;
}

bool use_multi_color_loading() {
  return get_methods_category() == kMethodsCategoryCloning ||
         (engine_bdef().behavior_flags & kBehaviorMultiColorBrush) != 0;
}

bool use_deformable_brush() {
  return (engine_bdef().behavior_flags & kBehaviorDeformableBrush) != 0 && get_draw_style_brush_value() == 0;
}

// Creates the picture's DigitalWet on first use and keeps it in the picture, so later strokes only
// add a plane that is still missing.
void prepare_digital_wet(picture* p) {
  if (p == nullptr) return;
  if (p->digital_wet == nullptr) {
    p->digital_wet = new DigitalWet(p, 153, false);
    return;
  }
  // A marker brush paints into the marker plane, the other digital-wet brushes into the wet plane: make
  // the one this brush needs when it is missing (a picture may already hold the other).
  const bool needs_plane = engine_bdef().is_marker_brush() ? !p->marker_db.valid() : !p->wet_db.valid();
  if (needs_plane) p->digital_wet->CreateWetDB(p, false);
}

// Gives the colour a stroke starts with. A clone colour comes from the clone source at the mapped
// point, or is 1 when there is no source. Otherwise the pixel under the point is picked from the
// plane the brush works on and mixed with the brush colour by resat: 1.0 returns the brush colour
// without reading the picture, 0.0 the picked pixel alone.
UInt32 well_init(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone) {
  const BrushDefinition& d = engine_bdef();
  // The shift rounds down rather than toward zero, so y = -0.5 falls on row -1, not row 0.
  Point p{static_cast<SInt16>(first->y >> 16), static_cast<SInt16>(first->x >> 16)};
  picture* pic = drawing_picture();
  if (clone_colour) {
    picture* source = clone_source;
    if (source == nullptr) return 1;
    // The origin must be added before the mapping, as the clone point is looked up in canvas
    // coordinates.
    if (into_other_picture()) {
      p.h = static_cast<SInt16>(p.h + GetOrgX(nullptr));
      p.v = static_cast<SInt16>(p.v + GetOrgY(nullptr));
    }
    if (map_clone) map_clone_point(&p, &p);
    return source->is_canvas ? load_pixel_composited(static_cast<canvas*>(source), p.h, p.v)
                             : load_pixel(source, p.h, p.v);
  }
  if (d.resat == 1.0f) return colour;
  if (pic == nullptr) return colour;
  // This has to come before the plane is chosen, because digital_wet_with_plane answers false
  // until the wet plane exists and the pick would fall through to the image.
  if (d.is_digital_wet_brush()) prepare_digital_wet(pic);
  UInt32 pick = 0;
  if (mask_entry* m = painted_mask()) {
    // The mask's top byte is spread over the three colour bytes as a grey: 0x80 becomes 0x808080.
    pick = (load_pixel_mask(pic, m->mask, p.h, p.v) >> 24) * 0x010101u;
  } else if (d.wet) {
    pick = load_pixel_layer(pic, kPlaneSecond, p.h, p.v);
  } else if (digital_wet_with_plane(d, pic)) {
    pick = load_pixel_layer(pic, kPlaneWet, p.h, p.v);
    // An empty wet-plane word would read as black, so it is taken as white.
    if (pick == 0) pick = 0xFFFFFFFFu;
  } else if (pBSR->sample_canvas) {
    pick = load_pixel_layer(pic, kPlaneImage, p.h, p.v);
    // Only a pixel with a nonzero top byte needs the canvas below it; the layer's pixel is then
    // combined onto that composite. Otherwise the pixel is used as read.
    if ((pick >> 24) != 0) {
      UInt32 own = pick;
      pick = load_pixel_composited_below_floater(drawing_buffer(), pic,
                                                         static_cast<SInt16>(p.h + GetOrgX(nullptr)),
                                                         static_cast<SInt16>(p.v + GetOrgY(nullptr)));
      pixel_combine(static_cast<layer*>(pic), &pick, &own);
    }
  } else {
    pick = load_pixel_layer(pic, kPlaneImage, p.h, p.v);
    if (pBSR->into_layer) {
      SInt16 m = 0, r = 0, g = 0, b = 0;
      trans_mask_decode(pick, m, r, g, b);
      pick = static_cast<UInt32>(r & 0xFF) << 16 | static_cast<UInt32>(g & 0xFF) << 8 | static_cast<UInt32>(b & 0xFF);
    }
  }
  return d.resat == 0.0f ? pick : mix_colors_float(pick, colour, d.resat);
}

// Samples the canvas first, then blends the `carried` colour toward the brush's current colour and
// makes the result the current colour. At a resat of 1.0 the current colour is already the answer,
// and the animator is not asked.
void well_preproc(Point pixel, SInt32 radius, UInt32 carried, float resat, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  picture* pic = drawing_picture();
  if (d.bleed != 0.0f && pic != nullptr) {
    const PictureLayerType plane = d.wet ? kPlaneSecond : digital_wet_with_plane(d, pic) ? kPlaneWet : kPlaneImage;
    pickup_color = load_median_dye_pixel(pic, plane, pixel.h, pixel.v, radius);
  }
  if (resat == 1.0f) return;
  const Fixed f = get_animation_fraction(d.resat_animator, (d.behavior_flags & kBehaviorResaturationInvert) != 0,
                                         d.direction_resaturation, 0, state, 11);
  // The animator's fraction scales resat: f = 32768 (0.5) with resat 0.5 gives w = 0.25, so a
  // quarter of the result is fresh colour and the rest is carried.
  const float w = std::clamp(static_cast<float>(f / 65536.0) * resat, 0.0f, 1.0f);
  set_brush_state_cur_color(mix_colors_float(carried, pBSR->cur_color, w));
}

// Mixes pickup_color into the current colour by the animated bleed, stores it back as the current
// colour and returns it. With bleed 0 the colour comes back unchanged.
UInt32 well_postproc(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  if (d.bleed != 0.0f) {
    const Fixed f = get_animation_fraction(d.bleed_animator, (d.behavior_flags & kBehaviorBleedInvert) != 0,
                                           d.direction_bleed, 0, state, 10);
    const float w = static_cast<float>(f / 65536.0) * d.bleed;
    set_brush_state_cur_color(mix_colors_float(pBSR->cur_color, pickup_color, w));
  }
  return pBSR->cur_color;
}

// Fills the whole well with the canvas around `pt`; `well2` receives the picture's own rows, and
// only when the brush samples the canvas. The valid rectangle becomes the whole well even when a
// check returns early, in which case the buffer keeps its earlier pixels.
void load_buffer_with_canvas_data(Point pt, UInt32* well, UInt32* well2, Rect* wellrect, Rect* last_rect) {
  *last_rect = *wellrect;
  picture* pic = drawing_picture();
  if (well == nullptr || well2 == nullptr || pic == nullptr || !pic->image.valid()) return;
  Rect r = *wellrect;
  OffsetRect(&r, pt.h, pt.v);
  if (outside_picture(r, pic->height, pic->width)) return;
  const SInt32 stride = rect_width(*wellrect);
  read_canvas_rows(pic, pic->height, pic->width, r, well, stride, well2, stride);
}

void pixel_well_init(Point p) {
  if (use_multi_color_loading() && multicol_source_valid) p = multicol_source;
  load_buffer_with_canvas_data(p, wellbuf, wellbuf2, &wellbuf_rect, &last_wellbuf_rect);
}

bool check_expand_2d_well(pen_header* pen, UInt32* well, Rect* wellrect, Rect* last_rect) {
  return expand_well(well, *wellrect, pen_rect_at_origin(pen), *last_rect);
}

// Prepares both wells for one dab: reads the canvas under the pen into `well2` for the later
// bleed, and mixes fresh paint into `well` by resat, from the clone source when cloning, else from
// the current colour. The pen's rectangle must lie within `wellrect`, since rows are written
// without clipping to it. An early return leaves the clone_buf_org pointers at their previous dab.
void buffer_preproc(Point pt, pen_header* pen, UInt32* well, UInt32* well2, Rect* wellrect) {
  picture* pic = drawing_picture();
  if (pic == nullptr) return;
  const Rect rect = pen_rect_at(pen, pt);
  SInt16 rows = 0, cols = 0;
  if (glbFunc.fdcGetPictureSize(pic, &rows, &cols) != 0) return;

  const bool cloning = get_methods_category() == kMethodsCategoryCloning;
  picture* source = pic;
  SInt32 dh = 0, dv = 0, buffer_rows = rect_height(*wellrect), buffer_cols = rect_width(*wellrect);
  if (cloning) {
    SInt16 sdh = 0, sdv = 0, height = 0, width = 0, stride = 0;
    bool wraps = false;
    UInt32 *buffer = nullptr, *composite = nullptr;
    get_clone_info(&source, &sdh, &sdv, &wraps);
    if (clone_buffers != nullptr) get_brush_buffers(&buffer, &height, &width, &composite, &stride, 0);
    // Here the clone buffer serves for its presence and size only; the source pixels themselves
    // come through clone_get_composited further down.
    if (source == nullptr || buffer == nullptr) return;
    dh = sdh;
    dv = sdv;
    buffer_rows = height;
    buffer_cols = width;
  }
  if (outside_picture(rect, rows, cols)) return;
  Rect src = rect;
  // The plain clone offset applies only without a warpproc. Moving the rectangle does not change
  // its size, so the size check below holds for either case.
  if (warpproc == nullptr) OffsetRect(&src, static_cast<SInt16>(dh), static_cast<SInt16>(dv));
  if (cloning && into_other_picture())
    OffsetRect(&src, GetOrgX(nullptr), GetOrgY(nullptr));
  if (rect_height(src) > buffer_rows || rect_width(src) > buffer_cols) {
    stop_alert(kAlertSourceTooLarge);
    return;
  }

  const SInt32 stride = rect_width(*wellrect);
  // Offset of the pen's top-left pixel within the well. For a well from -10 to 10 both ways
  // (stride 20) and a pen with row_org 4 and col_org 3, it is (10 - 4) * 20 + 10 - 3 = 127, that
  // is row 6, column 7.
  const ptrdiff_t origin = static_cast<ptrdiff_t>(-wellrect->top - pen->row_org) * stride - wellrect->left - pen->col_org;
  clone_buf_org = well + origin;
  clone_buf_org2 = well2 + origin;
  clone_rect = rect;
  const SInt32 width = rect_width(rect);
  if (!grow_scratch_row(static_cast<size_t>(std::max<SInt32>(width, 1)))) {
    stop_alert(kAlertOutOfMemory);
    return;
  }

  if (bleed_weight() > 0.0f) {
    // The scratch row takes the picture's own row when the brush samples the canvas.
    for (SInt32 y = rect.top; y < rect.bottom; ++y) {
      const Rect one{static_cast<SInt16>(y), rect.left, static_cast<SInt16>(y + 1), rect.right};
      read_canvas_rows(pic, rows, cols, one, clone_buf_org2 + static_cast<ptrdiff_t>(y - rect.top) * stride, stride,
                       scratch_row().data(), 0);
    }
  }

  const float resat = resat_weight();
  if (resat <= 0.0f) return;
  if (cloning) {
    UInt32* row = scratch_row().data();
    const SInt32 src_rows = source->height, src_cols = source->width;
    for (SInt32 y = 0; y < rect_height(rect); ++y) {
      // Rows beyond the clone source repeat its edge row, so a dab reaching over the border still
      // gets paint on every row.
      const SInt16 sy = static_cast<SInt16>(std::clamp<SInt32>(src.top + y, 0, src_rows - 1));
      // When no source column lies under the pen, read_edge_filled would leave old pixels in the
      // scratch row and they would be mixed in, so the well's row is left alone.
      if (std::max<SInt32>(src.left, 0) >= std::min<SInt32>(src.right, src_cols)) continue;
      read_edge_filled(src_cols, src.left, src.right, row,
                       [&](SInt16 x, SInt16 n, UInt32* to) { clone_get_composited(sy, x, n, to); });
      mix_colors_float_row(clone_buf_org + static_cast<ptrdiff_t>(y) * stride, row, width, resat);
    }
  } else {
    const UInt32 colour = pBSR->cur_color;
    for (SInt32 y = 0; y < rect_height(rect); ++y)
      mix_colors_float_row(clone_buf_org + static_cast<ptrdiff_t>(y) * stride, colour, width, resat);
  }
}

void pixel_well_preproc(Point p, pen_header* pen) {
  if (wellbuf == nullptr || wellbuf2 == nullptr || pen == nullptr) return;
  clone_buf_org_width = static_cast<SInt16>(rect_width(wellbuf_rect));
  // A pen that grew or moved its hot spot covers well pixels without paint. They must be filled
  // before buffer_preproc, which mixes fresh colour into whatever each pixel under the pen holds.
  if (check_expand_2d_well(pen, wellbuf, &wellbuf_rect, &last_wellbuf_rect)) multicol_source_valid = 0;
  buffer_preproc(p, pen, wellbuf, wellbuf2, &wellbuf_rect);
}

// Records the pen's rectangle as the valid part and mixes the canvas sample into the well by
// bleed. The mix runs over the whole buffer, but pixels outside the pen do not count afterwards:
// expand_well overwrites them when a later pen reaches them.
void buffer_postproc(pen_header* pen, UInt32* well, UInt32* well2, Rect* wellrect, Rect* last_rect) {
  *last_rect = pen_rect_at_origin(pen);
  const float bleed = bleed_weight();
  if (well == nullptr || well2 == nullptr || bleed <= 0.0f) return;
  mix_colors_float_row(well, well2, rect_width(*wellrect) * rect_height(*wellrect), bleed);
}

void pixel_well_postproc(Point, pen_header* pen) {
  if (pen == nullptr) return;
  buffer_postproc(pen, wellbuf, wellbuf2, &wellbuf_rect, &last_wellbuf_rect);
}

// Fills the depth well from the picture's depth plane around `pt`. Both the flag and the shared
// valid rectangle are reset first, even if no depth can be read.
void pixel_well_depth_init(Point pt) {
  pixel_well_depth_new = 1;
  last_wellbuf_rect = wellbuf_rect;
  picture* pic = drawing_picture();
  if (wellbuf_depth == nullptr || pic == nullptr || !pic->depth_db.valid()) return;
  Rect r = wellbuf_rect;
  OffsetRect(&r, pt.h, pt.v);
  if (outside_picture(r, pic->height, pic->width)) return;
  const SInt32 stride = rect_width(wellbuf_rect);
  for (SInt32 y = r.top; y < r.bottom; ++y)
    read_edge_row(pic->depth_db, pic->height, pic->width, y, r.left, r.right,
                  wellbuf_depth + static_cast<ptrdiff_t>(y - r.top) * stride);
}

// Extends the depth well to the pen, applies resaturation row by row, smooths along the movement
// since the last dab, and finally samples the canvas depth into the second well for the postproc.
void pixel_well_depth_preproc(Point pt, pen_header* pen) {
  const SInt32 stride = rect_width(wellbuf_rect);
  clone_buf_depth_org_width = static_cast<SInt16>(stride);
  picture* pic = drawing_picture();
  if (wellbuf_depth == nullptr || wellbuf2_depth == nullptr || pen == nullptr || pic == nullptr ||
      !pic->depth_db.valid())
    return;
  expand_well(wellbuf_depth, wellbuf_rect, pen_rect_at_origin(pen), last_wellbuf_rect);
  const Rect rect = pen_rect_at(pen, pt);
  // A dab off the picture leaves here, before the flag and the last point are updated, so the next
  // movement is measured from the last dab that touched the picture.
  if (outside_picture(rect, pic->height, pic->width)) return;
  clone_rect = rect;
  const ptrdiff_t origin = static_cast<ptrdiff_t>(-wellbuf_rect.top - pen->row_org) * stride - wellbuf_rect.left - pen->col_org;
  clone_buf_depth_org = wellbuf_depth + origin;
  for (SInt32 y = 0; y < rect_height(rect); ++y)
    process_depth_well_resat(clone_buf_depth_org + static_cast<ptrdiff_t>(y) * stride, rect.top + y, rect.left,
                             rect_width(rect));
  if (pixel_well_depth_new)
    pixel_well_depth_new = 0;
  else
    process_depth_well_smoothing(clone_buf_depth_org, rect_height(rect), rect_width(rect),
                                 pt.v - pixel_well_depth_lastpt.v, pt.h - pixel_well_depth_lastpt.h);
  pixel_well_depth_lastpt = pt;
  // The canvas depth goes to the same place in the second well as the pen has in the first, so the
  // postproc can mix the two buffers index by index.
  for (SInt32 y = rect.top; y < rect.bottom; ++y)
    read_edge_row(pic->depth_db, pic->height, pic->width, y, rect.left, rect.right,
                  wellbuf2_depth + origin + static_cast<ptrdiff_t>(y - rect.top) * stride);
}

void pixel_well_depth_postproc(Point, pen_header* pen) {
  const Fixed plow = brush_fixed(engine_bdef().plow);
  // The upper limit of 65535 matters: a plow of 1.0 in 16.16 is 65536, and 65535 - k would wrap
  // around in unsigned arithmetic.
  const UInt32 k = static_cast<UInt32>(std::clamp<Fixed>(plow, 0, 65535));
  if (pen != nullptr) last_wellbuf_rect = pen_rect_at_origin(pen);
  if (wellbuf_depth == nullptr || wellbuf2_depth == nullptr) return;
  const SInt32 n = rect_width(wellbuf_rect) * rect_height(wellbuf_rect);
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 depth = wellbuf_depth[i] & 0xFFFF, canvas_depth = wellbuf2_depth[i] & 0xFFFF;
    // Adding 32768 rounds the shift to the nearest value. With k = 32768, depth 1000 and canvas
    // depth 3000, the sum is 131103768 and the result 2000. Only the low 16 bits are mixed; the
    // upper half of the word is kept.
    const UInt32 mixed = static_cast<UInt32>((UInt64{depth} * (65535 - k) + UInt64{canvas_depth} * k + 32768) >> 16);
    wellbuf_depth[i] = (wellbuf_depth[i] & 0xFFFF0000u) | (mixed & 0xFFFF);
  }
}

// Reads part of a row without edge filling: places outside the picture keep what the buffer held,
// so the caller must preset them. With column -3, count 10 and a width of 5, only buffer[3] to
// buffer[7] are written.
void clipped_pic_get(picture* p, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer) {
  if (p == nullptr || !p->image.valid() || row < 0 || row >= p->height) return;
  const SInt32 x0 = std::max<SInt32>(column, 0);
  const SInt32 x1 = std::min<SInt32>(column + count, p->width);
  if (x1 <= x0) return;
  RIP_pb_get(p->image, row, static_cast<SInt16>(x0), static_cast<SInt16>(x1 - x0), buffer + (x0 - column));
}
