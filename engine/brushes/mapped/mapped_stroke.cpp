#include "engine/brushes/mapped/mapped_stroke.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/model/picture_model.h"

namespace {

bool is_pattern_source(SInt32 source) { return source >= kSourcePattern && source <= kSourcePatternOpacity; }

// The sources whose pixels pick a pattern mip level; the others never read the quad's levels.
bool reads_mip_levels(SInt32 source) { return source == kSourcePattern || source == kSourcePatternOpacity; }

}  // namespace

// The join at the new segment's start point, and the end corners the stored segment is drawn to; one
// record per side of the ribbon (0 left, 1 right).
struct CMappedStroke::Join {
  struct Side {
    bool arc = false;
    CPoint2D before, middle, after;  // the arc's start, middle and end (outer side)
    CPoint2D point;                  // the straight, bevel or miter point (no arc)
  };
  float half_width = 0.0f;  // w0 of the new segment
  float angle = 0.0f;
  Side side[2];
};

// A plan in place for the pieces drawn while it lives. Inside another one (the step's own, around all
// its pieces: the plan is made from the pending segment's values, which hold for all of them) it leaves
// that one in place.
class CMappedStroke::PlannedSpans {
 public:
  PlannedSpans(CMappedStroke& stroke, bool depth) : stroke_(stroke), owner_(!stroke.planned_) {
    if (!owner_) return;
    stroke_.planned_ = true;
    stroke_.span_plan_ = stroke_.MakeSpanPlan(depth);
    stroke_.renderer_->SetPlainSpanProc(&stroke_.span_plan_, stroke_.span_plan_.run);
  }
  ~PlannedSpans() {
    if (!owner_) return;
    stroke_.renderer_->SetPlainSpanProc(nullptr, nullptr);
    stroke_.span_plan_.run = nullptr;
    stroke_.planned_ = false;
  }
  PlannedSpans(const PlannedSpans&) = delete;
  PlannedSpans& operator=(const PlannedSpans&) = delete;

 private:
  CMappedStroke& stroke_;
  const bool owner_;
};

// The pieces of one step (arcs and quads of both halves): one plan for all of them and, where the
// renderer allows it, one run, so that the tile the last piece drew in stays bound for the next.
class CMappedStroke::StepPieces {
 public:
  StepPieces(CMappedStroke& stroke, bool depth)
      : planned_(stroke, depth), renderer_(stroke.renderer_), run_(renderer_->BeginPieceRun(depth)) {}
  ~StepPieces() {
    if (run_) renderer_->EndTriangleRun();
  }
  StepPieces(const StepPieces&) = delete;
  StepPieces& operator=(const StepPieces&) = delete;

 private:
  PlannedSpans planned_;  // made first and dropped last: the run's spans are handed to it at its end
  CBilinearWarpRenderer* renderer_;
  const bool run_;
};

namespace {

// The left or right normal of a direction.
CVector2D normal(const CVector2D& v, bool left) { return left ? v.Left90() : v.Right90(); }

}  // namespace

CMappedStroke* CMappedStroke::Create(picture* target, canvas* stroke_canvas, mask_entry* mask, CPixel colour) {
  return new CMappedStroke(target, stroke_canvas, mask, colour);
}

CMappedStroke::CMappedStroke(picture* target, canvas* stroke_canvas, mask_entry* mask, CPixel colour)
    : colour_(colour), renderer_(new CBilinearWarpRenderer) {
  renderer_->SetContext(target, stroke_canvas, mask, tolerance_);
  renderer_->SetPixelProc(this, WritePixel, WritePixel8);
  renderer_->SetSpanProc(WriteSpan);
}

CMappedStroke::~CMappedStroke() { delete renderer_; }

void CMappedStroke::RenderLine(CPoint2D p0, CPoint2D p1, float w0, float w1, float o0, float o1, CPixel c0, CPixel c1,
                               CRect& changed, bool depth) {
  changed.Nullify();
  CVector2D d = p1 - p0;
  const float length = d.Magnitude();
  if (!(length > 0.0f)) return;  // zero length (or not a number): the stroke stays as it was
  d.Unitize();

  const BrushDefinition& def = engine_bdef();
  if (def.profile == kProfileTrapezoid) {
    w0 += 0.5f;
    w1 += 0.5f;
  }
  w0 = std::max(w0, 0.5f);
  w1 = std::max(w1, 0.5f);

  // Texture scale along the stroke: a pattern keeps its aspect ratio, its height spread over the width.
  picture* pattern = mapped_stroke_pattern();
  float scale = 1.0f / (w0 + w1);
  if (pattern != nullptr && is_pattern_source(def.brush_source) && pattern->width > 0)
    scale = static_cast<float>(pattern->height) / (static_cast<float>(pattern->width) * (w0 + w1));

  TMappedStrokeState& s = state_;
  Join j;
  j.half_width = w0;
  float start_distance = 0.0f;
  CVector2D bisector = d;
  if (s.first_segment) {
    s.first_segment = false;
    for (int k = 0; k < 2; ++k) j.side[k].point = p0 + normal(d, k == 0) * w0;
    // Every pattern-opacity stroke starts at another place of the pattern.
    if (def.brush_source == kSourcePatternOpacity) start_distance = static_cast<float>(urand());
  } else {
    start_distance = s.end_distance;
    const CVector2D e = s.direction;
    bisector = d + e;
    bisector.Unitize();
    const float cross = d.Cross(e);
    // Rounding can push the dot product of two unit vectors past -1 at a reversal: clamp both ways.
    const float dot = std::clamp(d.Dot(e), -1.0f, 1.0f);
    j.angle = std::acos(dot);
    if (j.angle == 0.0f || cross == 0.0f) {
      for (int k = 0; k < 2; ++k) j.side[k].point = p0 + normal(bisector, k == 0) * w0;
    } else {
      const float m = std::fabs(1.0f / std::cos(j.angle / 2.0f));
      float miter = w0 * m;
      if (m > 2.0f) miter = std::min({miter, length, s.length});
      const bool bevel = std::fabs(w1 - w0) > length / 4.0f && j.angle < 1.0f;
      // Turning clockwise on screen (cross < 0) the outer side is the left.
      const bool outer_left = cross < 0.0f;
      Join::Side& outer = j.side[outer_left ? 0 : 1];
      if (bevel) {
        outer.point = p0 + normal(bisector, outer_left) * w0;
      } else {
        outer.before = p0 + normal(e, outer_left) * w0;
        outer.middle = p0 + normal(bisector, outer_left) * w0;
        outer.after = p0 + normal(d, outer_left) * w0;
        outer.arc = true;
      }
      j.side[outer_left ? 1 : 0].point = p0 + normal(bisector, !outer_left) * miter;
    }
    const StepPieces pieces(*this, depth);
    DrawHalf(true, j, changed, depth);
    DrawHalf(false, j, changed, depth);
  }

  // The new segment becomes the pending one.
  s.start_distance = start_distance;
  s.end_distance = start_distance + length * scale;
  s.start_point = p0;
  s.end_point = p1;
  s.length = length;
  s.direction = d;
  s.start_half_width = w0;
  s.end_half_width = w1;
  s.start_color = c0;
  s.end_color = c1;
  s.start_opacity = o0;
  s.end_opacity = o1;
  s.start_join_direction = bisector;
  s.start_join_angle = j.angle;
  // Per side: the arc's middle and end where the start has an arc, else the start corner.
  for (int k = 0; k < 2; ++k) {
    const Join::Side& side = j.side[k];
    if (side.arc) {
      s.corners[k == 0 ? kLeftMiddle : kRightMiddle] = side.middle;
      s.corners[k == 0 ? kLeftAfterJoin : kRightAfterJoin] = side.after;
    } else {
      s.corners[k == 0 ? kLeftStart : kRightStart] = side.point;
    }
  }
  s.left_start_arc = j.side[0].arc;
  s.right_start_arc = j.side[1].arc;
}

void CMappedStroke::RenderLineEnd(CRect& changed, bool depth) {
  changed.Nullify();
  if (state_.first_segment) return;
  // A square end: the end corners straight across the last direction, no arcs.
  Join end;
  for (int k = 0; k < 2; ++k) end.side[k].point = state_.end_point + normal(state_.direction, k == 0) * state_.end_half_width;
  {
    const StepPieces pieces(*this, depth);
    DrawHalf(true, end, changed, depth);
    DrawHalf(false, end, changed, depth);
  }
  state_.first_segment = true;
}

void CMappedStroke::DrawHalf(bool left, const Join& j, CRect& changed, bool depth) {
  const TMappedStrokeState& s = state_;
  const float edge_v = left ? 0.0f : 1.0f;
  const float L = s.length;
  const float a0 = s.start_join_angle * s.start_half_width * 0.5f;  // arc length drawn with this segment's start
  const float a1 = j.angle * j.half_width * 0.5f;                    // and with its end
  const bool start_arc = left ? s.left_start_arc : s.right_start_arc;
  const Join::Side& side = j.side[left ? 0 : 1];
  const bool end_arc = side.arc;
  CRect r;

  CPoint2D start_corner;
  float u_start = 0.0f;
  if (start_arc) {
    start_corner = s.corners[left ? kLeftAfterJoin : kRightAfterJoin];
    u_start = end_arc ? a0 / (L + a0 + a1) : a0 / (L + a0);
    // The second half of the start's arc.
    RenderCircularSection(s.start_point, CPoint2D(0.0f, 0.5f), s.start_half_width,
                          s.corners[left ? kLeftMiddle : kRightMiddle], CPoint2D(0.0f, edge_v), start_corner,
                          CPoint2D(u_start, edge_v), s.start_join_angle * 0.5f, left, r, depth);
    changed.Add(r);
  } else {
    start_corner = s.corners[left ? kLeftStart : kRightStart];
  }

  CPoint2D end_corner;
  float u_end = 1.0f;
  if (end_arc) {
    end_corner = side.before;
    u_end = start_arc ? (L + a0) / (L + a0 + a1) : L / (L + a1);
  } else {
    end_corner = side.point;
  }

  const CPoint2D p0 = s.start_point, p1 = s.end_point;
  if (left) {
    const CPoint2D dst[4] = {start_corner, end_corner, p1, p0};
    const CPoint2D src[4] = {{u_start, 0.0f}, {u_end, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.5f}};
    DrawQuad(dst, src, changed, depth);
  } else {
    const CPoint2D dst[4] = {p0, p1, end_corner, start_corner};
    const CPoint2D src[4] = {{0.0f, 0.5f}, {1.0f, 0.5f}, {u_end, 1.0f}, {u_start, 1.0f}};
    DrawQuad(dst, src, changed, depth);
  }

  if (end_arc) {
    // The first half of the join's arc, still with this segment's values.
    RenderCircularSection(p1, CPoint2D(1.0f, 0.5f), j.half_width, end_corner, CPoint2D(u_end, edge_v),
                          side.middle, CPoint2D(1.0f, edge_v), j.angle * 0.5f, left, r, depth);
    changed.Add(r);
  }
}

void CMappedStroke::DrawQuad(const CPoint2D dst[4], const CPoint2D src[4], CRect& changed, bool depth) {
  if (state_.use_mip_levels && reads_mip_levels(engine_bdef().brush_source)) ComputeMipLevels(dst, src);
  CRect r;
  const PlannedSpans planned(*this, depth);
  renderer_->Render(dst, src, r, depth);
  changed.Add(r);
}

void CMappedStroke::ComputeMipLevels(const CPoint2D dst[4], const CPoint2D src[4]) {
  // Edges in the order 0-1, 0-3, 2-1, 2-3.
  const int ends[4][2] = {{0, 1}, {0, 3}, {2, 1}, {2, 3}};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (picture* pattern = mapped_stroke_pattern()) {
    scale[0] = scale[3] = static_cast<float>(pattern->width);
    scale[1] = scale[2] = static_cast<float>(pattern->height);
  }
  float level[4];
  for (int i = 0; i < 4; ++i) {
    const float d = (dst[ends[i][0]] - dst[ends[i][1]]).Magnitude();
    const float s = (src[ends[i][0]] - src[ends[i][1]]).Magnitude() * scale[i];
    level[i] = d < 1e-5f ? 0.0f : std::max(0.0f, std::log2(s / d));
  }
  float* mip = state_.mip_levels;
  mip[0] = level[0];  // 0-1
  mip[1] = level[3];  // 2-3
  mip[2] = level[2];  // 2-1
  mip[3] = level[1];  // 0-3
}

void CMappedStroke::RenderCircularSection(CPoint2D centre, CPoint2D source_centre, float radius, CPoint2D first,
                                          CPoint2D first_source, CPoint2D, CPoint2D last_source, float sweep,
                                          bool positive, CRect& changed, bool depth) {
  changed.Nullify();
  if (sweep == 0.0f) return;
  // The arc whose chord stays within the tolerance (a stroke's fans mostly share one radius).
  if (radius != fan_radius_ || radius == 0.0f) {  // equal radii other than +-0 are the same float
    const double cosine = std::clamp(1.0 - static_cast<double>(tolerance_) / radius, -1.0, 1.0);
    fan_step_limit_ = 2.0 * std::acos(cosine);
    fan_radius_ = radius;
  }
  const double step_limit = fan_step_limit_;
  const double q = static_cast<double>(sweep) / step_limit;
  const long n = std::isfinite(q) ? std::clamp(std::lround(q), 1L, 100L) : 100L;
  float step = sweep / static_cast<float>(n);
  if (!positive) step = -step;
  float a = std::atan2(first.y - centre.y, first.x - centre.x);
  const CVector2D source_step = (last_source - first_source) / static_cast<float>(n);
  CPoint2D s1 = first_source;
  const PlannedSpans planned(*this, depth);
  renderer_->BeginTriangleRun();
  for (long i = 0; i < n; ++i) {
    const CPoint2D q1 = centre + CVector2D(std::cos(a), std::sin(a)) * radius;
    const CPoint2D q2 = centre + CVector2D(std::cos(a + step), std::sin(a + step)) * radius;
    const CPoint2D s2 = i + 1 == n ? last_source : s1 + source_step;
    CRect r;
    renderer_->RenderTriangle(q1, q2, centre, s1, s2, source_centre, r, depth);
    changed.Add(r);
    a += step;
    s1 = s2;
  }
  renderer_->EndTriangleRun();
}
