#include "engine/brushes/warp/bilinear_warp_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/brush/walk/tile_walk_steps.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

namespace {

constexpr SInt16 kTile = 240;

// What the walk hands each tile.
struct TriangleWalk {
  CBilinearWarpRenderer* renderer;
  const TBilinearTriangle* triangle;
  bool in_range;
};

TBilinearPatch make_patch(const CPoint2D q[4]) {
  TBilinearPatch p{{q[0], q[1], q[2], q[3]}, 0.0f};
  p.error = ((q[2] - q[3]) + (q[0] - q[1])).Magnitude();
  return p;
}

CPoint2D midpoint(const CPoint2D& a, const CPoint2D& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The triangle of a leaf's corners a, b and c (destination d, source s). With SSE2 its points are written
// two at a time, so that DrawTriangleCopy's 16-byte load of the first two takes them from one store.
template <int a, int b, int c>
inline TBilinearTriangle leaf_triangle(const CPoint2D* d, const CPoint2D* s) {
#if defined(__SSE2__)
  static_assert(sizeof(TBilinearTriangle) == 6 * sizeof(CPoint2D) && sizeof(CPoint2D) == 2 * sizeof(float));
  const auto point = [](const CPoint2D& p) {
    double bits;
    std::memcpy(&bits, &p, sizeof bits);
    return _mm_castpd_ps(_mm_set_sd(bits));
  };
  TBilinearTriangle t;
  _mm_storeu_ps(&t.dst[0].x, _mm_movelh_ps(point(d[a]), point(d[b])));
  _mm_storeu_ps(&t.dst[2].x, _mm_movelh_ps(point(d[c]), point(s[a])));
  _mm_storeu_ps(&t.src[1].x, _mm_movelh_ps(point(s[b]), point(s[c])));
  return t;
#else
  return {{d[a], d[b], d[c]}, {s[a], s[b], s[c]}};
#endif
}

// The four children of a patch split at s = 1/2 and t = 1/2, in the order (0, 0), (1, 0), (0, 1), (1, 1);
// each has a quarter of the parent's bilinear term and error.
struct PatchSplit {
  TBilinearPatch child[4];
};
inline PatchSplit split_patch(const TBilinearPatch& p) {
  const CPoint2D* q = p.corner;
  const CPoint2D m01 = midpoint(q[0], q[1]), m32 = midpoint(q[3], q[2]);
  const CPoint2D m03 = midpoint(q[0], q[3]), m12 = midpoint(q[1], q[2]);
  const CPoint2D centre = midpoint(m01, m32);
  const float error = p.error * 0.25f;
  return {{{{q[0], m01, centre, m03}, error},
           {{m01, q[1], m12, centre}, error},
           {{m03, centre, m32, q[3]}, error},
           {{centre, m12, q[2], m32}, error}}};
}

// trueceiling for a number inside the 16-bit range: the truncation toward zero, one up when below.
// Always inline: a call from the wide split spills every vector register it holds.
[[gnu::always_inline]] inline SInt32 ceiling_inside(float x) { return CBilinearWarpRenderer::CeilingInRange(x); }
// ceiling_inside of four numbers at once, lane by lane the same operations.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = SInt32 __attribute__((vector_size(16)));
inline Ints4 ceilings_inside(Floats4 x) {
  const Ints4 truncated = __builtin_convertvector(x, Ints4);
  return truncated - (__builtin_convertvector(truncated, Floats4) < x);  // a true comparison is -1
}
// The ceiling the rasteriser takes: without range checks where its coordinates are known to be small.
template <bool kInRange>
inline SInt32 ceiling(float x) {
  if constexpr (kInRange) return ceiling_inside(x);
  else return trueceiling(x);
}

// The x and the y of four points, each in the lanes 0 to 3, taken apart from their pairs.
struct Corners4 {
  Floats4 x, y;
};
inline Corners4 corners_of(const CPoint2D* p) {
  static_assert(sizeof(CPoint2D) == 2 * sizeof(float));
  Floats4 first, second;
  std::memcpy(&first, &p[0], sizeof first);
  std::memcpy(&second, &p[2], sizeof second);
  return {__builtin_shufflevector(first, second, 0, 2, 4, 6), __builtin_shufflevector(first, second, 1, 3, 5, 7)};
}

// Where four edges (a to b in each lane) cross the row r: each crossing x in both `lo` and `hi`, and far
// right in `lo` and far left in `hi` for an edge that does not cross it, so that the minimum of `lo` and
// the maximum of `hi` over a triangle's edges are its row ends.
struct Crossings4 {
  Floats4 lo, hi;
};
constexpr float kFarColumn = 1e6f;
[[gnu::always_inline]] inline Crossings4 row_crossings(Floats4 ax, Floats4 ay, Floats4 bx, Floats4 by, float r) {
  const Floats4 t = (Floats4{r, r, r, r} - ay) / (by - ay);
  const auto crosses = (t >= 0.0f) & (t <= 1.0f);
  const Floats4 x = ax + t * (bx - ax);
  return {crosses ? x : Floats4{kFarColumn, kFarColumn, kFarColumn, kFarColumn},
          crosses ? x : Floats4{-kFarColumn, -kFarColumn, -kFarColumn, -kFarColumn}};
}

// Whether the triangle p[k0], p[k1], p[k2] (of the four points p, numbers, tile coordinates) whose y
// range holds the one whole row `row` may draw a pixel on it: false only when no whole x lies between the
// points where its edges cross the row, widened by the column test's margin. An edge crosses where the
// row lies between its ends' y (its t from 0 to 1, both exact at the ends; a level edge gives none and
// needs none, its ends being those of the other edges); the rasteriser's row ends lie between those
// crossings but for rounding far below the margin, and a pixel x lies in [left x, right x).
template <int k0, int k1, int k2>
[[gnu::always_inline]] inline bool OneRowMayDraw(const CPoint2D* p, SInt32 row) {
  const Corners4 c = corners_of(p);
  const Floats4 ax = __builtin_shufflevector(c.x, c.x, k0, k1, k2, k0);
  const Floats4 ay = __builtin_shufflevector(c.y, c.y, k0, k1, k2, k0);
  const Floats4 bx = __builtin_shufflevector(c.x, c.x, k1, k2, k0, k1);
  const Floats4 by = __builtin_shufflevector(c.y, c.y, k1, k2, k0, k1);
  const float r = static_cast<float>(row);
  const auto [lo, hi] = row_crossings(ax, ay, bx, by, r);
  const float left = std::min(std::min(lo[0], lo[1]), lo[2]), right = std::max(std::max(hi[0], hi[1]), hi[2]);
  if (!(left <= right)) return true;  // no crossing found: left to the rasteriser
  return ceiling_inside(left - CBilinearWarpRenderer::kColumnMargin) <
         ceiling_inside(right + CBilinearWarpRenderer::kColumnMargin);
}

// OneRowMayDraw of a leaf's triangles (0, 1, 3) and (3, 1, 2) when the y range of each holds the same
// one whole row: their five edges cross the row once each, the four outer ones side by side and the
// diagonal they share apart (taken from corner 1 for both; either way its crossing is off by rounding far
// below the margin, like the other crossings).
struct PairMayDraw {
  bool first, second;
};
[[gnu::always_inline]] inline PairMayDraw OneRowPairMayDraw(const CPoint2D* p, SInt32 row) {
  // Lanes: the edges 0-1, 1-2, 2-3 and 3-0.
  const Corners4 c = corners_of(p);
  const Floats4 ax = c.x, ay = c.y;
  const Floats4 bx = __builtin_shufflevector(ax, ax, 1, 2, 3, 0), by = __builtin_shufflevector(ay, ay, 1, 2, 3, 0);
  const float r = static_cast<float>(row);
  const auto [lo, hi] = row_crossings(ax, ay, bx, by, r);
  const float diagonal_t = (r - p[1].y) / (p[3].y - p[1].y);
  const bool diagonal_crosses = diagonal_t >= 0.0f && diagonal_t <= 1.0f;
  const float diagonal_x = p[1].x + diagonal_t * (p[3].x - p[1].x);
  const float diagonal_lo = diagonal_crosses ? diagonal_x : kFarColumn,
              diagonal_hi = diagonal_crosses ? diagonal_x : -kFarColumn;
  // (0, 1, 3): the edges 0-1, 3-0 and the diagonal; (3, 1, 2): the edges 1-2, 2-3 and the diagonal.
  const float left0 = std::min(std::min(lo[0], lo[3]), diagonal_lo);
  const float right0 = std::max(std::max(hi[0], hi[3]), diagonal_hi);
  const float left1 = std::min(std::min(lo[1], lo[2]), diagonal_lo);
  const float right1 = std::max(std::max(hi[1], hi[2]), diagonal_hi);
  constexpr float kMargin = CBilinearWarpRenderer::kColumnMargin;
  const Ints4 columns =
      ceilings_inside(Floats4{left0, right0, left1, right1} + Floats4{-kMargin, kMargin, -kMargin, kMargin});
  // No crossing found: left to the rasteriser.
  return {!(left0 <= right0) || columns[0] < columns[1], !(left1 <= right1) || columns[2] < columns[3]};
}

// Whether every coordinate summed is a number: a sum is one unless a term is not one (or terms of both signs
// beyond the float range meet, which no in-range test passes anyway). Builds with SSE2 test the lanes instead.
[[maybe_unused]] inline bool is_number(float sum) { return sum == sum; }

#if defined(__SSE2__)
// The bounds of the points in two (x, y, x, y) vectors, and whether every coordinate is a number: the two
// vectors against each other, then the two halves. With every coordinate a number any order of the minima
// and maxima gives the same bounds (up to the sign of a zero, which rounds alike); with one not a number
// the caller leaves the bounds unused. The minima and maxima in lanes (x in 0, y in 1) go to min_xy and
// max_xy when asked for.
inline bool lane_bounds(__m128 first, __m128 second, CBounds2D& out, __m128* min_xy = nullptr,
                        __m128* max_xy = nullptr) {
  __m128 lo = _mm_min_ps(first, second), hi = _mm_max_ps(first, second);
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  if (min_xy != nullptr) *min_xy = lo, *max_xy = hi;
  out.min_x = _mm_cvtss_f32(lo);
  out.min_y = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
  out.max_x = _mm_cvtss_f32(hi);
  out.max_y = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
  return _mm_movemask_ps(_mm_cmpunord_ps(first, second)) == 0;
}
#endif

SInt16 selector_for(bool depth) {
  if (depth) return 4;
  mask_entry* m = main_drawing_mask;
  if (m != nullptr && m->type >= 1 && m->type <= 4) return 2;
  return 0;
}

// The walk's tile of a slot, made present and marked dirty for writing; null when it cannot be had.
ITile* writable_tile(tileinfo* tile, int slot) {
  IPictureDatabase* db = tile->walk_databases[slot];
  if (db == nullptr) return nullptr;
  if (tile->walk_tiles[slot] == nullptr)
    tile->walk_tiles[slot] = RIP_load_tile(db, tile->tile_column, tile->tile_row, true, false);
  ITile* t = tile->walk_tiles[slot];
  if (t == nullptr || t->GetData() == nullptr) return nullptr;
  db->GetTileControl(tile->tile_row * db->GetXTiles() + tile->tile_column)->DirtyTile(t);
  return t;
}

}  // namespace

void CBilinearWarpRenderer::SetContext(picture* target, canvas* stroke_canvas, mask_entry* mask, float tolerance) {
  target_ = target;
  canvas_ = stroke_canvas;
  mask_ = mask;
  tolerance_ = tolerance;
}

void CBilinearWarpRenderer::SetPixelProc(void* context, WarpPixelProc32 proc32, WarpPixelProc8 proc8) {
  FlushSpans();
  proc_context_ = context;
  proc32_ = proc32;
  proc8_ = proc8;
  span32_ = nullptr;
  plain32_ = nullptr;
  plain_context_ = nullptr;
  queue_spans_ = false;
}

void CBilinearWarpRenderer::SetLowLevelContext(CPicture* buffer, bool mask_byte_only) {
  low_picture_ = buffer;
  mask_byte_only_ = mask_byte_only;
  low_mask_ = nullptr;
  clip_ = CRect(0, 0, buffer->bucket.Height(), buffer->bucket.Width());
}

void CBilinearWarpRenderer::SetLowLevelContext(CMask8* buffer) {
  low_mask_ = buffer;
  low_picture_ = nullptr;
  mask_byte_only_ = false;
  clip_ = CRect(0, 0, buffer->bucket.Height(), buffer->bucket.Width());
}

void CBilinearWarpRenderer::ClipLowLevelContext(const CRect& clip) { clip_.Intersect(clip); }

inline CBilinearWarpRenderer::PatchBounds CBilinearWarpRenderer::BoundsOf(const TBilinearPatch& dst) const {
  const CPoint2D* q = dst.corner;
  PatchBounds patch;
  CBounds2D& b = patch.bounds;
  // Every corner strictly inside a picture that does not wrap (none fits the negative extent of a wrapping
  // one); with the corners numbers, the bounds are their true minima and maxima.
#if defined(__SSE2__)
  // Corners 0 and 1 against corners 2 and 3. With a corner not a number the patch is not inside (the
  // bounds of a patch with an infinite corner fail the picture's range).
  static_assert(sizeof(CPoint2D) == 2 * sizeof(float));
  // The inside test on the minima and maxima as they stand in lanes (x and y).
  __m128 min_xy, max_xy;
  const bool numbers = lane_bounds(_mm_loadu_ps(&q[0].x), _mm_loadu_ps(&q[2].x), b, &min_xy, &max_xy);
  const __m128 within = _mm_and_ps(_mm_cmpgt_ps(min_xy, _mm_setzero_ps()),
                                   _mm_cmplt_ps(max_xy, _mm_setr_ps(inside_width_, inside_height_, 0.0f, 0.0f)));
  patch.inside = numbers & ((_mm_movemask_ps(within) & 3) == 3);
#else
  b.min_x = std::min(std::min(q[0].x, q[1].x), std::min(q[2].x, q[3].x));
  b.max_x = std::max(std::max(q[0].x, q[1].x), std::max(q[2].x, q[3].x));
  b.min_y = std::min(std::min(q[0].y, q[1].y), std::min(q[2].y, q[3].y));
  b.max_y = std::max(std::max(q[0].y, q[1].y), std::max(q[2].y, q[3].y));
  const float sum = ((q[0].x + q[1].x) + (q[2].x + q[3].x)) + ((q[0].y + q[1].y) + (q[2].y + q[3].y));
  const bool numbers = is_number(sum);
  patch.inside =
      numbers & (b.min_x > 0.0f) & (b.max_x < inside_width_) & (b.min_y > 0.0f) & (b.max_y < inside_height_);
#endif
  patch.numbers = numbers;
  return patch;
}

namespace {

// out.Add of the rectangle (-c[0], -c[1], c[2], c[3]) (left, top, right, bottom). In lanes: with the
// left and top inverted bitwise (~x reverses the order of the integers and never overflows) the union is
// the lane-wise maximum, and ~(-c) is c - 1.
inline void AddNegatedCorner(CRect& out, Ints4 c) {
#if defined(__SSE2__)
  static_assert(sizeof(CRect) == 4 * sizeof(SInt32) && offsetof(CRect, left) == 0 && offsetof(CRect, top) == 4 &&
                offsetof(CRect, right) == 8 && offsetof(CRect, bottom) == 12);
  const __m128i invert = _mm_setr_epi32(-1, -1, 0, 0);
  const __m128i mine = _mm_add_epi32(reinterpret_cast<__m128i>(c), invert);
  const __m128i theirs = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&out)), invert);
  const __m128i greater = _mm_cmpgt_epi32(mine, theirs);
  const __m128i most = _mm_or_si128(_mm_and_si128(greater, mine), _mm_andnot_si128(greater, theirs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), _mm_xor_si128(most, invert));
#else
  CRect r;
  r.left = -c[0];
  r.top = -c[1];
  r.right = c[2];
  r.bottom = c[3];
  out.Add(r);
#endif
}

// The rectangle's floors as minus the ceilings of minus the minima (the same whole numbers): the ceilings
// of minus the left and top and of the right and bottom of a patch's bounds.
inline Ints4 NegatedCorner(const CBounds2D& b) {
  return ceilings_inside(Floats4{-b.min_x, -b.min_y, b.max_x, b.max_y});
}

// Whether the rectangle (-c[0], -c[1], c[2], c[3]) keeps a column and a row away from the ends of the bound
// tile's cut, so that every rectangle within it, even one without width or height, is cut into the bound
// tile alone: each lane below the tile's well_limits.
inline bool NegatedCornerWellWithin(Ints4 c, const SInt32* limits) {
  Ints4 l;
  std::memcpy(&l, limits, sizeof l);
#if defined(__SSE2__)
  return _mm_movemask_ps(
             _mm_castsi128_ps(_mm_cmplt_epi32(reinterpret_cast<__m128i>(c), reinterpret_cast<__m128i>(l)))) == 0xF;
#else
  const Ints4 lanes = c < l;
  return (lanes[0] & lanes[1] & lanes[2] & lanes[3]) != 0;
#endif
}

}  // namespace

inline bool CBilinearWarpRenderer::DrawsNothing(const PatchBounds& patch, CRect& out) const {
  if (!patch.inside) return false;
  const CBounds2D& bounds = patch.bounds;
  // The ceilings of the y range and of the x range in the bound tile's coordinates, widened by the column
  // test's margin, in one go (adding a zero to a y changes no ceiling).
  const float left = bound_.origin.x;  // the left in float
  const Floats4 y_and_x =
      Floats4{bounds.min_y, bounds.max_y, bounds.min_x, bounds.max_x} - Floats4{0.0f, 0.0f, left, left};
  const Ints4 up = ceilings_inside(y_and_x + Floats4{0.0f, 0.0f, -kColumnMargin, kColumnMargin});
  // Every triangle's y range lies within the patch's: no whole row in the patch's, none in a triangle's.
  if (up[0] != up[1]) {
    if (bound_.tile == nullptr) return false;
    // Each triangle would be drawn in the bound tile, where its x range (tile coordinates) lies within the
    // patch's: the patch's failing HoldsAColumn's test fails every triangle's (RangeHoldsAColumn).
    if (RangeHoldsAColumn(y_and_x[2], y_and_x[3], up[2], up[3])) return false;
    const Ints4 corner = NegatedCorner(bounds);
    if (!NegatedCornerWellWithin(corner, bound_.well_limits)) return false;
    AddNegatedCorner(out, corner);
    return true;
  }
  AddNegatedCorner(out, NegatedCorner(bounds));
  return true;
}

inline bool CBilinearWarpRenderer::OffThePicture(const PatchBounds& patch) const {
  const CBounds2D& b = patch.bounds;
  // A triangle copy's rectangle is off the picture when its bottom or right rounds up to 0 or less, or its
  // top or left rounds down to the height or width or more: so it is for every triangle within these
  // bounds. (A picture that wraps has a negative extent here.)
  if (!patch.numbers || inside_width_ < 0.0f) return false;
  if (!(b.min_x > -kFastLimit && b.max_x < kFastLimit && b.min_y > -kFastLimit && b.max_y < kFastLimit)) return false;
  return b.max_x <= 0.0f || b.max_y <= 0.0f || b.min_x >= inside_width_ || b.min_y >= inside_height_;
}

inline bool CBilinearWarpRenderer::SkippedAsDrawingNothing(const PatchBounds& patch, CRect& out) const {
  if (!patch.inside) return OffThePicture(patch);
  return DrawsNothing(patch, out);
}

// Inline in the children's loop, though it has grown past what the compiler inlines by itself.
[[gnu::always_inline]] inline bool CBilinearWarpRenderer::DrawLeafInBoundTile(const PatchBounds& patch,
                                                                              const CPoint2D* d, const CPoint2D* s,
                                                                              CRect& out, bool depth) {
  const CBounds2D& b = patch.bounds;
  if (!patch.inside || !(b.max_x < kFastLimit && b.max_y < kFastLimit) || !bound_in_range_) return false;
  if (bound_.tile == nullptr) return false;
  const Ints4 up = NegatedCorner(b);
  // A patch on the picture's last column (its right above width - 1) goes the way of any other triangle
  // (see below).
  if (!NegatedCornerWellWithin(up, bound_.well_limits) || !(b.max_x <= inside_width_ - 1.0f)) return false;
  // Each triangle lies inside the picture (it adds its rectangle) and within the patch's rectangle, so
  // the walk would cut it into the bound tile alone: what DrawTriangleCopy does, less its tests.
  AddNegatedCorner(out, up);
  // A triangle whose y range holds no whole row draws nothing: both triangles' tests at once.
  const float diagonal_min = std::min(d[1].y, d[3].y), diagonal_max = std::max(d[1].y, d[3].y);
  const Ints4 rows = ceilings_inside(Floats4{std::min(d[0].y, diagonal_min), std::max(d[0].y, diagonal_max),
                                             std::min(d[2].y, diagonal_min), std::max(d[2].y, diagonal_max)});
  if (rows[0] == rows[1] && rows[2] == rows[3]) return true;
  // DrawInBoundTile's in-range way for both triangles, the corners taken to tile coordinates once.
  const CVector2D origin = bound_.origin;
  const CPoint2D l[4] = {d[0] - origin, d[1] - origin, d[2] - origin, d[3] - origin};
  // RangeHoldsAColumn of both triangles' x ranges, their ceilings in one go.
  const float diagonal_min_x = std::min(l[1].x, l[3].x), diagonal_max_x = std::max(l[1].x, l[3].x);
  const Floats4 x_ranges = {std::min(l[0].x, diagonal_min_x), std::max(l[0].x, diagonal_max_x),
                            std::min(l[2].x, diagonal_min_x), std::max(l[2].x, diagonal_max_x)};
  const Floats4 margins = {-kColumnMargin, kColumnMargin, -kColumnMargin, kColumnMargin};
  const Ints4 columns = ceilings_inside(x_ranges + margins);
  const auto holds = [&](int i) __attribute__((always_inline)) {
    return RangeHoldsAColumn(x_ranges[i], x_ranges[i + 1], columns[i], columns[i + 1]);
  };
  const bool first = rows[0] != rows[1] && holds(0), second = rows[2] != rows[3] && holds(2);
  const bool first_one_row = rows[1] - rows[0] == 1, second_one_row = rows[3] - rows[2] == 1;
  DrawLeafTriangles(l, s, rows[0], rows[2], first, second, first_one_row, second_one_row, depth);
  return true;
}

[[gnu::always_inline]] inline void CBilinearWarpRenderer::DrawLeafTriangles(const CPoint2D* l, const CPoint2D* s,
                                                                            SInt32 first_row, SInt32 second_row,
                                                                            bool first, bool second,
                                                                            bool first_one_row, bool second_one_row,
                                                                            bool depth) {
  // The triangles are scanned without the tile's clip. Their rows, the ceilings of their corners' y, lie
  // inside the picture and the walk's cut of the tile. An edge's x of a row lies between its ends' x but
  // for rounding far below a pixel, and the corners keep a pixel away from the clip's right end (the
  // tile's last column, or the picture's) and from its left end but in the picture's first column, where
  // the ceiling of an x above -1 is still 0.
  // Most triangles of a leaf hold one row, and most of those no pixel on it.
  const SInt32 top = bound_.top;
  if (first && second && first_one_row && second_one_row && first_row == second_row) {
    const PairMayDraw may = OneRowPairMayDraw(l, first_row - top);
    first = may.first;
    second = may.second;
  } else {
    if (first && first_one_row) first = OneRowMayDraw<0, 1, 3>(l, first_row - top);
    if (second && second_one_row) second = OneRowMayDraw<3, 1, 2>(l, second_row - top);
  }
#if defined(__x86_64__)
  if (wide_) {
    ScanLeafTriangles<true>(l, s, first, second, first_one_row, second_one_row, depth);
    return;
  }
#endif
  ScanLeafTriangles(l, s, first, second, first_one_row, second_one_row, depth);
}

template <bool kWide>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::ScanLeafTriangles(const CPoint2D* l, const CPoint2D* s,
                                                                            bool first, bool second,
                                                                            bool first_one_row,
                                                                            bool second_one_row, bool depth) {
  // A triangle whose y range holds one row most likely holds one row in the tile too (the corners move by
  // whole numbers): it takes the single row's copy of the scan. In 256-bit lanes two triangles of more
  // rows are scanned together.
#if defined(__x86_64__)
  if constexpr (kWide) {
    if (first && second && !first_one_row && !second_one_row) {
      ScanLeafPair(l, s, depth);
      return;
    }
  }
#endif
  if (first) {
    if (first_one_row)
      ScanTriangle<true, 0, 1, 3, true, true>(l, s, bound_target_, depth);
    else
      ScanTriangle<true, 0, 1, 3, true>(l, s, bound_target_, depth);
  }
  if (second) {
    if (second_one_row)
      ScanTriangle<true, 3, 1, 2, true, true>(l, s, bound_target_, depth);
    else
      ScanTriangle<true, 3, 1, 2, true>(l, s, bound_target_, depth);
  }
}

#if defined(__SSE2__)
namespace {

// ceiling_inside lane by lane, defined for any input: a lane out of range or not a number gives some
// whole number, which the caller leaves unused.
inline __m128i lane_ceilings(__m128 x) {
  const __m128i truncated = _mm_cvttps_epi32(x);
  return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), x)));
}

// The x and the y of one corner of the four children of a split, child i in lane i. The children share
// the split's nine points: corner k of the four children is corners 0, 1, 3 and 2 of one child, the
// child 0, 1, 3 or 2 for k = 0, 1, 2 or 3.
struct CornerLanes {
  __m128 x, y;
};
inline CornerLanes corner_lanes(const TBilinearPatch& child) {
  const __m128 first = _mm_loadu_ps(&child.corner[0].x), second = _mm_loadu_ps(&child.corner[2].x);
  return {_mm_shuffle_ps(first, second, _MM_SHUFFLE(0, 2, 2, 0)),
          _mm_shuffle_ps(first, second, _MM_SHUFFLE(1, 3, 3, 1))};
}

// row_crossings of one edge (a to b) of each of four triangles, triangle i in lane i, on its row r[i].
inline Crossings4 lane_crossings(__m128 ax, __m128 ay, __m128 bx, __m128 by, __m128 r) {
  const __m128 t = _mm_div_ps(_mm_sub_ps(r, ay), _mm_sub_ps(by, ay));
  const __m128 crosses = _mm_and_ps(_mm_cmpge_ps(t, _mm_setzero_ps()), _mm_cmple_ps(t, _mm_set1_ps(1.0f)));
  const __m128 x = _mm_and_ps(crosses, _mm_add_ps(ax, _mm_mul_ps(t, _mm_sub_ps(bx, ax))));
  return {reinterpret_cast<Floats4>(_mm_or_ps(x, _mm_andnot_ps(crosses, _mm_set1_ps(kFarColumn)))),
          reinterpret_cast<Floats4>(_mm_or_ps(x, _mm_andnot_ps(crosses, _mm_set1_ps(-kFarColumn))))};
}

inline __m128 lanes_and(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128 lanes_or(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128 int_lanes(__m128i a) { return _mm_castsi128_ps(a); }

// The lanes whose x range lo .. hi (in the bound tile's terms) fails RangeHoldsAColumn.
inline __m128 no_column_lanes(__m128 lo, __m128 hi) {
  constexpr float kMargin = CBilinearWarpRenderer::kColumnMargin, kLimit = CBilinearWarpRenderer::kColumnLimit;
  const __m128i columns_lo = lane_ceilings(_mm_add_ps(lo, _mm_set1_ps(-kMargin)));
  const __m128i columns_hi = lane_ceilings(_mm_add_ps(hi, _mm_set1_ps(kMargin)));
  const __m128 in_limit = lanes_and(_mm_cmpgt_ps(lo, _mm_set1_ps(-kLimit)), _mm_cmplt_ps(hi, _mm_set1_ps(kLimit)));
  return _mm_andnot_ps(int_lanes(_mm_cmplt_epi32(columns_lo, columns_hi)), in_limit);
}

}  // namespace
#endif

#if defined(__SSE2__)
// Inline in both forms of DrawLeavesInLanes, where the children were just split: their corners are read
// back from there.
[[gnu::always_inline]] inline int CBilinearWarpRenderer::LeavesDrawnInLanes(const PatchBounds& parent,
                                                                            const TBilinearPatch* dst, CRect& out,
                                                                            int& draw_bits) {
  static_assert(sizeof(CPoint2D) == 2 * sizeof(float));
  const CornerLanes c[4] = {corner_lanes(dst[0]), corner_lanes(dst[1]), corner_lanes(dst[3]), corner_lanes(dst[2])};
  int first_general = 4;
  draw_bits = 0;  // the children drawn here
  const CBounds2D& whole = parent.bounds;
  Ints4 whole_corner{};
  if (parent.inside && bound_.tile != nullptr && bound_in_range_ && whole.max_x < kFastLimit &&
      whole.max_y < kFastLimit && whole.max_x <= inside_width_ - 1.0f &&
      NegatedCornerWellWithin(whole_corner = NegatedCorner(whole), bound_.well_limits)) {
    // Each child lies within the parent's bounds (every point of a split lies within them), so it passes
    // every test the parent passes here: inside the picture, well within the bound tile and in range.
    // Each is skipped or drawn in the bound tile, and the union of their rectangles is the parent's.
    AddNegatedCorner(out, whole_corner);
    // A child whose y range holds no whole row, or x range no whole column, draws nothing: nor does
    // either of its triangles, which the tests below find as well.
    draw_bits = 0xF;
  } else {
    // BoundsOf of each child (any order of the minima and maxima: see lane_bounds).
    const __m128 min_x = _mm_min_ps(_mm_min_ps(c[0].x, c[1].x), _mm_min_ps(c[2].x, c[3].x));
    const __m128 max_x = _mm_max_ps(_mm_max_ps(c[0].x, c[1].x), _mm_max_ps(c[2].x, c[3].x));
    const __m128 min_y = _mm_min_ps(_mm_min_ps(c[0].y, c[1].y), _mm_min_ps(c[2].y, c[3].y));
    const __m128 max_y = _mm_max_ps(_mm_max_ps(c[0].y, c[1].y), _mm_max_ps(c[2].y, c[3].y));
    const __m128 zero = _mm_setzero_ps();
    // DrawsNothing's tests of a child inside: no whole row, or (within the bound tile) no whole column.
    const __m128i row_lo = lane_ceilings(min_y), row_hi = lane_ceilings(max_y);
    const __m128 no_row = int_lanes(_mm_cmpeq_epi32(row_lo, row_hi));
    const auto no_whole_column = [&]() {
      const __m128 left = _mm_set1_ps(bound_.origin.x);
      return no_column_lanes(_mm_sub_ps(min_x, left), _mm_sub_ps(max_x, left));
    };
    const __m128 not_numbers = lanes_or(lanes_or(_mm_cmpunord_ps(c[0].x, c[1].x), _mm_cmpunord_ps(c[2].x, c[3].x)),
                                        lanes_or(_mm_cmpunord_ps(c[0].y, c[1].y), _mm_cmpunord_ps(c[2].y, c[3].y)));
    const __m128 width = _mm_set1_ps(inside_width_), height = _mm_set1_ps(inside_height_);
    const __m128 inside =
        _mm_andnot_ps(not_numbers, lanes_and(lanes_and(_mm_cmpgt_ps(min_x, zero), _mm_cmplt_ps(max_x, width)),
                                             lanes_and(_mm_cmpgt_ps(min_y, zero), _mm_cmplt_ps(max_y, height))));
    const int inside_bits = _mm_movemask_ps(inside);
    // OffThePicture of the children not inside.
    int off_bits = 0;
    if (inside_bits != 0xF && !(inside_width_ < 0.0f)) {
      const __m128 fast = _mm_set1_ps(kFastLimit), minus_fast = _mm_set1_ps(-kFastLimit);
      const __m128 small = lanes_and(lanes_and(_mm_cmpgt_ps(min_x, minus_fast), _mm_cmplt_ps(max_x, fast)),
                                     lanes_and(_mm_cmpgt_ps(min_y, minus_fast), _mm_cmplt_ps(max_y, fast)));
      const __m128 beyond = lanes_or(lanes_or(_mm_cmple_ps(max_x, zero), _mm_cmple_ps(max_y, zero)),
                                     lanes_or(_mm_cmpge_ps(min_x, width), _mm_cmpge_ps(min_y, height)));
      off_bits = _mm_movemask_ps(_mm_andnot_ps(not_numbers, lanes_and(small, beyond))) & ~inside_bits;
    }
    __m128 skipped = lanes_and(inside, no_row);
    __m128 in_tile = zero;
    if (bound_.tile != nullptr) {
      const SInt32* limits = bound_.well_limits;
      const __m128 well = lanes_and(
          lanes_and(int_lanes(_mm_cmplt_epi32(lane_ceilings(_mm_sub_ps(zero, min_x)), _mm_set1_epi32(limits[0]))),
                    int_lanes(_mm_cmplt_epi32(lane_ceilings(_mm_sub_ps(zero, min_y)), _mm_set1_epi32(limits[1])))),
          lanes_and(int_lanes(_mm_cmplt_epi32(lane_ceilings(max_x), _mm_set1_epi32(limits[2]))),
                    int_lanes(_mm_cmplt_epi32(row_hi, _mm_set1_epi32(limits[3])))));
      skipped = lanes_or(skipped, lanes_and(inside, lanes_and(no_whole_column(), well)));
      // DrawLeafInBoundTile's tests.
      if (bound_in_range_) {
        const __m128 fast = _mm_set1_ps(kFastLimit);
        in_tile =
            _mm_andnot_ps(skipped, lanes_and(lanes_and(inside, well),
                                             lanes_and(lanes_and(_mm_cmplt_ps(max_x, fast), _mm_cmplt_ps(max_y, fast)),
                                                       _mm_cmple_ps(max_x, _mm_set1_ps(inside_width_ - 1.0f)))));
      }
    }
    // The first child left to the general way; it may bind another tile, so the children from it on are
    // left to the caller.
    const int general = 0xF & ~(_mm_movemask_ps(lanes_or(skipped, in_tile)) | off_bits);
    first_general = general == 0 ? 4 : __builtin_ctz(static_cast<unsigned>(general));
    const __m128 before = int_lanes(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(first_general)));
    // The rectangles of the children skipped or drawn here, added at once: their union is that of the
    // lanes' maxima of minus the left and top and of the right and bottom (the ceiling keeps the order).
    const __m128 adds = lanes_and(before, lanes_or(skipped, in_tile));
    if (_mm_movemask_ps(adds) == 0) return first_general;
    const __m128 none = _mm_set1_ps(-kFarColumn);
    const auto masked = [&](__m128 v) { return lanes_or(lanes_and(adds, v), _mm_andnot_ps(adds, none)); };
    __m128 a = masked(_mm_sub_ps(zero, min_x)), b = masked(_mm_sub_ps(zero, min_y)), r = masked(max_x),
           d = masked(max_y);
    _MM_TRANSPOSE4_PS(a, b, r, d);
    AddNegatedCorner(out, reinterpret_cast<Ints4>(lane_ceilings(_mm_max_ps(_mm_max_ps(a, b), _mm_max_ps(r, d)))));
    draw_bits = _mm_movemask_ps(lanes_and(before, in_tile));
  }
  return first_general;
}

template <bool kWide>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::ScanLeavesOfFlags(const TBilinearPatch* dst,
                                                                            const TBilinearPatch* src,
                                                                            const SInt32* child_flags, int bits,
                                                                            bool depth) {
  const __m128 origin = _mm_setr_ps(bound_.origin.x, bound_.origin.y, bound_.origin.x, bound_.origin.y);
  for (int left = bits; left != 0; left &= left - 1) {
    const int i = __builtin_ctz(static_cast<unsigned>(left));
    // The corners in tile coordinates.
    CPoint2D l[4];
    const CPoint2D* d = dst[i].corner;
    _mm_storeu_ps(&l[0].x, _mm_sub_ps(_mm_loadu_ps(&d[0].x), origin));
    _mm_storeu_ps(&l[2].x, _mm_sub_ps(_mm_loadu_ps(&d[2].x), origin));
    const SInt32 f = child_flags[i];
    ScanLeafTriangles<kWide>(l, src[i].corner, (f & 1) != 0, (f & 2) != 0, (f & 4) != 0, (f & 8) != 0, depth);
  }
}
#endif

// Inline at its one call, where the children were just split.
[[gnu::always_inline]] inline int CBilinearWarpRenderer::DrawLeavesInLanes(const PatchBounds& parent,
                                                                           const TBilinearPatch* dst,
                                                                           const TBilinearPatch* src, CRect& out,
                                                                           bool depth) {
#if defined(__SSE2__)
  int draw_bits;
  const int first_general = LeavesDrawnInLanes(parent, dst, out, draw_bits);
  if (draw_bits == 0) return first_general;
  const CornerLanes c[4] = {corner_lanes(dst[0]), corner_lanes(dst[1]), corner_lanes(dst[3]), corner_lanes(dst[2])};
  // The rows and columns of each child's triangles (0, 1, 3) and (3, 1, 2), as DrawLeafInBoundTile takes
  // them.
  const __m128 diagonal_min_y = _mm_min_ps(c[1].y, c[3].y), diagonal_max_y = _mm_max_ps(c[1].y, c[3].y);
  const __m128i first_lo = lane_ceilings(_mm_min_ps(c[0].y, diagonal_min_y));
  const __m128i first_hi = lane_ceilings(_mm_max_ps(c[0].y, diagonal_max_y));
  const __m128i second_lo = lane_ceilings(_mm_min_ps(c[2].y, diagonal_min_y));
  const __m128i second_hi = lane_ceilings(_mm_max_ps(c[2].y, diagonal_max_y));
  const __m128 origin_x = _mm_set1_ps(bound_.origin.x);
  const __m128 l0 = _mm_sub_ps(c[0].x, origin_x), l1 = _mm_sub_ps(c[1].x, origin_x), l2 = _mm_sub_ps(c[2].x, origin_x),
               l3 = _mm_sub_ps(c[3].x, origin_x);
  const __m128 diagonal_min_x = _mm_min_ps(l1, l3), diagonal_max_x = _mm_max_ps(l1, l3);
  const __m128 first_left = _mm_min_ps(l0, diagonal_min_x), first_right = _mm_max_ps(l0, diagonal_max_x);
  const __m128 second_left = _mm_min_ps(l2, diagonal_min_x), second_right = _mm_max_ps(l2, diagonal_max_x);
  const __m128 minus_margin = _mm_set1_ps(-kColumnMargin), margin = _mm_set1_ps(kColumnMargin);
  // Whether each child's triangles may draw (a whole row and a whole column in their ranges), and
  // whether they hold one row.
  const __m128i one = _mm_set1_epi32(1);
  const __m128i first_not = _mm_castps_si128(
      lanes_or(int_lanes(_mm_cmpeq_epi32(first_lo, first_hi)), no_column_lanes(first_left, first_right)));
  const __m128i second_not = _mm_castps_si128(
      lanes_or(int_lanes(_mm_cmpeq_epi32(second_lo, second_hi)), no_column_lanes(second_left, second_right)));
  const __m128i first_one_row = _mm_cmpeq_epi32(_mm_sub_epi32(first_hi, first_lo), one);
  const __m128i second_one_row = _mm_cmpeq_epi32(_mm_sub_epi32(second_hi, second_lo), one);
  __m128i first_draws = _mm_xor_si128(first_not, _mm_set1_epi32(-1));
  __m128i second_draws = _mm_xor_si128(second_not, _mm_set1_epi32(-1));
  // DrawLeafTriangles' one-row tests, child by child in the lanes, each lane the very operations of
  // OneRowMayDraw of each triangle or OneRowPairMayDraw of both (whose diagonal is taken from corner 1
  // for the second triangle too).
  const __m128i first_tested = _mm_and_si128(first_draws, first_one_row);
  const __m128i second_tested = _mm_and_si128(second_draws, second_one_row);
  if ((_mm_movemask_ps(int_lanes(_mm_or_si128(first_tested, second_tested))) & draw_bits) != 0) {
    const __m128 origin_y = _mm_set1_ps(bound_.origin.y);
    const __m128 y0 = _mm_sub_ps(c[0].y, origin_y), y1 = _mm_sub_ps(c[1].y, origin_y),
                 y2 = _mm_sub_ps(c[2].y, origin_y), y3 = _mm_sub_ps(c[3].y, origin_y);
    const __m128i top = _mm_set1_epi32(bound_.top);
    const __m128 r0 = _mm_cvtepi32_ps(_mm_sub_epi32(first_lo, top));
    const __m128 r1 = _mm_cvtepi32_ps(_mm_sub_epi32(second_lo, top));
    const __m128 pair = int_lanes(_mm_and_si128(_mm_and_si128(first_tested, second_tested),
                                                _mm_cmpeq_epi32(first_lo, second_lo)));
    // Whether a whole column lies between the crossings, widened by the margin; none found: left to the
    // rasteriser.
    const auto may = [&](__m128 left, __m128 right) {
      return _mm_or_si128(_mm_castps_si128(_mm_cmpnle_ps(left, right)),
                          _mm_cmplt_epi32(lane_ceilings(_mm_add_ps(left, minus_margin)),
                                          lane_ceilings(_mm_add_ps(right, margin))));
    };
    const auto lo = [](const Crossings4& e) { return reinterpret_cast<__m128>(e.lo); };
    const auto hi = [](const Crossings4& e) { return reinterpret_cast<__m128>(e.hi); };
    // Only the edges some child drawn here needs: a pair's lanes are among the first triangles' too.
    Crossings4 e13{};
    if ((_mm_movemask_ps(int_lanes(first_tested)) & draw_bits) != 0) {
      const Crossings4 e01 = lane_crossings(l0, y0, l1, y1, r0), e30 = lane_crossings(l3, y3, l0, y0, r0);
      e13 = lane_crossings(l1, y1, l3, y3, r0);
      const __m128i may0 = may(_mm_min_ps(_mm_min_ps(lo(e01), lo(e13)), lo(e30)),
                               _mm_max_ps(_mm_max_ps(hi(e01), hi(e13)), hi(e30)));
      first_draws = _mm_andnot_si128(_mm_andnot_si128(may0, first_tested), first_draws);
    }
    if ((_mm_movemask_ps(int_lanes(second_tested)) & draw_bits) != 0) {
      const Crossings4 e12 = lane_crossings(l1, y1, l2, y2, r1), e23 = lane_crossings(l2, y2, l3, y3, r1);
      __m128 diagonal_lo = lo(e13), diagonal_hi = hi(e13);
      if ((_mm_movemask_ps(_mm_andnot_ps(pair, int_lanes(second_tested))) & draw_bits) != 0) {
        const Crossings4 e31 = lane_crossings(l3, y3, l1, y1, r1);
        diagonal_lo = _mm_or_ps(_mm_and_ps(pair, diagonal_lo), _mm_andnot_ps(pair, lo(e31)));
        diagonal_hi = _mm_or_ps(_mm_and_ps(pair, diagonal_hi), _mm_andnot_ps(pair, hi(e31)));
      }
      const __m128i may1 = may(_mm_min_ps(_mm_min_ps(diagonal_lo, lo(e12)), lo(e23)),
                               _mm_max_ps(_mm_max_ps(diagonal_hi, hi(e12)), hi(e23)));
      second_draws = _mm_andnot_si128(_mm_andnot_si128(may1, second_tested), second_draws);
    }
  }
  // Each child's flags in a lane: 1 and 2, its triangles draw; 4 and 8, they hold one row.
  const __m128i flags = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(first_draws, one), _mm_and_si128(second_draws, _mm_set1_epi32(2))),
      _mm_or_si128(_mm_and_si128(first_one_row, _mm_set1_epi32(4)), _mm_and_si128(second_one_row, _mm_set1_epi32(8))));
  const int may_draw = _mm_movemask_ps(int_lanes(_mm_or_si128(first_draws, second_draws)));
  alignas(16) SInt32 child_flags[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(child_flags), flags);
  ScanLeavesOfFlags<false>(dst, src, child_flags, draw_bits & may_draw, depth);
  return first_general;
#else
  return 0;
#endif
}

#if defined(__x86_64__)
namespace {

// The 256-bit forms of the lane helpers: lanes 0 to 3 and 4 to 7 each the very operations of the 128-bit
// forms.
__attribute__((target("avx2"))) inline __m256 halves(__m128 low, __m128 high) { return _mm256_set_m128(high, low); }

__attribute__((target("avx2"))) inline __m256i wide_ceilings(__m256 x) {
  const __m256i truncated = _mm256_cvttps_epi32(x);
  return _mm256_sub_epi32(truncated, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(truncated), x, _CMP_LT_OQ)));
}

struct WideCrossings {
  __m256 lo, hi;
};
__attribute__((target("avx2"))) inline WideCrossings wide_crossings(__m256 ax, __m256 ay, __m256 bx, __m256 by,
                                                                    __m256 r) {
  const __m256 t = _mm256_div_ps(_mm256_sub_ps(r, ay), _mm256_sub_ps(by, ay));
  const __m256 crosses = _mm256_and_ps(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GE_OQ),
                                       _mm256_cmp_ps(t, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
  const __m256 x = _mm256_add_ps(ax, _mm256_mul_ps(t, _mm256_sub_ps(bx, ax)));
  return {_mm256_blendv_ps(_mm256_set1_ps(kFarColumn), x, crosses),
          _mm256_blendv_ps(_mm256_set1_ps(-kFarColumn), x, crosses)};
}

__attribute__((target("avx2"))) inline __m256 wide_no_column(__m256 lo, __m256 hi) {
  constexpr float kMargin = CBilinearWarpRenderer::kColumnMargin, kLimit = CBilinearWarpRenderer::kColumnLimit;
  const __m256i columns_lo = wide_ceilings(_mm256_add_ps(lo, _mm256_set1_ps(-kMargin)));
  const __m256i columns_hi = wide_ceilings(_mm256_add_ps(hi, _mm256_set1_ps(kMargin)));
  const __m256 in_limit = _mm256_and_ps(_mm256_cmp_ps(lo, _mm256_set1_ps(-kLimit), _CMP_GT_OQ),
                                        _mm256_cmp_ps(hi, _mm256_set1_ps(kLimit), _CMP_LT_OQ));
  return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(columns_hi, columns_lo)), in_limit);
}

}  // namespace

// Inline at its one call, where the children were just split.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) int CBilinearWarpRenderer::DrawLeavesInWideLanes(
    const PatchBounds& parent, const TBilinearPatch* dst, const TBilinearPatch* src, CRect& out, bool depth) {
  int draw_bits;
  const int first_general = LeavesDrawnInLanes(parent, dst, out, draw_bits);
  if (draw_bits == 0) return first_general;
  const CornerLanes c[4] = {corner_lanes(dst[0]), corner_lanes(dst[1]), corner_lanes(dst[3]), corner_lanes(dst[2])};
  // Lanes 0 to 3: each child's triangle (0, 1, 3); lanes 4 to 7: its triangle (3, 1, 2). Their rows and
  // columns as DrawLeafInBoundTile takes them.
  const __m128 diagonal_min_y = _mm_min_ps(c[1].y, c[3].y), diagonal_max_y = _mm_max_ps(c[1].y, c[3].y);
  const __m256 outer_y = halves(c[0].y, c[2].y);
  const __m256i row_lo = wide_ceilings(_mm256_min_ps(outer_y, halves(diagonal_min_y, diagonal_min_y)));
  const __m256i row_hi = wide_ceilings(_mm256_max_ps(outer_y, halves(diagonal_max_y, diagonal_max_y)));
  const __m128 origin_x = _mm_set1_ps(bound_.origin.x);
  const __m128 l0 = _mm_sub_ps(c[0].x, origin_x), l1 = _mm_sub_ps(c[1].x, origin_x), l2 = _mm_sub_ps(c[2].x, origin_x),
               l3 = _mm_sub_ps(c[3].x, origin_x);
  const __m128 diagonal_min_x = _mm_min_ps(l1, l3), diagonal_max_x = _mm_max_ps(l1, l3);
  const __m256 outer_x = halves(l0, l2);
  const __m256 left = _mm256_min_ps(outer_x, halves(diagonal_min_x, diagonal_min_x));
  const __m256 right = _mm256_max_ps(outer_x, halves(diagonal_max_x, diagonal_max_x));
  // Whether each triangle may draw (a whole row and a whole column in its ranges), and whether it holds
  // one row.
  const __m256 not_drawn =
      _mm256_or_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(row_lo, row_hi)), wide_no_column(left, right));
  const __m256i one_row = _mm256_cmpeq_epi32(_mm256_sub_epi32(row_hi, row_lo), _mm256_set1_epi32(1));
  __m256i draws = _mm256_xor_si256(_mm256_castps_si256(not_drawn), _mm256_set1_epi32(-1));
  // The one-row tests, each lane the very operations of OneRowMayDraw of its triangle or OneRowPairMayDraw
  // of both.
  const __m256i tested = _mm256_and_si256(draws, one_row);
  const int tested_bits = _mm256_movemask_ps(_mm256_castsi256_ps(tested));
  if (((tested_bits | tested_bits >> 4) & draw_bits) != 0) {
    const __m128 origin_y = _mm_set1_ps(bound_.origin.y);
    const __m128 y0 = _mm_sub_ps(c[0].y, origin_y), y1 = _mm_sub_ps(c[1].y, origin_y),
                 y2 = _mm_sub_ps(c[2].y, origin_y), y3 = _mm_sub_ps(c[3].y, origin_y);
    const __m256 r = _mm256_cvtepi32_ps(_mm256_sub_epi32(row_lo, _mm256_set1_epi32(bound_.top)));
    // A child both of whose triangles are tested on the same row takes the diagonal 1-3 of the first for
    // the second too (see OneRowPairMayDraw).
    const __m128i first_tested = _mm256_castsi256_si128(tested), second_tested = _mm256_extracti128_si256(tested, 1);
    const __m128i same_row = _mm_cmpeq_epi32(_mm256_castsi256_si128(row_lo), _mm256_extracti128_si256(row_lo, 1));
    const __m128 pair = _mm_castsi128_ps(_mm_and_si128(_mm_and_si128(first_tested, second_tested), same_row));
    // The edges (0-1 | 3-1), (1-3 | 1-2) and (3-0 | 2-3).
    const __m256 x1 = halves(l1, l1), y1_ = halves(y1, y1), x03 = halves(l0, l3), y03 = halves(y0, y3),
                 x32 = halves(l3, l2), y32 = halves(y3, y2);
    const WideCrossings a = wide_crossings(x03, y03, x1, y1_, r);
    const WideCrossings b = wide_crossings(x1, y1_, x32, y32, r);
    const WideCrossings e = wide_crossings(x32, y32, x03, y03, r);
    const __m256 pair_lanes = halves(_mm_setzero_ps(), pair);
    const __m256 diagonal_lo = _mm256_blendv_ps(a.lo, _mm256_permute2f128_ps(b.lo, b.lo, 0x00), pair_lanes);
    const __m256 diagonal_hi = _mm256_blendv_ps(a.hi, _mm256_permute2f128_ps(b.hi, b.hi, 0x00), pair_lanes);
    const __m256 crossing_left = _mm256_min_ps(_mm256_min_ps(diagonal_lo, b.lo), e.lo);
    const __m256 crossing_right = _mm256_max_ps(_mm256_max_ps(diagonal_hi, b.hi), e.hi);
    // Whether a whole column lies between the crossings, widened by the margin; none found: left to the
    // rasteriser.
    const __m256i may = _mm256_or_si256(
        _mm256_castps_si256(_mm256_cmp_ps(crossing_left, crossing_right, _CMP_NLE_UQ)),
        _mm256_cmpgt_epi32(wide_ceilings(_mm256_add_ps(crossing_right, _mm256_set1_ps(kColumnMargin))),
                           wide_ceilings(_mm256_add_ps(crossing_left, _mm256_set1_ps(-kColumnMargin)))));
    draws = _mm256_andnot_si256(_mm256_andnot_si256(may, tested), draws);
  }
  // Each child's flags in a lane: 1 and 2, its triangles draw; 4 and 8, they hold one row.
  const __m256i wide_flags = _mm256_or_si256(_mm256_and_si256(draws, _mm256_setr_epi32(1, 1, 1, 1, 2, 2, 2, 2)),
                                             _mm256_and_si256(one_row, _mm256_setr_epi32(4, 4, 4, 4, 8, 8, 8, 8)));
  const int draw_lanes = _mm256_movemask_ps(_mm256_castsi256_ps(draws));
  alignas(16) SInt32 child_flags[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(child_flags),
                  _mm_or_si128(_mm256_castsi256_si128(wide_flags), _mm256_extracti128_si256(wide_flags, 1)));
  ScanLeavesOfFlags<true>(dst, src, child_flags, draw_bits & (draw_lanes | draw_lanes >> 4), depth);
  return first_general;
}

namespace {

// split_patch with a patch's four corners in one 256-bit vector (a point a 64-bit lane): the same
// midpoints, each child's corners written at once.
__attribute__((target("avx2"))) inline PatchSplit split_patch_wide(const TBilinearPatch& p) {
  static_assert(offsetof(TBilinearPatch, corner) == 0 && sizeof(CPoint2D) == 2 * sizeof(float));
  const __m256d q = _mm256_castps_pd(_mm256_loadu_ps(&p.corner[0].x));
  const __m256 half = _mm256_set1_ps(0.5f);
  // The midpoints m01, m12, m32 and m03: q0 + q1, q1 + q2, q3 + q2 and q0 + q3, halved.
  const __m256 from = _mm256_castpd_ps(_mm256_permute4x64_pd(q, _MM_SHUFFLE(0, 3, 1, 0)));
  const __m256 to = _mm256_castpd_ps(_mm256_permute4x64_pd(q, _MM_SHUFFLE(3, 2, 2, 1)));
  const __m256d m = _mm256_castps_pd(_mm256_mul_ps(_mm256_add_ps(from, to), half));
  // The centre, m01 + m32 halved, in every lane.
  const __m256 m01 = _mm256_castpd_ps(_mm256_permute4x64_pd(m, _MM_SHUFFLE(0, 0, 0, 0)));
  const __m256 m32 = _mm256_castpd_ps(_mm256_permute4x64_pd(m, _MM_SHUFFLE(2, 2, 2, 2)));
  const __m256d centre = _mm256_castps_pd(_mm256_mul_ps(_mm256_add_ps(m01, m32), half));
  // Each child: the parent's corner in its place, two midpoints and the centre.
  const __m256d corners[4] = {
      _mm256_blend_pd(_mm256_blend_pd(q, _mm256_permute4x64_pd(m, _MM_SHUFFLE(3, 3, 0, 0)), 0b1010), centre, 0b0100),
      _mm256_blend_pd(_mm256_blend_pd(q, _mm256_permute4x64_pd(m, _MM_SHUFFLE(1, 1, 0, 0)), 0b0101), centre, 0b1000),
      _mm256_blend_pd(_mm256_blend_pd(q, _mm256_permute4x64_pd(m, _MM_SHUFFLE(2, 2, 3, 3)), 0b0101), centre, 0b0010),
      _mm256_blend_pd(_mm256_blend_pd(q, _mm256_permute4x64_pd(m, _MM_SHUFFLE(2, 2, 1, 1)), 0b1010), centre, 0b0001)};
  PatchSplit split;
  const float error = p.error * 0.25f;
  for (int i = 0; i < 4; ++i) {
    _mm256_storeu_ps(&split.child[i].corner[0].x, _mm256_castpd_ps(corners[i]));
    split.child[i].error = error;
  }
  return split;
}

}  // namespace

__attribute__((target("avx2"))) void CBilinearWarpRenderer::SplitOrDrawWide(const TBilinearPatch& dst,
                                                                            const TBilinearPatch& src, SInt16 level,
                                                                            CRect& out, bool depth) {
  const PatchBounds patch = BoundsOf(dst);
  if (SkippedAsDrawingNothing(patch, out)) return;
  const bool flat = dst.error < tolerance_ && src.error < tolerance_;
  if (level <= kMaxDepth && !flat) {
    const PatchSplit dst_split = split_patch_wide(dst), src_split = split_patch_wide(src);
    const bool leaves =
        level + 1 > kMaxDepth || (dst_split.child[0].error < tolerance_ && src_split.child[0].error < tolerance_);
    if (leaves) {
      DrawLeavesFrom(DrawLeavesInWideLanes(patch, dst_split.child, src_split.child, out, depth), dst_split.child,
                     src_split.child, out, depth);
    } else {
      const SInt16 next = static_cast<SInt16>(level + 1);
      SplitOrDrawWide(dst_split.child[0], src_split.child[0], next, out, depth);
      SplitOrDrawWide(dst_split.child[1], src_split.child[1], next, out, depth);
      SplitOrDrawWide(dst_split.child[2], src_split.child[2], next, out, depth);
      SplitOrDrawWide(dst_split.child[3], src_split.child[3], next, out, depth);
    }
  } else {
    DrawLeaf(patch, dst.corner, src.corner, out, depth);
  }
}
#endif

void CBilinearWarpRenderer::Render(const CPoint2D dst[4], const CPoint2D src[4], CRect& out, bool depth) {
  TBilinearWarp warp{make_patch(dst), make_patch(src)};
  depth_ = 0;
  keep_bound_ = true;
  OutputWarp(&warp, out, depth);
  if (runs_ != 0) return;  // the tile stays bound for the run's next piece
  ReleaseBoundTile();
  keep_bound_ = false;
}

bool CBilinearWarpRenderer::BeginPieceRun(bool depth) {
  if (depth || !queue_spans_ || selector_for(depth) != 0) return false;
  BeginTriangleRun();
  return true;
}

void CBilinearWarpRenderer::OutputWarp(const TBilinearWarp* warp, CRect& out, bool depth) {
  // The union starts empty: every part adds to it (the first part's rectangle is what it becomes).
  out.Nullify();
  const bool plain = target_ != nullptr && target_->wraps == 0;
  inside_width_ = plain ? static_cast<float>(target_->width) : -1.0f;
  inside_height_ = plain ? static_cast<float>(target_->height) : -1.0f;
#if defined(__x86_64__)
  wide_ = WideLanes();
  if (wide_)
    SplitOrDrawWide(warp->dst, warp->src, static_cast<SInt16>(depth_ + 1), out, depth);
  else
#endif
    SplitOrDraw(warp->dst, warp->src, static_cast<SInt16>(depth_ + 1), out, depth);
  wide_ = false;
  if (runs_ == 0) FlushSpans();
}

void CBilinearWarpRenderer::SplitOrDraw(const TBilinearPatch& dst, const TBilinearPatch& src, SInt16 level,
                                        CRect& out, bool depth) {
  const PatchBounds patch = BoundsOf(dst);
  if (SkippedAsDrawingNothing(patch, out)) return;
  // A non-number error also splits (the comparison is unordered); the depth limit ends it.
  const bool flat = dst.error < tolerance_ && src.error < tolerance_;
  if (level <= kMaxDepth && !flat) {
    const PatchSplit dst_split = split_patch(dst), src_split = split_patch(src);
    // The four children share their errors, so they split again all or none. Children that end the split
    // (flat, or at the depth limit) take their steps here, without a call each.
    const bool leaves = level + 1 > kMaxDepth ||
                        (dst_split.child[0].error < tolerance_ && src_split.child[0].error < tolerance_);
    if (leaves) {
      // The children are tested and drawn in lanes up to the first one that takes the general way; it
      // and those after it, one by one.
      DrawLeavesFrom(DrawLeavesInLanes(patch, dst_split.child, src_split.child, out, depth), dst_split.child,
                     src_split.child, out, depth);
    } else {
      const SInt16 next = static_cast<SInt16>(level + 1);
      SplitOrDraw(dst_split.child[0], src_split.child[0], next, out, depth);
      SplitOrDraw(dst_split.child[1], src_split.child[1], next, out, depth);
      SplitOrDraw(dst_split.child[2], src_split.child[2], next, out, depth);
      SplitOrDraw(dst_split.child[3], src_split.child[3], next, out, depth);
    }
  } else {
    DrawLeaf(patch, dst.corner, src.corner, out, depth);
  }
}

[[gnu::always_inline]] inline void CBilinearWarpRenderer::DrawLeavesFrom(int first, const TBilinearPatch* dst,
                                                                         const TBilinearPatch* src, CRect& out,
                                                                         bool depth) {
  // One copy of the leaf's code per child, its corners at fixed places.
  const auto leaf = [&]<int i>() __attribute__((always_inline)) {
    const PatchBounds child = BoundsOf(dst[i]);
    if (SkippedAsDrawingNothing(child, out)) return;
    DrawLeaf(child, dst[i].corner, src[i].corner, out, depth);
  };
  switch (first) {
    case 0:
      leaf.template operator()<0>();
      [[fallthrough]];
    case 1:
      leaf.template operator()<1>();
      [[fallthrough]];
    case 2:
      leaf.template operator()<2>();
      [[fallthrough]];
    case 3:
      leaf.template operator()<3>();
      break;
    default:
      break;
  }
}

// Inline at both its calls: the children's loop is the hot one, the other a patch flat from the start.
[[gnu::always_inline]] inline void CBilinearWarpRenderer::DrawLeaf(const PatchBounds& patch, const CPoint2D* d,
                                                                   const CPoint2D* s, CRect& out, bool depth) {
  // Corners 0, 1, 3 and 3, 1, 2: the patch's bilinear term is dropped.
  if (DrawLeafInBoundTile(patch, d, s, out, depth)) return;
  DrawTriangle(leaf_triangle<0, 1, 3>(d, s), out, depth);
  DrawTriangle(leaf_triangle<3, 1, 2>(d, s), out, depth);
}

void CBilinearWarpRenderer::RenderTriangle(CPoint2D d0, CPoint2D d1, CPoint2D d2, CPoint2D s0, CPoint2D s1,
                                           CPoint2D s2, CRect& out, bool depth) {
  const TBilinearTriangle triangle{{d0, d1, d2}, {s0, s1, s2}};
  PictureRasterizeTriangle(&triangle, out, depth);
}

void CBilinearWarpRenderer::PictureRasterizeTriangle(const TBilinearTriangle* triangle, CRect& out, bool depth) {
  out.Nullify();
  DrawTriangle(*triangle, out, depth);
  // In a run the spans of the bound tile wait for the next triangles': they are handed over before a tile
  // is loaded, at the run's end, or when the queue is full; those of tiles no longer bound go now.
  if (!keep_bound_) FlushSpans();
  else FlushLooseSpans();
}

void CBilinearWarpRenderer::DrawTriangle(const TBilinearTriangle& triangle, CRect& out, bool depth) {
  if (target_ == nullptr) return;
  if (target_->wraps == 0) {  // no wrap-around copies
    DrawTriangleCopy(triangle, out, depth);
    return;
  }
  TBilinearTriangle copy = triangle;
  short alias = 0;
  for (;;) {
    DrawTriangleCopy(copy, out, depth);
    // The three vertices move to the same copy.
    short i1 = alias, i2 = alias;
    const bool more = CBrush::NextWrapAroundAlias(alias, copy.dst[0].x, copy.dst[0].y, target_);
    CBrush::NextWrapAroundAlias(i1, copy.dst[1].x, copy.dst[1].y, target_);
    CBrush::NextWrapAroundAlias(i2, copy.dst[2].x, copy.dst[2].y, target_);
    if (!more) break;
  }
}

inline void CBilinearWarpRenderer::DrawTriangleCopy(const TBilinearTriangle& copy, CRect& out, bool depth) {
  const CPoint2D* p = copy.dst;
  CBounds2D bounds;
#if defined(__SSE2__)
  // Vertices 0 and 1 against vertex 2 twice, as BoundsOf does.
  static_assert(sizeof(CPoint2D) == 2 * sizeof(float));
  // Vertex 2 as the bits of a double, read in one load (not through a vector half written in memory).
  double last;
  std::memcpy(&last, &p[2], sizeof last);
  const __m128 third = _mm_castpd_ps(_mm_set1_pd(last));
  const bool numbers = lane_bounds(_mm_loadu_ps(&p[0].x), third, bounds);
#else
  bounds.min_x = std::min(std::min(p[0].x, p[1].x), p[2].x);
  bounds.min_y = std::min(std::min(p[0].y, p[1].y), p[2].y);
  bounds.max_x = std::max(std::max(p[0].x, p[1].x), p[2].x);
  bounds.max_y = std::max(std::max(p[0].y, p[1].y), p[2].y);
  const bool numbers = is_number((p[0].x + p[1].x + p[2].x) + (p[0].y + p[1].y + p[2].y));
#endif
  // Numbers below kFastLimit in size: AddPoint's bounds are the plain minima and maxima.
  if (numbers & (bounds.min_x > -kFastLimit) & (bounds.max_x < kFastLimit) & (bounds.min_y > -kFastLimit) &
      (bounds.max_y < kFastLimit)) {
    DrawTriangleCopyIn<true>(copy, bounds, out, depth);
  } else {
    bounds.Nullify();
    for (int i = 0; i < 3; ++i) bounds.AddPoint(p[i].x, p[i].y);
    DrawTriangleCopyIn<false>(copy, bounds, out, depth);
  }
}

template <bool kInRange>
inline void CBilinearWarpRenderer::DrawTriangleCopyIn(const TBilinearTriangle& copy, const CBounds2D& bounds,
                                                      CRect& out, bool depth) {
  CRect r;
  Ints4 corner{};
  if constexpr (kInRange) {  // ConvertToRect without the range checks, in lanes
    corner = NegatedCorner(bounds);
    r.left = -corner[0];
    r.top = -corner[1];
    r.right = corner[2];
    r.bottom = corner[3];
  } else {
    bounds.ConvertToRect(r);
  }
  if (r.bottom < 1 || r.right < 1 || r.top >= target_->height || r.left >= target_->width) return;
  if constexpr (kInRange)
    AddNegatedCorner(out, corner);
  else
    out.Add(r);
  // A triangle whose top and bottom round up to one row holds no row to draw (the rasteriser's own
  // test, taken here before a tile is bound).
  if (ceiling<kInRange>(bounds.min_y) == r.bottom) return;
  const Rect area{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
                  static_cast<SInt16>(r.right)};
  if (AreaInBoundTile(area)) {
    DrawInBoundTile(copy, depth, kInRange);
    return;
  }
  const SInt16 selector = selector_for(depth);
  if (IPictureDatabase* image = selector == 0 ? walk_sole_image_raster(target_) : nullptr) {
    WalkImageTiles(*image, copy, area, kInRange);
    return;
  }
  // The walk may load tiles.
  FlushLooseSpans();
  // No state record: the tile procedure needs none of what the walk would write there.
  TriangleWalk walk{this, &copy, kInRange};
  Rect walk_area = area;
  contextinfo context{target_, selector, &walk_area, nullptr, &walk, depth};
  for_all_tiles_touching_rect(&context, RasterizeTriangleTileProc);
}

void CBilinearWarpRenderer::WalkImageTiles(IPictureDatabase& image, const TBilinearTriangle& copy, const Rect& area,
                                           bool in_range) {
  TileRange range;
  if (!walk_tile_range(area, kTile, image, range)) return;
  tileinfo info;
  info.walk_databases[0] = &image;
  info.tile_width = info.tile_height = kTile;
  for (int row = range.first_row; row <= range.last_row; ++row) {
    for (int column = range.first_column; column <= range.last_column; ++column) {
      if (walk_resident_tile(image, column, row) == nullptr) FlushLooseSpans();  // a tile is to be loaded
      ITile* present = walk_present_tile(image, column, row);
      if (present != nullptr && present == bound_.tile && bound_.locked && keep_bound_ && bound_.selector == 0 &&
          !bound_.depth) {
        // Bound already (the walk locked it above): binding it again would hand over the queued spans
        // (they may wait: no tile is loaded here), give back the bound lock and take it again, mark the
        // tile dirty and set up the same target.
        image.GetTileControl(row * image.GetXTiles() + column)->DirtyTile(present);
        DrawInBoundTile(copy, false, in_range);
        present->Unlock();
        continue;
      }
      info.walk_tiles[0] = present;
      info.tile_left = static_cast<SInt16>(column * kTile);
      info.tile_top = static_cast<SInt16>(row * kTile);
      info.tile_column = static_cast<SInt16>(column);
      info.tile_row = static_cast<SInt16>(row);
      if (BindTile(&info, 0, false)) {
        DrawInBoundTile(copy, false, in_range);
        if (!keep_bound_) ReleaseBoundTile();
      }
      // Binding may have loaded the tile the walk could not: the walk gives back the lock of what its
      // record holds.
      if (info.walk_tiles[0] != nullptr) info.walk_tiles[0]->Unlock();
    }
  }
}

void CBilinearWarpRenderer::RasterizeTriangleTileProc(contextinfo* context, tileinfo* tile) {
  auto* walk = static_cast<TriangleWalk*>(context->data);
  CBilinearWarpRenderer* r = walk->renderer;
  if (!r->BindTile(tile, context->selector, context->flag)) return;
  r->DrawInBoundTile(*walk->triangle, context->flag, walk->in_range);
  if (!r->keep_bound_) r->ReleaseBoundTile();
}

// Inline in the tile procedure, its one caller.
[[gnu::always_inline]] inline bool CBilinearWarpRenderer::BindTile(tileinfo* tile, SInt16 selector, bool depth) {
  UnbindTile();
  picture* p = target_;
  BoundTile& b = bound_;
  b.selector = selector;
  b.depth = depth;
  b.byte_mask = selector == 2 && tile->tile_width != kTile;
  b.mask_byte_only = selector == 2;
  // A tile the walk could not load is loaded here: no span of a tile given back may wait past that.
  const auto writable = [&](int slot) {
    if (tile->walk_tiles[slot] == nullptr) FlushLooseSpans();
    return writable_tile(tile, slot);
  };
  // The tile's buffer, rows from the top: kTile rows of the tile's width in mask bytes, or of kTile colour
  // pixels.
  ITile* t;
  SInt32 view_width, row_step;
  if (b.byte_mask) {
    t = writable(0);
    if (t == nullptr) return false;
    view_width = row_step = tile->tile_width;
  } else {
    if (depth && tile->walk_tiles[0] == nullptr) return false;  // the colour tile under the depth tile is missing
    t = writable(depth ? 2 : 0);
    if (t == nullptr) return false;
    view_width = kTile;
    row_step = kTile * static_cast<SInt32>(sizeof(UInt32));
  }
  // The part of an edge tile that lies inside the picture, and the buffer's rectangle within it (both
  // start at 0, 0).
  b.clip = CRect(0, 0, p->height - tile->tile_top, p->width - tile->tile_left);
  b.view_clip = CRect(0, 0, std::min<SInt32>(kTile, b.clip.bottom), std::min(view_width, b.clip.right));
  b.left = tile->tile_left;
  b.top = tile->tile_top;
  b.origin = CVector2D(static_cast<float>(b.left), static_cast<float>(b.top));
  b.offset_x = b.offset_y = 0;
  b.offset_picture = nullptr;
  if (p != static_cast<picture*>(canvas_) || depth || b.byte_mask) {
    b.offset_x = static_cast<SInt16>(tile->tile_left + p->offset_h);
    b.offset_y = static_cast<SInt16>(tile->tile_top + p->offset_v);
    b.offset_picture = canvas_;
  }
  // The walk cuts a rectangle into tiles by truncating division (toward zero): the positions it puts in
  // this tile's column and row, the first column and row taking the few negative ones too.
  const SInt32 column = tile->tile_column, row = tile->tile_row, width = tile->tile_width;
  b.x_lo = column == 0 ? 1 - width : column * width;
  b.x_hi = column * width + width;
  b.y_lo = row == 0 ? 1 - kTile : row * kTile;
  b.y_hi = row * kTile + kTile;
  b.well_limits[0] = -b.x_lo;
  b.well_limits[1] = -b.y_lo;
  b.well_limits[2] = b.x_hi;
  b.well_limits[3] = b.y_hi;
  RowTarget& target = bound_target_;
  target.row0 = reinterpret_cast<UInt8*>(t->GetData());
  target.row_step = row_step;
  target.kind = b.byte_mask        ? RowTarget::Kind::kBytes
                : b.mask_byte_only ? RowTarget::Kind::kMaskInPixels
                                   : RowTarget::Kind::kPixels;
  target.clip = b.view_clip;
  target.origin_x = b.left;
  target.origin_y = b.top;
  target.offset_x = static_cast<SInt16>(b.offset_x - b.left);
  target.offset_y = static_cast<SInt16>(b.offset_y - b.top);
  target.offset_picture = b.offset_picture;
  const auto small = [](SInt32 v) { return v > -2 * kFastLimit && v < 2 * kFastLimit; };
  bound_in_range_ = small(b.left) && small(b.top);
  b.tile = t;
  // Kept past this walk: a lock of its own keeps the tile resident.
  b.locked = keep_bound_;
  if (b.locked) t->Lock();
  return true;
}

void CBilinearWarpRenderer::DrawInBoundTile(const TBilinearTriangle& triangle, bool depth, bool in_range) {
  const BoundTile& b = bound_;
  CPoint2D local[3];
  for (int i = 0; i < 3; ++i) local[i] = triangle.dst[i] - b.origin;
  if (in_range && bound_in_range_) {
    // Numbers of at most 3 kFastLimit: the x range's test without its checks for large values.
    const float min_x = std::min(std::min(local[0].x, local[1].x), local[2].x);
    const float max_x = std::max(std::max(local[0].x, local[1].x), local[2].x);
    if (RangeHoldsAColumn(min_x, max_x)) ScanTriangle<true>(local, triangle.src, bound_target_, depth);
  } else {
    const TBilinearTriangle t{{local[0], local[1], local[2]}, {triangle.src[0], triangle.src[1], triangle.src[2]}};
    if (HoldsAColumn(t)) ScanTriangle<false>(t.dst, t.src, bound_target_, depth);
  }
}

void CBilinearWarpRenderer::ReleaseBoundTile() {
  FlushSpans();
  UnbindTile();
}

void CBilinearWarpRenderer::UnbindTile() {
  loose_spans_ |= queued_ != 0;
  if (bound_.tile != nullptr && bound_.locked) bound_.tile->Unlock();
  bound_.tile = nullptr;
}

inline bool CBilinearWarpRenderer::AreaInBoundTile(const Rect& area) const {
  const BoundTile& b = bound_;
  if (b.tile == nullptr) return false;
  const auto in = [](SInt32 v, SInt32 lo, SInt32 hi) { return v >= lo && v < hi; };
  return in(area.left, b.x_lo, b.x_hi) && in(area.right - 1, b.x_lo, b.x_hi) && in(area.top, b.y_lo, b.y_hi) &&
         in(area.bottom - 1, b.y_lo, b.y_hi);
}

CBilinearWarpRenderer::RowTarget CBilinearWarpRenderer::LowLevelTarget(SInt16 offset_x, SInt16 offset_y,
                                                                       picture* offset_picture) const {
  RowTarget target;
  if (low_picture_ != nullptr) {
    target.row0 = reinterpret_cast<UInt8*>(low_picture_->RowPointer(0));
    target.row_step = low_picture_->bucket.RowInc();
    target.kind = mask_byte_only_ ? RowTarget::Kind::kMaskInPixels : RowTarget::Kind::kPixels;
  } else if (low_mask_ != nullptr) {
    target.row0 = low_mask_->RowPointer(0);
    target.row_step = low_mask_->bucket.RowInc();
    target.kind = RowTarget::Kind::kBytes;
  }
  target.clip = clip_;
  target.origin_x = origin_x_;
  target.origin_y = origin_y_;
  target.offset_x = static_cast<SInt16>(offset_x - origin_x_);
  target.offset_y = static_cast<SInt16>(offset_y - origin_y_);
  target.offset_picture = offset_picture;
  return target;
}

void CBilinearWarpRenderer::RasterizeTriangle(const TBilinearTriangle* triangle, SInt16 offset_x, SInt16 offset_y,
                                              picture* offset_picture, bool depth) {
  ScanTriangle<false>(triangle->dst, triangle->src, LowLevelTarget(offset_x, offset_y, offset_picture), depth);
  FlushSpans();
}

namespace {

// An edge of a triangle from its upper end a to its lower end: the x of a row is worked out from a (exact
// where the crossing is a whole or dyadic position), so that an edge shared by two triangles, or split at
// its midpoints in a neighbouring sub-quad, gives both sides the same x and the fill rule writes its
// pixels once.
struct EdgeLine {
  CPoint2D a;
  double dx;
  float dy;
  float X(SInt32 row) const {
    return static_cast<float>(a.x + ((row - static_cast<double>(a.y)) * dx) / static_cast<double>(dy));
  }
};

// An edge is taken only for rows it lies on, rows from the ceiling of its upper end's y below that of its
// lower end's: it is never level, and its dy never zero (the general rule's 1 for a level edge is not
// needed).
EdgeLine edge_line(CPoint2D a, CPoint2D b) { return {a, static_cast<double>(b.x) - a.x, b.y - a.y}; }

// A row's ends between two edges: their x and the first and the last-but-one pixel inside the clip.
struct RowEnds {
  float left_x, right_x;
  SInt32 x0, x1;
};

template <bool kInRange>
inline RowEnds row_ends(const EdgeLine& long_line, const EdgeLine& short_line, bool long_is_left, const CRect& clip,
                        SInt32 row) {
  const float lx = long_line.X(row), sx = short_line.X(row);
  RowEnds e;
  e.left_x = long_is_left ? lx : sx;
  e.right_x = long_is_left ? sx : lx;
  e.x0 = std::max<SInt32>(ceiling<kInRange>(e.left_x), clip.left);
  e.x1 = std::min<SInt32>(ceiling<kInRange>(e.right_x), clip.right);
  return e;
}

using Doubles2 = double __attribute__((vector_size(16)));
using Floats2 = float __attribute__((vector_size(8)));
using Ints2 = SInt32 __attribute__((vector_size(8)));

// The left and the right edge of a part side by side, for coordinates of at most 3 kFastLimit: both ends
// of a row in one go, lane by lane the very operations of EdgeLine::X and CeilingInRange.
struct EdgePair {
  Doubles2 ax, ay, dx, dy;
  EdgePair(const EdgeLine& left, const EdgeLine& right)
      : ax{left.a.x, right.a.x}, ay{left.a.y, right.a.y}, dx{left.dx, right.dx}, dy{left.dy, right.dy} {}
  // kClip: the ends held to the clip's columns (else they lie within them already).
  template <bool kClip>
  RowEnds Ends(SInt32 row, const CRect& clip) const {
    const double r = row;
    const Doubles2 rows = {r, r};
    const Floats2 x = __builtin_convertvector(ax + ((rows - ay) * dx) / dy, Floats2);
    const Ints2 t = __builtin_convertvector(x, Ints2);
    const Ints2 ceiling = t - (__builtin_convertvector(t, Floats2) < x);  // a true comparison is -1
    if constexpr (!kClip) return {x[0], x[1], ceiling[0], ceiling[1]};
    return {x[0], x[1], std::max<SInt32>(ceiling[0], clip.left), std::min<SInt32>(ceiling[1], clip.right)};
  }
};

// The vertices d[k0], d[k1] and d[k2] sorted by y: the indices of the top, the middle and the bottom one.
struct YOrder {
  int top, mid, bot;
};
template <int k0, int k1, int k2>
[[gnu::always_inline]] inline YOrder y_order(const CPoint2D* d) {
  if (d[k0].y < d[k1].y) {
    if (d[k1].y < d[k2].y) return {k0, k1, k2};
    if (d[k0].y < d[k2].y) return {k0, k2, k1};
    return {k2, k0, k1};
  }
  if (d[k2].y < d[k1].y) return {k2, k1, k0};
  if (d[k2].y < d[k0].y) return {k1, k2, k0};
  return {k1, k0, k2};
}

}  // namespace

template <bool kInRange, int k0, int k1, int k2, bool kWithinClip, bool kOneRow>
void CBilinearWarpRenderer::ScanTriangle(const CPoint2D* d, const CPoint2D* s, const RowTarget& target, bool depth) {
  // Vertices sorted by y: top, middle, bottom. A triangle of a single row inside the clip (most of a
  // warp's small ones) is drawn here; the rest go to ScanFewRows or ScanRows, whose set-up a single row
  // would not use.
  const auto [it, im, ib] = y_order<k0, k1, k2>(d);
  const CPoint2D top = d[it], mid = d[im], bot = d[ib];
  const CRect& clip = target.clip;

  SInt32 ytop, ymid, ybot;
  if constexpr (kInRange) {
    // The fourth lane, unused, a copy of the third: no lane to zero.
    const Ints4 up = ceilings_inside(Floats4{top.y, mid.y, bot.y, bot.y});
    ytop = up[0], ymid = up[1], ybot = up[2];
  } else {
    ytop = trueceiling(top.y), ymid = trueceiling(mid.y), ybot = trueceiling(bot.y);
  }
  constexpr bool kClip = !kWithinClip;
  if (ybot == ytop || (kClip && ytop >= clip.bottom)) return;
  // The first row inside the clip and the end of the rows; a single row lies in the upper part when it
  // is above the middle vertex's row (the clip's bottom lies below it).
  const SInt32 row = kClip ? std::max<SInt32>(ytop, clip.top) : ytop;
  const SInt32 lower_end = kClip ? std::min<SInt32>(ybot, clip.bottom) : ybot;
  if (row + 1 == lower_end) {
    if (row < ymid)
      ScanOneRow<kInRange, kClip, true>(top, mid, bot, &s[it], &s[im], &s[ib], row, target, depth);
    else
      ScanOneRow<kInRange, kClip, false>(top, mid, bot, &s[it], &s[im], &s[ib], row, target, depth);
    return;
  }
  // The single row's copy leaves any other triangle to the general one, out of line, so that the set-up
  // of the row loops stays out of the single row's way.
  if constexpr (kOneRow) {
    ScanTriangle<kInRange, k0, k1, k2, kWithinClip>(d, s, target, depth);
  } else {
    // Up to kFewRows rows (most of the rest) take a copy of their own: every row's ends first, in lanes,
    // and the (u, v) only if a row holds a pixel (many hold none).
    if (kInRange && lower_end - row <= kFewRows) {
      ScanFewRows<kClip>(top, mid, bot, &s[it], &s[im], &s[ib], row, lower_end, ymid, target, depth);
      return;
    }
    ScanRows<kInRange, kWithinClip>(top, mid, bot, s[it], s[im], s[ib], ytop, ymid, ybot, target, depth);
  }
}

namespace {

// One bit a lane, lane 0 the lowest: the lanes that are true (-1).
inline int lane_bits(Ints4 lanes) {
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(lanes)));
#else
  return (lanes[0] & 1) | (lanes[1] & 2) | (lanes[2] & 4) | (lanes[3] & 8);
#endif
}

}  // namespace

// The spans of a triangle of a few rows from `row` (the middle vertex's row `middle_row`), its sources ts,
// ms and bs and its vertices' y given: row + k's left end in xs and ups at kStride x k, its right end beside
// it (after it when `left_lane` is 0, before it when 1), drawn where bit kBits x k of `drawn` is set, for
// the `count` rows whose ends are worked out. The (u, v) of the long edge and of the row's short edge step
// as ScanRows steps them: from the values at a part's first row (the long edge's at the first row), one
// step a row.
template <int kStride, int kBits>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::DrawFewRowSpans(
    const RowTarget& target, CPoint2D ts, CPoint2D ms, CPoint2D bs, float top_y, float mid_y, float bot_y,
    SInt32 row, SInt32 middle_row, SInt32 count, const float* xs, const SInt32* ups, int left_lane, unsigned drawn,
    bool depth, bool queue) {
  const float long_dy = bot_y - top_y, upper_dy = mid_y - top_y, lower_dy = bot_y - mid_y;
  // The long edge's (u, v) in lanes 0 and 1, the short edge's in 2 and 3.
  const Floats4 lower_steps =
      Floats4{bs.x - ts.x, bs.y - ts.y, bs.x - ms.x, bs.y - ms.y} / Floats4{long_dy, long_dy, lower_dy, lower_dy};
  const float t = static_cast<float>(row) - top_y;
  Floats4 steps, at;
  if (row < middle_row) {
    steps =
        Floats4{bs.x - ts.x, bs.y - ts.y, ms.x - ts.x, ms.y - ts.y} / Floats4{long_dy, long_dy, upper_dy, upper_dy};
    at = Floats4{ts.x, ts.y, ts.x, ts.y} + Floats4{t, t, t, t} * steps;
  } else {
    steps = lower_steps;
    const float short_t = static_cast<float>(row) - mid_y;
    at = Floats4{ts.x, ts.y, ms.x, ms.y} + Floats4{t, t, short_t, short_t} * steps;
  }
  // The (u, v) of row k from those of the row before.
  const auto step_to = [&](SInt32 k) __attribute__((always_inline)) {
    at += steps;
    if (row + k == middle_row) {  // the lower part's first row
      const float short_t = static_cast<float>(middle_row) - mid_y;
      at = __builtin_shufflevector(
          at, Floats4{ms.x, ms.y, ms.x, ms.y} + Floats4{short_t, short_t, short_t, short_t} * lower_steps, 0, 1, 6, 7);
      steps = lower_steps;
    }
  };
  // The loop compiled for each side the long edge lies on.
  const auto rows = [&]<int kLeft>() __attribute__((always_inline)) {
    if (queue) {
      // Every row's span is written to the queue and counted where it is drawn: no branch on which rows
      // hold pixels, and the loop's end known from the rows' count, not from the ends' divisions.
      for (SInt32 k = 0;;) {
        const int l = kStride * k, r = l + 1 - 2 * kLeft;
        const unsigned counted = (drawn >> (kBits * k)) & 1;
        if constexpr (kLeft == 0)
          QueueSpan(target, row + k, ups[l], ups[r], xs[l], at[0], at[1], xs[r], at[2], at[3], counted);
        else
          QueueSpan(target, row + k, ups[l], ups[r], xs[l], at[2], at[3], xs[r], at[0], at[1], counted);
        if (++k == count) break;
        step_to(k);
      }
      return;
    }
    for (SInt32 k = 0;;) {
      if ((drawn & 1) != 0) {
        const int l = kStride * k, r = l + 1 - 2 * kLeft;
        if constexpr (kLeft == 0)
          DrawSpan(target, row + k, ups[l], ups[r], xs[l], at[0], at[1], xs[r], at[2], at[3], depth, queue);
        else
          DrawSpan(target, row + k, ups[l], ups[r], xs[l], at[2], at[3], xs[r], at[0], at[1], depth, queue);
      }
      drawn >>= kBits;
      if (drawn == 0) break;
      ++k;
      step_to(k);
    }
  };
  if (left_lane == 0)
    rows.template operator()<0>();
  else
    rows.template operator()<1>();
}

template <bool kClip>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::ScanFewRows(CPoint2D top, CPoint2D mid, CPoint2D bot,
                                                                      const CPoint2D* top_s, const CPoint2D* mid_s,
                                                                      const CPoint2D* bot_s, SInt32 row, SInt32 end,
                                                                      SInt32 ymid, const RowTarget& target,
                                                                      bool depth) {
  const float cross = (bot - top).Cross(mid - top);
  if (!(std::fabs(cross) > 0.0f)) return;  // zero, or not a number
  const bool long_is_left = cross < 0.0f;
  // ScanRows' ends of each row: the long edge's x in lane 0, the row's short edge's in lane 1 (the upper
  // edge, top to mid, above the middle vertex's row, the lower edge, mid to bot, from it on). Each lane
  // takes the very operations of EdgeLine::X from the edge's upper end.
  struct Lanes {
    Doubles2 ax, ay, dx, dy;
    Floats2 X(SInt32 r) const {
      const double rd = r;
      return __builtin_convertvector(ax + ((Doubles2{rd, rd} - ay) * dx) / dy, Floats2);
    }
  };
  const auto to_doubles = [](CPoint2D p) { return __builtin_convertvector(Floats2{p.x, p.y}, Doubles2); };
  const Doubles2 t2 = to_doubles(top), m2 = to_doubles(mid), b2 = to_doubles(bot);
  // Two edges from their upper ends (ax, ay) to their lower ends' x, their dy taken in float.
  const auto edges = [](Doubles2 ax, Doubles2 ay, Doubles2 bx, Floats2 dy) {
    return Lanes{ax, ay, bx - ax, __builtin_convertvector(dy, Doubles2)};
  };
  const Floats2 upper_dy = Floats2{bot.y, mid.y} - Floats2{top.y, top.y};
  const Floats2 lower_dy = Floats2{bot.y, bot.y} - Floats2{top.y, mid.y};
  const Lanes upper = edges(__builtin_shufflevector(t2, t2, 0, 0), __builtin_shufflevector(t2, t2, 1, 1),
                            __builtin_shufflevector(b2, m2, 0, 2), upper_dy);
  const Lanes lower = edges(__builtin_shufflevector(t2, m2, 0, 2), __builtin_shufflevector(t2, m2, 1, 3),
                            __builtin_shufflevector(b2, b2, 0, 0), lower_dy);
  const auto ends_of = [&](SInt32 r) { return r < ymid ? upper.X(r) : lower.X(r); };
  // Two rows a vector: the ends of row k in lanes 2k and 2k + 1, their ceilings held to the clip.
  const auto ceilings_of = [&](Floats4 x) {
    Ints4 up = ceilings_inside(x);
    if constexpr (kClip) {
      const CRect& clip = target.clip;
      constexpr SInt32 kNone = 1 << 30;
      const Ints4 low =
          long_is_left ? Ints4{clip.left, -kNone, clip.left, -kNone} : Ints4{-kNone, clip.left, -kNone, clip.left};
      const Ints4 high =
          long_is_left ? Ints4{kNone, clip.right, kNone, clip.right} : Ints4{clip.right, kNone, clip.right, kNone};
      up = up < low ? low : up;
      up = up > high ? high : up;
    }
    return up;
  };
  // A row holds a pixel when its right end's ceiling lies above its left end's: lane 2k (long edge on the
  // left) or 2k + 1 (on the right) of the comparison with the lanes swapped.
  const int left_lane = long_is_left ? 0 : 1;
  const auto drawn_of = [&](Ints4 up) {
    return (lane_bits(__builtin_shufflevector(up, up, 1, 0, 3, 2) > up) >> left_lane) & 5;
  };
  alignas(16) float xs[2 * kFewRows];
  alignas(16) SInt32 ups[2 * kFewRows];
  const Floats2 first_ends = ends_of(row), second_ends = ends_of(row + 1);
  const Floats4 near_x = __builtin_shufflevector(first_ends, second_ends, 0, 1, 2, 3);
  const Ints4 near_up = ceilings_of(near_x);
  std::memcpy(xs, &near_x, sizeof near_x);
  std::memcpy(ups, &near_up, sizeof near_up);
  unsigned drawn = static_cast<unsigned>(drawn_of(near_up));
  // The next rows two at a time (the last of an odd count a copy of the one before, left unused).
  const SInt32 count = end - row;
  for (SInt32 k = 2; k < count; k += 2) {
    const Floats2 even_ends = ends_of(row + k), odd_ends = k + 1 < count ? ends_of(row + k + 1) : even_ends;
    const Floats4 x = __builtin_shufflevector(even_ends, odd_ends, 0, 1, 2, 3);
    const Ints4 up = ceilings_of(x);
    std::memcpy(xs + 2 * k, &x, sizeof x);
    std::memcpy(ups + 2 * k, &up, sizeof up);
    drawn |= static_cast<unsigned>(drawn_of(up) & (k + 1 < count ? 5 : 1)) << (2 * k);
  }
  if (drawn == 0) return;
  DrawFewRowSpans<2, 2>(target, *top_s, *mid_s, *bot_s, top.y, mid.y, bot.y, row, ymid, count, xs + left_lane,
                        ups + left_lane, left_lane, drawn, depth, QueuesSpans(target));
}

#if defined(__x86_64__)
namespace {

using Doubles4 = double __attribute__((vector_size(32)));

}  // namespace

__attribute__((target("avx2"))) void CBilinearWarpRenderer::ScanLeafPair(const CPoint2D* l, const CPoint2D* s,
                                                                         bool depth) {
  const RowTarget& target = bound_target_;
  const YOrder o[2] = {y_order<0, 1, 3>(l), y_order<3, 1, 2>(l)};
  // The vertices by role, each vector the two triangles' points (x, y) side by side.
  static_assert(sizeof(CPoint2D) == 2 * sizeof(float));
  // Each point read as the bits of a double, straight into its half (no vector assembled in memory).
  const auto points = [&](int a, int b) __attribute__((always_inline, target("avx2"))) {
    double first, second;
    std::memcpy(&first, &l[a], sizeof first);
    std::memcpy(&second, &l[b], sizeof second);
    return reinterpret_cast<Floats4>(_mm_setr_pd(first, second));
  };
  const Floats4 tops = points(o[0].top, o[1].top), mids = points(o[0].mid, o[1].mid),
                bots = points(o[0].bot, o[1].bot);
  // Lanes 0 and 1 the first triangle's, 2 and 3 the second's: its top's (top_*), the far ends of its long
  // and upper edges (far_*), the upper ends of its long and lower edges (near_*) and its bottom's (bot_*).
  const Floats4 top_x = __builtin_shufflevector(tops, tops, 0, 0, 2, 2);
  const Floats4 top_y = __builtin_shufflevector(tops, tops, 1, 1, 3, 3);
  const Floats4 far_x = __builtin_shufflevector(bots, mids, 0, 4, 2, 6);
  const Floats4 far_y = __builtin_shufflevector(bots, mids, 1, 5, 3, 7);
  const Floats4 near_x = __builtin_shufflevector(tops, mids, 0, 4, 2, 6);
  const Floats4 near_y = __builtin_shufflevector(tops, mids, 1, 5, 3, 7);
  const Floats4 bot_x = __builtin_shufflevector(bots, bots, 0, 0, 2, 2);
  const Floats4 bot_y = __builtin_shufflevector(bots, bots, 1, 1, 3, 3);
  // The ceilings of the top and middle y (as near_y) and of the bottom y of each.
  const Ints4 near_rows = ceilings_inside(near_y), bot_rows = ceilings_inside(bot_y);
  const SInt32 ytop[2] = {near_rows[0], near_rows[2]}, ymid[2] = {near_rows[1], near_rows[3]};
  const SInt32 n0 = bot_rows[0] - ytop[0], n1 = bot_rows[2] - ytop[1];
  // A triangle of one row, or of more than kFewRows: each on its own.
  constexpr UInt32 kSpread = kFewRows - 2;
  if (static_cast<UInt32>(n0 - 2) > kSpread || static_cast<UInt32>(n1 - 2) > kSpread) {
    ScanTriangle<true, 0, 1, 3, true>(l, s, target, depth);
    ScanTriangle<true, 3, 1, 2, true>(l, s, target, depth);
    return;
  }
  // ScanFewRows' ends of each row, a row of each triangle in the same lanes: the first triangle's long
  // edge (top to bottom) in lane 0 and its short edge in lane 1, the second's in lanes 2 and 3. The short
  // edge is the upper one (top to middle) above the middle vertex's row and the lower one (middle to
  // bottom) from it on; each lane takes the very operations of EdgeLine::X from the edge's upper end.
  // The long and upper edges' x and y from the top in float; the cross product of (bot - top) and
  // (mid - top) of each, its two products side by side.
  const Floats4 far_dx = far_x - top_x, far_dy = far_y - top_y;
  const Floats4 products = far_dx * __builtin_shufflevector(far_dy, far_dy, 1, 0, 3, 2);
  const float cross[2] = {products[0] - products[1], products[2] - products[3]};
  // The lane of a row's left end within its triangle's pair: the long edge's (0) or the short edge's.
  const int left[2] = {cross[0] < 0.0f ? 0 : 1, cross[1] < 0.0f ? 0 : 1};
  // Each lane's coordinates widened exactly, a difference of y taken in float first.
  // Widening in one 256-bit conversion (exact).
  const auto widened = [](auto v) __attribute__((always_inline, target("avx2"))) {
    if constexpr (std::is_same_v<decltype(v), Ints4>)
      return reinterpret_cast<Doubles4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
    else
      return reinterpret_cast<Doubles4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
  };
  const Doubles4 upper_ax = widened(top_x);
  const Doubles4 upper_ay = widened(top_y);
  const Doubles4 upper_dx = widened(far_x) - upper_ax;
  const Doubles4 upper_dy = widened(far_dy);
  const Doubles4 lower_ax = widened(near_x);
  const Doubles4 lower_ay = widened(near_y);
  const Doubles4 lower_dx = widened(bot_x) - lower_ax;
  const Doubles4 lower_dy = widened(bot_y - near_y);
  const Doubles4 first_rows = widened(__builtin_shufflevector(near_rows, near_rows, 0, 0, 2, 2));
  const Doubles4 last_rows = widened(bot_rows - 1);
  const Doubles4 middle_rows = widened(__builtin_shufflevector(near_rows, near_rows, 1, 1, 3, 3));
  alignas(16) float xs[4 * kFewRows];
  alignas(16) SInt32 ups[4 * kFewRows];
  const SInt32 count = std::max(n0, n1);
  // Bit k of each lane: whether row k's ends in that lane and its neighbour hold a pixel. Row k of each
  // lane counted in double (whole numbers, exact).
  Ints4 row_bits = {0, 0, 0, 0}, bit = {1, 1, 1, 1};
  Doubles4 next_rows = first_rows;
  for (SInt32 k = 0; k < count; ++k) {
    // Past its last row a triangle takes its last row again, whose pixels are not drawn from there.
    const Doubles4 rows = next_rows < last_rows ? next_rows : last_rows;
    next_rows += 1.0;
    const auto upper = rows < middle_rows;
    const Doubles4 ax = upper ? upper_ax : lower_ax, ay = upper ? upper_ay : lower_ay;
    const Doubles4 dx = upper ? upper_dx : lower_dx, dy = upper ? upper_dy : lower_dy;
    const Floats4 x = __builtin_convertvector(ax + ((rows - ay) * dx) / dy, Floats4);
    const Ints4 up = ceilings_inside(x);
    std::memcpy(xs + 4 * k, &x, sizeof x);
    std::memcpy(ups + 4 * k, &up, sizeof up);
    // A row holds a pixel when its right end's ceiling lies above its left end's.
    row_bits |= (__builtin_shufflevector(up, up, 1, 0, 3, 2) > up) & bit;
    bit += bit;
  }
  // Each triangle's rows, from the lane of its left end.
  unsigned drawn0 = static_cast<unsigned>(row_bits[left[0]]), drawn1 = static_cast<unsigned>(row_bits[2 + left[1]]);
  // A triangle of zero area (or not a number) draws nothing.
  drawn0 &= std::fabs(cross[0]) > 0.0f ? (1u << n0) - 1 : 0u;
  drawn1 &= std::fabs(cross[1]) > 0.0f ? (1u << n1) - 1 : 0u;
  if ((drawn0 | drawn1) == 0) return;
  const bool queue = QueuesSpans(target);
  if (queue) {
    // The common case, colour spans for the queue: both triangles' spans at once, written straight into
    // their places in it, the first triangle's before the second's. Lanes 0 to 3 hold the first
    // triangle's (u, v) of its long and short edge as DrawFewRowSpans steps them, lanes 4 to 7 the
    // second's; a row of each gives the two spans' (u, v) and steps in one division, each lane the very
    // float operations of DrawFewRowSpans and DrawSpan. A queue without room for them all is handed on
    // first: the plain span procedure's pixels depend on the spans' order alone, not on its batches.
    const int first_count = __builtin_popcount(drawn0), total = first_count + __builtin_popcount(drawn1);
    if (queued_ + total > kQueuedSpans) FlushSpans();
    TWarpSpan* out[2] = {queue_ + queued_, queue_ + queued_ + first_count};
    queued_ += total;
    using Floats8 = float __attribute__((vector_size(32)));
    using Ints8 = SInt32 __attribute__((vector_size(32)));
    // A source point of each triangle, each (x, y) twice in its triangle's lanes.
    const auto sources = [&](int a, int b) __attribute__((always_inline, target("avx2"))) {
      double p, q;
      std::memcpy(&p, &s[a], sizeof p);
      std::memcpy(&q, &s[b], sizeof q);
      return reinterpret_cast<Floats8>(_mm256_set_m128d(_mm_set1_pd(q), _mm_set1_pd(p)));
    };
    const Floats8 ts = sources(o[0].top, o[1].top), ms = sources(o[0].mid, o[1].mid),
                  bs = sources(o[0].bot, o[1].bot);
    // Each triangle's y of its top, middle and bottom, and its (long, short) pairs of divisors.
    const Floats8 top_y = __builtin_shufflevector(tops, tops, 1, 1, 1, 1, 3, 3, 3, 3);
    const Floats8 mid_y = __builtin_shufflevector(mids, mids, 1, 1, 1, 1, 3, 3, 3, 3);
    const Floats8 bot_y = __builtin_shufflevector(bots, bots, 1, 1, 1, 1, 3, 3, 3, 3);
    const Floats8 long_dy = bot_y - top_y;
    constexpr int kShort = 0xCC;  // the short edge's lanes of both triangles
    const auto short_lanes = [&](Floats8 long_lanes, Floats8 short_values)
                                 __attribute__((always_inline, target("avx2"))) {
      return reinterpret_cast<Floats8>(_mm256_blend_ps(reinterpret_cast<__m256>(long_lanes),
                                                       reinterpret_cast<__m256>(short_values), kShort));
    };
    const Floats8 upper_steps = (short_lanes(bs, ms) - ts) / short_lanes(long_dy, mid_y - top_y);
    const Floats8 lower_steps = (bs - short_lanes(ts, ms)) / short_lanes(long_dy, bot_y - mid_y);
    // The first and the middle vertex's row of each in float (near_rows holds them as integers).
    const Floats4 row_floats = __builtin_convertvector(near_rows, Floats4);
    const Floats8 rows = __builtin_shufflevector(row_floats, row_floats, 0, 0, 0, 0, 2, 2, 2, 2);
    const Floats8 middle_rows = __builtin_shufflevector(row_floats, row_floats, 1, 1, 1, 1, 3, 3, 3, 3);
    const Floats8 t = rows - top_y;
    // A triangle whose first row is its middle vertex's row or below starts in its lower part.
    const Ints4 lower_pair = __builtin_shufflevector(near_rows, near_rows, 0, 2, 0, 2) >=
                             __builtin_shufflevector(near_rows, near_rows, 1, 3, 1, 3);
    const Ints8 lower = __builtin_shufflevector(lower_pair, lower_pair, 0, 0, 0, 0, 1, 1, 1, 1);
    Floats8 steps = lower ? lower_steps : upper_steps;
    Floats8 at = (lower ? short_lanes(ts, ms) : ts) + (lower ? short_lanes(t, rows - mid_y) : t) * steps;
    // The short lanes at the middle vertex's row, where a triangle's lower part begins.
    const Floats8 middle_at = ms + (middle_rows - mid_y) * lower_steps;
    const SInt32 middle_k[2] = {ymid[0] - ytop[0], ymid[1] - ytop[1]};
    // The lanes of each row's left and right end in xs and ups (`ends`), and of the (u, v) of its left
    // and right end in `at` (`sides`: left in lanes 0 to 3, right in 4 to 7), by the sides of the long
    // edges: bit 0 the first triangle's left lane, bit 1 the second's.
    alignas(16) static constexpr SInt32 kEnds[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}, {1, 0, 3, 2}};
    alignas(32) static constexpr SInt32 kSides[4][8] = {
        {0, 1, 4, 5, 2, 3, 6, 7}, {2, 3, 4, 5, 0, 1, 6, 7}, {0, 1, 6, 7, 2, 3, 4, 5}, {2, 3, 6, 7, 0, 1, 4, 5}};
    const int sides_of = left[0] + 2 * left[1];
    const __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(kEnds[sides_of]));
    const __m256i sides = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSides[sides_of]));
    UInt8* const row0[2] = {target.row0 + static_cast<ptrdiff_t>(ytop[0]) * target.row_step,
                            target.row0 + static_cast<ptrdiff_t>(ytop[1]) * target.row_step};
    const ptrdiff_t row_step = target.row_step;
    // Every row of the taller triangle is worked out, and each triangle's span written where its next one
    // goes, or, on a row it does not draw, into a spare slot (whose pixel address is only prefetched, never
    // read): no branch on which rows hold pixels, and the loop's end known from the rows' count alone, not
    // from the ends' divisions.
    const SInt32 last = count - 1;
    TWarpSpan spare;
    // At the middle vertex's row of a triangle its short lanes of `at` take middle_at, and all its lanes of
    // `steps` the lower part's steps.
    const __m256i at_rows = _mm256_setr_epi32(-1, -1, middle_k[0], middle_k[0], -1, -1, middle_k[1], middle_k[1]);
    const __m256i step_rows = _mm256_setr_epi32(middle_k[0], middle_k[0], middle_k[0], middle_k[0], middle_k[1],
                                                middle_k[1], middle_k[1], middle_k[1]);
    for (SInt32 k = 0;;) {
      // (left x, right x) of each triangle, their ceilings, and the left and right ends' (u, v).
      const __m128 x = _mm_permutevar_ps(_mm_load_ps(xs + 4 * k), ends);
      const __m128i up = _mm_castps_si128(
          _mm_permutevar_ps(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(ups + 4 * k))), ends));
      const __m128 left_x = _mm_moveldup_ps(x);
      const __m128 width = _mm_sub_ps(_mm_movehdup_ps(x), left_x);
      const __m128 start = _mm_sub_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(up, _MM_SHUFFLE(2, 2, 0, 0))), left_x);
      const __m256 both = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(at), sides);
      const __m128 l = _mm256_castps256_ps128(both), r = _mm256_extractf128_ps(both, 1);
      const __m128 step = _mm_div_ps(_mm_sub_ps(r, l), width);
      const __m128 first = _mm_add_ps(l, _mm_mul_ps(start, step));
      static_assert(offsetof(TWarpSpan, dv) == offsetof(TWarpSpan, u) + 3 * sizeof(float));
      const auto put = [&]<int i>(unsigned drawn, __m128 values) __attribute__((always_inline, target("avx2"))) {
        const unsigned bit = (drawn >> k) & 1;
        TWarpSpan& span = bit != 0 ? *out[i] : spare;
        out[i] += bit;
        const SInt32 x0 = _mm_extract_epi32(up, 2 * i), x1 = _mm_extract_epi32(up, 2 * i + 1);
        span.pixel = reinterpret_cast<UInt32*>(row0[i] + k * row_step) + x0;
        __builtin_prefetch(span.pixel);  // the canvas line is read when the batch is mixed
        span.count = x1 - x0;
        _mm_storeu_ps(&span.u, values);
      };
      put.template operator()<0>(drawn0, _mm_movelh_ps(first, step));
      put.template operator()<1>(drawn1, _mm_movehl_ps(step, first));
      if (k == last) break;
      ++k;
      at += steps;
      const __m256i row = _mm256_set1_epi32(k);
      at = reinterpret_cast<Floats8>(_mm256_blendv_ps(reinterpret_cast<__m256>(at), reinterpret_cast<__m256>(middle_at),
                                                      _mm256_castsi256_ps(_mm256_cmpeq_epi32(row, at_rows))));
      steps = reinterpret_cast<Floats8>(_mm256_blendv_ps(reinterpret_cast<__m256>(steps),
                                                         reinterpret_cast<__m256>(lower_steps),
                                                         _mm256_castsi256_ps(_mm256_cmpeq_epi32(row, step_rows))));
    }
    if (queued_ == kQueuedSpans) FlushSpans();
    return;
  }
  // Each triangle's spans as ScanFewRows draws them, the first triangle's first.
  const auto spans = [&]<int i>(unsigned drawn) __attribute__((always_inline, target("avx2"))) {
    if (drawn == 0) return;
    DrawFewRowSpans<4, 1>(target, s[o[i].top], s[o[i].mid], s[o[i].bot], tops[2 * i + 1], mids[2 * i + 1],
                          bots[2 * i + 1], ytop[i], ymid[i], i == 0 ? n0 : n1, xs + 2 * i + left[i],
                          ups + 2 * i + left[i], left[i], drawn, depth, queue);
  };
  spans.template operator()<0>(drawn0);
  spans.template operator()<1>(drawn1);
}
#endif

template <bool kInRange, bool kClip, bool kUpper>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::ScanOneRow(CPoint2D top, CPoint2D mid, CPoint2D bot,
                                                                     const CPoint2D* top_source,
                                                                     const CPoint2D* mid_source,
                                                                     const CPoint2D* bot_source, SInt32 row,
                                                                     const RowTarget& target, bool depth) {
  // ScanRows' steps for a part's first row: the same edges, ends and (u, v) at the part's start.
  const float cross = (bot - top).Cross(mid - top);
  if (!(std::fabs(cross) > 0.0f)) return;  // zero, or not a number
  const bool long_is_left = cross < 0.0f;
  const EdgeLine long_line = edge_line(top, bot);
  const EdgeLine short_line = kUpper ? edge_line(top, mid) : edge_line(mid, bot);
  // (u, v) of the long edge and of the short edge at the row: (long u, long v, short u, short v).
  const auto sources_at = [&]() __attribute__((always_inline)) {
    const CPoint2D top_s = *top_source, mid_s = *mid_source, bot_s = *bot_source;
    const CPoint2D as = kUpper ? top_s : mid_s, bs = kUpper ? mid_s : bot_s;
    const float t = static_cast<float>(row) - top.y;
    const float short_t = kUpper ? t : static_cast<float>(row) - mid.y;
    const Floats4 steps = Floats4{bot_s.x - top_s.x, bot_s.y - top_s.y, bs.x - as.x, bs.y - as.y} /
                          Floats4{long_line.dy, long_line.dy, short_line.dy, short_line.dy};
    return Floats4{top_s.x, top_s.y, as.x, as.y} + Floats4{t, t, short_t, short_t} * steps;
  };
  if constexpr (kInRange) {
    if (QueuesSpans(target)) {
      // ScanOneRow's ends and DrawSpan's queued span, lane by lane the very same operations, with no branch
      // on the ends (whose long chain of divisions a mispredicted branch would wait for): the span is written
      // to the queue's next entry whether or not it holds a pixel, and counted only when it does.
      // The long edge's x in lane 0 and the short edge's in lane 1, as EdgePair::Ends takes them.
      const EdgePair pair(long_line, short_line);
      const double r = row;
      const Doubles2 rows = {r, r};
      const Floats2 x = __builtin_convertvector(pair.ax + ((rows - pair.ay) * pair.dx) / pair.dy, Floats2);
      const Ints2 t = __builtin_convertvector(x, Ints2);
      const Ints2 up = t - (__builtin_convertvector(t, Floats2) < x);  // a true comparison is -1
      // The lanes put in (left, right) order: as they are when the long edge lies on the left.
      const Ints2 long_left2 = Floats2{cross, cross} < Floats2{0.0f, 0.0f};
      const Floats2 x_swapped = __builtin_shufflevector(x, x, 1, 0);
      const Ints2 up_swapped = __builtin_shufflevector(up, up, 1, 0);
      const Floats2 ends_x = long_left2 ? x : x_swapped;
      Ints2 ends = long_left2 ? up : up_swapped;
      // Held to the clip's columns, as EdgePair::Ends holds them.
      if constexpr (kClip)
        ends = Ints2{std::max<SInt32>(ends[0], target.clip.left), std::min<SInt32>(ends[1], target.clip.right)};
      const Floats4 at = sources_at();
      // (left u, left v, right u, right v).
      const Ints4 long_left4 = Floats4{cross, cross, cross, cross} < Floats4{0.0f, 0.0f, 0.0f, 0.0f};
      const Floats4 at_swapped = __builtin_shufflevector(at, at, 2, 3, 0, 1);
      const Floats4 sides = long_left4 ? at : at_swapped;
      // DrawSpan's steps and first (u, v) in lanes 0 and 1: QueueSpan's, worked out in one set of lanes.
      const float left_x = ends_x[0];
      const float width = ends_x[1] - left_x;
      const Floats4 steps = (__builtin_shufflevector(sides, sides, 2, 3, 2, 3) - sides) / width;
      const float start = static_cast<float>(ends[0]) - left_x;
      const Floats4 first = sides + start * steps;
      const SInt32 queued = queued_;
      TWarpSpan& span = queue_[queued];
      UInt8* row_start = target.row0 + static_cast<ptrdiff_t>(row) * target.row_step;
      span.pixel = reinterpret_cast<UInt32*>(row_start) + ends[0];
      __builtin_prefetch(span.pixel);  // the canvas line is read when the batch is mixed: fetched from here
      span.count = ends[1] - ends[0];
      static_assert(offsetof(TWarpSpan, dv) == offsetof(TWarpSpan, u) + 3 * sizeof(float));
      const Floats4 values = __builtin_shufflevector(first, steps, 0, 1, 4, 5);
      std::memcpy(&span.u, &values, sizeof values);
      queued_ = queued + (ends[0] < ends[1] ? 1 : 0);
      if (queued_ == kQueuedSpans) FlushSpans();
      return;
    }
  }
  RowEnds e;
  if constexpr (kInRange) {
    const EdgePair pair = long_is_left ? EdgePair(long_line, short_line) : EdgePair(short_line, long_line);
    e = pair.template Ends<kClip>(row, target.clip);
  } else {
    e = row_ends<kInRange>(long_line, short_line, long_is_left, target.clip, row);
  }
  if (e.x0 >= e.x1) return;
  const bool queue = QueuesSpans(target);
  // The sources read only for a row with a pixel.
  const Floats4 at = sources_at();
  if (long_is_left)
    DrawSpan(target, row, e.x0, e.x1, e.left_x, at[0], at[1], e.right_x, at[2], at[3], depth, queue);
  else
    DrawSpan(target, row, e.x0, e.x1, e.left_x, at[2], at[3], e.right_x, at[0], at[1], depth, queue);
}

template <bool kInRange, bool kWithinClip>
[[gnu::always_inline]] inline void CBilinearWarpRenderer::ScanRows(CPoint2D top, CPoint2D mid, CPoint2D bot,
                                                                   CPoint2D top_s, CPoint2D mid_s, CPoint2D bot_s,
                                                                   SInt32 ytop, SInt32 ymid, SInt32 ybot,
                                                                   const RowTarget& target, bool depth) {
  const CRect& clip = target.clip;
  constexpr bool kClip = !kWithinClip;
  const float cross = (bot - top).Cross(mid - top);
  if (!(std::fabs(cross) > 0.0f)) return;  // zero, or not a number

  // The rows of the upper part lie between the long edge (top to bottom) and the upper edge, those of
  // the lower part between the long edge and the lower edge. The (u, v) of an edge's row steps by the
  // edge's per-row increments from its part's first row; rows that hold no pixel need only the edges' x.
  const bool long_is_left = cross < 0.0f;
  SInt32 row = kClip ? std::max<SInt32>(ytop, clip.top) : ytop;
  const SInt32 upper_end = kClip ? std::min<SInt32>(ymid, clip.bottom) : ymid;
  const SInt32 lower_end = kClip ? std::min<SInt32>(ybot, clip.bottom) : ybot;
  if (row >= upper_end && row >= lower_end) return;  // no row inside the clip
  const bool queue = QueuesSpans(target);
  const EdgeLine long_line = edge_line(top, bot);
  const float t = static_cast<float>(row) - top.y;

  // The row ends of row r between the long edge and a part's short edge, whose pair of edges (left, right)
  // is `pair`.
  const auto pair_of = [&](const EdgeLine& short_line) __attribute__((always_inline)) {
    return long_is_left ? EdgePair(long_line, short_line) : EdgePair(short_line, long_line);
  };
  const auto ends_on = [&](const EdgePair& pair, const EdgeLine& short_line, SInt32 r) __attribute__((always_inline)) {
    if constexpr (kInRange) return pair.template Ends<kClip>(r, clip);
    else return row_ends<kInRange>(long_line, short_line, long_is_left, clip, r);
  };
  // A part's per-row increments of (u, v) along both edges (long in lanes 0 and 1, short in 2 and 3), in
  // one division, and their values at the part's first row `first` (the long edge's at the triangle's).
  struct PartStart {
    Floats4 steps, at;
  };
  const auto part_start = [&]<bool upper>(const EdgeLine& short_line, SInt32 first) __attribute__((always_inline)) {
    const CPoint2D as = upper ? top_s : mid_s, bs = upper ? mid_s : bot_s;
    const float short_t = upper ? t : static_cast<float>(first) - mid.y;
    const Floats4 steps = Floats4{bot_s.x - top_s.x, bot_s.y - top_s.y, bs.x - as.x, bs.y - as.y} /
                          Floats4{long_line.dy, long_line.dy, short_line.dy, short_line.dy};
    return PartStart{steps, Floats4{top_s.x, top_s.y, as.x, as.y} + Floats4{t, t, short_t, short_t} * steps};
  };
  // The span of row r from its ends and the edges' (u, v) in lanes.
  const auto span = [&](SInt32 r, const RowEnds& e, const Floats4& at) __attribute__((always_inline)) {
    if (long_is_left)
      DrawSpan(target, r, e.x0, e.x1, e.left_x, at[0], at[1], e.right_x, at[2], at[3], depth, queue);
    else
      DrawSpan(target, r, e.x0, e.x1, e.left_x, at[2], at[3], e.right_x, at[0], at[1], depth, queue);
  };

  // (u, v) along an edge steps by the edge's per-row increments (the source's change over its dy) from the
  // value at its part's first row (the upper end's source plus t times the increment), in float, row
  // after row. Rows up to a part's first row with a pixel need only the edges' x; the (u, v) of that row
  // is reached by the same additions, one per row.
  // The long edge's (u, v) and increments sit in lanes 0 and 1, the short edge's in lanes 2 and 3: each
  // lane takes the very float operations of its own edge.
  const SInt32 first_row = row;
  bool long_ready = false;
  SInt32 long_at = first_row;  // the row the long lanes belong to
  Floats4 at = {0.0f, 0.0f, 0.0f, 0.0f}, steps = at;
  // The upper half (0) lies between the long edge and the upper edge, the lower half (1) between the long
  // edge and the lower edge. Each half is its own copy of the code, with its own edges and source ends
  // fixed: fewer values live across the halves' loops.
  const auto scan_part = [&]<int part>() __attribute__((always_inline)) {
    const SInt32 end = part == 0 ? upper_end : lower_end;
    if (row >= end) return;
    const EdgeLine short_line = part == 0 ? edge_line(top, mid) : edge_line(mid, bot);
    const SInt32 short_first = row;
    const EdgePair pair = pair_of(short_line);
    RowEnds e = ends_on(pair, short_line, row);
    while (e.x0 >= e.x1) {
      if (++row >= end) break;
      e = ends_on(pair, short_line, row);
    }
    if (row >= end) return;
    // The long lanes are kept from the upper part where it drew.
    const auto [part_steps, part_at] = part_start.template operator()<part == 0>(short_line, short_first);
    if (!long_ready) {
      at = part_at;
      steps = part_steps;
      long_ready = true;
    } else {
      at = Floats4{at[0], at[1], part_at[2], part_at[3]};
      steps = Floats4{steps[0], steps[1], part_steps[2], part_steps[3]};
    }
    // Adding -0 leaves every float as it is, zeros' signs too.
    const Floats4 long_steps = {steps[0], steps[1], -0.0f, -0.0f}, short_steps = {-0.0f, -0.0f, steps[2], steps[3]};
    for (; long_at < row; ++long_at) at += long_steps;
    for (SInt32 r = short_first; r < row; ++r) at += short_steps;
    for (;;) {
      if (e.x0 < e.x1) span(row, e, at);
      at += steps;
      if (++row >= end) break;
      e = ends_on(pair, short_line, row);
    }
    long_at = row;
  };
  scan_part.template operator()<0>();
  scan_part.template operator()<1>();
}

void CBilinearWarpRenderer::StripeBilinear(const TBilinearTriangle*, const TBilinearStripeState* stripe, bool depth) {
  DrawStripe(*stripe, depth);
}

void CBilinearWarpRenderer::DrawStripe(const TBilinearStripeState& stripe, bool depth) {
  const RowTarget target = LowLevelTarget(stripe.offset_x, stripe.offset_y, stripe.offset_picture);
  const SInt32 x0 = std::max<SInt32>(trueceiling(stripe.left_x), clip_.left);
  const SInt32 x1 = std::min<SInt32>(trueceiling(stripe.right_x), clip_.right);
  if (x0 >= x1) return;
  DrawSpan(target, stripe.row, x0, x1, stripe.left_x, stripe.left_u, stripe.left_v, stripe.right_x, stripe.right_u,
           stripe.right_v, depth, QueuesSpans(target));
  FlushSpans();
}

// A span queued for the plain span procedure: written to the queue's next entry, and counted (kept) only when
// `counted` is 1, so that the scans queue spans that may hold no pixel without a branch on it.
[[gnu::always_inline]] inline void CBilinearWarpRenderer::QueueSpan(const RowTarget& target, SInt32 row, SInt32 x0,
                                                                    SInt32 x1, float left_x, float left_u,
                                                                    float left_v, float right_x, float right_u,
                                                                    float right_v, unsigned counted) {
  const float width = right_x - left_x;  // zero or less only for a span not counted
  const Floats2 left = {left_u, left_v};
  const Floats2 steps = (Floats2{right_u, right_v} - left) / width;
  const float start = static_cast<float>(x0) - left_x;
  const Floats2 first = left + start * steps;
  UInt8* row_start = target.row0 + static_cast<ptrdiff_t>(row) * target.row_step;
  const SInt32 queued = queued_;
  TWarpSpan& span = queue_[queued];
  span.pixel = reinterpret_cast<UInt32*>(row_start) + x0;
  __builtin_prefetch(span.pixel);  // the canvas line is read when the batch is mixed: fetched from here
  span.count = x1 - x0;
  static_assert(offsetof(TWarpSpan, dv) == offsetof(TWarpSpan, u) + 3 * sizeof(float));
  const Floats4 values = __builtin_shufflevector(first, steps, 0, 1, 2, 3);
  std::memcpy(&span.u, &values, sizeof values);
  queued_ = queued + static_cast<SInt32>(counted);
  if (queued_ == kQueuedSpans) FlushSpans();
}

// Inline at every row of the scans: most of its calls take the queue's few steps.
[[gnu::always_inline]] inline void CBilinearWarpRenderer::DrawSpan(const RowTarget& target, SInt32 row, SInt32 x0,
                                                                   SInt32 x1, float left_x, float left_u, float left_v,
                                                                   float right_x, float right_u, float right_v,
                                                                   bool depth, bool queue) {
  // The common case first: colour pixels queued for the plain span procedure. x0 < x1 lies between the ends'
  // ceilings, so left_x < right_x: the width is never zero (the general rule's 1 for a zero width is not needed).
  if (queue) {
    QueueSpan(target, row, x0, x1, left_x, left_u, left_v, right_x, right_u, right_v, 1);
    return;
  }
  const float width = right_x - left_x;
  // u and v side by side in lanes, each lane the very float operations of its own.
  const Floats2 left = {left_u, left_v};
  const Floats2 steps = (Floats2{right_u, right_v} - left) / width;
  const float start = static_cast<float>(x0) - left_x;
  const Floats2 first = left + start * steps;
  DrawSpanUnqueued(target, row, x0, x1, first[0], first[1], steps[0], steps[1], depth);
}

void CBilinearWarpRenderer::DrawSpanUnqueued(const RowTarget& target, SInt32 row, SInt32 x0, SInt32 x1, float u,
                                             float v, float du, float dv, bool depth) {
  UInt8* row_start = target.row0 + static_cast<ptrdiff_t>(row) * target.row_step;
  const SInt16 y = static_cast<SInt16>(target.origin_y + row);
  const SInt16 ox = target.offset_x, oy = target.offset_y;
  picture* op = target.offset_picture;
  const SInt32 origin_x = target.origin_x;
  switch (target.kind) {
    case RowTarget::Kind::kPixels: {
      UInt32* pixel = reinterpret_cast<UInt32*>(row_start) + x0;
      if (span32_ != nullptr) {
        span32_(proc_context_, pixel, x1 - x0, u, v, du, dv, static_cast<SInt16>(origin_x + x0), y, ox, oy, op,
                depth);
      } else if (proc32_ != nullptr) {
        for (SInt32 x = x0; x < x1; ++x, ++pixel, u += du, v += dv)
          proc32_(proc_context_, pixel, u, v, static_cast<SInt16>(origin_x + x), y, ox, oy, op, depth);
      }
      break;
    }
    case RowTarget::Kind::kMaskInPixels: {
      if (proc8_ == nullptr) break;
      UInt32* pixel = reinterpret_cast<UInt32*>(row_start) + x0;
      for (SInt32 x = x0; x < x1; ++x, ++pixel, u += du, v += dv)  // byte 3: the mask byte of a pixel word
        proc8_(proc_context_, reinterpret_cast<UInt8*>(pixel) + 3, u, v, static_cast<SInt16>(origin_x + x), y, ox,
               oy, op, depth);
      break;
    }
    case RowTarget::Kind::kBytes: {
      if (proc8_ == nullptr) break;
      UInt8* byte = row_start + x0;
      for (SInt32 x = x0; x < x1; ++x, ++byte, u += du, v += dv)
        proc8_(proc_context_, byte, u, v, static_cast<SInt16>(origin_x + x), y, ox, oy, op, depth);
      break;
    }
    case RowTarget::Kind::kNone:
      break;
  }
}
