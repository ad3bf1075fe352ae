/*
 * Feeds strokes point by point into the installed stroke engine. play_stroke picks the drawing
 * target and moves the origin into its coordinates; replay_stroke wraps stroke_array in a record;
 * play_stroke_points makes that record current and has walk_stroke start the wells and send the
 * points. Offsets and colour travel through current_stroke, so the parameter blocks built for each
 * point describe the stroke being walked. brush_first_point has to precede brush_next_point,
 * because it clears the abandoned flag that makes later points do nothing.
 */
#include "engine/autopaint/playback/stroke_playback.h"

#include <algorithm>

#include "engine/autopaint/output/stroke_output.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

// The references below are bound to fields of this object, so assigning a whole record to it
// changes what they read.
StrokeRecord current_stroke;
SInt16 nstroke = 0;
SInt32& stroke_ox = current_stroke.ox;
SInt32& stroke_oy = current_stroke.oy;
SInt32& stroke_px = current_stroke.px;
SInt32& stroke_py = current_stroke.py;
UInt32& stroke_color = current_stroke.colour;
UInt32 last_dab_color = 0;
UInt8 replaying_stroke = 0;
UInt8 stroke_aborted = 0;
UInt8 stroke_playback = 0;
UInt8 stroking_selections = 0;
SInt16 stroke_modifiers = 0;

namespace {

constexpr SInt16 kNoDrawingTargetAlert = 606;
constexpr SInt16 kColorModifyIsActive = 2;
constexpr SInt16 kColorModifyWorksInHsv = 1;

constexpr StrokeEngine kBrushEngine{&BrushEngine_brush_first_point, &BrushEngine_brush_next_point,
                                    &BrushEngine_brush_draw_end};
StrokeEngine engine = kBrushEngine;

// stroke_direc is passed by address, so a direction written through it outlasts this temporary
// block and is there for the next point.
StrokeParams stroke_params() {
  return StrokeParams{stroke_ox,    stroke_oy,        stroke_px,       stroke_py,          stroke_color,
                      &stroke_direc, stroke_playback, replaying_stroke, stroking_selections};
}

// The buffers, the buffer width and the last ranks go in by address, so what an engine stores
// there carries over to the block built for the next point.
StructuredCloneParams structured_clone_params() {
  return StructuredCloneParams{structured_clone_cols,
                               structured_clone_item_width,
                               structured_clone_item_height,
                               structured_clone_rank_1_items,
                               structured_clone_rank_2_items,
                               structured_clone_rank_3_items,
                               structured_clone_index_rank,
                               structured_clone_grid,
                               &structured_clone_buffer_width,
                               &structured_clone_buf,
                               &structured_clone_buf_2,
                               &structured_clone_buf_3,
                               &last_rank1,
                               &last_rank2,
                               &last_rank3,
                               structured_clone_source};
}

bool is_multi_stroke() { return bdef.stroke_type == kStrokeMulti; }

// Relaxed order is enough because the flag guards no other data here; a stop only has to be
// noticed at a later poll.
bool stop_requested() { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; }

// The whole-pixel value of a 16.16 coordinate plus an offset, rounded to the nearest pixel.
SInt16 rounded_pixel(Fixed v, SInt32 offset) {
  // The sum is made in 64 bits so that coordinate plus offset cannot overflow. Adding 0x8000, half
  // a pixel, before the shift rounds halves upwards: 2.5 (0x28000) gives 3 and -2.5 gives -2.
  return static_cast<SInt16>((SInt64{v} + offset + 0x8000) >> 16);
}

// A multi stroke is not replayed; it only takes the stroke colour from the clone source around the origin.
// False when the brush samples the clone source and there is none.
bool sample_multi_stroke_colour(const SInt32* origin) {
  if (!bdef.clone_sample) return true;
  if (clone_source == nullptr) return false;
  SInt16 h = 0;
  SInt16 v = 0;
  map_clone_short_short(static_cast<SInt16>(origin[0] >> 16), static_cast<SInt16>(origin[1] >> 16), &h, &v);
  // play_stroke has already taken the picture's offset out of the origin. When strokes go into a
  // picture other than the canvas itself, the offset is added back to the mapped point before
  // sampling.
  if (main_drawing_picture != static_cast<picture*>(main_drawing_buffer)) {
    h = static_cast<SInt16>(h + GetOrgX(nullptr));
    v = static_cast<SInt16>(v + GetOrgY(nullptr));
  }
  // is_canvas decides whether the downcast is valid; a canvas is sampled through its composited
  // image, a plain picture directly.
  const UInt32 sample = clone_source->is_canvas
                            ? load_averaged_pixel_composited(static_cast<canvas*>(clone_source), h, v, cur_radius)
                            : load_averaged_pixel(clone_source, h, v, cur_radius);
  jitter_color = sample;
  jitter_fore_rgb_color = sample;
  // The null test has to stay first, since both queries call through the pointer. The HSV copy is
  // refreshed only while an active colour modifier works in HSV.
  if (colormodifyproc != nullptr && colormodifyproc(kColorModifyIsActive, nullptr, nullptr) &&
      colormodifyproc(kColorModifyWorksInHsv, nullptr, nullptr))
    jitter_fore_hsv_color = rgb2hsv(sample);
  return true;
}

}  // namespace

// No entry of the answered engine is null, so passing it back later restores exactly what was
// installed before.
StrokeEngine install_stroke_engine(const StrokeEngine& replacement) {
  const StrokeEngine previous = engine;
  engine.first_point = replacement.first_point ? replacement.first_point : kBrushEngine.first_point;
  engine.next_point = replacement.next_point ? replacement.next_point : kBrushEngine.next_point;
  engine.draw_end = replacement.draw_end ? replacement.draw_end : kBrushEngine.draw_end;
  return previous;
}

bool play_stroke(SInt32* origin, bool centred, bool abortable, SInt16 step, SInt16 time_scale) {
  if (!set_drawing_buffer()) {
    stop_alert(kNoDrawingTargetAlert);
    return false;
  }
  // The whole-pixel offset is scaled to 16.16 before it is subtracted: with an offset of 10, an
  // origin of 50.0 (3276800) becomes 40.0 (2621440). The caller's array is changed, so it must be
  // filled again before another call.
  origin[0] -= SInt32{GetOrgX(nullptr)} * 65536;
  origin[1] -= SInt32{GetOrgY(nullptr)} * 65536;

  if (is_multi_stroke()) {
    if (!sample_multi_stroke_colour(origin)) return false;
    if (!centred) uncenter_stroke(true);
    replay_multi(origin[0], origin[1], abortable);
    if (!centred) uncenter_stroke(false);
    return true;
  }

  // Must be set before replay_stroke, which reads it together with stroke_playback to decide
  // whether the stroke ends in output.
  draw_in_output_point = 1;
  if (!centred) uncenter_stroke(true);
  const bool played = replay_stroke(origin[0], origin[1], 0, 0, BSR.cur_color, abortable, step, time_scale);
  if (!centred) uncenter_stroke(false);
  return played;
}

bool stroke_samples_clone_colour() { return !is_multi_stroke() && bdef.clone_sample; }

namespace {

// The walk of play_stroke_points over the current stroke `s`.
bool walk_stroke(const StrokeRecord& s) {
  // These refusals come before any engine call or flag change, and they guarantee that points[0]
  // and points[count - 1] exist.
  if (s.count < 1 || s.points == nullptr) return false;
  const bool clone_colour = stroke_samples_clone_colour();
  if (clone_colour && clone_source == nullptr) return false;

  BrushSavePnt* points = s.points;
  last_dab_color = well_init(&points[0], s.colour, clone_colour, true);
  // Point takes the vertical coordinate first, hence y before x.
  const Point first{rounded_pixel(points[0].y, s.oy), rounded_pixel(points[0].x, s.ox)};
  if (use_pixel_well()) pixel_well_init(first);
  if (use_pixel_well_depth()) pixel_well_depth_init(first);

  // A step below 1 would select no point (or divide by zero): every point is played then.
  const int stride = std::max(s.step, 1);
  const std::span<const int> listed = s.also_played;
  size_t next_listed = 0;
  bool whole = true;
  replaying_stroke = 1;
  brush_first_point(&points[0]);
  for (int i = 1; i < s.count - 1; ++i) {
    if (s.stops_on_request && stop_requested()) {
      whole = false;
      break;
    }
    while (next_listed < listed.size() && listed[next_listed] < i) ++next_listed;
    // The cursor into the list only moves forward, which is why the list must ascend; duplicates
    // are skipped. With 10 points, a step of 4 and {3, 4} listed, points 0, 3, 4, 8 and 9 are
    // played.
    const bool is_listed = next_listed < listed.size() && listed[next_listed] == i;
    if (i % stride != 0 && !is_listed) continue;
    brush_next_point(&points[i], s.abortable);
    // brush_next_point returns nothing, so an abandoned stroke is recognised by the flag it sets.
    if (s.abortable && stroke_aborted) {
      whole = false;
      break;
    }
  }
  // Played whatever the step, so that the stroke reaches its end. A stroke of one point sends that
  // point twice, as first and as next point.
  if (whole) brush_next_point(&points[s.count - 1], s.abortable);
  replaying_stroke = 0;

  if (s.ends_in_output) {
    engine.draw_end();
    if (whole) finish_batch_draw();
  }
  return whole;
}

}  // namespace

bool play_stroke_points(const StrokeRecord& stroke) {
  // The copy is shallow: the points and the also_played list stay in the caller's memory and must
  // live until the walk returns. The address test lets current_stroke itself be passed.
  if (&stroke != &current_stroke) current_stroke = stroke;
  const bool whole = walk_stroke(current_stroke);
  // The points belong to the caller: between strokes the current stroke keeps its offsets and colour only.
  current_stroke.points = nullptr;
  // With no count and no points, playing current_stroke again returns false at once instead of
  // following an old pointer.
  current_stroke.count = 0;
  current_stroke.also_played = {};
  return whole;
}

bool replay_stroke(SInt32 ox, SInt32 oy, SInt32 px, SInt32 py, UInt32 colour, bool abortable, SInt16 step,
                   SInt16) {
  // More points than the array holds are not read.
  StrokeRecord stroke;
  stroke.points = stroke_array;
  stroke.count = std::min<int>(nstroke, kStrokeArrayPoints);
  stroke.ox = ox;
  stroke.oy = oy;
  stroke.px = px;
  stroke.py = py;
  stroke.colour = colour;
  stroke.step = step;
  stroke.abortable = abortable;
  // Unless both flags are set, walk_stroke skips draw_end and the batch draw, and ending the
  // stroke is left to the caller.
  stroke.ends_in_output = stroke_playback && draw_in_output_point;
  return play_stroke_points(stroke);
}

// The timestamp starts the one-second wait of output_point_update, and clearing stroke_aborted
// keeps an abandoned stroke from silencing this one. Both parameter blocks are locals, so an
// engine must not keep references to them after it returns.
void brush_first_point(BrushSavePnt* p) {
  draw_extents_virgin = 1;
  global_extents_virgin = 1;
  draw_extents_timestamp = TickCount();
  stroke_aborted = 0;
  StrokeParams params = stroke_params();
  StructuredCloneParams clone = structured_clone_params();
  engine.first_point(p, params, clone, stroke_modifiers != 0);
}

void brush_next_point(BrushSavePnt* p, bool abortable) {
  // Once abandoned, a stroke ignores its remaining points until brush_first_point starts another;
  // the abort test is not asked again.
  if (stroke_aborted) return;
  if (abortable && test_stroke_abort()) {
    stroke_aborted = 1;
    return;
  }
  StrokeParams params = stroke_params();
  StructuredCloneParams clone = structured_clone_params();
  engine.next_point(p, params, clone, stroke_modifiers != 0);
}

void brush_draw_end() { engine.draw_end(); }

void replay_multi(SInt32, SInt32, bool) {}

void uncenter_stroke(bool) {}

void stroke_max_rect(Rect*) {}
