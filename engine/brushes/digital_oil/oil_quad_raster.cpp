// The digital oil tool's quad rasteriser: scan-converts the quad between two cross-sections with
// anti-aliased side edges, gives each pixel its (along, across) position in the quad and hands it to the
// pixel model, skipping pixels the stroke's earlier quads already painted.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

namespace {

template <class T>
std::unique_ptr<T[]> row_buffer(SInt32 n) {
  // A failed allocation gives null instead of throwing, and the elements start uninitialised until
  // a row read fills them.
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(n)]);
}

// One edge of the quad: its ends, and for the two sides their run per row and coverage ramp step.
struct QuadEdge {
  gCRPoint p;
  gCRPoint q;
  float inv_dy;
  // For a side edge, the pixels it moves sideways per row; step is the coverage gained per pixel
  // across that run.
  float w;
  float step;
  bool side;
};

// One end of a row's span: its x, its (along, across) pair, and the side edge's run and ramp step.
struct SpanEnd {
  float x;
  float along;
  float across;
  float w;
  float step;
  bool side;
};

}  // namespace

// Both ends count as crossed, so a corner on the row is found by each non-horizontal edge that
// meets there. From (10, 2) to (20, 7), row 4 crosses at x = 14.
float CDigitalOilTool::RasterIntersect(const gCRPoint& p, const gCRPoint& q, SInt32 y) {
  const auto fy = static_cast<float>(y);
  if ((p.y < fy && q.y < fy) || (p.y > fy && q.y > fy) || p.y == q.y) return kNoRasterCrossing;
  return p.x + (fy - p.y) / (q.y - p.y) * (q.x - p.x);
}

// Same line as RasterIntersect but without the range test, so it also answers for rows just beyond
// the edge's ends, which the corner handling needs.
float CDigitalOilTool::RasterIntersectExtrapolate(const gCRPoint& p, const gCRPoint& q, SInt32 y) {
  if (p.y == q.y) return kNoRasterCrossing;  // a horizontal line meets no row at one place
  return p.x + (static_cast<float>(y) - p.y) / (q.y - p.y) * (q.x - p.x);
}

// Chooses the database and its limits: a mask has its own tile width and takes its extent from the
// drawing buffer, not from pic.
void CDigitalOilTool::TouchTilesForUndo(SInt16 x0, SInt16 x1, SInt16 y0, SInt16 y1) {
  if (mask != nullptr) {
    canvas* buffer = glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : nullptr;
    if (mask->mask == nullptr || buffer == nullptr) return;
    TouchTilesForUndo(mask->mask->plane, kTileRowBytes, kTileSize, x0, x1, y0, y1, buffer->height, buffer->width);
  } else if (pic != nullptr) {
    TouchTilesForUndo(pic->image, kTileSize, kTileSize, x0, x1, y0, y1, pic->height, pic->width);
  }
}

void CDigitalOilTool::TouchTilesForUndo(IPictureDatabase* db, SInt16 tile_width, SInt16 tile_height, SInt16 x0,
                                        SInt16 x1, SInt16 y0, SInt16 y1, SInt32 rows, SInt32 columns) {
  if (db == nullptr || glbFunc.save_tile_for_undo == nullptr) return;
  // A rectangle wholly outside is dropped before the clamps below, which would otherwise pull it
  // onto a border tile. The far bounds are inclusive here.
  if (y0 >= rows || y1 < 0 || x0 >= columns || x1 < 0) return;
  const SInt32 last_column = db->GetXTiles() - 1, last_row = db->GetYTiles() - 1;
  if (last_column < 0 || last_row < 0) return;
  const SInt32 c0 = std::clamp<SInt32>(x0 / tile_width, 0, last_column);
  const SInt32 c1 = std::clamp<SInt32>(x1 / tile_width, 0, last_column);
  const SInt32 r0 = std::clamp<SInt32>(y0 / tile_height, 0, last_row);
  const SInt32 r1 = std::clamp<SInt32>(y1 / tile_height, 0, last_row);
  for (SInt32 row = r0; row <= r1; ++row)
    for (SInt32 column = c0; column <= c1; ++column)
      glbFunc.save_tile_for_undo(db, static_cast<SInt16>(column), static_cast<SInt16>(row), 1, 0);
}

// Works row by row: finds the span between the quad's edges, reads the row, paints the left ramp,
// the interior and the right ramp, then writes the row back. A and B are the ends of the trailing
// cross-section, C and D those of the leading one, with A and C on the same side.
void CDigitalOilTool::DrawQuad(const CColorMixTabletPoint& A, const CColorMixTabletPoint& B,
                               const CColorMixTabletPoint& C, const CColorMixTabletPoint& D) {
  if (pic == nullptr) return;
  const SInt32 width = pic->width, height = pic->height;
  float ys[4] = {A.y, B.y, C.y, D.y};
  float xs[4] = {A.x, B.x, C.x, D.x};
  // One NaN or infinite coordinate drops the quad, since neither the sort nor the row bounds would
  // mean anything with it.
  for (float v : ys)
    if (!std::isfinite(v)) return;
  for (float v : xs)
    if (!std::isfinite(v)) return;
  // The x and y values are sorted apart, so afterwards they are extents and no longer corners. The
  // two middle y values later mark the rows near the inner corners.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3 - round; ++i) {
      if (ys[i] > ys[i + 1]) Swap(ys[i], ys[i + 1]);
      if (xs[i] > xs[i + 1]) Swap(xs[i], xs[i + 1]);
    }
  if (static_cast<float>(height) <= ys[0] || ys[3] < 0.0f || xs[3] < 0.0f || xs[0] >= static_cast<float>(width))
    return;

  auto make_edge = [](const gCRPoint& p, const gCRPoint& q, bool side) {
    const float dy = q.y - p.y, dx = q.x - p.x;
    QuadEdge e{p, q, dy != 0.0f ? 1.0f / dy : 1.0f, 0.0f, 1.0f, side};
    if (side) {
      e.w = dy != 0.0f ? std::fabs(dx / dy) : std::fabs(dx);
      // A side that moves 4 pixels per row gains 0.25 coverage per pixel. Steeper sides are held
      // to 1, including a vertical one, whose 1 / 0 is infinite.
      e.step = std::min(1.0f / e.w, 1.0f);
    }
    return e;
  };
  // Trailing edge (along 0), leading edge (along 1), side A -> C (across 0), side B -> D (across 1).
  const QuadEdge edges[4] = {make_edge(A, B, false), make_edge(C, D, false), make_edge(A, C, true),
                             make_edge(B, D, true)};

  // Halves round up, so a quad from y = 3.0 to 7.0 covers rows 4 to 7. Two quads that meet on a
  // whole row therefore do not both take it.
  const SInt32 y0 = RoundReal(std::max(ys[0] + 0.5f, 0.0f));
  const SInt32 y1 = std::min(RoundReal(ys[3] + 0.5f), height);
  const SInt32 x0 = RoundReal(std::max(xs[0] - 0.5f, 0.0f));
  const SInt32 x1 = std::min(RoundReal(xs[3] + 0.5f), width);
  if (x1 <= x0 || y1 <= y0) return;
  const SInt32 n = x1 - x0;

  canvas* buffer = glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : nullptr;
  picture* drawing = glbTinvolo.main_drawing_picture != nullptr ? *glbTinvolo.main_drawing_picture : nullptr;
  const UInt8 mode = pBSR != nullptr ? pBSR->mask_mode : 1;
  const bool depth_on = cbrush_do_depth && drawing != nullptr && drawing->depth_db.valid();
  const bool transparency = pic->floating && mode != 1 && buffer != nullptr;
  const bool grained = fGrainInverse > 0.0f && fGrainInverse < 1.0f && glbFunc.get_grain_row != nullptr;
  IPictureDatabase* mask_db = mask != nullptr && mask->mask != nullptr ? static_cast<IPictureDatabase*>(mask->mask->plane)
                                                                       : nullptr;
  // A mask stroke needs the mask plane to write to and the buffer to read from.
  if (mask != nullptr && (mask_db == nullptr || buffer == nullptr)) return;

  auto colour = row_buffer<UInt32>(n);
  auto depth = depth_on ? row_buffer<UInt32>(n) : nullptr;
  auto trans = transparency ? row_buffer<UInt32>(n) : nullptr;
  auto grain = grained ? row_buffer<UInt8>(n) : nullptr;
  if (colour == nullptr || (depth_on && depth == nullptr)) return;
  if (transparency && trans == nullptr) return;
  // The extents are recorded only after the checks and allocations above, so a quad abandoned
  // there leaves the record alone.
  fQuad.SetExtents(x0, x1, y0, y1);

  const SInt32 corner1 = RoundReal(ys[1]), corner2 = RoundReal(ys[2]);
  const auto sx0 = static_cast<SInt16>(x0), sn = static_cast<SInt16>(n);

  for (SInt32 y = y0; y < y1; ++y) {
    // The span's two ends among the edges' crossings with the row.
    SpanEnd lo{0, 0, 0, 0, 1, false}, hi{0, 0, 0, 0, 1, false};
    bool any = false;
    for (int e = 0; e < 4; ++e) {
      const QuadEdge& edge = edges[e];
      const float x = RasterIntersect(edge.p, edge.q, y);
      if (x == kNoRasterCrossing) continue;
      // The fraction along the edge gives the crossing its place in the quad. Horizontal edges
      // were skipped above, so inv_dy is a real inverse here.
      const float t = (static_cast<float>(y) - edge.p.y) * edge.inv_dy;
      SpanEnd end{x, 0, 0, edge.w, edge.step, edge.side};
      switch (e) {
        case 0: end.along = 0.0f, end.across = t; break;
        case 1: end.along = 1.0f, end.across = t; break;
        case 2: end.along = t, end.across = 0.0f; break;
        default: end.along = t, end.across = 1.0f; break;
      }
      // The strict comparisons keep the first edge on a tie, so at a corner the trailing or
      // leading edge wins over a side and the end starts without a ramp.
      if (!any || x < lo.x) lo = end;
      if (!any || x > hi.x) hi = end;
      any = true;
    }
    if (!any) continue;

    float L = lo.x, R = hi.x, step_l = lo.step, step_r = hi.step;
    SInt32 lz0, lz1, rz0, rz1;
    if (lo.side) {
      // The ramp covers the side's run plus a margin. With L = 10.3 and w = 2 it holds pixels 10
      // to 13: pixel 10 is left of L and skipped, and the others get 0.35, 0.85 and 1.
      lz0 = RoundReal(L - 0.5f);
      lz1 = RoundReal(L + lo.w + 1.5f);
    } else {
      lz0 = lz1 = RoundReal(L);
    }
    if (hi.side) {
      rz0 = RoundReal(R - hi.w - 1.0f);
      rz1 = RoundReal(R + 0.5f);
    } else {
      rz0 = rz1 = RoundReal(R);
    }
    // Near the corners an end on the trailing or leading edge takes the ramp of a side edge that runs
    // just outside it.
    if (std::abs(y - corner1) <= 1 || std::abs(y - corner2) <= 1) {
      const float left0 = L, right0 = R;
      if (!lo.side)
        for (int e = 2; e < 4; ++e) {
          const float xe = RasterIntersectExtrapolate(edges[e].p, edges[e].q, y);
          if (xe == kNoRasterCrossing || !(xe < left0 && xe + edges[e].w + 0.5f >= left0)) continue;
          // Pixels start at the true end while coverage is measured from the side outside it. With
          // the end at 12, the side at 11 and w = 3, pixel 12 gets a third, which softens the
          // corner.
          lz0 = RoundReal(left0);
          lz1 = RoundReal(xe + edges[e].w + 1.5f);
          L = xe;
          step_l = edges[e].step;
          break;
        }
      if (!hi.side)
        for (int e = 2; e < 4; ++e) {
          const float xe = RasterIntersectExtrapolate(edges[e].p, edges[e].q, y);
          if (xe == kNoRasterCrossing || !(xe > right0 && xe - edges[e].w - 0.5f <= right0)) continue;
          rz0 = RoundReal(xe - edges[e].w - 1.0f);
          rz1 = RoundReal(right0);
          R = xe;
          step_r = edges[e].step;
          break;
        }
    }
    lz0 = std::clamp(lz0, 0, width);
    lz1 = std::clamp(lz1, 0, width);
    rz0 = std::clamp(rz0, 0, width);
    rz1 = std::clamp(rz1, 0, width);
    // On a narrow span the ramps would overlap; cutting the left one keeps a pixel from being
    // painted twice in the row.
    lz1 = std::min(lz1, rz0);

    // The first call comes before any row of this quad is written, so the tiles are saved without
    // its paint.
    TouchTilesForUndo(sx0, static_cast<SInt16>(x1), static_cast<SInt16>(y0), static_cast<SInt16>(y1));

    const auto sy = static_cast<SInt16>(y);
    if (mask != nullptr) {
      // The buffer row is read first and the mask plane is then read into the same words, so the
      // order matters.
      RIP_pb_get_extended(buffer->image, sy, sx0, sn, colour.get());
      RIP_pb_get_mask(mask_db, sy, sx0, sn, colour.get(), 2, false);
    } else {
      RIP_pb_get(pic->image, sy, sx0, sn, colour.get());
    }
    if (depth_on) RIP_pb_get(drawing->depth_db, sy, sx0, sn, depth.get());
    if (transparency)
      RIP_pb_get_extended(buffer->image, static_cast<SInt16>(y + pic->offset_v), static_cast<SInt16>(x0 + pic->offset_h),
                          sn, trans.get());
    if (grained) glbFunc.get_grain_row(sy, sx0, sn, grain.get());

    // The pixel model reads both values, so they are set before the first paint call. With 200
    // wells over an edge of 50 pixels, each pixel averages 4 cells.
    fQuadEdgeLength = (B - A).Length();
    fCellsPerPixel = fWellCountF / fQuadEdgeLength;

    const float span = R - L;
    // A span with almost no width gives every pixel the position of its left end instead of
    // dividing by nearly zero.
    const float inv_span = span < 0.0005f ? 0.0f : 1.0f / span;
    auto paint = [&](SInt32 x, float coverage, bool edge) {
      const float f = (static_cast<float>(x) - L) * inv_span;
      // Rounding can put a pixel slightly outside the span, such as pixel 10 for L = 10.4, so the
      // position is clamped to the quad.
      const CColorMixTabletPoint pair(std::clamp(lo.along + (hi.along - lo.along) * f, 0.0f, 1.0f),
                                      std::clamp(lo.across + (hi.across - lo.across) * f, 0.0f, 1.0f), 0, 0, 0);
      const SInt32 i = x - x0;
      UInt32 m = (transparency ? trans[i] : colour[i]) >> 24;
      // Mode 2 uses the mask the other way round.
      if (mode == 2) m = 255 - m;
      const UInt8 g = grained ? grain[i] : 0;
      return ApplyPaint(&colour[i], depth_on ? &depth[i] : nullptr, static_cast<UInt8>(m), g, pair, coverage, x, y,
                        edge);
    };

    for (SInt32 x = std::max(lz0, x0); x < std::min(lz1, x1); ++x)
      if (static_cast<float>(x) > L) paint(x, std::clamp((static_cast<float>(x) - L) * step_l, 0.0f, 1.0f), true);

    // These marks close in on the finished run. With an interior of 10 to 19, false results at 10,
    // 11 and 19 leave 12 to 18. A false result after the first finished pixel pulls the right mark
    // in wherever it occurs, so the record errs on the short side.
    SInt32 left = lz1, right = rz0 - 1;
    bool marked = false;
    for (SInt32 x = std::max(lz1, x0); x < std::min(rz0, x1); ++x) {
      if (fUseQuadHistory) {
        bool rendered = false;
        for (int k = 0; k < CQuadArray::kSize && fQuads.At(k) != nullptr && !rendered; ++k) {
          const CRenderedQuad* q = fQuads.At(k);
          // The bounds are tested before IsRendered, so a quad is asked only about pixels within
          // its extents. The search ends at the first empty slot.
          rendered = x >= q->Left() && x < q->Right() && y >= q->Bottom() && y < q->Top() && q->IsRendered(x, y);
        }
        if (rendered) continue;
      }
      if (paint(x, 1.0f, false))
        marked = true;
      else if (!marked)
        ++left;
      else
        --right;
    }
    // Lines are stored from the quad's first row, while y itself is passed along as the picture
    // row.
    fQuad.SetLineInfo(static_cast<UInt32>(y - y0), y, left, right);

    // Mirror of the left ramp, with coverage falling to the right. Ramp pixels are not looked up
    // in the earlier quads and do not move the marks.
    for (SInt32 x = std::max(rz0, x0); x < std::min(rz1, x1); ++x)
      if (static_cast<float>(x) < R) paint(x, std::clamp((R - static_cast<float>(x)) * step_r, 0.0f, 1.0f), true);

    // A mask stroke writes only the mask plane; the buffer pixels read with it and the depth row
    // are not put back.
    if (mask != nullptr) {
      RIP_pb_put_mask(mask_db, sy, sx0, sn, colour.get(), 2, false);
    } else {
      if (cbrush_do_color) RIP_pb_put(pic->image, sy, sx0, sn, colour.get());
      if (depth_on) RIP_pb_put(drawing->depth_db, sy, sx0, sn, depth.get());
    }
  }
}
