/*
 * Reads runs of clone-source pixels for the brush engine. With at most one point pair, source rows
 * are copied, and repeated for patterns; with more pairs, pixel centres are carried through an
 * affine, bilinear or perspective map and interpolated. The span functions only mark pixels off a
 * non-pattern source as transparent and keep their colour, so the output has to be filled
 * beforehand, with paper colour or the destination's pixels. The source, the point count and the
 * map are shared globals that must be set before a span is read.
 */
#include "engine/brush/clone/clone_fetch.h"

#include <algorithm>
#include <cstring>

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/clone/quad_maps.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

namespace {

using toolbox_detail::TruncToInt32;

// Rounds toward minus infinity where plain division rounds toward zero, so tiling continues evenly
// across the origin: -1 by 8 gives -1, and floor_mod then gives 7.
int floor_div(int v, int n) {
  const int q = v / n;
  return (v % n != 0 && ((v < 0) != (n < 0))) ? q - 1 : q;
}

int floor_mod(int v, int n) { return v - floor_div(v, n) * n; }

// Row reads from the clone source: composited through the canvas's layers, or its own pixel store.
struct SourceRows {
  // Must really be a canvas when composited is set, because read casts it without a check.
  picture* source;
  bool composited;

  void read(int y, int x, int n, UInt32* dst) const {
    // An empty run is accepted, so callers may pass a remainder of 0.
    if (n <= 0) return;
    const SInt16 row = static_cast<SInt16>(y), column = static_cast<SInt16>(x), count = static_cast<SInt16>(n);
    if (composited)
      pb_get_composited(static_cast<canvas*>(source), row, column, count, dst, false, false, false);
    else
      RIP_pb_get(source->image, row, column, count, dst);
  }
};

// A run of a tiling pattern source. Each distinct tile row is read once per run; repeats are copied.
void read_pattern_run(const SourceRows& rows, int y, int x, int n, UInt32* dst) {
  const picture* p = rows.source;
  const int R = p->height, C = p->width, O = p->wrap_offset;
  // The height and width are divisors below, so an empty pattern leaves dst as it was.
  if (R <= 0 || C <= 0) return;
  int yp = 0, xp = 0;
  switch (p->wrap_type) {
    case 1:
      yp = floor_mod(y, R);
      xp = floor_mod(x, C);
      break;
    case 2: {
      // Each row of tiles is shifted right by O. With R = 50, C = 100 and O = 30, the point x =
      // 10, y = 60 lies in tile row 1 and reads row 10, column 80.
      const int q = floor_div(y, R);
      yp = y - q * R;
      xp = floor_mod(x - q * O, C);
      break;
    }
    case 3: {
      // Each column of tiles sits O rows lower than the one to its left: every tile crossed starts a new
      // row read.
      const int q = floor_div(x, C);
      xp = x - q * C;
      yp = floor_mod(y - q * O, R);
      if (C - xp >= n) {
        rows.read(yp, xp, n, dst);
        return;
      }
      // With C = 100, xp = 90 and n = 250, the reads are 10, 100, 100 and a last 40 pixels, and
      // the row drops back by O at each tile crossed.
      int part = C - xp;
      while (true) {
        rows.read(yp, xp, part, dst);
        dst += part;
        n -= part;
        xp = 0;
        yp = floor_mod(yp - O, R);
        if (n < C) break;
        part = C;
      }
      rows.read(yp, 0, n, dst);
      return;
    }
    default:
      // Any other wrap type writes nothing to dst.
      return;
  }
  if (C - xp >= n) {
    rows.read(yp, xp, n, dst);
    return;
  }
  // The run starts inside a tile, so its end is read first; from there on the tiles start at
  // column 0.
  const int first = C - xp;
  rows.read(yp, xp, first, dst);
  dst += first;
  n -= first;
  const UInt32* full_row = nullptr;
  for (; n >= C; n -= C, dst += C) {
    if (full_row) {
      std::copy(full_row, full_row + C, dst);
    } else {
      rows.read(yp, 0, C, dst);
      // The first whole tile written to the output serves as the source for the repeats, so it
      // must stay unchanged until the run is done.
      full_row = dst;
    }
  }
  if (n > 0) {
    if (full_row)
      std::copy(full_row, full_row + n, dst);
    else
      rows.read(yp, 0, n, dst);
  }
}

UInt32 active_paper_color() { return canvas::main_buffer ? canvas::main_buffer->paper_color : 0xFFFFFFFFu; }

// The mapped span of the current clone map, over the active canvas's paper colour: pixels that map off
// a non-pattern source keep that colour, transparent.
void paper_mapped_span(SInt16 x, SInt16 y, SInt16 n, UInt32* dst) {
  // The fill has to come first: the span functions leave the colour of pixels off the source as
  // they find it.
  std::fill_n(dst, n, active_paper_color());
  if (clone_max < 4)
    get_affine_clone_span(x, y, n, dst);
  else if (bdef.clone_type == kClonePerspective4)
    get_perspective_clone_span(x, y, n, dst);
  else
    get_bilinear_clone_span(x, y, n, dst);
}

// One pixel of a mapped span at the 16.16 source position of its centre: interpolated from the 2-by-2
// neighbourhood, or only made transparent where the position lies off a source that is not a pattern.
void sample_source(picture* source, SInt32 U, SInt32 V, UInt32* out) {
  if (!source->wraps) {
    // Whole pixels are compared, so with a width of 100 a U of 0x63FFFF is still on the source and
    // 0x640000 is off it.
    if (U < 0 || V < 0 || (U >> 16) >= source->width || (V >> 16) >= source->height) {
      *out |= kPixelMaskByte;
      return;
    }
  } else {
    // A pattern repeats everywhere; keep far positions where the half-pixel step cannot overflow.
    U = std::clamp<SInt32>(U, -0x40000000, 0x40000000);
    V = std::clamp<SInt32>(V, -0x40000000, 0x40000000);
  }
  UInt32 upper[2] = {0, 0}, lower[2] = {0, 0};
  UInt16 fx = 0, fy = 0;
  // Fetches two pixels from each of two rows, with the fractions fx and fy that weight them in the
  // interpolation.
  pb_get_tmap_neighborhood(source, kPlaneImage, U, V, upper, lower, &fx, &fy, nullptr, 0);
  *out = interpolate_neighborhood(upper, lower, fx, fy);
}

// A quad-mapped span: every pixel centre mapped afresh in doubles through `map`. While the four-point
// set is incomplete the map is the identity.
template <class Map>
void quad_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out, Map map) {
  picture* source = clone_source;
  if (source == nullptr || out == nullptr) return;
  double p[2] = {x + 0.5, y + 0.5};
  for (int i = 0; i < n; ++i, p[0] += 1.0) {
    // The map overwrites its argument, so it gets a copy; p itself has to stay in canvas
    // coordinates to step to the next pixel.
    double q[2] = {p[0], p[1]};
    if (clone_quad_map_set) map(q);
    sample_source(source, TruncToInt32(q[0] * 65536.0 + 0.5), TruncToInt32(q[1] * 65536.0 + 0.5), out + i);
  }
}

}  // namespace

// Maps only the first pixel centre in doubles and then adds a fixed 16.16 step for each further
// pixel. With l[0] = 0.5 and the other coefficients 0, x = 10 starts at u = 5.25 (U = 344064) and
// the next pixel lies at 5.75. The rounding of the step adds up along the span, which quad_span
// avoids by mapping each pixel.
void get_affine_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out) {
  picture* source = clone_source;
  if (source == nullptr || out == nullptr) return;
  const double* l = clone_lxf;
  const double X = ((SInt32{x} << 16) + 0x8000) / 65536.0;
  const double Y = ((SInt32{y} << 16) + 0x8000) / 65536.0;
  const double u = l[0] * X + l[2] * Y + l[4];
  const double v = l[1] * X + l[3] * Y + l[5];
  SInt32 U = TruncToInt32(u * 65536.0 + 0.5);
  SInt32 V = TruncToInt32(v * 65536.0 + 0.5);
  const SInt32 dU = TruncToInt32(l[0] * 65536.0 + 0.5);
  const SInt32 dV = TruncToInt32(l[1] * 65536.0 + 0.5);
  for (int i = 0; i < n; ++i) {
    sample_source(source, U, V, out + i);
    U = toolbox_detail::WrapAdd(U, dU);
    V = toolbox_detail::WrapAdd(V, dV);
  }
}

void get_bilinear_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out) {
  // The flag is read once, so the whole span uses the same form of the map.
  const bool tiling = (bdef.clone_flags & kClone4PtTiling) != 0;
  quad_span(x, y, n, out, [tiling](double* q) {
    (tiling ? bilinear_quad_wrap_map : bilinear_quad_map)(coef1, coef2, q, q, bilinear_ccw);
  });
}

void get_perspective_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out) {
  const bool tiling = (bdef.clone_flags & kClone4PtTiling) != 0;
  quad_span(x, y, n, out, [tiling](double* q) {
    (tiling ? perspective_quad_wrap_map : perspective_quad_map)(coef1, coef2, q, q);
  });
}

// With more than one pair this gives the mapped span over paper colour. Otherwise x and y are used
// as source coordinates as they stand, where clone_get maps them first, and pixels off a
// non-pattern source are left unwritten in dst.
void clone_get_composited(SInt16 y, SInt16 x, SInt16 n, UInt32* dst) {
  picture* source = clone_source;
  if (source == nullptr || dst == nullptr || n <= 0) return;
  if (clone_max > 1) return paper_mapped_span(x, y, n, dst);
  if (!source->image.valid()) return;
  const SourceRows rows{source, source->is_canvas == 1};
  if (source->wraps) {
    read_pattern_run(rows, y, x, n, dst);
    return;
  }
  int first = x, count = n;
  if (y < 0 || y >= source->height || first + count < 1 || first >= source->width) return;
  // For a width of 100, x = -5 and n = 20, five output pixels are skipped and 15 are read from
  // column 0.
  if (first < 0) {
    dst += -first;
    count += first;
    first = 0;
  }
  count = std::min(count, source->width - first);
  rows.read(y, first, count, dst);
}

// Reads the source's own pixels, not its composited layers, when there is at most one pair. Here
// the pixels off a non-pattern source are filled with the canvas source's paper colour, or with
// all bits set for other sources.
void clone_get(SInt16 y, SInt16 x, SInt16 n, UInt32* dst) {
  picture* source = clone_source;
  if (source == nullptr || dst == nullptr || n <= 0) return;
  if (clone_max > 1) return paper_mapped_span(x, y, n, dst);
  // Replaces x and y by the source position, so everything below, the clipping included, works in
  // source coordinates.
  map_clone_short_short(x, y, &x, &y);
  if (!source->image.valid()) return;
  const SourceRows rows{source, false};
  if (source->wraps) {
    read_pattern_run(rows, y, x, n, dst);
    return;
  }
  const UInt32 outside = source->is_canvas ? static_cast<canvas*>(source)->paper_color : 0xFFFFFFFFu;
  const int columns = source->width;
  if (y < 0 || y >= source->height || x + n < 1 || x >= columns) {
    std::fill_n(dst, n, outside);
    return;
  }
  // The run does overlap the source at this point, so end lies past first. With a width of 100, x
  // = 90 and n = 20, ten pixels are read and the last ten filled.
  const int first = std::max<int>(x, 0);
  const int end = std::min<int>(x + n, columns);
  std::fill(dst, dst + (first - x), outside);
  std::fill(dst + (end - x), dst + n, outside);
  rows.read(y, first, end - first, dst + (first - x));
}

// The destination's pixels are copied into src before the fetch, so a pixel off the source keeps
// the destination's colour and only becomes transparent. Both buffers must hold count pixels and
// must not overlap.
void clone_warp_span(VectorBrushMessage* message, void (*fetch)(SInt16, SInt16, SInt16, UInt32*)) {
  if (message == nullptr || message->src == nullptr || message->dst == nullptr || message->count <= 0) return;
  std::memcpy(message->src, message->dst, static_cast<size_t>(message->count) * sizeof(UInt32));
  fetch(message->x, message->y, message->count, message->src);
}

void bilinear_warpproc(VectorBrushMessage* message, BrushStateRec*) {
  clone_warp_span(message, &get_bilinear_clone_span);
}

void perspective_warpproc(VectorBrushMessage* message, BrushStateRec*) {
  clone_warp_span(message, &get_perspective_clone_span);
}

// Takes a 16.16 (x, y) position in the drawing picture, maps it to the clone source and makes the
// colour averaged there with cur_radius the brush colour. Without a source or a position the
// colours stay as they are.
void clone_sample_color(const SInt32* p) {
  picture* source = clone_source;
  if (source == nullptr || p == nullptr) return;
  Point at{static_cast<SInt16>(p[1] >> 16), static_cast<SInt16>(p[0] >> 16)};
  // A layer's pixel lies at its own position plus the layer's place on the canvas.
  if (main_drawing_picture != nullptr && !main_drawing_picture->is_canvas) {
    // The shift comes before the mapping because the clone map expects canvas coordinates.
    at.h = static_cast<SInt16>(at.h + main_drawing_picture->offset_h);
    at.v = static_cast<SInt16>(at.v + main_drawing_picture->offset_v);
  }
  map_clone_point(&at, &at);
  const UInt32 color = source->is_canvas ? load_averaged_pixel_composited(static_cast<canvas*>(source), at.h, at.v,
                                                                          cur_radius)
                                         : load_averaged_pixel(source, at.h, at.v, cur_radius);
  set_brush_state_cur_color(color);
  // Read back from the brush state after the setter has run, so that both hold the same colour.
  fore_rgb_color = BSR.cur_color;
}
