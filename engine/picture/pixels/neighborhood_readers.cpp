// Neighbourhood readers: blocks of pixels about a 16.16 position, taken straight from a tile's memory when
// the block lies inside one tile, by row reads at tile seams and by single wrapped pixels at the edges of a
// pattern.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/selection/shape_conversion.h"

namespace {

// A 16.16 position less half a pixel (a block's top-left pixel), wrapping as the lane reads do: a position
// at the 32-bit limit (a tip far off the picture, or one that did not convert) must not overflow.
inline SInt32 less_half(SInt32 position) { return static_cast<SInt32>(static_cast<UInt32>(position) - 0x8000u); }

SInt64 floor_div64(SInt64 v, SInt64 n) {
  const SInt64 q = v / n;
  return (v % n != 0 && ((v < 0) != (n < 0))) ? q - 1 : q;
}

// v brought into [lo, lo + span) by whole spans; the number of spans taken off is returned in steps.
SInt32 wrap_into(SInt64 v, SInt32 lo, SInt32 span, SInt64* steps) {
  const SInt64 n = floor_div64(v - lo, span);
  if (steps) *steps = n;
  return static_cast<SInt32>(v - n * span);
}

// The area a pattern repeats over, and the shift of a shifted tiling, both 16.16.
struct Area {
  SInt32 left, top, right, bottom;
  SInt64 shift;
};

Area area_of(const picture* p, const FixRect* bounds, SInt32 shift) {
  if (bounds) return Area{bounds->left, bounds->top, bounds->right, bounds->bottom, shift};
  return Area{0, 0, SInt32{p->width} << 16, SInt32{p->height} << 16, SInt64{p->wrap_offset} << 16};
}

bool tiles(const picture* p) { return p->wraps && p->wrap_type >= 1 && p->wrap_type <= 3; }

// Wraps a 16.16 position into the area by the picture's tiling, or clamps it so that the block of
// `extent` further pixels to the right and below stays inside (an unknown tiling mode clamps too).
void wrap_or_clamp(const picture* p, const Area& a, SInt32 extent, SInt32& x, SInt32& y) {
  const SInt32 w = a.right - a.left;
  const SInt32 h = a.bottom - a.top;
  if (tiles(p) && w > 0 && h > 0) {
    SInt64 n = 0;
    switch (p->wrap_type) {
      case 1:
        x = wrap_into(x, a.left, w, nullptr);
        y = wrap_into(y, a.top, h, nullptr);
        return;
      case 2:
        y = wrap_into(y, a.top, h, &n);
        x = wrap_into(SInt64{x} + n * a.shift, a.left, w, nullptr);
        return;
      default:
        x = wrap_into(x, a.left, w, &n);
        y = wrap_into(SInt64{y} + n * a.shift, a.top, h, nullptr);
        return;
    }
  }
  x = std::clamp(x, a.left, std::max(a.left, a.right - extent));
  y = std::clamp(y, a.top, std::max(a.top, a.bottom - extent));
}

// Reads `count` pixels of a row; parts outside the database read as its fill value.
inline void read_row(IPictureDatabase* db, int y, int x, int count, UInt32* out) {
  if (y >= 0 && x >= 0 && y < db->GetYTiles() * kTileSize && x + count <= db->GetXTiles() * kTileSize)
    db->pb_get(static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(count), out);
  else
    db->pb_get_extended(static_cast<SInt16>(std::clamp(y, -1, 32767)), static_cast<SInt16>(std::clamp(x, -count, 32767)),
                        static_cast<SInt16>(count), out);
}

// Whether the block of size x size pixels at (ix, iy) lies inside the database's grid.
inline bool inside_grid(const IPictureDatabase* db, int ix, int iy, int size) {
  return ix >= 0 && iy >= 0 && ix + size <= db->GetXTiles() * kTileSize && iy + size <= db->GetYTiles() * kTileSize;
}

// The pixel at (x, y) of a tiled picture, wrapped as single pixels are.
inline UInt32 wrapped_pixel(picture* p, IPictureDatabase* db, int x, int y) {
  SInt16 sx = static_cast<SInt16>(std::clamp(x, -32768, 32767));
  SInt16 sy = static_cast<SInt16>(std::clamp(y, -32768, 32767));
  wrap_coord(p, sx, sy);
  return db->GetPixel(sy, sx);
}

// Composites the 2-by-2 block of a picture's image plane at (x, y) into the result with the picture's
// merge procedure.
void composite_block(layer* item, SInt32 x, SInt32 y, UInt32* upper, UInt32* lower) {
  UInt32 u[2] = {kPixelMaskByte, kPixelMaskByte};
  UInt32 l[2] = {kPixelMaskByte, kPixelMaskByte};
  UInt16 fx = 0, fy = 0;
  pb_get_tmap_neighborhood(item, kPlaneImage, x, y, u, l, &fx, &fy, nullptr, 0);
  float_combine_setup(item, false);
  const auto proc = RIP_instance()->GetFloatCombineProc();
  if (proc == nullptr) return;
  proc(upper, u, 2);
  proc(lower, l, 2);
}

bool contains(const Rect& r, SInt32 x, SInt32 y) {
  return (SInt32{r.top} << 16) <= y && y < (SInt32{r.bottom} << 16) && (SInt32{r.left} << 16) <= x &&
         x < (SInt32{r.right} << 16);
}

}  // namespace

void pb_get_tmap_neighborhood(picture* p, PictureLayerType type, SInt32 x, SInt32 y, UInt32* upper, UInt32* lower,
                              UInt16* fx, UInt16* fy, const FixRect* bounds, SInt32 shift) {
  picture_database* plane = picture_plane(p, type);
  if (plane == nullptr || !plane->valid()) {
    upper[0] = upper[1] = lower[0] = lower[1] = 0;
    *fx = *fy = 0;
    return;
  }
  IPictureDatabase* db = *plane;
  x = less_half(x);
  y = less_half(y);
  wrap_or_clamp(p, area_of(p, bounds, shift), 0x10001, x, y);
  const int ix = x >> 16;
  const int iy = y >> 16;
  *fx = static_cast<UInt16>((x & 0xFFFF) / 2);
  *fy = static_cast<UInt16>((y & 0xFFFF) / 2);

  // At the right or bottom edge of a pattern the missing pixels come from where the tiling puts them.
  if (tiles(p) && (ix < 0 || iy < 0 || ix + 1 >= p->width || iy + 1 >= p->height)) {
    upper[0] = wrapped_pixel(p, db, ix, iy);
    upper[1] = wrapped_pixel(p, db, ix + 1, iy);
    lower[0] = wrapped_pixel(p, db, ix, iy + 1);
    lower[1] = wrapped_pixel(p, db, ix + 1, iy + 1);
    return;
  }
  if (ix % kTileSize == kTileSize - 1 || !inside_grid(db, ix, iy, 2)) {
    read_row(db, iy, ix, 2, upper);
    read_row(db, iy + 1, ix, 2, lower);
    return;
  }
  const int tile_row = iy / kTileSize;
  const int tile_column = ix / kTileSize;
  ITile* tile = db->GetLoadTile(static_cast<SInt16>(tile_row), static_cast<SInt16>(tile_column), false, nullptr);
  if (tile == nullptr) return;
  const int in_row = iy % kTileSize;
  const UInt32* top = tile->GetData() + in_row * kTileSize + ix % kTileSize;
  upper[0] = top[0];
  upper[1] = top[1];
  if (in_row != kTileSize - 1) {
    lower[0] = top[kTileSize];
    lower[1] = top[kTileSize + 1];
    return;
  }
  ITile* below = db->GetLoadTile(static_cast<SInt16>(tile_row + 1), static_cast<SInt16>(tile_column), false, tile);
  if (below == nullptr) return;
  const UInt32* next = below->GetData() + ix % kTileSize;
  lower[0] = next[0];
  lower[1] = next[1];
}

void pb_prefetch_tmap_neighborhood(picture* p, SInt32 x, SInt32 y, SInt32 rows) {
  picture_database* plane = picture_plane(p, kPlaneImage);
  if (plane == nullptr || !plane->valid() || tiles(p)) return;
  IPictureDatabase* db = *plane;
  x = less_half(x);
  y = less_half(y);
  wrap_or_clamp(p, area_of(p, nullptr, 0), 0x10001, x, y);
  const int ix = x >> 16, iy = y >> 16;
  if (!inside_grid(db, ix, iy, 2)) return;
  const ITile* tile = db->GetTileControl((iy / kTileSize) * db->GetXTiles() + ix / kTileSize)->GetTile();
  if (tile == nullptr || tile->GetData() == nullptr) return;
  // The block's rows and those near it, within its tile (past a seam the read takes another tile).
  const int in_row = iy % kTileSize;
  const UInt32* column = tile->GetData() + ix % kTileSize;
  for (int r = std::max(0, in_row - rows); r <= std::min(kTileSize - 1, in_row + 1 + rows); ++r)
    __builtin_prefetch(column + r * kTileSize);
}

void pb_get_tmap_4x4_neighborhood(picture* p, PictureLayerType type, SInt32 x, SInt32 y, UInt32* const* rows,
                                  UInt16* fx, UInt16* fy, const FixRect* bounds, SInt32 shift) {
  picture_database* plane = picture_plane(p, type);
  if (plane == nullptr || !plane->valid()) {
    for (int r = 0; r < 4; ++r) std::fill_n(rows[r], 4, 0u);
    *fx = *fy = 0;
    return;
  }
  IPictureDatabase* db = *plane;
  x -= 0x18000;
  y -= 0x18000;
  wrap_or_clamp(p, area_of(p, bounds, shift), 0x30001, x, y);
  const int ix = x >> 16;
  const int iy = y >> 16;
  *fx = static_cast<UInt16>(x & 0xFFFF);
  *fy = static_cast<UInt16>(y & 0xFFFF);

  if (tiles(p) && (ix < 0 || iy < 0 || ix + 3 >= p->width || iy + 3 >= p->height)) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) rows[r][c] = wrapped_pixel(p, db, ix + c, iy + r);
    return;
  }
  if (ix % kTileSize <= kTileSize - 4 && iy % kTileSize <= kTileSize - 4 && inside_grid(db, ix, iy, 4)) {
    ITile* tile = db->GetLoadTile(static_cast<SInt16>(iy / kTileSize), static_cast<SInt16>(ix / kTileSize), false,
                                  nullptr);
    if (tile == nullptr) return;
    const UInt32* src = tile->GetData() + (iy % kTileSize) * kTileSize + ix % kTileSize;
    for (int r = 0; r < 4; ++r, src += kTileSize) std::copy_n(src, 4, rows[r]);
    return;
  }
  for (int r = 0; r < 4; ++r) read_row(db, iy + r, ix, 4, rows[r]);
}

namespace {

// The composited neighbourhood of the canvas and its visible layers, up to (not including) `stop` when it
// is one of them.
void composited_neighborhood(canvas* c, SInt32 x, SInt32 y, UInt32* upper, UInt32* lower, UInt16* fx, UInt16* fy,
                             const FixRect* bounds, SInt32 shift, const cruiser* stop) {
  pb_get_tmap_neighborhood(c, kPlaneImage, x, y, upper, lower, fx, fy, bounds, shift);
  if (emptyqueue(&c->children)) return;

  CruiserIterator walk(&c->children, false, true);
  while (cruiser* item = walk.next_item()) {
    if (item == stop) break;
    if ((item->attributes & kCruiserHidden) || !contains(item->bounds, x, y)) continue;
    if (item->kind == kKindShape) {
      shape* s = static_cast<shape*>(item);
      const bool filled = s->filled();
      const bool stroked = s->stroked();
      if (!(filled || stroked) || s->point_count == 1) continue;
      if ((filled && s->fill_picture == nullptr) || (stroked && s->stroke_picture == nullptr)) {
        layer* fill = nullptr;
        layer* stroke = nullptr;
        if (!rasterize_shape_into_floaters(s, &fill, &stroke)) continue;
        dispose_picture_scrap(s->fill_picture);
        dispose_picture_scrap(s->stroke_picture);
        s->fill_picture = fill;
        s->stroke_picture = stroke;
      }
      for (layer* part : {s->fill_picture, s->stroke_picture}) {
        if (part == nullptr) continue;
        composite_block(part, x - (SInt32{part->offset_h} << 16), y - (SInt32{part->offset_v} << 16), upper, lower);
      }
    } else if (item->kind != kKindGroup && item->kind != kKindText) {
      const SInt32 lx = std::max(0, x - (SInt32{item->offset_h} << 16));
      const SInt32 ly = y - (SInt32{item->offset_v} << 16);
      composite_block(static_cast<layer*>(item), lx, ly, upper, lower);
    }
  }
}

}  // namespace

void pb_get_tmap_composited_neighborhood(canvas* c, SInt32 x, SInt32 y, UInt32* upper, UInt32* lower, UInt16* fx,
                                         UInt16* fy, const FixRect* bounds, SInt32 shift) {
  composited_neighborhood(c, x, y, upper, lower, fx, fy, bounds, shift, nullptr);
}

namespace {

UInt32 interpolate_bytes(const UInt32* upper, const UInt32* lower, UInt16 fx, UInt16 fy) {
  UInt32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int u0 = static_cast<int>((upper[0] >> shift) & 0xFF);
    const int u1 = static_cast<int>((upper[1] >> shift) & 0xFF);
    const int l0 = static_cast<int>((lower[0] >> shift) & 0xFF);
    const int l1 = static_cast<int>((lower[1] >> shift) & 0xFF);
    const int left = u0 + (((l0 - u0) * fy * 2) >> 16);
    const int right = u1 + (((l1 - u1) * fy * 2) >> 16);
    const int v = left + (((right - left) * fx * 2) >> 16);
    result |= static_cast<UInt32>(v & 0xFF) << shift;
  }
  return result;
}

#if defined(__SSE2__)
// The bilinear blend of a block whose upper pair of pixels is in the low 64 bits of `u` and lower pair in
// those of `l` (left pixel first), by 15-bit fractions (below 0x8000), as interpolate_bytes blends it.
// The blend in 16-bit lanes, before packing: lanes 0-3 hold the result's bytes, each 0..255. Here the
// fractions are spread over the eight 16-bit lanes already; blend_pairs takes them as numbers.
inline __m128i blend_spread(__m128i u, __m128i l, __m128i fx, __m128i fy) {
  // The eight bytes of a row pair in 16-bit lanes: (d x f x 2) >> 16 is the high half of the signed product
  // of 2d (|2d| <= 510) and f (< 32768). Each step stays between its two bytes, so packing cannot clamp.
  const __m128i zero = _mm_setzero_si128();
  u = _mm_unpacklo_epi8(u, zero);
  l = _mm_unpacklo_epi8(l, zero);
  const __m128i column = _mm_add_epi16(u, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(l, u), 1), fy));
  const __m128i right = _mm_unpackhi_epi64(column, column);  // column: left in lanes 0-3, right in 4-7
  return _mm_add_epi16(column, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(right, column), 1), fx));
}

inline __m128i blend_pairs(__m128i u, __m128i l, UInt16 fx, UInt16 fy) {
  return blend_spread(u, l, _mm_set1_epi16(static_cast<short>(fx)), _mm_set1_epi16(static_cast<short>(fy)));
}

inline UInt32 interpolate_pairs(__m128i u, __m128i l, UInt16 fx, UInt16 fy) {
  const __m128i v = blend_pairs(u, l, fx, fy);
  return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// The blend of the block at `top` in a tile's memory in 16-bit lanes, as blend_pairs gives it.
inline __m128i blend_in_tile(const UInt32* top, UInt16 fx, UInt16 fy) {
  return blend_pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + kTileSize)), fx, fy);
}

// mean_of_five's last step on channel sums in 16-bit lanes 0-3, the 2 of the rounding included.
inline UInt32 mean_of_sums(__m128i sum) {
  // n / 5 as (n x 13108) >> 16, exact for every n below 16384 (the sums stay below 1278).
  const __m128i mean = _mm_mulhi_epu16(sum, _mm_set1_epi16(13108));
  return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(mean, mean))) & 0x00FFFFFFu;
}

// Two pixels loaded word by word. Callers build their blocks with single-word stores, and a load of both
// words at once could not take them from the stores still in flight: it would wait until they were written.
inline __m128i load_words(const UInt32* p) {
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p[0])), _mm_cvtsi32_si128(static_cast<int>(p[1])));
}
#endif

// The bilinear blend of the block whose top-left pixel is at `top` in a tile's memory (the lower pair one
// tile row further), by 15-bit fractions.
inline UInt32 interpolate_in_tile(const UInt32* top, UInt16 fx, UInt16 fy) {
#if defined(__SSE2__)
  return interpolate_pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + kTileSize)), fx, fy);
#else
  return interpolate_bytes(top, top + kTileSize, fx, fy);
#endif
}

}  // namespace

UInt32 mean_of_five(const UInt32* pixels) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_set1_epi16(2);
  for (int i = 0; i < 5; ++i)
    sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixels[i])), zero));
  return mean_of_sums(sum);
#else
  UInt32 mean = 0;
  for (int shift : {16, 8, 0}) {
    UInt32 sum = 0;
    for (int i = 0; i < 5; ++i) sum += (pixels[i] >> shift) & 0xFF;
    mean |= ((sum + 2) / 5) << shift;
  }
  return mean;
#endif
}

UInt32 interpolate_neighborhood(const UInt32* upper, const UInt32* lower, UInt16 fx, UInt16 fy) {
#if defined(__SSE2__)
  if (fx < 0x8000 && fy < 0x8000) return interpolate_pairs(load_words(upper), load_words(lower), fx, fy);
#endif
  return interpolate_bytes(upper, lower, fx, fy);
}

namespace {

// The 2-by-2 block at (ix, iy) (inside the grid) from the tiles it spans, upper pair then lower pair, each
// tile marked as the reader's lookup marks it; false when one of them is not in memory.
bool gather_seam_block(IPictureDatabase* db, int tile_columns, int ix, int iy, UInt32* block) {
  for (int k = 0; k < 4; ++k) {
    const int x = ix + (k & 1), y = iy + (k >> 1);
    ITile* tile = db->GetTileControl((y / kTileSize) * tile_columns + x / kTileSize)->GetTile();
    if (tile == nullptr) return false;
    tile->UpdateLRUTime();
    block[k] = tile->GetData()[(y % kTileSize) * kTileSize + x % kTileSize];
  }
  return true;
}

// Each block's pixels (top-left at xs, ys in 16.16) for reads across tiles: in its tile in memory (held),
// or gathered from the two or four at a seam into `seams` (held null). Every tile is looked up before any
// is read. False when a block lies outside the grid or in a tile not in memory: the reader takes the reads.
bool find_blocks(IPictureDatabase* db, int tile_columns, int grid_width, int grid_height, const SInt32* xs,
                 const SInt32* ys, int count, const UInt32** tops, ITile** held, UInt32 (*seams)[4]) {
  for (int i = 0; i < count; ++i) {
    const int ix = xs[i] >> 16, iy = ys[i] >> 16;
    if (ix + 2 > grid_width || iy + 2 > grid_height) return false;
    if (ix % kTileSize == kTileSize - 1 || iy % kTileSize == kTileSize - 1) {
      if (!gather_seam_block(db, tile_columns, ix, iy, seams[i])) return false;
      held[i] = nullptr;
      tops[i] = seams[i];
      continue;
    }
    held[i] = db->GetTileControl((iy / kTileSize) * tile_columns + ix / kTileSize)->GetTile();
    if (held[i] == nullptr) return false;
    tops[i] = held[i]->GetData() + (iy % kTileSize) * kTileSize + ix % kTileSize;
  }
  return true;
}

}  // namespace

CompositedSampler::CompositedSampler(canvas* c) : canvas_(c) {
  if (c == nullptr || !emptyqueue(&c->children) || !c->image.valid() || tiles(c)) return;
  db_ = c->image;
  // As wrap_or_clamp clamps a block's top-left position, its extent 0x10001 past it.
  last_x_ = std::max(0, (SInt32{c->width} << 16) - 0x10001);
  last_y_ = std::max(0, (SInt32{c->height} << 16) - 0x10001);
#if defined(__SSE2__)
  last_ = _mm_setr_epi32(last_x_, last_y_, 0, 0);
#endif
  tile_columns_ = db_->GetXTiles();
  grid_width_ = tile_columns_ * kTileSize;
  grid_height_ = db_->GetYTiles() * kTileSize;
  // The inline cross mean takes every block of the canvas to lie inside the grid.
  if ((last_x_ >> 16) + 2 <= grid_width_ && (last_y_ >> 16) + 2 <= grid_height_) cells_ = db_->GetTileControl(0);
}

UInt32 CompositedSampler::operator()(SInt32 x, SInt32 y) const {
  const SInt32 point[1][2] = {{x, y}};
  UInt32 out = 0;
  (*this)(point, 1, &out);
  return out;
}

void CompositedSampler::operator()(const SInt32 (*points)[2], int count, UInt32* out) const {
  for (; count > kMaxBatch; count -= kMaxBatch, points += kMaxBatch, out += kMaxBatch) (*this)(points, kMaxBatch, out);
  if (count <= 0 || db_ == nullptr) {
    read_by_reader(points, count, out);
    return;
  }
  // As pb_get_tmap_neighborhood: each block's top-left pixel at p - 0.5, clamped so the block stays inside.
  SInt32 xs[kMaxBatch], ys[kMaxBatch];
  SInt32 min_x = last_x_, max_x = 0, min_y = last_y_, max_y = 0;
  for (int i = 0; i < count; ++i) {
    xs[i] = std::clamp(less_half(points[i][0]), 0, last_x_);
    ys[i] = std::clamp(less_half(points[i][1]), 0, last_y_);
    min_x = std::min(min_x, xs[i]);
    max_x = std::max(max_x, xs[i]);
    min_y = std::min(min_y, ys[i]);
    max_y = std::max(max_y, ys[i]);
  }
  // The usual case, a pickup's few blocks all inside one tile: one lookup and one touch serve the batch
  // (touches of one tile in a row leave the pool's least-recently-touched order as it was).
  const int column = (min_x >> 16) / kTileSize, row = (min_y >> 16) / kTileSize;
  if (((max_x >> 16) + 1) / kTileSize == column && ((max_y >> 16) + 1) / kTileSize == row &&
      (max_x >> 16) + 2 <= grid_width_ && (max_y >> 16) + 2 <= grid_height_) {
    ITile* tile = db_->GetTileControl(row * tile_columns_ + column)->GetTile();
    if (tile == nullptr) {
      read_by_reader(points, count, out);
      return;
    }
    tile->UpdateLRUTime();
    const UInt32* data = tile->GetData();
    const int corner = (row * kTileSize) * kTileSize + column * kTileSize;  // the tile's first pixel
    for (int i = 0; i < count; ++i) {
      const UInt32* top = data + ((ys[i] >> 16) * kTileSize + (xs[i] >> 16) - corner);
      out[i] = interpolate_in_tile(top, static_cast<UInt16>((xs[i] & 0xFFFF) / 2),
                                   static_cast<UInt16>((ys[i] & 0xFFFF) / 2)) &
               ~kPixelMaskByte;
    }
    return;
  }
  // Otherwise each block is read from the tiles in memory it lies in: one, or two or four where it
  // crosses a tile seam. The tiles of all the blocks are looked up before any is read, so the reads wait
  // for memory together; a seam block's few pixels are gathered as its tiles are found.
  const UInt32* tops[kMaxBatch];
  ITile* held[kMaxBatch];
  UInt32 seams[kMaxBatch][4];
  if (!find_blocks(db_, tile_columns_, grid_width_, grid_height_, xs, ys, count, tops, held, seams)) {
    read_by_reader(points, count, out);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const UInt16 fx = static_cast<UInt16>((xs[i] & 0xFFFF) / 2), fy = static_cast<UInt16>((ys[i] & 0xFFFF) / 2);
    if (held[i] == nullptr) {
      out[i] = interpolate_neighborhood(tops[i], tops[i] + 2, fx, fy) & ~kPixelMaskByte;
      continue;
    }
    held[i]->UpdateLRUTime();  // as the reader's tile lookup marks it
    out[i] = interpolate_in_tile(tops[i], fx, fy) & ~kPixelMaskByte;
  }
}

// Inline in both users, so that the blocks stay in registers.
template <bool kAcrossTiles>
[[gnu::always_inline]] inline bool CompositedSampler::SettleCross(SInt32 x, SInt32 y, SInt32 left, SInt32 right,
                                                                 SInt32 top, SInt32 bottom, CrossBlocks& blocks,
                                                                 UInt32* out) const {
  const auto all_five = [&](auto read) {
    const SInt32 points[5][2] = {{x, y}, {left, y}, {right, y}, {x, top}, {x, bottom}};
    read(points);
    return false;
  };
  if (db_ == nullptr) return all_five([&](const SInt32(*points)[2]) { read_by_reader(points, 5, out); });
  // The clamped top-left positions of the blocks: columns of x, left and right, rows of y, top and bottom.
  const SInt32 xs[3] = {std::clamp(less_half(x), 0, last_x_), std::clamp(less_half(left), 0, last_x_),
                        std::clamp(less_half(right), 0, last_x_)};
  const SInt32 ys[3] = {std::clamp(less_half(y), 0, last_y_), std::clamp(less_half(top), 0, last_y_),
                        std::clamp(less_half(bottom), 0, last_y_)};
  // The positions are not negative: the tile of the smallest is found with one division, and the largest
  // block ends in the same tile when it ends less than a tile past that tile's start.
  const UInt32 min_x = static_cast<UInt32>(std::min({xs[0], xs[1], xs[2]})) >> 16;
  const UInt32 max_x = static_cast<UInt32>(std::max({xs[0], xs[1], xs[2]})) >> 16;
  const UInt32 min_y = static_cast<UInt32>(std::min({ys[0], ys[1], ys[2]})) >> 16;
  const UInt32 max_y = static_cast<UInt32>(std::max({ys[0], ys[1], ys[2]})) >> 16;
  const UInt32 column = min_x / kTileSize, row = min_y / kTileSize;
  const UInt32 left_edge = column * kTileSize, top_edge = row * kTileSize;
  const bool inside_grid =
      max_x + 2 <= static_cast<UInt32>(grid_width_) && max_y + 2 <= static_cast<UInt32>(grid_height_);
  if (max_x + 1 - left_edge >= kTileSize || max_y + 1 - top_edge >= kTileSize || !inside_grid) {
    if (!kAcrossTiles || !inside_grid) return all_five([&](const SInt32(*points)[2]) { (*this)(points, 5, out); });
    // Inside the grid across tiles: the caller reads the blocks tile by tile.
    blocks.data = nullptr;
    return true;
  }
  // All five blocks lie in one tile, as the batch read finds them: one lookup and one touch.
  ITile* tile = db_->GetTileControl(static_cast<int>(row) * tile_columns_ + static_cast<int>(column))->GetTile();
  if (tile == nullptr) return all_five([&](const SInt32(*points)[2]) { read_by_reader(points, 5, out); });
  tile->UpdateLRUTime();
  blocks.data = tile->GetData();
  for (int k = 0; k < 3; ++k) {
    blocks.columns[k] = static_cast<int>((static_cast<UInt32>(xs[k]) >> 16) - left_edge);
    blocks.rows[k] = static_cast<int>((static_cast<UInt32>(ys[k]) >> 16) - top_edge) * kTileSize;
    blocks.fx[k] = static_cast<UInt16>((xs[k] & 0xFFFF) / 2);
    blocks.fy[k] = static_cast<UInt16>((ys[k] & 0xFFFF) / 2);
  }
  return true;
}

void CompositedSampler::Cross(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top, SInt32 bottom,
                              UInt32* out) const {
  CrossBlocks b;
  if (!SettleCross<false>(x, y, left, right, top, bottom, b, out)) return;
  for (int i = 0; i < 5; ++i) out[i] = interpolate_in_tile(b.Top(i), b.Fx(i), b.Fy(i)) & ~kPixelMaskByte;
}

UInt32 CompositedSampler::CrossMean(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top,
                                    SInt32 bottom) const {
  CrossBlocks b;
  UInt32 reads[5];
  if (!SettleCross<true>(x, y, left, right, top, bottom, b, reads)) return mean_of_five(reads);
  if (b.data == nullptr) [[unlikely]]
    return TiledCrossMean(x, y, left, right, top, bottom);
#if defined(__SSE2__)
  // Each blend's bytes are already 0..255 in its 16-bit lanes (what packing them would keep), so the lanes
  // are summed as they are; the mask byte's lane is dropped at the end.
  __m128i sum = _mm_set1_epi16(2);
  for (int i = 0; i < 5; ++i) sum = _mm_add_epi16(sum, blend_in_tile(b.Top(i), b.Fx(i), b.Fy(i)));
  return mean_of_sums(sum);
#else
  for (int i = 0; i < 5; ++i) reads[i] = interpolate_in_tile(b.Top(i), b.Fx(i), b.Fy(i));
  return mean_of_five(reads);
#endif
}

void CompositedSampler::Prefetch(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) const {
  if (cells_ == nullptr) return;
  // A block is its top-left pixel and the pixel right of and below it.
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, last_x_ >> 16) + 1, bottom = std::min(bottom, last_y_ >> 16) + 1;
  for (SInt32 tile_top = top - top % kTileSize; tile_top <= bottom; tile_top += kTileSize) {
    for (SInt32 tile_left = left - left % kTileSize; tile_left <= right; tile_left += kTileSize) {
      const ITile* tile = cells_[tile_top / kTileSize * tile_columns_ + tile_left / kTileSize].GetTile();
      if (tile == nullptr) continue;
      const UInt32* data = tile->GetData();
      const SInt32 first = std::max(left, tile_left) - tile_left,
                   last = std::min(right, tile_left + kTileSize - 1) - tile_left;
      const SInt32 rows_end = std::min(bottom, tile_top + kTileSize - 1) - tile_top;
      for (SInt32 row = std::max(top, tile_top) - tile_top; row <= rows_end; ++row) {
        const char* line = reinterpret_cast<const char*>(data + row * kTileSize);
        const uintptr_t from = reinterpret_cast<uintptr_t>(line + 4 * first) & ~uintptr_t{63};
        for (uintptr_t at = from; at <= reinterpret_cast<uintptr_t>(line + 4 * last); at += 64)
          __builtin_prefetch(reinterpret_cast<const void*>(at));
      }
    }
  }
}

UInt32 CompositedSampler::TiledCrossMean(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top,
                                         SInt32 bottom) const {
  const SInt32 points[5][2] = {{x, y}, {left, y}, {right, y}, {x, top}, {x, bottom}};
#if defined(__SSE2__)
  // As the batch read: every block's tile (a seam block's two or four, its pixels gathered) is looked up
  // before any is read, and the tiles of the blocks inside one are touched as they are read. The three
  // columns and three rows are worked out once each: the block's top-left pixel, its tile and place in it,
  // whether a block there lies on a seam or past the grid, and the fraction spread over eight words.
  struct Axis {
    int pixel, tile, place;
    bool seam, outside;
    __m128i fraction;
  };
  const auto axis = [](SInt32 position, SInt32 last, int grid) {
    const SInt32 clamped = std::clamp(less_half(position), 0, last);
    const UInt32 pixel = static_cast<UInt32>(clamped) >> 16;
    const UInt32 place = pixel % kTileSize;
    return Axis{static_cast<int>(pixel),
                static_cast<int>(pixel / kTileSize),
                static_cast<int>(place),
                place == kTileSize - 1,
                static_cast<int>(pixel) + 2 > grid,
                _mm_set1_epi16(static_cast<short>((clamped & 0xFFFF) / 2))};
  };
  const Axis columns[3] = {axis(x, last_x_, grid_width_), axis(left, last_x_, grid_width_),
                           axis(right, last_x_, grid_width_)};
  const Axis rows[3] = {axis(y, last_y_, grid_height_), axis(top, last_y_, grid_height_),
                        axis(bottom, last_y_, grid_height_)};
  const UInt32* tops[5];
  ITile* held[5];
  UInt32 seams[5][4];
  // Unrolled, so that each block's column and row stay in registers.
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    const Axis& c = columns[CrossBlocks::kColumnOf[i]];
    const Axis& r = rows[CrossBlocks::kRowOf[i]];
    ITile* tile = nullptr;
    if (!c.outside && !r.outside) {
      if (c.seam || r.seam) {
        if (gather_seam_block(db_, tile_columns_, c.pixel, r.pixel, seams[i])) {
          held[i] = nullptr;
          tops[i] = seams[i];
          continue;
        }
      } else {
        tile = db_->GetTileControl(r.tile * tile_columns_ + c.tile)->GetTile();
      }
    }
    if (tile == nullptr) {
      UInt32 reads[5];
      read_by_reader(points, 5, reads);
      return mean_of_five(reads);
    }
    held[i] = tile;
    tops[i] = tile->GetData() + r.place * kTileSize + c.place;
  }
  __m128i sum = _mm_set1_epi16(2);
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    const __m128i fx = columns[CrossBlocks::kColumnOf[i]].fraction, fy = rows[CrossBlocks::kRowOf[i]].fraction;
    if (held[i] == nullptr) {
      sum = _mm_add_epi16(sum, blend_spread(load_words(tops[i]), load_words(tops[i] + 2), fx, fy));
      continue;
    }
    held[i]->UpdateLRUTime();
    sum = _mm_add_epi16(sum, blend_spread(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tops[i])),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tops[i] + kTileSize)), fx,
                                          fy));
  }
  return mean_of_sums(sum);
#else
  // As the batch read: every block's tile (a seam block's two or four, its pixels gathered) is looked up
  // before any is read, and the tiles of the blocks inside one are touched as they are read.
  SInt32 xs[5], ys[5];
  UInt16 fx[5], fy[5];
  for (int i = 0; i < 5; ++i) {
    xs[i] = std::clamp(less_half(points[i][0]), 0, last_x_);
    ys[i] = std::clamp(less_half(points[i][1]), 0, last_y_);
    fx[i] = static_cast<UInt16>((xs[i] & 0xFFFF) / 2);
    fy[i] = static_cast<UInt16>((ys[i] & 0xFFFF) / 2);
  }
  const UInt32* tops[5];
  ITile* held[5];
  UInt32 seams[5][4];
  if (!find_blocks(db_, tile_columns_, grid_width_, grid_height_, xs, ys, 5, tops, held, seams)) {
    UInt32 reads[5];
    read_by_reader(points, 5, reads);
    return mean_of_five(reads);
  }
  UInt32 reads[5];
  for (int i = 0; i < 5; ++i) {
    if (held[i] == nullptr) {
      reads[i] = interpolate_neighborhood(tops[i], tops[i] + 2, fx[i], fy[i]);
      continue;
    }
    held[i]->UpdateLRUTime();
    reads[i] = interpolate_in_tile(tops[i], fx[i], fy[i]);
  }
  return mean_of_five(reads);
#endif
}

#if defined(__SSE2__)
UInt32 CompositedSampler::UsualTiledCrossMean(__m128i middle, __m128i first, __m128i last) const {
  // The three columns (lane 0) and rows (lane 1) in lanes, none clamped, and their tiles. A block whose column or
  // row is a tile's last lies on a seam.
  const __m128i corners[3] = {middle, first, last};
  __m128i tiles[3], places[3], seam = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k) {
    const __m128i pixel = _mm_srli_epi32(corners[k], 16);
    tiles[k] = usual_tile_lanes(pixel);
    places[k] = _mm_sub_epi32(pixel, _mm_mullo_epi16(tiles[k], _mm_set1_epi32(kTileSize)));
    seam = _mm_or_si128(seam, _mm_cmpeq_epi32(places[k], _mm_set1_epi32(kTileSize - 1)));
  }
  const auto column = [](__m128i v) { return _mm_cvtsi128_si32(v); };
  const auto row = [](__m128i v) { return _mm_cvtsi128_si32(_mm_srli_si128(v, 4)); };
  // A block on a seam, gathered from the tiles there, or a tile not in memory (found before any is touched):
  // TiledCrossMean reads the cross.
  const auto tiled = [&] {
    const auto whole = [](__m128i v) { return _mm_add_epi32(v, _mm_set1_epi32(0x8000)); };
    return TiledCrossMean(column(whole(middle)), row(whole(middle)), column(whole(first)), column(whole(last)),
                          row(whole(first)), row(whole(last)));
  };
  if ((_mm_movemask_epi8(seam) & 0xFF) != 0) return tiled();
  // Otherwise each block lies in the tile of its column and row, touched as it is read, block by block.
  ITile* block_tiles[5];
  for (int i = 0; i < 5; ++i) {
    const int tile_row = row(tiles[CrossBlocks::kRowOf[i]]), tile_column = column(tiles[CrossBlocks::kColumnOf[i]]);
    block_tiles[i] = cells_[tile_row * tile_columns_ + tile_column].GetTile();
    if (block_tiles[i] == nullptr) [[unlikely]]
      return tiled();
  }
  // The 15-bit fractions in the low word of each lane, spread over eight words block by block.
  const auto fractions = [](__m128i v) { return _mm_srli_epi32(_mm_slli_epi32(v, 16), 17); };
  const __m128i fraction[3] = {fractions(middle), fractions(first), fractions(last)};
  __m128i sum = _mm_set1_epi16(2);
  for (int i = 0; i < 5; ++i) {
    const int c = CrossBlocks::kColumnOf[i], r = CrossBlocks::kRowOf[i];
    const __m128i across = _mm_shufflelo_epi16(fraction[c], 0x00), down = _mm_shufflelo_epi16(fraction[r], 0xAA);
    const __m128i fx = _mm_unpacklo_epi64(across, across), fy = _mm_unpacklo_epi64(down, down);
    block_tiles[i]->UpdateLRUTime();
    const UInt32* top = block_tiles[i]->GetData() + row(places[r]) * kTileSize + column(places[c]);
    sum = _mm_add_epi16(sum, blend_spread(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + kTileSize)), fx, fy));
  }
  return mean_of_sums(sum);
}
#endif

void CompositedSampler::read_by_reader(const SInt32 (*points)[2], int count, UInt32* out) const {
  // The reader takes the reads in order; one may load a tile and push another out of memory, so none
  // keeps a tile looked up here.
  for (int i = 0; i < count; ++i) out[i] = pb_get_tmap_composited(canvas_, points[i][0], points[i][1]);
}


UInt32 pb_get_tmap_composited(canvas* c, SInt32 x, SInt32 y) {
  UInt32 upper[2] = {0, 0};
  UInt32 lower[2] = {0, 0};
  UInt16 fx = 0, fy = 0;
  pb_get_tmap_composited_neighborhood(c, x, y, upper, lower, &fx, &fy, nullptr, 0);
  return interpolate_neighborhood(upper, lower, fx, fy) & ~kPixelMaskByte;
}

UInt32 pb_get_tmap_composited_below_floater(canvas* c, cruiser* item, SInt32 x, SInt32 y) {
  if (c == nullptr) return 0;
  UInt32 upper[2] = {0, 0};
  UInt32 lower[2] = {0, 0};
  UInt16 fx = 0, fy = 0;
  composited_neighborhood(c, x, y, upper, lower, &fx, &fy, nullptr, 0, item);
  return interpolate_neighborhood(upper, lower, fx, fy) & ~kPixelMaskByte;
}

UInt32 pb_get_tmap(picture* p, SInt32 x, SInt32 y) {
  UInt32 upper[2] = {0, 0};
  UInt32 lower[2] = {0, 0};
  UInt16 fx = 0, fy = 0;
  pb_get_tmap_neighborhood(p, kPlaneImage, x, y, upper, lower, &fx, &fy, nullptr, 0);
  return interpolate_neighborhood(upper, lower, fx, fy);
}

UInt32 pb_get_cubic_tmap_alpha(picture* p, SInt32 x, SInt32 y) { return pb_get_tmap(p, x, y); }

UInt32 pb_get_tmap_dd(picture* p, SInt32 x, SInt32 y) {
  if (p == nullptr || !p->depth_db.valid()) return 0x8000;
  UInt32 upper[2] = {0, 0};
  UInt32 lower[2] = {0, 0};
  UInt16 fx = 0, fy = 0;
  pb_get_tmap_neighborhood(p, kPlaneDepth, x, y, upper, lower, &fx, &fy, nullptr, 0);
  // As interpolate_neighborhood, on the 16-bit heights.
  const auto lerp = [](SInt64 a, SInt64 b, UInt16 f) { return a + (((b - a) * f * 2) >> 16); };
  const SInt64 left = lerp(upper[0] & 0xFFFF, lower[0] & 0xFFFF, fy);
  const SInt64 right = lerp(upper[1] & 0xFFFF, lower[1] & 0xFFFF, fy);
  return static_cast<UInt32>(lerp(left, right, fx)) & 0xFFFF;
}

void pixel_combine(layer* item, UInt32* backdrop, UInt32* pixel) {
  if (item == nullptr || backdrop == nullptr || pixel == nullptr) return;
  float_combine_setup(item, false);
  const auto proc = RIP_instance()->GetFloatCombineProc();
  if (proc != nullptr) proc(backdrop, pixel, 1);
}
