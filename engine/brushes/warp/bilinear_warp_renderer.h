// The bilinear warp renderer: fills a four-cornered area of a picture whose pixels map bilinearly onto a
// second quadrilateral, the source quad (stroke coordinates). It samples nothing itself: for every pixel
// the area covers it calls its client's pixel procedure with the pixel's address, the interpolated source
// coordinates (u, v) and the pixel's position.
//
// The quad is split at its middle, recursively, until both the destination and the source patch are
// nearly parallelograms (the length of the patch's bilinear term below the tolerance) or the split depth
// reaches 6 (at most 4,096 sub-quads); each sub-quad is drawn as two triangles. A triangle is scan
// converted row by row in each tile it touches, on every wrap-around copy of a seamlessly tiling picture.
// Fill rule: pixels are sampled at integer positions; one on a top or left edge is drawn, one on a bottom
// or right edge is not, so triangles sharing an edge write each pixel once. No division per pixel: u and
// v step by constant increments along a row.
//
// Buffers: colour pixels (a 240 x 240 tile of 32-bit words, or a CPicture), a selected mask of kind 1 (the
// top byte of those pixels, through the 8-bit procedure), a painted mask of kind 2 to 4 (960 x 240 byte
// tiles, or a CMask8), or, with the depth flag, the impasto depth tile.
#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/brushes/warp/geometry_2d.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class IPictureDatabase;
class ITile;
class picture;
class canvas;
class mask_entry;
struct contextinfo;
struct tileinfo;

// Pixel procedures: (client, pixel address, u, v, pixel x and y in picture coordinates, the offset that
// takes picture coordinates to canvas coordinates, the canvas when the target is not the canvas itself
// (else null), depth flag of the render).
using WarpPixelProc32 = void (*)(void* context, UInt32* pixel, float u, float v, SInt16 x, SInt16 y,
                                 SInt16 offset_x, SInt16 offset_y, picture* offset_picture, bool depth);
using WarpPixelProc8 = void (*)(void* context, UInt8* pixel, float u, float v, SInt16 x, SInt16 y,
                                SInt16 offset_x, SInt16 offset_y, picture* offset_picture, bool depth);

// A span procedure takes a row's run of pixels at once: `count` pixels from `pixel` (x, x + 1, ...), the
// first at (u, v), each next one at the previous (u, v) plus (du, dv) in float, exactly as the pixel
// procedure would be called one pixel at a time.
using WarpSpanProc32 = void (*)(void* context, UInt32* pixel, SInt32 count, float u, float v, float du, float dv,
                                SInt16 x, SInt16 y, SInt16 offset_x, SInt16 offset_y, picture* offset_picture,
                                bool depth);
// One span of a plain span procedure: the span procedure's pixels and (u, v) alone.
struct TWarpSpan {
  UInt32* pixel;
  SInt32 count;
  float u, v, du, dv;
};
// A plain span procedure, for a client whose colour pixels need neither their position nor the canvas:
// it takes the spans queued since its last call, in the order they were drawn. The renderer holds them
// back only while nothing else writes or reads those pixels (see FlushSpans).
using WarpPlainSpanProc32 = void (*)(const void* context, const TWarpSpan* spans, SInt32 count);

// A bilinear patch: (s, t) in [0, 1]^2 maps to p0 + s a + t b + s t c with p0 = corner 0,
// a = corner 1 - corner 0, b = corner 3 - corner 0, c = (corner 2 - corner 3) + (corner 0 - corner 1).
// `error` is |c|, how far the patch is from a parallelogram. The patch keeps its corners: a split takes
// the midpoints of edges and the centre from them, so that two quads or sub-quads sharing an edge share
// the very same float points and the fill rule writes the pixels along it once.
struct TBilinearPatch {
  CPoint2D corner[4];
  float error = 0.0f;
};

// The destination patch (picture pixels) and the source patch (stroke coordinates) of one (sub-)quad.
struct TBilinearWarp {
  TBilinearPatch dst;
  TBilinearPatch src;
};

// Three destination vertices and their three source points, in the same order.
struct TBilinearTriangle {
  CPoint2D dst[3];
  CPoint2D src[3];
};

// One row of a triangle: the buffer row, its two ends with their (u, v), and the canvas offset.
struct TBilinearStripeState {
  SInt16 row = 0;
  float left_x = 0.0f;
  float right_x = 0.0f;
  float left_u = 0.0f;
  float right_u = 0.0f;
  float left_v = 0.0f;
  float right_v = 0.0f;
  SInt16 offset_x = 0;
  SInt16 offset_y = 0;
  picture* offset_picture = nullptr;
};

class CBilinearWarpRenderer {
 public:
  // The split depth limit: a quad ends as at most 4^6 sub-quads.
  static constexpr SInt16 kMaxDepth = 6;

  // Provided, so that no form of construction zero-fills the object: the span queue's entries are written
  // before they are read, and every other member has its own initial value.
  CBilinearWarpRenderer() {}

  // The picture whose tiles are drawn, the stroke's canvas (wrap-around copies, layer or canvas), the
  // client's mask (kept) and the flatness tolerance of the split.
  void SetContext(picture* target, canvas* stroke_canvas, mask_entry* mask, float tolerance);
  // Also drops the span procedures.
  void SetPixelProc(void* context, WarpPixelProc32 proc32, WarpPixelProc8 proc8);
  // A span procedure (or null) for the colour pixels, called instead of the 32-bit pixel procedure.
  void SetSpanProc(WarpSpanProc32 span32) {
    FlushSpans();
    span32_ = span32;
    queue_spans_ = span32_ != nullptr && plain32_ != nullptr;
  }
  // A plain span procedure with its own context (or null): it stands in for the span procedure, called
  // instead of it while both are set. The spans queued for the previous one are handed to it first.
  void SetPlainSpanProc(const void* context, WarpPlainSpanProc32 plain32) {
    FlushSpans();
    plain_context_ = context;
    plain32_ = plain32;
    queue_spans_ = span32_ != nullptr && plain32_ != nullptr;
  }
  // Hands the queued spans to the plain span procedure. Every call that draws returns with none queued
  // (but a call inside a run, whose spans may wait until the run ends while their tile stays bound). The
  // spans of a tile whose binding is given up for another tile stay queued (see UnbindTile).
  void FlushSpans() {
    if (queued_ == 0) return;
    plain32_(plain_context_, queue_, queued_);
    queued_ = 0;
    loose_spans_ = false;
  }

  // Draws the quad dst[0..3] (corners in order around it) mapped onto src[0..3]. `out` becomes the union
  // of the bounding rectangles of every triangle copy that touched the picture; with none it is left in
  // the empty state of CRect::Nullify.
  void Render(const CPoint2D dst[4], const CPoint2D src[4], CRect& out, bool depth);
  // The recursive step: split, or draw the patch as two triangles (its bilinear term dropped).
  void OutputWarp(const TBilinearWarp* warp, CRect& out, bool depth);
  // A run of RenderTriangle calls with no other use of the picture's pixels in between (a fan of a
  // circular section): between them the tile the last triangle was drawn in stays bound, as between the
  // triangles of a Render, until the run ends. Runs nest: the outermost one's end releases the tile.
  void BeginTriangleRun() {
    ++runs_;
    keep_bound_ = true;
  }
  void EndTriangleRun() {
    if (--runs_ != 0) return;
    ReleaseBoundTile();
    keep_bound_ = false;
  }
  // A run, as above, over the Renders and triangles of one stroke step, all with this depth flag, where
  // nothing but the plain span procedure reads or writes pixels: begun (true) only where every pixel the
  // step draws is a colour pixel of the picture (no mask, no depth) and goes to that procedure, so that
  // the tiles a walk would touch are those the step draws in. Inside it the spans are handed over when
  // the tile is released, the queue fills or the procedure changes. Ended with EndTriangleRun.
  bool BeginPieceRun(bool depth);
  // One mapped triangle (the circular sections of a ribbon).
  void RenderTriangle(CPoint2D d0, CPoint2D d1, CPoint2D d2, CPoint2D s0, CPoint2D s1, CPoint2D s2, CRect& out,
                      bool depth);
  // One triangle over every wrap-around copy through the tile walk; `out` is reset first. While a Render
  // or a run of triangles lasts, a triangle copy that lies wholly inside the tile the previous one was
  // drawn in is drawn there straight away, without walking the tiles again (the pixels are the same: that
  // tile is all the walk would visit).
  void PictureRasterizeTriangle(const TBilinearTriangle* triangle, CRect& out, bool depth);
  // The tile procedure of the walk.
  static void RasterizeTriangleTileProc(contextinfo* context, tileinfo* tile);

  // The buffer of a pass, clipped to (0, 0, width, height) of the buffer. A picture with `mask_byte_only`
  // calls the 8-bit procedure on the top byte of each pixel. Each form clears the other kind.
  void SetLowLevelContext(CPicture* buffer, bool mask_byte_only);
  void SetLowLevelContext(CMask8* buffer);
  // Narrows the clip of the current buffer (the part of an edge tile that lies inside the picture).
  void ClipLowLevelContext(const CRect& clip);
  // Picture coordinates of the buffer's pixel (0, 0).
  void SetOrigin(SInt32 x, SInt32 y) {
    origin_x_ = x;
    origin_y_ = y;
  }

  // False only when the triangle (buffer coordinates) cannot hold a pixel: no whole x in its x range.
  static bool HoldsAColumn(const TBilinearTriangle& triangle) {
    const CPoint2D* d = triangle.dst;
    return RangeHoldsAColumn(std::min({d[0].x, d[1].x, d[2].x}), std::max({d[0].x, d[1].x, d[2].x}));
  }
  // The same test on an x range (buffer coordinates).
  static bool RangeHoldsAColumn(float min_x, float max_x) {
    // A drawn pixel x lies in [ceil(left x), ceil(right x)) of its row, and an edge's x of a row lies
    // between the x of the edge's ends but for the rounding of the edge's division, a few thousandths of
    // a pixel where a tile's coordinates are concerned: a triangle whose x range, widened by a margin
    // above that, holds no whole number draws nothing.
    // Large or not a number: left to the rasteriser.
    if (!InColumnLimit(min_x, max_x)) return true;
    return CeilingInRange(min_x - kColumnMargin) < CeilingInRange(max_x + kColumnMargin);
  }
  // The same test with the ceilings of min_x - kColumnMargin and max_x + kColumnMargin already taken
  // (they count only inside the limit).
  static bool RangeHoldsAColumn(float min_x, float max_x, SInt32 ceiling_min, SInt32 ceiling_max) {
    return !InColumnLimit(min_x, max_x) || ceiling_min < ceiling_max;
  }
  static bool InColumnLimit(float min_x, float max_x) { return min_x > -kColumnLimit && max_x < kColumnLimit; }
  // The margin of that test, and the size below which coordinates' rounding stays far below it.
  static constexpr float kColumnMargin = 1.0f / 64.0f;
  static constexpr float kColumnLimit = 4096.0f;
  // trueceiling and truefloor for a number strictly between -32767 and 32767 (no wrap, no saturation):
  // the truncation toward zero, one up (down) when below (above). The ceiling is always inline: the
  // wide split calls it often, and a call there spills every vector register it holds.
  [[gnu::always_inline]] static SInt32 CeilingInRange(float x) {
    const SInt32 t = static_cast<SInt32>(x);
    return t + (static_cast<float>(t) < x ? 1 : 0);
  }
  static SInt32 FloorInRange(float x) {
    const SInt32 t = static_cast<SInt32>(x);
    return t - (static_cast<float>(t) > x ? 1 : 0);
  }
  // Scan conversion into the low-level buffer; the triangle is in buffer coordinates.
  void RasterizeTriangle(const TBilinearTriangle* triangle, SInt16 offset_x, SInt16 offset_y, picture* offset_picture,
                         bool depth);
  void StripeBilinear(const TBilinearTriangle* triangle, const TBilinearStripeState* stripe, bool depth);
  void DrawStripe(const TBilinearStripeState& stripe, bool depth);

  picture* target() const { return target_; }
  canvas* stroke_canvas() const { return canvas_; }
  mask_entry* mask() const { return mask_; }
  float tolerance() const { return tolerance_; }

 private:
  picture* target_ = nullptr;
  canvas* canvas_ = nullptr;
  mask_entry* mask_ = nullptr;
  CPicture* low_picture_ = nullptr;
  bool mask_byte_only_ = false;
  CMask8* low_mask_ = nullptr;
  SInt32 origin_x_ = 0;
  SInt32 origin_y_ = 0;
  CRect clip_{};
  float tolerance_ = 0.0f;
  SInt16 depth_ = 0;

  // The tile the last triangle was drawn in, with the clips and offsets its tile procedure set up. While
  // `keep_bound_` is set (during a Render or a run of triangles) the tile stays bound, and locked, until
  // the next tile replaces it or the render or run ends.
  struct BoundTile {
    ITile* tile = nullptr;  // null: nothing bound
    bool locked = false;    // the renderer holds a lock on it
    SInt32 x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;  // the walk's positions of its column and row
    // -x_lo, -y_lo, x_hi and y_hi: a rectangle is well within the cut when minus its left and top and its
    // right and bottom lie below them, lane by lane.
    alignas(16) SInt32 well_limits[4] = {0, 0, 0, 0};
    SInt16 selector = 0;  // the walk's selector and depth flag it was bound with
    bool depth = false;
    bool byte_mask = false;
    bool mask_byte_only = false;
    CRect clip{};       // the part of the tile inside the picture
    CRect view_clip{};  // the clip of its view: the view's own rectangle within `clip`
    SInt32 left = 0, top = 0;
    CVector2D origin;  // left and top in float
    SInt16 offset_x = 0, offset_y = 0;
    picture* offset_picture = nullptr;
  };
  BoundTile bound_;
  bool keep_bound_ = false;
  // The runs begun and not ended (BeginTriangleRun, BeginPieceRun).
  SInt32 runs_ = 0;
  // The warp being output is drawn in 256-bit lanes (WideLanes() as it began).
  bool wide_ = false;

  // Where a triangle's rows go: the buffer's row 0 and row step in bytes, what the buffer holds, its clip,
  // the picture position of its pixel (0, 0) and the offset to the canvas as the pixel procedures get it
  // (the canvas offset minus that position).
  struct RowTarget {
    enum class Kind : UInt8 { kNone, kPixels, kMaskInPixels, kBytes };
    UInt8* row0 = nullptr;
    ptrdiff_t row_step = 0;
    Kind kind = Kind::kNone;
    CRect clip{};
    SInt32 origin_x = 0, origin_y = 0;
    SInt16 offset_x = 0, offset_y = 0;
    picture* offset_picture = nullptr;
  };
  // The bound tile's target, worked out when it is bound; `in_range` says that its origin is small enough
  // for the fast ceilings (a triangle within kFastLimit of the picture's origin stays inside 16 bits).
  RowTarget bound_target_;
  bool bound_in_range_ = false;
  // Coordinates below this in size (picture or buffer) may take the rounding without range checks.
  static constexpr float kFastLimit = 8192.0f;
  // The target of the low-level context (SetLowLevelContext, ClipLowLevelContext, SetOrigin).
  RowTarget LowLevelTarget(SInt16 offset_x, SInt16 offset_y, picture* offset_picture) const;
  // A patch's bounds (picture coordinates) and whether its corners are numbers strictly inside a picture
  // that does not wrap (then the bounds are their true minima and maxima).
  struct PatchBounds {
    CBounds2D bounds;
    bool inside;
    bool numbers;  // every corner a number
  };
  PatchBounds BoundsOf(const TBilinearPatch& dst) const;
  // The extent BoundsOf holds a patch's corners to, set when a warp is output: the picture's width and
  // height, or -1 for no picture or one that wraps (no patch is inside then).
  float inside_width_ = -1.0f, inside_height_ = -1.0f;
  // True when no triangle the patch (its bounds in picture coordinates) could be split into would draw a
  // pixel, so it need not be split or drawn: its corners lie strictly inside a picture that does not wrap, and either
  // its y range holds no whole row, or it lies within the bound tile (a column and a row inside the walk's
  // cut of it) and its x range fails RangeHoldsAColumn. Every point of a split lies within the bounds of
  // the corners (a midpoint lies between its ends) and the corners are points of its triangles: the
  // rectangle of the corners' bounds, the union the triangles would have added, is added to `out`.
  bool DrawsNothing(const PatchBounds& patch, CRect& out) const;
  // True when the patch lies wholly beyond an edge of a picture that does not wrap, its corners numbers
  // below kFastLimit in size: each triangle it could be split into lies within its bounds, so the
  // rectangle of each is off the picture, and each draws nothing and adds nothing to `out`.
  bool OffThePicture(const PatchBounds& patch) const;
  // DrawsNothing, adding the patch's rectangle to `out` when it draws nothing; or OffThePicture.
  bool SkippedAsDrawingNothing(const PatchBounds& patch, CRect& out) const;
  // A leaf patch inside the picture and well within the bound tile: its two triangles are drawn there
  // straight away, and the rectangle of its corners, the union of theirs, is added to `out`.
  bool DrawLeafInBoundTile(const PatchBounds& patch, const CPoint2D* d, const CPoint2D* s, CRect& out, bool depth);
  // DrawLeafInBoundTile's triangles (0, 1, 3) and (3, 1, 2) of a leaf with its corners in tile coordinates
  // `l`, given the first whole row of each, whether each may draw (a whole row and a whole column in its
  // ranges) and whether each holds one row.
  void DrawLeafTriangles(const CPoint2D* l, const CPoint2D* s, SInt32 first_row, SInt32 second_row, bool first,
                         bool second, bool first_one_row, bool second_one_row, bool depth);
  // Its scans alone, once the one-row tests have had their say in `first` and `second`; kWide: in the
  // 256-bit form (two triangles of more than one row scanned together).
  template <bool kWide = false>
  void ScanLeafTriangles(const CPoint2D* l, const CPoint2D* s, bool first, bool second, bool first_one_row,
                         bool second_one_row, bool depth);
  // The four leaves of a split (dst and src children in the split's order), tested together: the tests
  // of SkippedAsDrawingNothing and DrawLeafInBoundTile, lane by lane, for each child up to the first that
  // takes the general way (DrawTriangle, which may bind another tile); those before it are skipped or
  // drawn in the bound tile, in order, their rectangles added. Returns that child (4: none).
  // `parent`: the bounds of the patch split.
  int DrawLeavesInLanes(const PatchBounds& parent, const TBilinearPatch* dst, const TBilinearPatch* src, CRect& out,
                        bool depth);
  // DrawLeavesInLanes' tests of the children as a whole: returns the first child left to the general way
  // and sets `draw_bits` to the children drawn here (bit i, child i), their rectangles added to `out`.
  int LeavesDrawnInLanes(const PatchBounds& parent, const TBilinearPatch* dst, CRect& out, int& draw_bits);
  // Scans the children in `bits` with their flags (1 and 2: each triangle draws; 4 and 8: it holds one row).
  template <bool kWide>
  void ScanLeavesOfFlags(const TBilinearPatch* dst, const TBilinearPatch* src, const SInt32* child_flags, int bits,
                         bool depth);
#if defined(__x86_64__)
  // DrawLeavesInLanes with its triangles' tests in 256-bit lanes, both triangles of a child side by side:
  // the very same tests and pixels.
  __attribute__((target("avx2"))) int DrawLeavesInWideLanes(const PatchBounds& parent, const TBilinearPatch* dst,
                                                            const TBilinearPatch* src, CRect& out, bool depth);
  // SplitOrDraw with the split and DrawLeavesInLanes in 256-bit lanes: the very same steps.
  __attribute__((target("avx2"))) void SplitOrDrawWide(const TBilinearPatch& dst, const TBilinearPatch& src,
                                                       SInt16 level, CRect& out, bool depth);
#endif
  // The children from `first` on, one by one, the general way (each skipped, or drawn as a leaf).
  void DrawLeavesFrom(int first, const TBilinearPatch* dst, const TBilinearPatch* src, CRect& out, bool depth);
  // The split of a patch at `level` (1 at the top), adding each drawn or skipped part's rectangle to `out`.
  void SplitOrDraw(const TBilinearPatch& dst, const TBilinearPatch& src, SInt16 level, CRect& out, bool depth);
  // A patch the split ends at (dst corners d, src corners s, its bounds): drawn as two triangles.
  void DrawLeaf(const PatchBounds& patch, const CPoint2D* d, const CPoint2D* s, CRect& out, bool depth);
  // One triangle over every wrap-around copy, its rectangles added to `out`.
  void DrawTriangle(const TBilinearTriangle& triangle, CRect& out, bool depth);
  // Scan conversion of the triangle dst[k0], dst[k1], dst[k2] (buffer coordinates) mapped onto the same
  // points of src (a leaf's triangles are taken from its corners in place). With kInRange every coordinate
  // is a number within 3 kFastLimit of the buffer's origin, and the rounding skips its checks; with
  // kWithinClip every pixel the triangle's rows hold lies inside the target's clip, which is not applied.
  // kOneRow: a copy for a triangle expected to hold a single row inside the clip, any other passed on to
  // the general copy.
  template <bool kInRange, int k0 = 0, int k1 = 1, int k2 = 2, bool kWithinClip = false, bool kOneRow = false>
  [[gnu::noinline]] void ScanTriangle(const CPoint2D* dst, const CPoint2D* src, const RowTarget& target, bool depth);
#if defined(__x86_64__)
  // ScanTriangle of a leaf's triangles (0, 1, 3) and then (3, 1, 2) in the bound tile (in range, within
  // its clip), corners `l` and sources `s`, for two triangles expected to hold more than one row each: the
  // ends of the rows of both are worked out side by side in 256-bit lanes, a row of each in the same
  // lanes, and the spans drawn as each triangle's own scan draws them.
  [[gnu::noinline]] __attribute__((target("avx2"))) void ScanLeafPair(const CPoint2D* l, const CPoint2D* s,
                                                                      bool depth);
#endif
  // ScanTriangle's triangle (dst and src vertices sorted by y, top first) when it has a single row inside
  // the clip, `row`, in its upper part (kUpper) or its lower part; kClip: the clip is applied.
  template <bool kInRange, bool kClip, bool kUpper>
  void ScanOneRow(CPoint2D top, CPoint2D mid, CPoint2D bot, const CPoint2D* top_source, const CPoint2D* mid_source,
                  const CPoint2D* bot_source, SInt32 row, const RowTarget& target, bool depth);
  // ScanTriangle's triangle (in range) when it has two to kFewRows rows inside the clip, `row` to `end` - 1,
  // the middle vertex's row `ymid`; kClip: the clip is applied.
  static constexpr SInt32 kFewRows = 8;
  template <bool kClip>
  void ScanFewRows(CPoint2D top, CPoint2D mid, CPoint2D bot, const CPoint2D* top_s, const CPoint2D* mid_s,
                   const CPoint2D* bot_s, SInt32 row, SInt32 end, SInt32 ymid, const RowTarget& target, bool depth);
  // ScanTriangle's triangle of more rows, the ceilings of its vertices' y given.
  template <bool kInRange, bool kWithinClip>
  void ScanRows(CPoint2D top, CPoint2D mid, CPoint2D bot, CPoint2D top_s, CPoint2D mid_s, CPoint2D bot_s, SInt32 ytop,
                SInt32 ymid, SInt32 ybot, const RowTarget& target, bool depth);
  // The spans of a triangle of a few rows whose ends are worked out (ScanFewRows, ScanLeafPair).
  template <int kStride, int kBits>
  void DrawFewRowSpans(const RowTarget& target, CPoint2D ts, CPoint2D ms, CPoint2D bs, float top_y, float mid_y,
                       float bot_y, SInt32 row, SInt32 middle_row, SInt32 count, const float* xs, const SInt32* ups,
                       int left_lane, unsigned drawn, bool depth, bool queue);
  // The pixels x0 to x1 (x0 < x1, inside the clip, from no less than the ceiling of left_x to no more
  // than that of right_x) of a buffer row whose ends are at left_x and right_x. `queue`: QueuesSpans(target),
  // taken once for a triangle's spans.
  void DrawSpan(const RowTarget& target, SInt32 row, SInt32 x0, SInt32 x1, float left_x, float left_u,
                float left_v, float right_x, float right_u, float right_v, bool depth, bool queue);
  // DrawSpan's queued way, also for a span that may hold no pixel (then x0 >= x1 and the ends need not be in
  // order): written to the queue's next entry either way, counted only when `counted` is 1.
  void QueueSpan(const RowTarget& target, SInt32 row, SInt32 x0, SInt32 x1, float left_x, float left_u, float left_v,
                 float right_x, float right_u, float right_v, unsigned counted);
  // DrawSpan's pixels when they are not queued, from (u, v) = first and its steps a pixel: out of line, so
  // that the scans' common queued way keeps no registers for the procedures' calls.
  [[gnu::noinline]] void DrawSpanUnqueued(const RowTarget& target, SInt32 row, SInt32 x0, SInt32 x1, float u, float v,
                                          float du, float dv, bool depth);
  // Whether the target's spans go to the queue of the plain span procedure: colour pixels, both span
  // procedures set.
  bool QueuesSpans(const RowTarget& target) const {
    return queue_spans_ && target.kind == RowTarget::Kind::kPixels;
  }
  // Binds the walk's current tile (loaded for writing, marked dirty); false when it cannot be drawn.
  bool BindTile(tileinfo* tile, SInt16 selector, bool depth);
  // One copy of a triangle (picture coordinates): its rectangle added to `out` where it touches the
  // picture, drawn in the bound tile or through the tile walk.
  void DrawTriangleCopy(const TBilinearTriangle& copy, CRect& out, bool depth);
  template <bool kInRange>
  void DrawTriangleCopyIn(const TBilinearTriangle& copy, const CBounds2D& bounds, CRect& out, bool depth);
  // The tile walk of a triangle copy (area: its rectangle) for selector 0 when it takes the picture's image
  // alone, the tile procedure inline; the walk's very steps on each tile, but that a tile bound already
  // stays bound.
  void WalkImageTiles(IPictureDatabase& image, const TBilinearTriangle& copy, const Rect& area, bool in_range);
  // Draws the triangle (picture coordinates) into the bound tile; `in_range`: every coordinate is a
  // number below kFastLimit in size.
  void DrawInBoundTile(const TBilinearTriangle& triangle, bool depth, bool in_range);
  // Hands the queued spans over and gives back the bound tile.
  void ReleaseBoundTile();
  // Gives back the bound tile, its queued spans left queued: the tile stays resident, its pixels where
  // they are, until a tile is loaded (only a load takes a tile that nobody holds for other pixels), so
  // the spans are handed over, in the order they were drawn, before any load and before a call returns.
  void UnbindTile();
  // Hands the queued spans over when some of them lie in a tile no longer bound.
  void FlushLooseSpans() {
    if (loose_spans_) FlushSpans();
  }
  // Whether the walk would cut the area into the bound tile alone.
  bool AreaInBoundTile(const Rect& area) const;
  WarpPixelProc32 proc32_ = nullptr;
  WarpPixelProc8 proc8_ = nullptr;
  WarpSpanProc32 span32_ = nullptr;
  void* proc_context_ = nullptr;
  WarpPlainSpanProc32 plain32_ = nullptr;
  const void* plain_context_ = nullptr;
  // The spans drawn for the plain span procedure and not yet handed to it: one call takes many (most
  // spans of a warp are a pixel or two long). Its entries are written before they are read: it is not
  // cleared when a renderer is made.
  static constexpr SInt32 kQueuedSpans = 256;
  TWarpSpan queue_[kQueuedSpans];
  SInt32 queued_ = 0;
  bool queue_spans_ = false;  // both span procedures set: colour spans go to the queue
  bool loose_spans_ = false;  // some queued spans lie in a tile given back by UnbindTile
};
