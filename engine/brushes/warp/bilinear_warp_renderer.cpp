#include "engine/brushes/warp/bilinear_warp_renderer.h"

#include <algorithm>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/rounding.h"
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
};

TBilinearPatch make_patch(const CPoint2D q[4]) {
  TBilinearPatch p{{q[0], q[1], q[2], q[3]}, 0.0f};
  p.error = ((q[2] - q[3]) + (q[0] - q[1])).Magnitude();
  return p;
}

CPoint2D midpoint(const CPoint2D& a, const CPoint2D& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The four children of a patch split at s = 1/2 and t = 1/2, in the order (0, 0), (1, 0), (0, 1), (1, 1);
// each has a quarter of the parent's bilinear term and error.
void split_patch(const TBilinearPatch& p, TBilinearPatch child[4]) {
  const CPoint2D* q = p.corner;
  const CPoint2D m01 = midpoint(q[0], q[1]), m32 = midpoint(q[3], q[2]);
  const CPoint2D m03 = midpoint(q[0], q[3]), m12 = midpoint(q[1], q[2]);
  const CPoint2D centre = midpoint(m01, m32);
  const float error = p.error * 0.25f;
  child[0] = {{q[0], m01, centre, m03}, error};
  child[1] = {{m01, q[1], m12, centre}, error};
  child[2] = {{m03, centre, m32, q[3]}, error};
  child[3] = {{centre, m12, q[2], m32}, error};
}

// trueceiling for a number inside the 16-bit range: the truncation toward zero, one up when below.
inline SInt32 ceiling_inside(float x) {
  const SInt32 t = static_cast<SInt32>(x);
  return static_cast<float>(t) < x ? t + 1 : t;
}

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
  proc_context_ = context;
  proc32_ = proc32;
  proc8_ = proc8;
  span32_ = nullptr;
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

inline bool CBilinearWarpRenderer::AreaWellInBoundTile(const CRect& r) const {
  const BoundTile& b = bound_;
  return b.tile != nullptr && r.left > b.x_lo && r.right < b.x_hi && r.top > b.y_lo && r.bottom < b.y_hi;
}

inline bool CBilinearWarpRenderer::PatchDrawsNothing(const TBilinearPatch& dst, CRect& out) const {
  if (target_ == nullptr || target_->wraps != 0) return false;
  const float width = static_cast<float>(target_->width), height = static_cast<float>(target_->height);
  const CPoint2D* q = dst.corner;
  bool inside = true;  // also false for a corner that is not a number
  for (int i = 0; i < 4; ++i) inside &= (q[i].x > 0.0f) & (q[i].x < width) & (q[i].y > 0.0f) & (q[i].y < height);
  if (!inside) return false;
  CBounds2D bounds;
  bounds.min_x = std::min(std::min(q[0].x, q[1].x), std::min(q[2].x, q[3].x));
  bounds.max_x = std::max(std::max(q[0].x, q[1].x), std::max(q[2].x, q[3].x));
  bounds.min_y = std::min(std::min(q[0].y, q[1].y), std::min(q[2].y, q[3].y));
  bounds.max_y = std::max(std::max(q[0].y, q[1].y), std::max(q[2].y, q[3].y));
  // Every triangle's y range lies within the patch's: no whole row in the patch's, none in a triangle's.
  if (ceiling_inside(bounds.min_y) != ceiling_inside(bounds.max_y)) {
    if (bound_.tile == nullptr) return false;
    // Each triangle would be drawn in the bound tile, where its x range (tile coordinates) lies within the
    // patch's: the patch's failing HoldsAColumn's test fails every triangle's.
    const float left = static_cast<float>(bound_.left);
    if (RangeHoldsAColumn(bounds.min_x - left, bounds.max_x - left)) return false;
    CRect r;
    bounds.ConvertToRect(r);
    if (!AreaWellInBoundTile(r)) return false;
    out = r;
    return true;
  }
  bounds.ConvertToRect(out);
  return true;
}

void CBilinearWarpRenderer::Render(const CPoint2D dst[4], const CPoint2D src[4], CRect& out, bool depth) {
  TBilinearWarp warp{make_patch(dst), make_patch(src)};
  depth_ = 0;
  keep_bound_ = true;
  OutputWarp(&warp, out, depth);
  ReleaseBoundTile();
  keep_bound_ = false;
}

void CBilinearWarpRenderer::OutputWarp(const TBilinearWarp* warp, CRect& out, bool depth) {
  ++depth_;
  if (PatchDrawsNothing(warp->dst, out)) {
    --depth_;
    return;
  }
  // A non-number error also splits (the comparison is unordered); the depth limit ends it.
  const bool flat = warp->dst.error < tolerance_ && warp->src.error < tolerance_;
  if (depth_ <= kMaxDepth && !flat) {
    TBilinearPatch dst[4], src[4];
    split_patch(warp->dst, dst);
    split_patch(warp->src, src);
    for (int i = 0; i < 4; ++i) {
      const TBilinearWarp child{dst[i], src[i]};
      if (i == 0) {
        OutputWarp(&child, out, depth);
      } else {
        CRect local;
        OutputWarp(&child, local, depth);
        out.Add(local);
      }
    }
  } else {
    // Corners 0, 1, 3 and 3, 1, 2: the patch's bilinear term is dropped.
    const CPoint2D* d = warp->dst.corner;
    const CPoint2D* s = warp->src.corner;
    const TBilinearTriangle first{{d[0], d[1], d[3]}, {s[0], s[1], s[3]}};
    const TBilinearTriangle second{{d[3], d[1], d[2]}, {s[3], s[1], s[2]}};
    PictureRasterizeTriangle(&first, out, depth);
    CRect local;
    PictureRasterizeTriangle(&second, local, depth);
    out.Add(local);
  }
  --depth_;
}

void CBilinearWarpRenderer::RenderTriangle(CPoint2D d0, CPoint2D d1, CPoint2D d2, CPoint2D s0, CPoint2D s1,
                                           CPoint2D s2, CRect& out, bool depth) {
  const TBilinearTriangle triangle{{d0, d1, d2}, {s0, s1, s2}};
  PictureRasterizeTriangle(&triangle, out, depth);
}

void CBilinearWarpRenderer::PictureRasterizeTriangle(const TBilinearTriangle* triangle, CRect& out, bool depth) {
  out.Nullify();
  if (target_ == nullptr) return;
  if (target_->wraps == 0) {  // no wrap-around copies
    DrawTriangleCopy(*triangle, out, depth);
    return;
  }
  TBilinearTriangle copy = *triangle;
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
  CBounds2D bounds;
  bounds.Nullify();
  for (const CPoint2D& p : copy.dst) bounds.AddPoint(p.x, p.y);
  CRect r;
  bounds.ConvertToRect(r);
  if (r.bottom < 1 || r.right < 1 || r.top >= target_->height || r.left >= target_->width) return;
  out.Add(r);
  // A triangle whose top and bottom round up to one row holds no row to draw (the rasteriser's own
  // test, taken here before a tile is bound).
  if (trueceiling(bounds.min_y) == r.bottom) return;
  const Rect area{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
                  static_cast<SInt16>(r.right)};
  if (AreaInBoundTile(area)) {
    DrawInBoundTile(copy, depth);
  } else {
    BrushStateRec scratch{};
    TriangleWalk walk{this, &copy};
    Rect walk_area = area;
    contextinfo context{target_, selector_for(depth), &walk_area, &scratch, &walk, depth};
    for_all_tiles_touching_rect(&context, RasterizeTriangleTileProc);
  }
}

void CBilinearWarpRenderer::RasterizeTriangleTileProc(contextinfo* context, tileinfo* tile) {
  auto* walk = static_cast<TriangleWalk*>(context->data);
  CBilinearWarpRenderer* r = walk->renderer;
  if (!r->BindTile(tile, context->selector, context->flag)) return;
  r->DrawInBoundTile(*walk->triangle, context->flag);
  if (!r->keep_bound_) r->ReleaseBoundTile();
}

bool CBilinearWarpRenderer::BindTile(tileinfo* tile, SInt16 selector, bool depth) {
  ReleaseBoundTile();
  picture* p = target_;
  BoundTile& b = bound_;
  b.byte_mask = selector == 2 && tile->tile_width != kTile;
  b.mask_byte_only = selector == 2;
  ITile* t;
  if (b.byte_mask) {
    t = writable_tile(tile, 0);
    if (t == nullptr) return false;
    b.bytes.Init(kTile, tile->tile_width, reinterpret_cast<UInt8*>(t->GetData()));
  } else {
    if (depth && tile->walk_tiles[0] == nullptr) return false;  // the colour tile under the depth tile is missing
    t = writable_tile(tile, depth ? 2 : 0);
    if (t == nullptr) return false;
    b.pixels.Init(kTile, kTile, t->GetData());
  }
  // The part of an edge tile that lies inside the picture.
  b.clip = CRect(0, 0, p->height - tile->tile_top, p->width - tile->tile_left);
  b.view_clip = b.byte_mask ? CRect(0, 0, b.bytes.bucket.Height(), b.bytes.bucket.Width())
                           : CRect(0, 0, b.pixels.bucket.Height(), b.pixels.bucket.Width());
  b.view_clip.Intersect(b.clip);
  b.left = tile->tile_left;
  b.top = tile->tile_top;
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
  b.tile = t;
  // Kept past this walk: a lock of its own keeps the tile resident.
  b.locked = keep_bound_;
  if (b.locked) t->Lock();
  return true;
}

void CBilinearWarpRenderer::DrawInBoundTile(const TBilinearTriangle& triangle, bool depth) {
  const BoundTile& b = bound_;
  // SetLowLevelContext and ClipLowLevelContext of the bound tile, worked out when it was bound.
  low_picture_ = b.byte_mask ? nullptr : &bound_.pixels;
  low_mask_ = b.byte_mask ? &bound_.bytes : nullptr;
  mask_byte_only_ = !b.byte_mask && b.mask_byte_only;
  clip_ = b.view_clip;
  SetOrigin(b.left, b.top);
  TBilinearTriangle local = triangle;
  const CVector2D origin(static_cast<float>(b.left), static_cast<float>(b.top));
  for (CPoint2D& v : local.dst) v -= origin;
  if (HoldsAColumn(local)) RasterizeTriangle(&local, b.offset_x, b.offset_y, b.offset_picture, depth);
  // The views die with this triangle.
  low_picture_ = nullptr;
  low_mask_ = nullptr;
}

void CBilinearWarpRenderer::ReleaseBoundTile() {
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

void CBilinearWarpRenderer::RasterizeTriangle(const TBilinearTriangle* triangle, SInt16 offset_x, SInt16 offset_y,
                                              picture* offset_picture, bool depth) {
  const CPoint2D* d = triangle->dst;
  const CPoint2D* s = triangle->src;
  // Vertices sorted by y: top, middle, bottom.
  int it, im, ib;
  if (d[0].y < d[1].y) {
    if (d[1].y < d[2].y) it = 0, im = 1, ib = 2;
    else if (d[0].y < d[2].y) it = 0, im = 2, ib = 1;
    else it = 2, im = 0, ib = 1;
  } else {
    if (d[2].y < d[1].y) it = 2, im = 1, ib = 0;
    else if (d[2].y < d[0].y) it = 1, im = 2, ib = 0;
    else it = 1, im = 0, ib = 2;
  }
  const CPoint2D top = d[it], mid = d[im], bot = d[ib];
  const CPoint2D top_s = s[it], mid_s = s[im], bot_s = s[ib];

  const SInt16 ytop = trueceiling(top.y), ymid = trueceiling(mid.y), ybot = trueceiling(bot.y);
  if (ytop >= clip_.bottom || ybot == ytop) return;
  const float cross = (bot - top).Cross(mid - top);
  if (cross == 0.0f || cross != cross) return;

  // Per-row increments of u and v along the long edge (top to bottom) and the two short edges. The edge
  // x of a row is worked out from the edge's upper end (exact where the crossing is a whole or dyadic
  // position), so that an edge shared by two triangles, or split at its midpoints in a neighbouring
  // sub-quad, gives both sides the same x and the fill rule writes its pixels once.
  struct Edge {
    CPoint2D a;
    double dx, dy;
    float du, dv;
    float X(SInt32 row) const { return static_cast<float>(a.x + ((row - static_cast<double>(a.y)) * dx) / dy); }
  };
  auto edge = [](CPoint2D a, CPoint2D as, CPoint2D b, CPoint2D bs) {
    float dy = b.y - a.y;
    if (dy == 0.0f) dy = 1.0f;
    return Edge{a, static_cast<double>(b.x) - a.x, dy, (bs.x - as.x) / dy, (bs.y - as.y) / dy};
  };
  const bool long_is_left = cross < 0.0f;
  SInt32 row = std::max<SInt32>(ytop, clip_.top);
  const SInt32 upper_end = std::min<SInt32>(ymid, clip_.bottom);
  const SInt32 lower_end = std::min<SInt32>(ybot, clip_.bottom);
  if (row >= upper_end && row >= lower_end) return;  // no row inside the clip
  const Edge long_edge = edge(top, top_s, bot, bot_s);

  float t = static_cast<float>(row) - top.y;
  float lu = top_s.x + t * long_edge.du, lv = top_s.y + t * long_edge.dv;
  TBilinearStripeState stripe;
  stripe.offset_x = offset_x;
  stripe.offset_y = offset_y;
  stripe.offset_picture = offset_picture;
  // Rows from `row` to `end` between the long edge and a short one; each edge is worked out only when a
  // row of its part lies inside the clip.
  auto draw_rows = [&](const Edge& short_edge, float su, float sv, SInt32 end) {
    for (; row < end; ++row) {
      stripe.row = static_cast<SInt16>(row);
      const float lx = long_edge.X(row), sx = short_edge.X(row);
      if (long_is_left) {
        stripe.left_x = lx, stripe.left_u = lu, stripe.left_v = lv;
        stripe.right_x = sx, stripe.right_u = su, stripe.right_v = sv;
      } else {
        stripe.left_x = sx, stripe.left_u = su, stripe.left_v = sv;
        stripe.right_x = lx, stripe.right_u = lu, stripe.right_v = lv;
      }
      DrawStripe(stripe, depth);
      lu += long_edge.du, lv += long_edge.dv;
      su += short_edge.du, sv += short_edge.dv;
    }
  };
  if (row < upper_end) {
    const Edge upper = edge(top, top_s, mid, mid_s);
    draw_rows(upper, top_s.x + t * upper.du, top_s.y + t * upper.dv, upper_end);
  }
  if (row >= lower_end) return;
  const Edge lower = edge(mid, mid_s, bot, bot_s);
  t = static_cast<float>(row) - mid.y;
  draw_rows(lower, mid_s.x + t * lower.du, mid_s.y + t * lower.dv, lower_end);
}

void CBilinearWarpRenderer::StripeBilinear(const TBilinearTriangle*, const TBilinearStripeState* stripe, bool depth) {
  DrawStripe(*stripe, depth);
}

inline void CBilinearWarpRenderer::DrawStripe(const TBilinearStripeState& row, bool depth) {
  const TBilinearStripeState* stripe = &row;
  const SInt32 x0 = std::max<SInt32>(trueceiling(stripe->left_x), clip_.left);
  const SInt32 x1 = std::min<SInt32>(trueceiling(stripe->right_x), clip_.right);
  if (x0 >= x1) return;
  float width = stripe->right_x - stripe->left_x;
  if (width == 0.0f) width = 1.0f;
  const float du = (stripe->right_u - stripe->left_u) / width;
  const float dv = (stripe->right_v - stripe->left_v) / width;
  const float start = static_cast<float>(x0) - stripe->left_x;
  float u = stripe->left_u + start * du;
  float v = stripe->left_v + start * dv;

  const SInt16 y = static_cast<SInt16>(origin_y_ + stripe->row);
  const SInt16 ox = static_cast<SInt16>(stripe->offset_x - origin_x_);
  const SInt16 oy = static_cast<SInt16>(stripe->offset_y - origin_y_);
  picture* op = stripe->offset_picture;
  if (low_picture_ != nullptr) {
    UInt32* pixel = low_picture_->RowPointer(stripe->row) + x0;
    if (mask_byte_only_) {
      if (proc8_ == nullptr) return;
      for (SInt32 x = x0; x < x1; ++x, ++pixel, u += du, v += dv)  // byte 3: the mask byte of a pixel word
        proc8_(proc_context_, reinterpret_cast<UInt8*>(pixel) + 3, u, v, static_cast<SInt16>(origin_x_ + x), y, ox,
               oy, op, depth);
    } else if (span32_ != nullptr) {
      span32_(proc_context_, pixel, x1 - x0, u, v, du, dv, static_cast<SInt16>(origin_x_ + x0), y, ox, oy, op, depth);
    } else {
      if (proc32_ == nullptr) return;
      for (SInt32 x = x0; x < x1; ++x, ++pixel, u += du, v += dv)
        proc32_(proc_context_, pixel, u, v, static_cast<SInt16>(origin_x_ + x), y, ox, oy, op, depth);
    }
  } else if (low_mask_ != nullptr && proc8_ != nullptr) {
    UInt8* byte = low_mask_->RowPointer(stripe->row) + x0;
    for (SInt32 x = x0; x < x1; ++x, ++byte, u += du, v += dv)
      proc8_(proc_context_, byte, u, v, static_cast<SInt16>(origin_x_ + x), y, ox, oy, op, depth);
  }
}
