// The mapped stroke: a stroke drawn as one continuous ribbon. The ribbon is a polyline of segments, each
// with a half-width, an opacity and a colour at both ends; at a bend the inner side gets a miter point
// and the outer side a circular section. Every piece is a quad or a triangle fan of the picture mapped
// onto stroke coordinates through the bilinear warp renderer: u runs along the segment from 0 to 1, v
// across the ribbon from 0 on the left edge through 0.5 on the centre line to 1 on the right edge. The
// pixel procedures turn (u, v) into a profile opacity and a colour from the brush source and write the
// pixel, the mask byte or the impasto height.
//
// A segment is drawn one call late: RenderLine for p0 -> p1 works out the join at p0 and draws the
// previous segment, which ends there; RenderLineEnd draws the last one with a square end. SaveState and
// RestoreState let a client draw the same step twice (colour, then depth) over the same geometry.
#pragma once

#include <limits>

#include "engine/brushes/warp/bilinear_warp_renderer.h"
#include "engine/brushes/warp/geometry_2d.h"
#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/types.h"

class picture;
class canvas;
class mask_entry;
struct BrushStateRec;
struct VectorBrushMessage;

// Corner points of the pending segment's start.
enum MappedCorner : int {
  kLeftMiddle = 1,      // the left arc's middle (on the bisector)
  kLeftAfterJoin = 2,   // where the left arc ends and the segment's left edge starts
  kLeftStart = 3,       // the left edge's start without an arc
  kRightMiddle = 5,
  kRightAfterJoin = 6,
  kRightStart = 7,
};

// The geometric state of a stroke, from the first-segment flag through the use-mip-levels flag.
struct TMappedStrokeState {
  bool first_segment = true;
  CPoint2D start_point;
  float start_half_width = 0.0f;
  float start_opacity = 0.0f;
  CPixel start_color;
  float start_distance = 0.0f;
  CVector2D start_join_direction;
  CPoint2D end_point;
  float end_half_width = 0.0f;
  float end_opacity = 0.0f;
  CPixel end_color;
  float end_distance = 0.0f;
  CVector2D direction;
  float length = 0.0f;
  float start_join_angle = 0.0f;  // radians, 0..pi
  CPoint2D corners[8];            // indexed by MappedCorner; 0 and 4 unused
  bool left_start_arc = false;
  bool right_start_arc = false;
  float mip_levels[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // edges 0-1, 2-3, 2-1, 0-3 of the quad being drawn
  bool use_mip_levels = true;
};

// The pattern picture of the pattern brush sources (the host's clone source), or null.
picture* mapped_stroke_pattern();

// The brush profile's weight at p = 1 - |2v - 1| (1 on the centre line, 0 at the edges) for a ribbon of
// half-width w pixels. 1 "Cusp" p^2; 2 "Cubic" 3p^2 - 2p^3; 4 "Rounded" 1 - (1 - p)^2; 5 "WaterColor" p w
// within a pixel of the edge (p w < 1), else (1 - p)^2 (hollow centre); 6 "Trapezoid" p w within a pixel
// of the edge, else 1; 3 "Linear" and any other p.
float mapped_profile_weight(SInt32 profile, float p, float w);

class CMappedStroke {
 public:
  // The flatness tolerance of the warp and of the arcs, in pixels.
  static constexpr float kTolerance = 0.1f;

  // A new stroke over the picture (the caller owns it), its renderer set to this stroke's pixel
  // procedures.
  static CMappedStroke* Create(picture* target, canvas* stroke_canvas, mask_entry* mask, CPixel colour);
  CMappedStroke(picture* target, canvas* stroke_canvas, mask_entry* mask, CPixel colour);
  ~CMappedStroke();
  CMappedStroke(const CMappedStroke&) = delete;
  CMappedStroke& operator=(const CMappedStroke&) = delete;

  // Adds the segment p0 -> p1 (half-widths, opacities 0..1 and colours at both ends) and draws the
  // previous one; `changed` becomes the union of what this call touched (reset first). The first call
  // only stores; a segment of zero length changes nothing. Half-widths below 0.5 are drawn as 0.5
  // ("Trapezoid" adds 0.5 first).
  void RenderLine(CPoint2D p0, CPoint2D p1, float w0, float w1, float o0, float o1, CPixel c0, CPixel c1,
                  CRect& changed, bool depth);
  // Draws the pending segment with a square end and starts a new polyline; nothing after a first call.
  void RenderLineEnd(CRect& changed, bool depth);

  void SaveState(TMappedStrokeState& out) const { out = state_; }
  void RestoreState(const TMappedStrokeState& in) { state_ = in; }

  // The pattern mip levels of a quad: log2 of source over destination edge length, at least 0 (a
  // destination edge below 1e-5 gives 0); source edges in pattern pixels when a pattern exists.
  void ComputeMipLevels(const CPoint2D dst[4], const CPoint2D src[4]);
  // A fan of triangles about `centre` from the first arc point through `sweep` radians (clockwise on
  // screen with `positive`, the other way without), chords within the tolerance, 1 to 100 triangles; the
  // source point runs from `first_source` to `last_source`. The last arc point only names the end.
  void RenderCircularSection(CPoint2D centre, CPoint2D source_centre, float radius, CPoint2D first,
                             CPoint2D first_source, CPoint2D last, CPoint2D last_source, float sweep, bool positive,
                             CRect& changed, bool depth);

  // The renderer's pixel procedures (context: the stroke) and the stroke's depth span method.
  static void WritePixel(void* stroke, UInt32* pixel, float u, float v, SInt16 x, SInt16 y, SInt16 offset_x,
                         SInt16 offset_y, picture* offset_picture, bool depth);
  // The colour pixels of a span: WritePixel for each, with the plain colour source into canvas pixels
  // worked out in one loop.
  static void WriteSpan(void* stroke, UInt32* pixel, SInt32 count, float u, float v, float du, float dv, SInt16 x,
                        SInt16 y, SInt16 offset_x, SInt16 offset_y, picture* offset_picture, bool depth);
  static void WritePixel8(void* stroke, UInt8* pixel, float u, float v, SInt16 x, SInt16 y, SInt16 offset_x,
                          SInt16 offset_y, picture* offset_picture, bool depth);
  static void local_vp_pen(VectorBrushMessage* message, BrushStateRec* state);

  // What the colour spans of one quad or fan share: the loop for the brush's profile and source, and
  // the segment's values it reads. Made before the renderer draws the piece and dropped after, so that
  // the span procedure only paints; `run` stays null where the spans take the pixel-by-pixel path. `run`
  // takes the plan as its context, and the renderer calls it straight while the piece is drawn.
  struct SpanPlan {
    WarpPlainSpanProc32 run = nullptr;
    float w0 = 0.0f, w_step = 0.0f;  // half-width at u = 0 and its change to u = 1
    float o0 = 0.0f, o_step = 0.0f;  // opacity likewise
    UInt32 c0 = 0, c1 = 0;           // colour at both ends
    // The colour mix along the segment: c0's channels, and (c1 - c0, 1) for each channel.
    alignas(16) SInt32 channels[4] = {0, 0, 0, 0};
    alignas(16) SInt16 steps[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  };

  const TMappedStrokeState& state() const { return state_; }
  CBilinearWarpRenderer* renderer() const { return renderer_; }

 private:
  // The plan for the current brush, brush state and segment (run null where none applies).
  SpanPlan MakeSpanPlan(bool depth) const;
  // Holds the stroke's plan for the renderer calls of one piece, and the plan and run of a step's pieces.
  class PlannedSpans;
  class StepPieces;
  // WriteSpan without a plan in place: one made for the call, or the pixels one by one. Out of line, so
  // that a planned call does not pay for its set-up.
  [[gnu::noinline]] void WriteSpanUnplanned(UInt32* pixel, SInt32 count, float u, float v, float du, float dv,
                                            SInt16 x, SInt16 y, SInt16 offset_x, SInt16 offset_y,
                                            picture* offset_picture, bool depth) const;

  // Draws one half of the stored segment ending at the join just computed (left: v = 0, else v = 1).
  struct Join;
  void DrawHalf(bool left, const Join& join, CRect& changed, bool depth);
  void DrawQuad(const CPoint2D dst[4], const CPoint2D src[4], CRect& changed, bool depth);

  CPixel colour_;
  float tolerance_ = kTolerance;
  // The last fan's radius and the angle step it allowed (its arc cosine), for the next fan of that radius.
  float fan_radius_ = std::numeric_limits<float>::quiet_NaN();
  double fan_step_limit_ = 0.0;
  CBilinearWarpRenderer* renderer_ = nullptr;
  TMappedStrokeState state_;
  SpanPlan span_plan_;
  bool planned_ = false;  // span_plan_ is in place (a PlannedSpans lives)
};
