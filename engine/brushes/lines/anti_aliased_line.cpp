#include "engine/brushes/lines/anti_aliased_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/classes/brush_colour_mix.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

namespace {

// a + b held at the 32-bit limits. The colour of a segment much shorter than a pixel changes by far more
// than 255 per pixel; its channel sums saturate, which the 0..255 clamp of the colour then reads as the
// sum would have read had it fit.
SInt32 saturating_add(int64_t a, int64_t b) {
  return static_cast<SInt32>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

constexpr int kTile = 240;

// 16.16 of f, held at the 32-bit limits (a colour or opacity slope along a segment much shorter than a
// pixel is far beyond them); not a number gives 0.
SInt32 fix(double f) {
  const double v = f * 65536.0 + 0.5;
  if (std::isnan(v)) return 0;
  // std::clamp's comparisons as max then min, which compile without branches.
  return static_cast<SInt32>(std::min(std::max(v, static_cast<double>(INT32_MIN)), static_cast<double>(INT32_MAX)));
}
// fix(f) for |f| below kNear, which needs neither the clamp nor the test for not a number.
constexpr float kNear = 30000.0f;
inline SInt32 fix_near(double f) { return static_cast<SInt32>(f * 65536.0 + 0.5); }
// Square roots as the instruction gives them, without the library's error path for a negative argument
// (which gives not a number all the same).
inline float root(float v) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
  return std::sqrt(v);
#endif
}
inline double root(double v) {
#if defined(__SSE2__)
  const __m128d d = _mm_set_sd(v);
  return _mm_cvtsd_f64(_mm_sqrt_sd(d, d));
#else
  return std::sqrt(v);
#endif
}
// True when x0, y0, x1 and y1 are all below kNear in size (none of them not a number).
inline bool ends_near(float x0, float y0, float x1, float y1) {
#if defined(__SSE2__)
  const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_setr_ps(x0, y0, x1, y1));
  return _mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(kNear))) == 0xF;
#else
  return std::fabs(x0) < kNear && std::fabs(y0) < kNear && std::fabs(x1) < kNear && std::fabs(y1) < kNear;
#endif
}
SInt32 ZFixMul(SInt32 a, SInt32 b) {
  return static_cast<SInt32>(static_cast<double>(a) * static_cast<double>(b) * (1.0 / 65536.0));
}
SInt32 ch(UInt32 p, int shift) { return static_cast<SInt32>((p >> shift) & 0xFF); }

#if defined(__SSE2__)
// A segment's colour start in lanes (blue, green, red, opacity): the slopes and SO; the colour sums, the
// opacity's lane left as it comes; the steps ZFixMul(e, slope), the opacity's being its opacity_step.
struct ColourLanes {
  __m128i slopes, sums, steps;
};

// The same float and double operations as the scalar rule, in lanes. A lane that is not a number is set
// to 0 before the limits; cvttpd2dq gives 0x80000000 for a product beyond the 32-bit range, as the scalar
// conversion does; the colour sums can only overflow upward (c0 x 65536 is not negative), where the
// wrapped sum falls below the product. Scaling by a power of two commutes with rounding, so k carries
// fix's factor 65536 (a product that overflows with it is held at the limits all the same, and 0 times an
// infinite k, not a number, gives 0 as the product 0 does) and e carries ZFixMul's 1/65536.
alignas(16) constexpr double kLaneHalf[2] = {0.5, 0.5};
alignas(16) constexpr double kLaneLeast[2] = {static_cast<double>(INT32_MIN), static_cast<double>(INT32_MIN)};
alignas(16) constexpr double kLaneMost[2] = {static_cast<double>(INT32_MAX), static_cast<double>(INT32_MAX)};
[[gnu::always_inline]] inline ColourLanes colour_lanes(UInt32 c0, UInt32 c1, float dop, float k, SInt32 e) {
  const __m128i zero = _mm_setzero_si128();
  auto channels = [&](UInt32 c) {
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), zero), zero);
  };
  const __m128i start = channels(c0);
  const __m128 colour = _mm_cvtepi32_ps(_mm_sub_epi32(channels(c1), start));
  const __m128 red_opacity = _mm_unpacklo_ps(_mm_movehl_ps(colour, colour), _mm_set_ss(dop));
  const __m128 f =
      _mm_mul_ps(_mm_shuffle_ps(colour, red_opacity, _MM_SHUFFLE(1, 0, 1, 0)), _mm_set1_ps(k * 65536.0f));
  auto fix2 = [](__m128d v) {
    v = _mm_add_pd(v, _mm_load_pd(kLaneHalf));
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    v = _mm_max_pd(v, _mm_load_pd(kLaneLeast));
    v = _mm_min_pd(v, _mm_load_pd(kLaneMost));
    return _mm_cvttpd_epi32(v);
  };
  const __m128i slopes = _mm_unpacklo_epi64(fix2(_mm_cvtps_pd(f)), fix2(_mm_cvtps_pd(_mm_movehl_ps(f, f))));
  const __m128d ed = _mm_set1_pd(static_cast<double>(e) * (1.0 / 65536.0));
  auto zfixmul2 = [&](__m128i v) { return _mm_cvttpd_epi32(_mm_mul_pd(ed, _mm_cvtepi32_pd(v))); };
  const __m128i steps = _mm_unpacklo_epi64(zfixmul2(slopes), zfixmul2(_mm_srli_si128(slopes, 8)));
  const __m128i base = _mm_slli_epi32(start, 16);
  const __m128i sum = _mm_add_epi32(base, steps);
  const __m128i over = _mm_cmpgt_epi32(steps, sum);
  const __m128i sums = _mm_or_si128(_mm_andnot_si128(over, sum), _mm_and_si128(over, _mm_set1_epi32(INT32_MAX)));
  return ColourLanes{slopes, sums, steps};
}
#endif

#if defined(__SSE2__)
// The colour start of colour_lanes' lanes as scalars (red, green, blue).
inline LineColourStart colour_start_of(const ColourLanes& colour) {
  LineColourStart out;
  alignas(16) SInt32 lanes[4], steps_of[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), colour.slopes);
  _mm_store_si128(reinterpret_cast<__m128i*>(steps_of), colour.sums);
  out.slope[0] = lanes[2], out.slope[1] = lanes[1], out.slope[2] = lanes[0], out.SO = lanes[3];
  out.acc[0] = steps_of[2], out.acc[1] = steps_of[1], out.acc[2] = steps_of[0];
  out.opacity_step = _mm_cvtsi128_si32(_mm_srli_si128(colour.steps, 12));
  return out;
}
#endif

// LineColourStartOf, inline: the colour sums are saturating_add(c0 x 65536, ZFixMul(e, slope)).
inline LineColourStart colour_start(UInt32 c0, UInt32 c1, float dop, float k, SInt32 e) {
#if defined(__SSE2__)
  return colour_start_of(colour_lanes(c0, c1, dop, k, e));
#else
  LineColourStart out;
  for (int i = 0; i < 3; ++i) {
    out.slope[i] = fix(static_cast<float>(ch(c1, 16 - 8 * i) - ch(c0, 16 - 8 * i)) * k);
    out.acc[i] = saturating_add(ch(c0, 16 - 8 * i) * 65536, ZFixMul(e, out.slope[i]));
  }
  out.SO = fix(dop * k);
  out.opacity_step = ZFixMul(out.SO, e);
  return out;
#endif
}

// The record a walk hands its tile procedure.
struct LineWalk {
  CAntiAliasedLine* line;
  float x0, y0, o0;
  CPixel c0;
  float x1, y1, o1;
  CPixel c1;
  bool sample;
};

bool editing_mask() {
  mask_entry* m = main_drawing_mask;
  return m != nullptr && m->type >= 1 && m->type <= 4;
}

SInt16 selector_for(picture* p, canvas* c, bool depth) {
  if (depth) return 4;
  if (editing_mask()) return 2;
  if (p != nullptr && p != c && p->kind == kKindWaterColour) return 1;
  return 0;
}

// The walk slot a selector paints: the depth raster (4) and a watercolour layer's suspended dye (1) are
// the walk's third database; its suspended water is the second (kWaterSlot).
constexpr int kWaterSlot = 1;
int pixel_slot(SInt16 selector) { return selector == 4 || selector == 1 ? 2 : 0; }

ITile* tile_for_write(tileinfo* tile, int slot) {
  IPictureDatabase* db = tile->walk_databases[slot];
  if (db == nullptr) return nullptr;
  if (tile->walk_tiles[slot] == nullptr) tile->walk_tiles[slot] = RIP_load_tile(db, tile->tile_column, tile->tile_row, true, false);
  ITile* t = tile->walk_tiles[slot];
  if (t != nullptr) db->GetTileControl(tile->tile_row * db->GetXTiles() + tile->tile_column)->DirtyTile(t);
  return t;
}

// A selection mask being edited is walked as its 8-bit raster: the tile's bytes are the mask values.
bool bind_mask_tile(LineWalk* w, picture* p, tileinfo* tile) {
  IPictureDatabase* db = tile->walk_databases[0];
  const UInt8 undo = glbTinvolo.main_drawing_undo ? *glbTinvolo.main_drawing_undo : main_drawing_undo;
  if (db != nullptr && glbFunc.save_tile_for_undo != nullptr &&
      glbFunc.save_tile_for_undo(db, tile->tile_column, tile->tile_row, undo, 0) != 0)
    return false;
  ITile* t = tile_for_write(tile, 0);
  if (t == nullptr || t->GetData() == nullptr) return false;
  CRect clip(0, 0, kTile, tile->tile_width);
  if (p->width - tile->tile_left < tile->tile_width) clip.right = p->width - tile->tile_left;
  if (p->height - tile->tile_top < kTile) clip.bottom = p->height - tile->tile_top;
  w->line->SetLowLevelContext(reinterpret_cast<UInt8*>(t->GetData()), tile->tile_width, clip);
  return true;
}

// The rectangles of set g of a step's lines, eight a set.
inline CRect (&set_rects(CRect* out, SInt32 g))[8] { return *reinterpret_cast<CRect(*)[8]>(out + 8 * g); }

// The part of the picture's tile at (tx, ty) that lies inside the picture, in the tile's coordinates.
CRect tile_clip(const picture* p, int tx, int ty) {
  CRect clip(0, 0, kTile, kTile);
  if (p->width - tx < kTile) clip.right = p->width - tx;
  if (p->height - ty < kTile) clip.bottom = p->height - ty;
  return clip;
}

// The record of the picture's tile at (column, row) as the last one painted in a step preloaded over
// `preload`.
CLineTile pinned_tile(const picture* p, const Rect& preload, int column, int row, ITileControl* cell, ITile* tile) {
  const SInt32 left = column * kTile, top = row * kTile;
  CLineTile last{column, row, cell, tile, tile_clip(p, left, top)};
  last.left = std::max(left, SInt32{preload.left}), last.top = std::max(top, SInt32{preload.top});
  last.right = std::min(left + kTile, SInt32{preload.right});
  last.bottom = std::min(top + kTile, SInt32{preload.bottom});
  return last;
}

// Paints (or samples) the walk's line on the tile at (tx, ty) of the picture: its pixels, and on a
// watercolour layer its water, or with `mask_in_pixels` the mask bytes of its pixels.
void line_on_tile(LineWalk* w, picture* p, UInt32* pixels, UInt32* water, bool mask_in_pixels, int tx, int ty,
                  bool depth) {
  const CRect clip = tile_clip(p, tx, ty);
  if (water != nullptr) w->line->SetLowLevelContext(pixels, water, false, clip);
  else w->line->SetLowLevelContext(pixels, mask_in_pixels, clip);
  SInt16 ox = 0, oy = 0;
  picture* selection = nullptr;
  canvas* cv = canvas::main_buffer;
  if (p != static_cast<picture*>(cv) || depth) {
    ox = static_cast<SInt16>(tx + p->offset_h);
    oy = static_cast<SInt16>(ty + p->offset_v);
    selection = cv;
  }
  CRect out;
  w->line->LineTo(w->x0 - tx, w->y0 - ty, w->o0, w->c0, w->x1 - tx, w->y1 - ty, w->o1, w->c1, out, w->sample, ox,
                  oy, selection, depth);
}

void line_tile(contextinfo* context, tileinfo* tile) {
  auto* w = static_cast<LineWalk*>(context->data);
  auto* p = static_cast<picture*>(context->target);
  const SInt16 sel = context->selector;
  if (sel == 2 && tile->tile_width != kTile) {
    if (!bind_mask_tile(w, p, tile)) return;
    CRect out;
    w->line->LineTo(w->x0 - tile->tile_left, w->y0 - tile->tile_top, w->o0, w->c0, w->x1 - tile->tile_left,
                    w->y1 - tile->tile_top, w->o1, w->c1, out, w->sample, static_cast<SInt16>(tile->tile_left + p->offset_h),
                    static_cast<SInt16>(tile->tile_top + p->offset_v), canvas::main_buffer, false);
    return;
  }
  ITile* main = tile_for_write(tile, pixel_slot(sel));
  if (main == nullptr || main->GetData() == nullptr) return;  // a missing tile is skipped
  ITile* water = nullptr;
  if (sel == 1) {
    water = tile_for_write(tile, kWaterSlot);
    if (water == nullptr || water->GetData() == nullptr) return;
  }
  line_on_tile(w, p, main->GetData(), water != nullptr ? water->GetData() : nullptr, sel == 2, tile->tile_left,
               tile->tile_top, context->flag);
}

// Preloading: each tile the step's segments touch is made present for writing and pinned once.
void preload_tile(contextinfo* context, tileinfo* tile) {
  const int slot = pixel_slot(context->selector);
  if (ITile* t = tile_for_write(tile, slot)) t->Lock();
  if (context->selector == 1)
    if (ITile* t = tile_for_write(tile, kWaterSlot)) t->Lock();
}

// True when a colour walk's only raster is the picture's image plane: no digital-wet brush and no drawing
// mask take part.
bool image_plane_only() {
  return !bdef.is_digital_wet_brush() && !(main_drawing_mask != nullptr && main_drawing_mask->type != 0);
}

// The preloaded walk of a colour line (selector 0) over a rectangle inside one tile, without the walk's
// set-up: with no digital-wet brush and no drawing mask the picture's image plane is the walk's only
// raster, and the tile is its cell's resident one, as the walk would hand it over. False when the walk
// must run instead (the rectangle spans tiles or lies off the grid, or another raster takes part).
// With `last`, the tile is pinned for the step: the last tile painted is remembered there, and a line on
// the same tile again marks it written and paints on it without looking it up.
bool line_in_one_tile(picture* p, const CRect& r, LineWalk* w, CLineTile* last, const Rect& preload) {
  if (p == nullptr || !image_plane_only()) return false;
  const int column = r.left / kTile, row = r.top / kTile;
  if (r.left < 0 || r.top < 0 || column != (r.right - 1) / kTile || row != (r.bottom - 1) / kTile) return false;
  if (last != nullptr && last->column == column && last->row == row) {
    last->cell->DirtyTile(last->tile);
    line_on_tile(w, p, last->tile->GetData(), nullptr, false, column * kTile, row * kTile, false);
    return true;
  }
  if (!p->image.valid()) return false;
  IPictureDatabase* db = p->image;
  if (column >= db->GetXTiles() || row >= db->GetYTiles()) return false;
  ITileControl* cell = db->GetTileControl(row * db->GetXTiles() + column);
  tileinfo info;
  info.walk_databases[0] = db;
  info.walk_tiles[0] = cell->GetTile();
  info.tile_selector = 0;
  info.tile_width = kTile;
  info.tile_height = kTile;
  info.tile_left = static_cast<SInt16>(column * kTile);
  info.tile_top = static_cast<SInt16>(row * kTile);
  info.tile_column = static_cast<SInt16>(column);
  info.tile_row = static_cast<SInt16>(row);
  contextinfo context{p, 0, nullptr, nullptr, w, false};
  line_tile(&context, &info);
  ITile* tile = info.walk_tiles[0];
  if (last != nullptr && tile != nullptr && tile->GetData() != nullptr)
    *last = pinned_tile(p, preload, column, row, cell, tile);
  return true;
}

Rect to_rect(const CRect& r) {
  return Rect{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
              static_cast<SInt16>(r.right)};
}

}  // namespace

void CAntiAliasedLine::SetContext(picture* p, canvas* c, mask_entry* m, const CRect& clip) {
  target_ = p;
  canvas_ = c;
  mask_ = m;
  picture_clip_ = clip;
  last_tile_ = CLineTile{};
}

void CAntiAliasedLine::SetLowLevelContext(UInt8* mask, SInt32 row_bytes, const CRect& clip) {
  pixels_ = nullptr;
  water_ = nullptr;
  mask8_ = mask;
  mask8_row_ = row_bytes;
  mask_in_pixels_ = false;
  low_clip_ = clip;
}

namespace {

// LineToRect's rectangle in `out`, or false (out untouched) when it is null.
[[gnu::always_inline]] inline bool segment_rect(float x0, float y0, float x1, float y1, const CRect& clip, CRect& out) {
  const float dx = x1 - x0, dy = y1 - y0;
  const bool xmajor = std::fabs(dx) > std::fabs(dy);
  // Work in (major, minor) coordinates.
  const float a0 = xmajor ? x0 : y0, b0 = xmajor ? y0 : x0, a1 = xmajor ? x1 : y1, b1 = xmajor ? y1 : x1;
  const float da = a1 - a0, db = b1 - b0;
  if (da == 0.0f) return false;
  const float s = db / da;
  float al = a0, bl = b0, ar = a1, br = b1;
  if (a1 < a0) {
    std::swap(al, ar);
    std::swap(bl, br);
  }
  // Ends near the picture (the slope of the major axis is then at most 1 in size) convert directly.
  const bool near = ends_near(x0, y0, x1, y1);
  auto to_fixed = [near](double f) { return near ? fix_near(f) : fix(f); };
  // The sums are taken in 64 bits: ends held at the 16.16 limits would overflow them.
  const SInt32 Al = to_fixed(al);
  const int64_t Ar = int64_t{to_fixed(ar)} + 0xFFFF;
  if ((Al >> 16) >= (Ar >> 16)) return false;
  const int64_t Bl = int64_t{to_fixed(bl + 0.5)} + ZFixMul(to_fixed(s), (Al & ~0xFFFF) - Al);
  const int64_t Br = to_fixed(br + 0.5);
  const int64_t low = std::min(Bl, Br), high = std::max(Bl, Br);
  // The band's half-height h is the segment's length over twice its major extent, 0x8000 (2^15 x the
  // square root of 1 + s^2) to 0xB505 in 16.16, computed a rounding step or so off that. With both ends
  // finite and the slope a normal float or 0, when the rows of two bounds of h agree they are the rows:
  // first the bounds of every slope, then bounds a few steps about h taken in float. The full rule with its
  // double square root and divisions is left for the rest (rows that change within a few 16.16 steps).
  const bool regular = (near || (std::isfinite(da) && std::isfinite(db))) &&
                       (db == 0.0f || std::fabs(s) >= std::numeric_limits<float>::min());
  auto rows_agree = [&](SInt32 least, SInt32 most, SInt32& first, SInt32& end) {
    const int64_t f = (low - least) >> 16, e = (high + least + 0xFFFF) >> 16;
    if (f != (low - most) >> 16 || e != (high + most + 0xFFFF) >> 16) return false;
    first = static_cast<SInt32>(f), end = static_cast<SInt32>(e);
    return true;
  };
  SInt32 lo = 0, hi = 0;
  bool known = regular && rows_agree(0x8000, 0xB507, lo, hi);
  if (regular && !known) {
    const auto near = static_cast<SInt32>(32768.0f * root(1.0f + s * s));
    known = rows_agree(std::max<SInt32>(0x8000, near - 2), near + 3, lo, hi);
  }
  if (!known) {
    const double L = std::sqrt(static_cast<double>(da) * da + static_cast<double>(db) * db);
    SInt32 h = 0;
    if (db != 0.0f) h = DoubleToFixed((static_cast<double>(da) * da / db + db) * (1.0 / L) * s * 0.5);
    if (h < 0) h = -h;
    if (h <= 0x7FFF) h = 0x8000;
    lo = static_cast<SInt32>((low - h) >> 16), hi = static_cast<SInt32>((high + h + 0xFFFF) >> 16);
  }
  const SInt32 end = static_cast<SInt32>(Ar >> 16);
  const CRect r = xmajor ? CRect(lo, Al >> 16, hi, end) : CRect(Al >> 16, lo, end, hi);
  // Outside the clip, or else the two's overlap (CRect's Outside and Intersect).
#if defined(__SSE2__)
  // In lanes (left, top, right, bottom): the overlap takes the greater of the starts and the lesser of the ends.
  static_assert(sizeof(CRect) == 4 * sizeof(SInt32) && offsetof(CRect, top) == sizeof(SInt32) &&
                offsetof(CRect, right) == 2 * sizeof(SInt32) && offsetof(CRect, bottom) == 3 * sizeof(SInt32));
  const __m128i rv = _mm_setr_epi32(r.left, r.top, r.right, r.bottom);
  const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip));
  const __m128i overlap = _mm_cmpgt_epi32(_mm_unpackhi_epi64(rv, cv), _mm_unpacklo_epi64(cv, rv));
  if (_mm_movemask_epi8(overlap) != 0xFFFF) return false;
  const __m128i take_r = _mm_xor_si128(_mm_cmpgt_epi32(rv, cv), _mm_setr_epi32(0, 0, -1, -1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&out),
                   _mm_or_si128(_mm_and_si128(take_r, rv), _mm_andnot_si128(take_r, cv)));
#else
  if (!(clip.left < r.right && clip.top < r.bottom && r.left < clip.right && r.top < clip.bottom)) return false;
  out = CRect(std::max(r.top, clip.top), std::max(r.left, clip.left), std::min(r.bottom, clip.bottom),
              std::min(r.right, clip.right));
#endif
  return true;
}

}  // namespace

void CAntiAliasedLine::LineToRect(float x0, float y0, float x1, float y1, CRect& out) const {
  out.Nullify();
  CRect r;
  if (segment_rect(x0, y0, x1, y1, picture_clip_, r)) out = r;
}


void CAntiAliasedLine::PreloadTiles(const TSpeckleDef& set, bool depth) {
  UnlockTiles();
  // The box of the segments' ends grown by the three pixels that a segment's rectangle (LineToRect) can
  // reach beyond them: a segment's rectangle lies inside it, and it costs a few comparisons a bristle.
  if (set.bristles == nullptr || set.count <= 0 || target_ == nullptr) return;
  float left = set.bristles[0].x0, right = left, top = set.bristles[0].y0, bottom = top;
#if defined(__SSE2__)
  // The starts and the ends in lanes (x0, y0, x1, y1), each lane taking a value that compares below (or
  // above) the one it holds, as the scalar rule does: the box is the same but for the sign of a zero,
  // which no use of it tells apart. A first start that is not a number stays in both lanes and keeps the
  // preload off; any other value that is not a number is never taken.
  static_assert(offsetof(TBristlePoint, y0) == offsetof(TBristlePoint, x0) + sizeof(float) &&
                offsetof(TBristlePoint, x1) == offsetof(TBristlePoint, x0) + 2 * sizeof(float) &&
                offsetof(TBristlePoint, y1) == offsetof(TBristlePoint, x0) + 3 * sizeof(float));
  __m128 least = _mm_setr_ps(left, top, left, top), most = least;
  for (SInt32 i = 0; i < set.count; ++i) {
    const __m128 ends = _mm_loadu_ps(&set.bristles[i].x0);
    least = _mm_min_ps(ends, least);
    most = _mm_max_ps(ends, most);
  }
  least = _mm_min_ps(_mm_movehl_ps(least, least), least);
  most = _mm_max_ps(_mm_movehl_ps(most, most), most);
  left = _mm_cvtss_f32(least), top = _mm_cvtss_f32(_mm_shuffle_ps(least, least, 1));
  right = _mm_cvtss_f32(most), bottom = _mm_cvtss_f32(_mm_shuffle_ps(most, most, 1));
#else
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& b = set.bristles[i];
    left = std::min({left, b.x0, b.x1});
    right = std::max({right, b.x0, b.x1});
    top = std::min({top, b.y0, b.y1});
    bottom = std::max({bottom, b.y0, b.y1});
  }
#endif
  // Ends beyond the 16-bit picture grid (or not numbers) keep the preload off; the lines find their tiles.
  constexpr float kFar = 30000.0f;
  if (!(left > -kFar && right < kFar && top > -kFar && bottom < kFar)) return;
  CRect all(static_cast<SInt32>(std::floor(top)) - 3, static_cast<SInt32>(std::floor(left)) - 3,
            static_cast<SInt32>(std::floor(bottom)) + 4, static_cast<SInt32>(std::floor(right)) + 4);
  if (all.Outside(picture_clip_)) return;
  all.Intersect(picture_clip_);
  if (all.Null()) return;
  preload_rect_ = to_rect(all);
  BrushStateRec state{};
  preload_walk_ = contextinfo{target_, selector_for(target_, canvas_, depth), &preload_rect_, nullptr, nullptr, depth};
  preload_walk_.state = &state;
  for_all_tiles_touching_rect(&preload_walk_, preload_tile);
  preload_walk_.state = nullptr;
  preloaded_ = true;
}


void CAntiAliasedLine::UnlockTiles() {
  last_tile_ = CLineTile{};
  if (!preloaded_) return;
  BrushStateRec state{};
  preload_walk_.state = &state;
  unlock_tiles_touching_rect(&preload_walk_);
  preload_walk_.state = nullptr;
  preloaded_ = false;
}

void CAntiAliasedLine::LineToTileProc(contextinfo* context, tileinfo* tile) { line_tile(context, tile); }
void CAntiAliasedLine::LineToPreloadedTileProc(contextinfo* context, tileinfo* tile) { line_tile(context, tile); }

namespace {

// The tile column (or row) of a coordinate that is not negative: in unsigned terms the division is a
// multiply and a shift, without the signed rounding's correction.
inline int tile_of(SInt32 v) { return static_cast<int>(static_cast<UInt32>(v) / UInt32{kTile}); }

// True when the rectangle r (never empty) lies on the last tile's part of the preload.
inline bool on_last_tile(const CLineTile& last, const CRect& r) {
#if defined(__SSE2__)
  // In lanes: none of the tile's left and top above the rectangle's, nor its right and bottom above the tile's.
  static_assert(offsetof(CLineTile, top) == offsetof(CLineTile, left) + sizeof(SInt32) &&
                offsetof(CLineTile, right) == offsetof(CLineTile, left) + 2 * sizeof(SInt32) &&
                offsetof(CLineTile, bottom) == offsetof(CLineTile, left) + 3 * sizeof(SInt32));
  const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r));
  const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&last.left));
  // (tile left, tile top, right, bottom) against (left, top, tile right, tile bottom).
  auto halves = [](__m128i low_of, __m128i high_of) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(high_of), _mm_castsi128_pd(low_of)));
  };
  return _mm_movemask_epi8(_mm_cmpgt_epi32(halves(tv, rv), halves(rv, tv))) == 0;
#else
  return r.left >= last.left && r.top >= last.top && r.right <= last.right && r.bottom <= last.bottom;
#endif
}

// The tiles from (first_column, first_row) to (last_column, last_row), row by row, each brought into memory if
// it is not and marked written: paint(column, row, cell, tile, pixels) for each whose pixels can be had.
template <class Paint>
[[gnu::always_inline]] inline void on_tiles(IPictureDatabase* db, int first_column, int first_row, int last_column,
                                            int last_row, Paint&& paint) {
  const int columns = db->GetXTiles();
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      ITileControl* cell = db->GetTileControl(row * columns + column);
      ITile* tile = cell->GetTile();
      if (tile == nullptr) tile = RIP_load_tile(db, static_cast<SInt16>(column), static_cast<SInt16>(row), true, false);
      if (tile == nullptr) continue;
      cell->DirtyTile(tile);
      UInt32* pixels = tile->GetData();
      if (pixels != nullptr) paint(column, row, cell, tile, pixels);
    }
  }
}

}  // namespace

// Inline in PlainLineOffLastTile, its one caller, which is out of line as the rarer case. A line on one tile
// makes it the last one; a line across tiles leaves the last one as it is, as the step's next bristle more
// often paints there.
[[gnu::always_inline]] inline bool CAntiAliasedLine::PlainLineOnPinnedTiles(const CRect& r, float x0, float y0,
                                                                            float o0, CPixel c0, float x1, float y1,
                                                                            float o1, CPixel c1) {
  if (r.left < 0 || r.top < 0 || !target_->image.valid()) return false;
  IPictureDatabase* db = target_->image;
  const int first_column = tile_of(r.left), first_row = tile_of(r.top);
  const int last_column = std::min(tile_of(r.right - 1), db->GetXTiles() - 1);
  const int last_row = std::min(tile_of(r.bottom - 1), db->GetYTiles() - 1);
  on_tiles(db, first_column, first_row, last_column, last_row,
           [&](int column, int row, ITileControl* cell, ITile* tile, UInt32* pixels) {
             const SInt32 left = column * kTile, top = row * kTile;
             PlainLineOnTile(pixels, left, top, tile_clip(target_, left, top), x0, y0, o0, c0, x1, y1, o1, c1);
             if (first_column == last_column && first_row == last_row)
               last_tile_ = pinned_tile(target_, preload_rect_, column, row, cell, tile);
           });
  return true;
}

// Inline in its caller: most rectangles it is given span tiles, and are turned away by the first test.
[[gnu::always_inline]] inline bool CAntiAliasedLine::PinOneTile(const CRect& r) {
  if (r.left < 0 || r.top < 0) return false;
  const int column = tile_of(r.left), row = tile_of(r.top);
  if (column != tile_of(r.right - 1) || row != tile_of(r.bottom - 1)) return false;
  return PinTile(r, column, row);
}

[[gnu::noinline]] bool CAntiAliasedLine::PinTile(const CRect& r, int column, int row) {
  if (!PinnedForColour(r) || !target_->image.valid()) return false;
  IPictureDatabase* db = target_->image;
  if (column >= db->GetXTiles() || row >= db->GetYTiles()) return false;
  ITileControl* cell = db->GetTileControl(row * db->GetXTiles() + column);
  ITile* tile = cell->GetTile();
  if (tile == nullptr || tile->GetData() == nullptr) return false;
  last_tile_ = pinned_tile(target_, preload_rect_, column, row, cell, tile);
  return true;
}

[[gnu::always_inline]] inline bool CAntiAliasedLine::PlainColourStep() const {
  const BrushStateRec* brush_state = pBSR;
  return preloaded_ && preload_walk_.selector == 0 && !preload_walk_.flag && target_ != nullptr &&
         brush_state != nullptr && !brush_state->into_layer && brush_state->mask_mode != 2 &&
         brush_state->mask_mode != 3 && image_plane_only();
}

// With the image plane the only raster no mask is being edited, so a colour line's walk selector is 0
// unless the target is a watercolour layer of its own.
[[gnu::always_inline]] inline bool CAntiAliasedLine::PlainPreloaded() const {
  return PlainColourStep() && target_->wraps == 0 &&
         !(target_ != static_cast<picture*>(canvas_) && target_->kind == kKindWaterColour);
}

[[gnu::always_inline]] inline bool CAntiAliasedLine::UsualPath(bool sample, bool preloaded) const {
  return !sample && preloaded && proc_ == nullptr && PlainPreloaded();
}

// Out of line: most lines of a step lie on the tile painted last. A line there painted this way is painted
// the same.
[[gnu::noinline]] void CAntiAliasedLine::PlainLineOffLastTile(const CRect& r, float x0, float y0, float o0, CPixel c0,
                                                              float x1, float y1, float o1, CPixel c1) {
  if (PinnedForColour(r) && PlainLineOnPinnedTiles(r, x0, y0, o0, c0, x1, y1, o1, c1)) return;
  LineWalk walk{this, x0, y0, o0, c0, x1, y1, o1, c1, false};
  if (line_in_one_tile(target_, r, &walk, PinnedForColour(r) ? &last_tile_ : nullptr, preload_rect_)) return;
  Rect rr = to_rect(r);
  BrushStateRec state{};
  contextinfo context{target_, 0, &rr, &state, &walk, false};
  for_all_preloaded_tiles_touching_rect(&context, LineToPreloadedTileProc);
}

// Hot: the straight path's calls are then not taken for unlikely ones, and its columns' set-up stays inline.
[[gnu::hot]] bool CAntiAliasedLine::PictureLineTo(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1,
                                                  CPixel c1, CRect& out, bool sample, bool depth, bool preloaded) {
  // Joint correction where the major axis changes between this bristle's segments.
  if (line_state_ != nullptr && line_state_->x1 == x0 && line_state_->y1 == y0) {
    const float pdx = line_state_->x1 - line_state_->x0, pdy = line_state_->y1 - line_state_->y0;
    const float dx = x1 - x0, dy = y1 - y0;
#if defined(__SSE2__)
    // The four cases in lanes (pdx, pdy, dx, dy): the two segments' signs are (+, -, +, -) or (-, +, -, +)
    // and their major axes differ. The comparisons are the scalar ones, false for a lane not a number.
    const __m128 d = _mm_setr_ps(pdx, pdy, dx, dy), zero = _mm_setzero_ps();
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
    const int major = _mm_movemask_ps(_mm_cmpgt_ps(size, _mm_shuffle_ps(size, size, _MM_SHUFFLE(2, 3, 0, 1))));
    const int signs = _mm_movemask_ps(_mm_cmpgt_ps(d, zero)) | _mm_movemask_ps(_mm_cmplt_ps(d, zero)) << 4;
    if ((signs == 0xA5 || signs == 0x5A) && ((major ^ major >> 2) & 1) != 0) {
      if (major & 1) y0 += 1.0f, x0 += dx / dy;
      else x0 += 1.0f, y0 += dy / dx;
    }
#else
    const bool prev_x = std::fabs(pdx) > std::fabs(pdy), new_x = std::fabs(dx) > std::fabs(dy);
    if (prev_x != new_x) {
      if (prev_x && pdx > 0 && pdy < 0 && dx > 0 && dy < 0) {
        y0 += 1.0f, x0 += dx / dy;
      } else if (!prev_x && pdx < 0 && pdy > 0 && dx < 0 && dy > 0) {
        x0 += 1.0f, y0 += dy / dx;
      } else if (prev_x && pdx < 0 && pdy > 0 && dx < 0 && dy > 0) {
        y0 += 1.0f, x0 += dx / dy;
      } else if (!prev_x && pdx > 0 && pdy < 0 && dx > 0 && dy < 0) {
        x0 += 1.0f, y0 += dy / dx;
      }
    }
#endif
  }
  // The bristle brushes' usual line, a plain colour line of a preloaded step on a picture that does not
  // tile, without the general rule's flags and loop: painted as LineOnAllCopies paints it.
  if (!depth && UsualPath(sample, preloaded)) [[likely]] {
    CRect r;
    if (!segment_rect(x0, y0, x1, y1, picture_clip_, r)) {
      out.Nullify();
      return true;
    }
    // A line of opacity 0 (or less) from end to end inside the preload changes nothing.
    const bool paints_nothing = o0 == o1 && !(o0 > 0.0f) && InsidePreload(r);
    if (paints_nothing) {
      // Nothing to paint and nothing to mark.
    } else if (on_last_tile(last_tile_, r)) [[likely]] {
      last_tile_.cell->DirtyTile(last_tile_.tile);
      PlainLineOnTile(last_tile_.tile->GetData(), last_tile_.column * kTile, last_tile_.row * kTile, last_tile_.clip,
                      x0, y0, o0, c0, x1, y1, o1, c1);
    } else {
      PlainLineOffLastTile(r, x0, y0, o0, c0, x1, y1, o1, c1);
    }
    out = r;
    return true;
  }
  return LineOnAllCopies(x0, y0, o0, c0, x1, y1, o1, c1, out, sample, depth, preloaded);
}

bool CAntiAliasedLine::LineOnAllCopies(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1,
                                       CPixel c1, CRect& out, bool sample, bool depth, bool preloaded) {
  const bool mask_sample = !depth && editing_mask();
  if (sample) {
    sum_weight = 0.0f;
    if (depth) sum_depth = 0.0f;
    else if (mask_sample) sum_mask = 0.0f;
    else sum_red = sum_green = sum_blue = 0.0f;
  }
  out.Nullify();
  short counter = 0;
  LineWalk walk{this, x0, y0, o0, c0, x1, y1, o1, c1, sample};
  const SInt16 selector = selector_for(target_, canvas_, depth);
  // No pixel takes paint from a line of opacity 0 (or less) from end to end when no column procedure can
  // raise it. Inside the preloaded rectangle of its own raster, whose tiles the preload has already made
  // present and marked as written, its walk would change nothing: it is skipped.
  const bool paints_nothing = !sample && proc_ == nullptr && o0 == o1 && !(o0 > 0.0f) && preloaded && preloaded_ &&
                              preload_walk_.selector == selector && preload_walk_.flag == depth;
  // A plain colour line of a preloaded step goes to the pinned tiles (the last one painted among them), as
  // line_in_one_tile and the general LineTo would paint it there.
  const bool plain_preloaded = preloaded && selector == 0 && !sample && proc_ == nullptr && PlainColourStep();
  // The union starts as the first rectangle itself (Add of it to the null rectangle).
  bool none_yet = true;
  for (;;) {
    CRect r;
    if (segment_rect(walk.x0, walk.y0, walk.x1, walk.y1, picture_clip_, r)) {
      if (none_yet) out = r, none_yet = false;
      else out.Add(r);
      if (paints_nothing && InsidePreload(r)) {
        // Nothing to paint and nothing to mark.
      } else if (plain_preloaded) {
        PlainLineOffLastTile(r, walk.x0, walk.y0, walk.o0, walk.c0, walk.x1, walk.y1, walk.o1, walk.c1);
      } else if (!(preloaded && selector == 0 &&
                   line_in_one_tile(target_, r, &walk, PinnedForColour(r) ? &last_tile_ : nullptr, preload_rect_))) {
        Rect rr = to_rect(r);
        BrushStateRec state{};
        contextinfo context{target_, selector, &rr, &state, &walk, depth};
        if (preloaded) for_all_preloaded_tiles_touching_rect(&context, LineToPreloadedTileProc);
        else for_all_tiles_touching_rect(&context, LineToTileProc);
      }
    }
    // A picture that does not tile has no wrap-around copies.
    if (target_ == nullptr || target_->wraps == 0) break;
    short kept = counter;
    if (!CBrush::NextWrapAroundAlias(counter, walk.x0, walk.y0, target_)) break;
    CBrush::NextWrapAroundAlias(kept, walk.x1, walk.y1, target_);
  }
  if (!sample) return true;
  if (sum_weight == 0.0f) return false;
  const float k = 1.0f / sum_weight;
  if (colour_target_ == nullptr) return true;
  if (depth) {
    *colour_target_ = static_cast<UInt32>(static_cast<SInt32>(sum_depth * k));
  } else if (mask_sample) {
    *colour_target_ = static_cast<UInt32>(static_cast<SInt32>(sum_mask * k));
  } else {
    auto chan = [&](float s) { return static_cast<UInt32>(std::clamp<int>(std::lround(s * k), 0, 255)); };
    *colour_target_ = chan(sum_red) << 16 | chan(sum_green) << 8 | chan(sum_blue);
  }
  return true;
}

namespace {

// The clip grown by two pixels on every side, which a segment's ends are clipped to, and an end's outcode
// against it: 1 right, 2 left, 8 below, 4 above.
struct GrownClip {
  float L, R, T, B;
  explicit GrownClip(const CRect& clip)
      : L(static_cast<float>(clip.left - 2)), R(static_cast<float>(clip.right + 2)),
        T(static_cast<float>(clip.top - 2)), B(static_cast<float>(clip.bottom + 2)) {}
  int Code(float x, float y) const {
    int c = 0;
    if (x > R) c |= 1;
    else if (x < L) c |= 2;
    if (y > B) c |= 8;
    else if (y < T) c |= 4;
    return c;
  }
  // True when both ends' outcodes are 0.
  bool Inside(float x0, float y0, float x1, float y1) const {
#if defined(__SSE2__)
    const __m128 ends = _mm_setr_ps(x0, y0, x1, y1);
    const __m128 out =
        _mm_or_ps(_mm_cmpgt_ps(ends, _mm_setr_ps(R, B, R, B)), _mm_cmplt_ps(ends, _mm_setr_ps(L, T, L, T)));
    return _mm_movemask_ps(out) == 0;
#else
    return (Code(x0, y0) | Code(x1, y1)) == 0;
#endif
  }
};

}  // namespace

bool CAntiAliasedLine::Clip(float& x0, float& y0, float& o0, float& t0, CPixel& c0, float& x1, float& y1, float& o1,
                            float& t1, CPixel& c1, bool depth) const {
  const GrownClip grown(low_clip_);
  const float L = grown.L, R = grown.R, T = grown.T, B = grown.B;
  auto code = [&](float x, float y) { return grown.Code(x, y); };
  // Moves (x, y, o, t, c) toward the other end onto the crossed edge.
  auto move = [&](float& x, float& y, float& o, float& t, CPixel& c, float ox, float oy, float oo, float ot, CPixel oc,
                  int bits) {
    const bool vertical_edge = (bits & 3) != 0;
    const float edge = (bits & 2) ? L : (bits & 1) ? R : (bits & 8) ? B : T;
    float& along = vertical_edge ? x : y;
    float& across = vertical_edge ? y : x;
    const float other_along = vertical_edge ? ox : oy, other_across = vertical_edge ? oy : ox;
    if (other_along == along) {
      along = edge;
      return;
    }
    const float f = (edge - along) / (other_along - along);
    along = edge;
    across += f * (other_across - across);
    o += f * (oo - o);
    t += f * (ot - t);
    c.word = LocalMix(c.word, oc.word, fix(f) >> 8, depth);
  };
  auto first_bit = [](int c) { return (c & 2) ? 2 : (c & 1) ? 1 : (c & 8) ? 8 : 4; };
  int c0c = code(x0, y0), c1c = code(x1, y1);
  for (int moves = 0;; ++moves) {
    if ((c0c | c1c) == 0) return true;
    if ((c0c & c1c) != 0 || moves >= 8) return false;
    if (c0c != 0) {
      move(x0, y0, o0, t0, c0, x1, y1, o1, t1, c1, first_bit(c0c));
      c0c = code(x0, y0);
    } else {
      move(x1, y1, o1, t1, c1, x0, y0, o0, t0, c0, first_bit(c1c));
      c1c = code(x1, y1);
    }
  }
}

void CAntiAliasedLine::LineTo(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1, CPixel c1,
                              CRect& out, bool sample, SInt16 ox, SInt16 oy, picture* selection, bool depth) {
  LineToImpl<false>(x0, y0, o0, c0, x1, y1, o1, c1, out, sample, ox, oy, selection, depth);
}

template <bool kPlain>
inline __attribute__((always_inline)) void CAntiAliasedLine::LineToImpl(float x0, float y0, float o0, CPixel c0,
                                                                        float x1, float y1, float o1, CPixel c1,
                                                                        CRect& out, bool sample, SInt16 ox, SInt16 oy,
                                                                        picture* selection, bool depth) {
  if constexpr (kPlain) sample = false, depth = false;
  if constexpr (!kPlain) out.Nullify();
  float t0 = 0.0f, t1 = 1.0f;
  // Clip's test of the ends against the grown clip, taken here: a segment inside it (most of them) is
  // left as it is.
  const GrownClip grown(low_clip_);
  if (!grown.Inside(x0, y0, x1, y1)) [[unlikely]] {
    // Clip moves copies: the ends of a segment inside stay in registers.
    float e[8] = {x0, y0, o0, t0, x1, y1, o1, t1};
    CPixel ec0 = c0, ec1 = c1;
    if (!Clip(e[0], e[1], e[2], e[3], ec0, e[4], e[5], e[6], e[7], ec1, depth)) return;
    x0 = e[0], y0 = e[1], o0 = e[2], t0 = e[3], c0 = ec0, x1 = e[4], y1 = e[5], o1 = e[6], t1 = e[7], c1 = ec1;
  }
  const float dx = x0 - x1, dy = y0 - y1;
  const bool xmajor = std::fabs(dx) > std::fabs(dy);
  if (xmajor) {
    y0 += 0.5f, y1 += 0.5f;
    if (dx == 0.0f) [[unlikely]] return;
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1), std::swap(o0, o1), std::swap(t0, t1), std::swap(c0, c1);
    InnerImpl<kPlain>(false, x0, y0, o0, t0, c0, x1, y1, o1, t1, c1, out, sample, ox, oy, selection, depth);
  } else {
    x0 += 0.5f, x1 += 0.5f;
    if (dy == 0.0f) [[unlikely]] return;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), std::swap(o0, o1), std::swap(t0, t1), std::swap(c0, c1);
    // The rasteriser runs along y: major = y, minor = x.
    InnerImpl<kPlain>(true, y0, x0, o0, t0, c0, y1, x1, o1, t1, c1, out, sample, ox, oy, selection, depth);
  }
}

namespace {

// 65536 / n for the divisors 1 to 256 of the joining weight (0 unused).
constexpr auto kJoinQuotients = [] {
  std::array<SInt32, 257> q{};
  for (SInt32 n = 1; n <= 256; ++n) q[static_cast<size_t>(n)] = 65536 / n;
  return q;
}();

inline SInt32 join_weight(SInt32 c, SInt32 a) {
  const SInt32 n = 256 - ((c * (256 - a)) >> 8);
  const SInt32 q = n >= 1 && n <= 256 ? kJoinQuotients[static_cast<size_t>(n)] : n == 0 ? 0 : 65536 / n;
  const SInt32 m = n == 0 ? 256 : (a * q) >> 8;
  return (m * c) >> 8;
}

// join_weight for a coverage 0..255 and a width 0..256, whose divisor n is then 1..256.
inline SInt32 join_weight_below_full(SInt32 c, SInt32 a) {
  const SInt32 n = 256 - ((c * (256 - a)) >> 8);
  return (((a * kJoinQuotients[static_cast<size_t>(n)]) >> 8) * c) >> 8;
}

}  // namespace

SInt32 JoinWeight(SInt32 c, SInt32 a) { return join_weight(c, a); }

LineColourStart LineColourStartOf(UInt32 c0, UInt32 c1, float dop, float k, SInt32 e) {
  return colour_start(c0, c1, dop, k, e);
}

namespace {

void caps_and_opacity(SInt32* c, int rows, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first, bool last,
                      bool forward) {
  if (O <= 0x10000 && !sample)
    for (int i = 0; i < rows; ++i) c[i] = static_cast<SInt32>((static_cast<int64_t>(O) * c[i]) >> 16);
  const SInt32 a = ((x0 & ~0xFFFF) + 0x10000 - x0) >> 8;
  const SInt32 b = (x1 - (((x1 - 1) >> 16) << 16)) >> 8;
  for (int i = 0; i < rows; ++i) {
    if (forward) {
      if (first) c[i] = join_weight(c[i], a);
      if (last) c[i] = (b * c[i]) >> 8;
    } else {
      if (first) c[i] = (a * c[i]) >> 8;
      if (last) c[i] = join_weight(c[i], b);
    }
  }
}

}  // namespace

namespace {

// The three cases of a column's rows, inline in the rasteriser's loop.
inline void fractions_1(SInt32 lo, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first, bool last, bool forward,
                        UInt32 f_top, SInt32* c) {
  c[0] = static_cast<SInt32>(f_top + (static_cast<UInt32>((lo & ~0xFFFF) + 0x10000 - lo) >> 9));
  caps_and_opacity(c, 1, x0, x1, O, sample, first, last, forward);
}

inline void fractions_2(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first, bool last,
                        bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c) {
  c[0] = static_cast<SInt32>(f_top + (static_cast<UInt32>((lo & ~0xFFFF) + 0x10000 - lo) >> 9));
  c[1] = static_cast<SInt32>(f_bottom + (static_cast<UInt32>(hi - (((hi - 1) >> 16) << 16)) >> 9));
  caps_and_opacity(c, 2, x0, x1, O, sample, first, last, forward);
}

inline void fractions_3(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first, bool last,
                        bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c) {
  c[0] = static_cast<SInt32>(f_top);
  c[1] = hi - lo > 0xFFFF ? 255 : (hi - lo) >> 8;
  c[2] = static_cast<SInt32>(f_bottom);
  caps_and_opacity(c, 3, x0, x1, O, sample, first, last, forward);
}

// The rows (one to three) that a column's band Y - h .. Y + h (16.16) reaches, and their coverage before
// opacity and end caps: the fractions of the three cases above.
struct ColumnBand {
  SInt32 row_of[3];
  SInt32 cov[3];
  int rows;
};

inline ColumnBand column_band(SInt32 Y, SInt32 h) {
  const SInt32 lo = Y - h, hi = Y + h;
  const SInt32 top_row = lo >> 16, bottom_row = ((hi + 0xFFFF) >> 16) - 1;
  const UInt32 f_top = (static_cast<UInt32>(((lo + 0x10000) >> 16) << 16) - static_cast<UInt32>(lo)) >> 9;
  const UInt32 f_bottom = (static_cast<UInt32>(hi) - static_cast<UInt32>(((hi - 1) >> 16) << 16)) >> 9;
  ColumnBand band{{top_row, top_row + 1, top_row + 1}, {0, 0, 0}, 1};
  if (bottom_row == top_row) {
    band.cov[0] = static_cast<SInt32>(f_top + (static_cast<UInt32>((lo & ~0xFFFF) + 0x10000 - lo) >> 9));
  } else if (bottom_row == top_row + 1) {
    band.rows = 2;
    band.cov[0] = static_cast<SInt32>(f_top + (static_cast<UInt32>((lo & ~0xFFFF) + 0x10000 - lo) >> 9));
    band.cov[1] = static_cast<SInt32>(f_bottom + (static_cast<UInt32>(hi - (((hi - 1) >> 16) << 16)) >> 9));
  } else {
    band.rows = 3;
    band.row_of[2] = bottom_row;
    band.cov[0] = static_cast<SInt32>(f_top);
    band.cov[1] = hi - lo > 0xFFFF ? 255 : (hi - lo) >> 8;
    band.cov[2] = static_cast<SInt32>(f_bottom);
  }
  return band;
}

}  // namespace

void calc_fractions_1_pixel_case(SInt32 lo, SInt32, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first, bool last,
                                 bool forward, UInt32 f_top, SInt32* c) {
  fractions_1(lo, x0, x1, O, sample, first, last, forward, f_top, c);
}

void calc_fractions_2_pixel_case(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first,
                                 bool last, bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c) {
  fractions_2(lo, hi, x0, x1, O, sample, first, last, forward, f_top, f_bottom, c);
}

void calc_fractions_3_pixel_case(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first,
                                 bool last, bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c) {
  fractions_3(lo, hi, x0, x1, O, sample, first, last, forward, f_top, f_bottom, c);
}

namespace {

// The colour sums of a segment's columns (16.16 per channel), stepped by the slope each column and held
// at the 32-bit limits; the colour is each sum rounded and held to 0..255.
struct ScalarSums {
  SInt32 acc[3];
  const SInt32* slope;

  UInt32 rgb() const {
    UInt32 colour = 0;
    for (int i = 0; i < 3; ++i)
      colour |= static_cast<UInt32>(std::clamp<int64_t>((int64_t{acc[i]} + 0x8000) >> 16, 0, 255)) << (16 - 8 * i);
    return colour;
  }
  void step() {
    for (int i = 0; i < 3; ++i) acc[i] = saturating_add(acc[i], slope[i]);
  }
  BrushColourMixer mixer() const { return BrushColourMixer(rgb()); }
#if defined(__SSE2__)
  // The colour's channels in 16-bit lanes 0-3 and again in 4-7, the mask lanes 0.
  __m128i pair() const {
    const __m128i channels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rgb())), _mm_setzero_si128());
    return _mm_unpacklo_epi64(channels, channels);
  }
#endif
};

#if defined(__SSE2__)
// ScalarSums in SSE2 lanes (blue, green, red, 0: the order of a pixel word's bytes) for segments whose sums
// stay clear of the 32-bit limits over all their columns: then nothing saturates, the rounding add cannot
// overflow, and the packs' clamps give 0..255 as the scalar rule does. The lanes hold the sums with the
// rounding's 0x8000 already added.
struct LaneSums {
  __m128i acc, slope;

  LaneSums(const SInt32* a, const SInt32* s)
      : acc(_mm_add_epi32(_mm_setr_epi32(a[2], a[1], a[0], 0), _mm_set1_epi32(0x8000))),
        slope(_mm_setr_epi32(s[2], s[1], s[0], 0)) {}
  // From colour_lanes' sums and slopes, their fourth lane cleared.
  explicit LaneSums(const ColourLanes& colour)
      : acc(_mm_add_epi32(_mm_and_si128(colour.sums, _mm_setr_epi32(-1, -1, -1, 0)), _mm_set1_epi32(0x8000))),
        slope(_mm_and_si128(colour.slopes, _mm_setr_epi32(-1, -1, -1, 0))) {}
  // Sums and slopes as the lanes hold them.
  LaneSums(__m128i sums, __m128i slopes) : acc(sums), slope(slopes) {}
  // True when every sum is below 2^kSumBits and every slope below 2^kSlopeBits in size (colours, and slopes
  // of less than 64 a column) over fewer than kColumns columns: they reach less than 2^29 + 2^30, and Fit
  // holds. A value v is below 2^b in size when (v + 2^b) >> (b + 1) is 0 in unsigned terms.
  static constexpr int kSumBits = 29, kSlopeBits = 22;
  static constexpr SInt32 kColumns = 256;
  bool Small(SInt32 columns) const {
    const __m128i sums = _mm_srli_epi32(_mm_add_epi32(acc, _mm_set1_epi32((1 << kSumBits) - 0x8000)), kSumBits + 1);
    const __m128i slopes = _mm_srli_epi32(_mm_add_epi32(slope, _mm_set1_epi32(1 << kSlopeBits)), kSlopeBits + 1);
    const __m128i outside = _mm_or_si128(sums, slopes);
    return columns < kColumns && _mm_movemask_epi8(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) == 0xFFFF;
  }
  // True when |sum| + columns x |slope| stays below 2^31 - 2^15 for every channel.
  static bool Fit(const SInt32* a, const SInt32* s, SInt32 columns) {
    for (int i = 0; i < 3; ++i) {
      const int64_t reach = std::abs(int64_t{a[i]}) + int64_t{columns} * std::abs(int64_t{s[i]});
      if (reach >= int64_t{INT32_MAX} - 0x8000) return false;
    }
    return true;
  }
  UInt32 rgb() const {
    const __m128i v = _mm_srai_epi32(acc, 16);
    const __m128i words = _mm_packs_epi32(v, v);
    return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0x00FFFFFFu;
  }
  void step() { acc = _mm_add_epi32(acc, slope); }
  // The mixer of rgb(), its channels taken to 16-bit lanes without going through a word.
  BrushColourMixer mixer() const {
    const __m128i v = _mm_srai_epi32(acc, 16);
    const __m128i words = _mm_packs_epi32(v, v);
    const __m128i bytes = _mm_packus_epi16(words, words);
    return BrushColourMixer(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()),
                            static_cast<UInt32>(_mm_cvtsi128_si32(bytes)) & 0x00FFFFFFu);
  }
  // The channels of rgb() in 16-bit lanes 0-3 and again in 4-7, the mask lanes 0: the sums' whole parts
  // fit 16 bits, so the words need only the clamp to 0..255.
  __m128i pair() const {
    const __m128i v = _mm_srai_epi32(acc, 16);
    const __m128i words = _mm_packs_epi32(v, v);
    return _mm_min_epi16(_mm_max_epi16(words, _mm_setzero_si128()), _mm_set1_epi16(255));
  }
};
#endif

#if defined(__SSE2__)
// The 16-bit lanes (a, a, a, 0, b, b, b, 0) of the low 16 bits of a and b: a pixel pair's amounts or steps
// in its colour lanes, 0 in its mask lanes.
inline __m128i lanes(UInt32 a, UInt32 b) {
  return BrushColourMixer::PairAmounts(_mm_cvtsi32_si128(static_cast<int>((a & 0xFFFFu) | b << 16)));
}
#endif

#if defined(__SSE2__)
// Forms of two steps of the steady columns for processors with AVX2, each the same as its SSE2 form for
// the values it is given there.
// times257 of weights k of 0..255: the low byte of each 16-bit lane in both its bytes, by one shuffle.
__attribute__((target("avx2"))) inline __m128i wide_times257(__m128i k) {
  return _mm_shuffle_epi8(k, _mm_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14));
}
// LaneSums::pair: the unsigned pack holds the whole parts at 0 below, the unsigned minimum at 255 above.
__attribute__((target("avx2"))) inline __m128i wide_pair(__m128i acc) {
  const __m128i v = _mm_srai_epi32(acc, 16);
  return _mm_min_epu16(_mm_packus_epi32(v, v), _mm_set1_epi16(255));
}
// wide_pair of sums whose whole parts lie in 0..255: their high 16-bit halves as they are, by one shuffle.
__attribute__((target("avx2"))) inline __m128i wide_pair_in_range(__m128i acc) {
  return _mm_shuffle_epi8(acc, _mm_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, 2, 3, 6, 7, 10, 11, 14, 15));
}
// True when the sums' whole parts lie in 0..255 at the columns `from` (0 or 1) and `to` steps on: the sums
// step evenly without overflow over the segment's columns (LaneSums' Small or Fit holds), so at every
// column between too. A line's first column takes its start colour, not the sums: from 1 leaves it out.
__attribute__((target("avx2"))) inline bool wide_in_range(const LaneSums& sums, bool from, SInt32 to) {
  const __m128i first = from ? _mm_add_epi32(sums.acc, sums.slope) : sums.acc;
  const __m128i last = _mm_add_epi32(sums.acc, _mm_mullo_epi32(sums.slope, _mm_set1_epi32(to)));
  return _mm_testz_si128(_mm_or_si128(first, last), _mm_set1_epi32(static_cast<int>(0xFF000000u))) != 0;
}
#endif

// The columns of a segment painted in colour straight into canvas pixels (the bristle brushes' case): no
// column procedure, no sampling, no mask or watercolour rasters, no selection. The same arithmetic as the
// general column loop of CAntiAliasedLine::Inner with the cases it does not need left out; the end caps'
// weights are taken once and the colour is mixed through one BrushColourMixer a column.
// Its words lie in rows of four (the columns, the fixed values, then SO, c0 and the two flags), which the
// wide set-up stores whole.
struct alignas(16) PlainColumns {
  SInt32 first, end, line_first, line_end;
  SInt32 X0, X1, h, S;
  SInt32 SO;
  CPixel c0;
  bool vertical;
  bool forward;

#if defined(__SSE2__)
  // Draw with the colour start as colour_lanes gives it: the sums go to lanes without a round trip through
  // scalars unless they are large. `wide` is WideLanes(), asked by the caller once for many lines.
  void DrawLanes(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y, SInt32 O, const ColourLanes& colour,
                 bool wide) const {
    LaneSums lanes(colour);
    if (lanes.Small(end - first)) {
      Columns(pixels, row_top, row_end, Y, O, lanes, wide);
      return;
    }
    const LineColourStart start = colour_start_of(colour);
    Draw(pixels, row_top, row_end, Y, O, start.acc, start.slope, wide);
  }
#endif

  void Draw(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y, SInt32 O, const SInt32* acc,
            const SInt32* slope, bool wide) const {
#if defined(__SSE2__)
    LaneSums lanes(acc, slope);
    if (lanes.Small(end - first) || LaneSums::Fit(acc, slope, end - first)) {
      Columns(pixels, row_top, row_end, Y, O, lanes, wide);
      return;
    }
#endif
    ScalarSums sums{{acc[0], acc[1], acc[2]}, slope};
    Columns(pixels, row_top, row_end, Y, O, sums, wide);
  }

  // `clear` (with AVX2 only) tells that the band's rows lie inside the clip's and the colour sums' whole parts
  // in 0..255 at the first and last columns (wide_in_range's), as set_up_eight finds for many lines at once.
  template <class Sums>
  void Columns(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y, SInt32 O, Sums sums, bool wide,
               bool clear = false) const {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Sums, LaneSums>) {
      if (wide) {
        if (vertical) WideColumns<true>(pixels, row_top, row_end, Y, O, sums, clear);
        else WideColumns<false>(pixels, row_top, row_end, Y, O, sums, clear);
        return;
      }
    }
#else
    (void)wide;
#endif
    (void)clear;
    if (vertical) Columns<true>(pixels, row_top, row_end, Y, O, sums);
    else Columns<false>(pixels, row_top, row_end, Y, O, sums);
  }

  // Flattened: every mix is inlined at each of its call sites, as an out-of-line mix costs as much again.
  template <bool kVertical, class Sums>
  [[gnu::flatten]] void Columns(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y, SInt32 O, Sums sums) const {
#if defined(__SSE2__)
    // A steady opacity below 1 (as bristles paint) goes through SteadyColumns' lanes.
    if (SO == 0 && O > 0 && O < 0x10000) {
      SteadyColumns<kVertical, false>(pixels, row_top, row_end, Y, O, sums);
      return;
    }
#endif
    GeneralColumns<kVertical>(pixels, row_top, row_end, Y, O, sums);
  }

#if defined(__SSE2__)
  // Columns for processors with AVX2: the same 128-bit lane arithmetic, compiled to three-operand VEX
  // forms, which spare the register copies and unpacks of the SSE2 encoding in every column. Integer
  // lanes only, so it paints what Columns paints, bit for bit.
  template <bool kVertical, class Sums>
  [[gnu::flatten]] __attribute__((target("avx2"))) void WideColumns(UInt32* pixels, SInt32 row_top, SInt32 row_end,
                                                                    SInt32 Y, SInt32 O, Sums sums, bool clear) const {
    if (SO == 0 && O > 0 && O < 0x10000) {
      SteadyColumns<kVertical, true>(pixels, row_top, row_end, Y, O, sums, clear);
      return;
    }
    GeneralColumns<kVertical>(pixels, row_top, row_end, Y, O, sums);
  }

  // The columns at a steady opacity O, 0 < O < 0x10000, in SSE2 lanes: the same values as GeneralColumns'
  // without its tests per column, the end columns' weights taken in lanes too. The band's fractions step in
  // 16-bit lanes: lanes 0-2 hold the top row's 0xFFFF - lo_part and lanes 4-6 the bottom row's
  // last & 0xFFFF, each moving by S modulo 2^16 a column (lanes 3 and 7 stay 0); their unsigned average
  // with 0, shifted by 8, is f_top and f_bottom. The weights and the colour stay in lanes, laid out as the
  // mixer takes them. When some column's rows reach past the clip's, every row is mixed on its own and
  // only inside them.
  template <bool kVertical, bool kWide, class Sums>
  [[gnu::always_inline]] inline void SteadyColumns(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y, SInt32 O,
                                                   const Sums& sums, bool clear = false) const {
    // The end columns' widths (0..256), each worked out at its own end column rather than held all along.
    auto cap_first = [&] { return (0x10000 - (X0 & 0xFFFF)) >> 8; };
    auto cap_last = [&] { return (((X1 - 1) & 0xFFFF) + 1) >> 8; };
    // Pixel index of (column, row): columns step along the major axis, rows across it.
    constexpr SInt32 column_step = kVertical ? kTile : 1, row_step = kVertical ? 1 : kTile;
    // The first column's colour c0 as the mixer's lanes take it, worked out at that column.
    auto first_pair = [&] {
      const __m128i channels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c0.word)), _mm_setzero_si128());
      return _mm_unpacklo_epi64(channels, channels);
    };
    const __m128i zero = _mm_setzero_si128();
    // k x 257 of weights k of 0..255 in 16-bit lanes: k in both bytes of each lane.
    auto times257 = [](__m128i k) {
      if constexpr (kWide) {
        return wide_times257(k);
      } else {
        const __m128i bytes = _mm_packus_epi16(k, k);
        return _mm_unpacklo_epi8(bytes, bytes);
      }
    };
    struct SteadyBand {
      __m128i fractions, fraction_step, weight16;
      SInt32 reach;
      UInt32 reach_past_row;  // reach - 0x10000 modulo 2^32
    };
    // The lanes of the band from lo = y - h at a steady weight (0 < weight < 0x10000).
    auto steady_band = [&](SInt32 lo, SInt32 weight) __attribute__((always_inline)) {
      const SInt32 reach = 2 * h - 1;
      const UInt32 lo_part = static_cast<UInt32>(lo) & 0xFFFFu;
      // The step's lanes -S and S modulo 2^16 (0 in lanes 3 and 7) from S in every lane by one product.
      const __m128i step =
          _mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(S)), _mm_setr_epi16(-1, -1, -1, 0, 1, 1, 1, 0));
      return SteadyBand{lanes(0xFFFFu - lo_part, lo_part + static_cast<UInt32>(reach)), step,
                        _mm_set1_epi16(static_cast<short>(weight)), reach, static_cast<UInt32>(reach) - 0x10000u};
    };
    // The half-height is at least 0x8000 (InnerImpl holds it there): the middle row of a three-row band,
    // covered to 2h > 0xFFFF, takes the full coverage 255.
    if (h < 0x8000) __builtin_unreachable();
    constexpr SInt32 kMiddle = 255;
    // The middle row's amounts (lanes 0-3) at the steady weight.
    auto mid_amounts = [&](const SteadyBand& band) __attribute__((always_inline)) {
      return times257(_mm_mulhi_epu16(_mm_setr_epi16(kMiddle, kMiddle, kMiddle, 0, 0, 0, 0, 0), band.weight16));
    };
    // The rows below the top one (0, 1 or 2) of the column whose band starts at lo.
    auto more_rows_of = [](int64_t lo, const SteadyBand& band) __attribute__((always_inline)) {
      return static_cast<SInt32>(((static_cast<UInt32>(lo) & 0xFFFFu) + static_cast<UInt32>(band.reach)) >> 16);
    };
    // The top and bottom rows' weights (lanes 0-2 and 4-6) from their f_top and f_bottom in f: with one
    // or two rows twice each fraction, with three the fractions as they are (the middle row is the band's).
    // The weight below 0x10000 times a coverage up to 256, high half, is at most 255.
    auto weights = [](__m128i f, bool three_rows, const SteadyBand& band) __attribute__((always_inline)) {
      return _mm_mulhi_epu16(three_rows ? f : _mm_add_epi16(f, f), band.weight16);
    };
    // Mixes the rows of the column whose band starts at lo from `pixel` (its top row) by amounts(three_rows)
    // of the top and bottom rows and, in a three-row band, middle() of the middle row. Two rows (the usual
    // case) are told by one test: more_rows_of's sum less 0x10000 is below 0x10000. The other cases are
    // marked unlikely and leave early, so that the two rows' mix falls through to the loop's next column.
    auto mix_pair = [](UInt32* pixel, std::ptrdiff_t step, __m128i source, __m128i amounts)
                        __attribute__((always_inline)) {
      if constexpr (kWide) BrushColourMixer::WideMixPair(pixel, step, source, amounts);
      else BrushColourMixer::MixPair(pixel, step, source, amounts);
    };
    auto mix_rows = [&](UInt32* pixel, int64_t lo, const SteadyBand& band, __m128i source, auto amounts,
                        auto middle) __attribute__((always_inline)) {
      if ((static_cast<UInt32>(lo) & 0xFFFFu) + band.reach_past_row >= 0x10000u) [[unlikely]] {
        if (more_rows_of(lo, band) == 0) {
          BrushColourMixer::MixOne(pixel, source, amounts(false));
        } else {
          mix_pair(pixel, 2 * row_step, source, amounts(true));
          BrushColourMixer::MixOne(pixel + row_step, source, middle());
        }
        return;
      }
      mix_pair(pixel, row_step, source, amounts(false));
    };
    auto steady_columns = [&](auto clipped_tag, auto in_range_tag) __attribute__((always_inline)) {
      constexpr bool kClipped = decltype(clipped_tag)::value, kInRange = decltype(in_range_tag)::value;
      const SInt32 weight = O;
      if (weight <= 0 || weight > 0xFFFF) __builtin_unreachable();
      // The top row's pixel offset from lo >> 16 without widening a sign: along a column lo is held in 64
      // bits and steps by a copy of S in a register (the pixel stores could alias the members). Along a row
      // with every column's rows inside the clip's, lo counts from the clip's top row instead and never
      // falls below 0 (the pixels' origin moves to that row); the 64 bits would cost more there in the
      // set-up and the row offset's multiplication than they save.
      constexpr bool kFromTop = !kClipped && !kVertical;
      using Position = std::conditional_t<kVertical, int64_t, std::conditional_t<kFromTop, UInt32, SInt32>>;
      Position lo = static_cast<Position>(Y - h);
      if constexpr (kFromTop) lo -= static_cast<UInt32>(row_top) << 16;
      const Position step = static_cast<Position>(S);
      const SteadyBand band = steady_band(static_cast<SInt32>(lo), weight);
      __m128i fractions = band.fractions;
      Sums s = sums;
      // The colour of the column s is at, as the mixer's lanes take it.
      auto pair = [&] {
        if constexpr (kWide) {
          if constexpr (kInRange) return wide_pair_in_range(s.acc);
          else return wide_pair(s.acc);
        } else {
          return s.pair();
        }
      };
      SInt32 x = first;
      UInt32* column = pixels + x * column_step + (kFromTop ? row_top * row_step : 0);
      // To the next column (x counted apart).
      auto advance = [&] {
        column += column_step, lo += kVertical ? step : S, s.step();
        fractions = _mm_add_epi16(fractions, band.fraction_step);
      };
      // The column's rows one by one, each only inside the clip's rows: the top one by the amounts in
      // lanes 0-3, the bottom one by lanes 4-7 and a three-row band's middle one by `middle`.
      auto mix_clipped = [&](SInt32 more_rows, __m128i source, __m128i amounts, __m128i middle)
                             __attribute__((always_inline)) {
        const SInt32 top_row = static_cast<SInt32>(lo >> 16);
        auto mix = [&](SInt32 row, __m128i row_amounts) __attribute__((always_inline)) {
          if (row >= row_top && row < row_end) BrushColourMixer::MixOne(column + row * row_step, source, row_amounts);
        };
        mix(top_row, amounts);
        if (more_rows == 2) mix(top_row + 1, middle);
        if (more_rows != 0) mix(top_row + more_rows, _mm_srli_si128(amounts, 8));
      };
      // A weight c (0..255) after the end caps: the joining weight at the line's first column going
      // forward and at its last going backward, the plain cap at the others.
      auto capped = [&](SInt32 c, bool is_first, bool is_last) __attribute__((always_inline)) {
        if (is_first) c = forward ? join_weight_below_full(c, cap_first()) : (cap_first() * c) >> 8;
        if (is_last) c = forward ? (cap_last() * c) >> 8 : join_weight_below_full(c, cap_last());
        return c;
      };
      // The same for the weights in lanes 0-2 and 4-6 (both 0..255, lanes 3 and 7 left 0).
      auto capped_lanes = [&](__m128i c, bool is_first, bool is_last) __attribute__((always_inline)) {
        // join_weight_below_full of lanes 0 and 4 in lanes: the divisors n = 256 - ((k (256 - a)) >> 8) in
        // 16 bits (the product is at most 255 x 256), their quotients looked up, then (((a q) >> 8) k) >> 8
        // in the 64-bit lanes (a q is at most 2^24, the second product below 2^32, the weights below 2^16),
        // whose low 16-bit lanes are spread to lanes 0-2 and 4-6 with their zero neighbours in lanes 3 and 7.
        auto join = [&](__m128i k, SInt32 a) __attribute__((always_inline)) {
          // a in each 32-bit lane, and 256 - a from it: lanes 0 and 4 of its 16-bit lanes hold 256 - a.
          const __m128i width = _mm_set1_epi32(a);
          const __m128i n = _mm_sub_epi16(
              _mm_set1_epi16(256),
              _mm_srli_epi16(_mm_mullo_epi16(k, _mm_sub_epi32(_mm_set1_epi32(256), width)), 8));
          const __m128i q =
              _mm_unpacklo_epi64(_mm_cvtsi32_si128(kJoinQuotients[static_cast<size_t>(_mm_extract_epi16(n, 0))]),
                                 _mm_cvtsi32_si128(kJoinQuotients[static_cast<size_t>(_mm_extract_epi16(n, 4))]));
          const __m128i m = _mm_srli_epi64(_mm_mul_epu32(q, width), 8);
          const __m128i weights = _mm_srli_epi64(_mm_mul_epu32(m, _mm_and_si128(k, _mm_set1_epi64x(0xFFFF))), 8);
          return _mm_shufflehi_epi16(_mm_shufflelo_epi16(weights, 0x40), 0x40);
        };
        auto cap = [](__m128i k, SInt32 a) __attribute__((always_inline)) {
          return _mm_srli_epi16(_mm_mullo_epi16(k, _mm_set1_epi16(static_cast<short>(a))), 8);
        };
        if (is_first) c = forward ? join(c, cap_first()) : cap(c, cap_first());
        if (is_last) c = forward ? cap(c, cap_last()) : join(c, cap_last());
        return c;
      };
      auto end_column = [&](bool is_first, bool is_last, __m128i source) __attribute__((always_inline)) {
        const __m128i f = _mm_srli_epi16(_mm_avg_epu16(fractions, zero), 8);
        const SInt32 more_rows = more_rows_of(lo, band);
        // A three-row end column's middle row (rare): its weight worked out here rather than with the band.
        auto middle = [&] {
          return lanes(static_cast<UInt32>(capped((weight * kMiddle) >> 16, is_first, is_last) * 257), 0);
        };
        auto amounts = [&](bool three_rows) __attribute__((always_inline)) {
          return times257(capped_lanes(weights(f, three_rows, band), is_first, is_last));
        };
        if (kClipped) mix_clipped(more_rows, source, amounts(more_rows > 1), more_rows <= 1 ? zero : middle());
        else mix_rows(column + (lo >> 16) * row_step, lo, band, source, amounts, middle);
      };
      if (first == line_first) {
        // A line of one column has it as both its ends: rare, and painted by a copy of its own so that the
        // usual first column is compiled for its one end.
        if (first + 1 == end && end == line_end) [[unlikely]] {
          end_column(true, true, first_pair());
          return;
        }
        end_column(true, false, first_pair());
        ++x, advance();
      }
      const SInt32 middle_end = std::min(end, line_end - 1);
      auto middle_column = [&]() __attribute__((always_inline)) {
        const __m128i f = _mm_srli_epi16(_mm_avg_epu16(fractions, zero), 8);
        const SInt32 more_rows = more_rows_of(lo, band);
        if (kClipped) {
          mix_clipped(more_rows, pair(), times257(weights(f, more_rows > 1, band)),
                      more_rows <= 1 ? zero : mid_amounts(band));
        } else {
          UInt32* pixel = column + (lo >> 16) * row_step;
          // Along a column each column is a new row of pixels, asked for a few columns ahead; along a row
          // the next pixels are on the same or the next cache line.
          if constexpr (kVertical) __builtin_prefetch(pixel + 4 * column_step);
          mix_rows(
              pixel, lo, band, pair(), [&](bool three_rows) { return times257(weights(f, three_rows, band)); },
              [&] { return mid_amounts(band); });
        }
      };
      if constexpr (kVertical) {
        // Along a column the middle columns are counted by their pixels alone: the running values then
        // stay in the registers they step in rather than being worked out again for the last column.
        const UInt32* const middle_stop = column + std::max(middle_end - x, 0) * column_step;
        x = std::max(x, middle_end);
        while (column != middle_stop) middle_column(), advance();
      } else {
        for (; x < middle_end; ++x, advance()) middle_column();
      }
      if (x < end) end_column(false, true, pair());
    };
    // Every row inside the clip's when both ends' bands are: four tests joined without branches, as the
    // slope's sign, which would pick the ends, is not known ahead.
    const int64_t y_first = Y, y_last = Y + int64_t{end - first - 1} * S;
    const bool inside = (((y_first - h) >> 16) >= row_top) & (((y_last - h) >> 16) >= row_top) &
                        (((y_first + h + 0xFFFF) >> 16) <= row_end) & (((y_last + h + 0xFFFF) >> 16) <= row_end);
    // With AVX2, a line whose colour stays in 0..255 (the usual case) takes its colour without clamps.
    if constexpr (kWide) {
      if (clear || (inside && wide_in_range(sums, first == line_first, end - first - 1))) {
        steady_columns(std::false_type{}, std::true_type{});
        return;
      }
    }
    if (inside)
      steady_columns(std::false_type{}, std::false_type{});
    else
      steady_columns(std::true_type{}, std::false_type{});
  }
#endif

  // Any opacity, every column tested against the clip's rows (and without SSE2 the steady opacities too):
  // out of line, so that the steady lanes' path keeps its registers.
  template <bool kVertical, class Sums>
  [[gnu::flatten, gnu::noinline]] void GeneralColumns(UInt32* pixels, SInt32 row_top, SInt32 row_end, SInt32 Y,
                                                      SInt32 O, Sums sums) const {
    const SInt32 cap_first = ((X0 & ~0xFFFF) + 0x10000 - X0) >> 8;
    const SInt32 cap_last = (X1 - (((X1 - 1) >> 16) << 16)) >> 8;
    // Pixel index of (column, row): columns step along the major axis, rows across it.
    constexpr SInt32 column_step = kVertical ? kTile : 1, row_step = kVertical ? 1 : kTile;
    const UInt32 mask = c0.word & 0xFF000000u;
    // Mixes the column's rows inside the clip: the first two in one set of lanes when both are inside.
    auto mix_rows = [&](UInt32* column, const ColumnBand& band, UInt32 colour) {
      const BrushColourMixer mixer(colour);
      auto mix = [&](SInt32 row, SInt32 coverage) {
        if (row < row_top || row >= row_end) return;
        UInt32& pixel = column[row * row_step];
        pixel = mixer.Mix(pixel, coverage * 257);
      };
      if (band.rows > 1 && band.row_of[0] >= row_top && band.row_of[1] < row_end) {
        mixer.Mix2(column + band.row_of[0] * row_step, row_step, band.cov[0] * 257, band.cov[1] * 257);
      } else {
        mix(band.row_of[0], band.cov[0]);
        if (band.rows > 1) mix(band.row_of[1], band.cov[1]);
      }
      if (band.rows > 2) mix(band.row_of[2], band.cov[2]);
    };
    // An end column: opacity, then the joining weight or end cap of each of its rows.
    // Each end column is compiled for its ends: the first loop below paints only the line's first column,
    // the last loop only its last one.
    auto end_column = [&](SInt32 x, auto first_tag, auto last_tag) __attribute__((always_inline)) {
      constexpr bool is_first = decltype(first_tag)::value, is_last = decltype(last_tag)::value;
      if (O <= 0) return;
#if !defined(__SSE2__)
      // At a steady opacity below 1 with all rows inside the clip (with SSE2, SteadyColumns paints it): the
      // middle columns' coverage (each row below 256, so every joining divisor is 1..256 and every amount
      // fits 16 bits), then the end's weights.
      if (SO == 0 && O < 0x10000) {
        const SInt32 lo = Y - h, top_row = lo >> 16;
        const SInt32 lo_part = static_cast<SInt32>(static_cast<UInt32>(lo) & 0xFFFFu);
        const SInt32 last = lo_part + 2 * h - 1, more_rows = last >> 16;
        if (top_row >= row_top && top_row + more_rows < row_end) {
          const SInt32 f_top = (0x10000 - lo_part) >> 9, f_bottom = ((last & 0xFFFF) + 1) >> 9;
          auto amount = [&](SInt32 coverage) __attribute__((always_inline)) {
            SInt32 c = (O * coverage) >> 16;
            if (is_first) c = forward ? join_weight_below_full(c, cap_first) : (cap_first * c) >> 8;
            if (is_last) c = forward ? (cap_last * c) >> 8 : join_weight_below_full(c, cap_last);
            return c * 257;
          };
          UInt32* pixel = pixels + x * column_step + top_row * row_step;
          const BrushColourMixer mixer = is_first ? BrushColourMixer(c0.word) : sums.mixer();
          if (more_rows == 0) {
            *pixel = mixer.Mix(*pixel, amount(2 * f_top));
          } else if (more_rows == 1) {
            mixer.Mix2(pixel, row_step, amount(2 * f_top), amount(2 * f_bottom));
          } else {
            mixer.Mix2(pixel, row_step, amount(f_top), amount(2 * h > 0xFFFF ? 255 : (2 * h) >> 8));
            pixel[2 * row_step] = mixer.Mix(pixel[2 * row_step], amount(f_bottom));
          }
          return;
        }
      }
#endif
      ColumnBand band = column_band(Y, h);
      for (int i = 0; i < band.rows; ++i) {
        SInt32& c = band.cov[i];
        if (O <= 0x10000) c = static_cast<SInt32>((static_cast<int64_t>(O) * c) >> 16);
        if (is_first) c = forward ? join_weight(c, cap_first) : (cap_first * c) >> 8;
        if (is_last) c = forward ? (cap_last * c) >> 8 : join_weight(c, cap_last);
      }
      mix_rows(pixels + x * column_step, band, is_first ? c0.word : mask | sums.rgb());
    };
    auto next = [&] {
      Y += S, O += SO;
      sums.step();
    };
    // The line's first column, the middle ones, its last column (each of them possibly clipped away).
    const SInt32 middle_first = std::max(first, line_first + 1), middle_end = std::min(end, line_end - 1);
    SInt32 x = first;
    // The first loop runs once at most, on x == line_first (first is never below it); the last one too, on
    // x == line_end - 1 when end is line_end (otherwise middle_end is end), past the line's first column.
    for (; x < end && x < middle_first; ++x, next()) {
      if (x == line_end - 1) end_column(x, std::true_type{}, std::true_type{});
      else end_column(x, std::true_type{}, std::false_type{});
    }
    // Y steps by S from column to column, so the middle columns' bands reach farthest at the first and
    // last of them: when both lie inside the clip's rows, every row of every middle column does, and the
    // rows are mixed without testing them.
    const int64_t y_first = Y, y_last = Y + int64_t{middle_end - x - 1} * S;
    const bool rows_inside = ((std::min(y_first, y_last) - h) >> 16) >= row_top &&
                             ((std::max(y_first, y_last) + h + 0xFFFF) >> 16) <= row_end;
    // The middle columns step copies of the running values, which then stay in registers.
    SInt32 y = Y, o = O;
    Sums s = sums;
    // Opacity only, no end caps. A coverage is at most 256, so the opacity held to 0x10000 scales it in
    // 32 bits to the same value as the general rule. The one-row and two-row coverages are twice the
    // band's fraction of its top or bottom row; three rows take the fractions as they are.
    // The pixels a few columns on are asked for now: along a vertical line each column is a new row.
    // With a steady opacity between 0 and 1 (SO 0, as bristles paint) every column takes the same weight,
    // below 0x10000: every amount then fits 16 bits, which the compiler is told so the mixer's test of it
    // folds away.
    auto inside = [&](auto steady) __attribute__((always_inline)) {
      constexpr bool kSteady = decltype(steady)::value;
      const SInt32 steady_weight = std::min(o, SInt32{0x10000});
      if (kSteady && (steady_weight <= 0 || steady_weight > 0xFFFF)) __builtin_unreachable();
      // The steps and the half-height in registers: the pixel stores could alias the members.
      const SInt32 step = S, opacity_step = SO, half = h, two_h = 2 * half;
      for (; x < middle_end; ++x, y += step, o += kSteady ? 0 : opacity_step, s.step()) {
        if (!kSteady && o <= 0) continue;
        // The band lo .. hi = lo + 2h from the top row's fraction lo_part: its last 16.16 step lies `last`
        // past the top row's start, so it spans last >> 16 rows more, and the bottom fraction is last's.
        const SInt32 lo = y - half, hi = y + half;
        const SInt32 top_row = lo >> 16;
        const SInt32 lo_part = static_cast<SInt32>(static_cast<UInt32>(lo) & 0xFFFFu);
        const SInt32 last = lo_part + two_h - 1, more_rows = last >> 16;
        const SInt32 f_top = (0x10000 - lo_part) >> 9;
        const SInt32 f_bottom = ((last & 0xFFFF) + 1) >> 9;
        const SInt32 w = kSteady ? steady_weight : std::min(o, SInt32{0x10000});
        UInt32* column = pixels + x * column_step;
        UInt32* pixel = column + top_row * row_step;
        __builtin_prefetch(column + 4 * column_step + top_row * row_step);
        // The mask byte of the colour takes no part in a mix: the pixel keeps its own.
        const BrushColourMixer mixer = s.mixer();
        if (more_rows == 0) {
          *pixel = mixer.Mix(*pixel, ((w * (2 * f_top)) >> 16) * 257);
        } else if (more_rows == 1) {
          mixer.Mix2(pixel, row_step, ((w * (2 * f_top)) >> 16) * 257, ((w * (2 * f_bottom)) >> 16) * 257);
        } else {
          const SInt32 middle = hi - lo > 0xFFFF ? 255 : (hi - lo) >> 8;
          mixer.Mix2(pixel, row_step, ((w * f_top) >> 16) * 257, ((w * middle) >> 16) * 257);
          pixel[2 * row_step] = mixer.Mix(pixel[2 * row_step], ((w * f_bottom) >> 16) * 257);
        }
      }
    };
#if defined(__SSE2__)
    if (rows_inside) inside(std::false_type{});
#else
    if (rows_inside) {
      if (SO == 0 && o > 0 && o < 0x10000) inside(std::true_type{});
      else inside(std::false_type{});
    }
#endif
    for (; x < middle_end; ++x, y += S, o += SO, s.step()) {
      if (o <= 0) continue;
      // Opacity only, no end caps.
      ColumnBand band = column_band(y, h);
      UInt32* column = pixels + x * column_step;
      __builtin_prefetch(column + 4 * column_step + band.row_of[0] * row_step);
      for (int i = 0; i < band.rows; ++i)
        if (o <= 0x10000) band.cov[i] = static_cast<SInt32>((static_cast<int64_t>(o) * band.cov[i]) >> 16);
      mix_rows(column, band, mask | s.rgb());
    }
    Y = y, O = o, sums = s;
    for (; x < end; ++x, next()) end_column(x, std::false_type{}, std::true_type{});
  }
};

}  // namespace

void CAntiAliasedLine::Inner(bool vertical, float x0, float y0, float o0, float t0, CPixel c0, float x1, float y1,
                             float o1, float t1, CPixel c1, CRect& out, bool sample, SInt16 ox, SInt16 oy,
                             picture* selection, bool depth) {
  InnerImpl<false>(vertical, x0, y0, o0, t0, c0, x1, y1, o1, t1, c1, out, sample, ox, oy, selection, depth);
}

template <bool kPlain>
inline __attribute__((always_inline)) void CAntiAliasedLine::InnerImpl(bool vertical, float x0, float y0, float o0,
                                                                       float t0, CPixel c0, float x1, float y1,
                                                                       float o1, float t1, CPixel c1, CRect& out,
                                                                       bool sample, SInt16 ox, SInt16 oy,
                                                                       picture* selection, bool depth) {
  if constexpr (kPlain) sample = false, depth = false;
  const float dx = x1 - x0, dy = y1 - y0, dop = o1 - o0, dt = t1 - t0;
  const float k = 1.0f / dx;
  const float s = dy * k, so = dop * k, st = dt * k;
  SInt32 h = 0x8000;
  if (dy != 0.0f) {
    h = DoubleToFixed(root(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * k * 0.5);
    if (h <= 0x7FFF) h = 0x8000;
  }
  // A plain line's ends lie inside its tile's clip grown by two pixels (LineToImpl's test or Clip), unless
  // one is not a number, and then neither is s: only o0 and s need the test.
  const bool near = (kPlain || ends_near(x0, y0, x1, y1)) && std::fabs(o0) < kNear && std::fabs(s) < kNear;
  auto to_fixed = [near](double f) { return near ? fix_near(f) : fix(f); };
  const SInt32 X0 = to_fixed(x0), Y0 = to_fixed(y0), O0 = to_fixed(o0), X1 = to_fixed(x1), Y1 = to_fixed(y1);
  const SInt32 S = to_fixed(s);
  float D = 0.0f;
  if (depth) {
    D = static_cast<float>(static_cast<int>(
        (static_cast<float>(c1.word) - static_cast<float>(c0.word)) * k * 0.25f * 65536.0f + 0.5f));
  }
  // Columns along the major axis and rows across it, in the clip's terms.
  const SInt32 clip_first = vertical ? low_clip_.top : low_clip_.left;
  const SInt32 clip_end = vertical ? low_clip_.bottom : low_clip_.right;
  const SInt32 row_top = vertical ? low_clip_.left : low_clip_.top;
  const SInt32 row_end = vertical ? low_clip_.right : low_clip_.bottom;
  const SInt32 line_first = X0 >> 16, line_end = (X1 + 0xFFFF) >> 16;
  const SInt32 first = std::max(line_first, clip_first), end = std::min(line_end, clip_end);
  if (first >= end) [[unlikely]] return;
  const SInt32 e = first * 65536 - X0;
  SInt32 Y = Y0 + ZFixMul(S, e), O = O0, SO = 0;
  SInt32 A = 0;
  SInt32 slope[3] = {0, 0, 0};
  SInt32 acc[3] = {0, 0, 0};
  if (depth) {
    SO = fix(so);
    O += ZFixMul(SO, e);
    A = static_cast<SInt32>(c0.word) * 16384 + std::clamp(ZFixMul(e, static_cast<SInt32>(D)), -0x10000, 0x10000);
  }
#if defined(__SSE2__)
  // A plain line keeps its colour start in lanes for its columns.
  constexpr bool kLanes = kPlain;
  ColourLanes lanes{};
  if constexpr (kLanes) {
    lanes = colour_lanes(c0.word, c1.word, dop, k, e);
    SO = _mm_cvtsi128_si32(_mm_srli_si128(lanes.slopes, 12));
    O += _mm_cvtsi128_si32(_mm_srli_si128(lanes.steps, 12));
  }
#else
  constexpr bool kLanes = false;
#endif
  if (!depth && !kLanes) {
    const LineColourStart colour = colour_start(c0.word, c1.word, dop, k, e);
    SO = colour.SO;
    O += colour.opacity_step;
    for (int i = 0; i < 3; ++i) slope[i] = colour.slope[i], acc[i] = colour.acc[i];
  }
  const SInt32 top = (std::min(Y, Y1) - h) >> 16, bottom = (std::max(Y, Y1) + h + 0xFFFF) >> 16;
  out = vertical ? CRect(first, top, end, bottom) : CRect(top, first, bottom, end);
  if (top >= row_end || bottom <= row_top) [[unlikely]] return;
  const bool forward = dt > 0.0f;
  // What the per-pixel rules of NewBrushMix and selection_multiply depend on, taken once: the plain
  // colour rule when strokes paint the canvas in mask mode 1, the selection's mask only in modes 2 and 3.
  const BrushStateRec* brush_state = pBSR;
  const bool mask_mode_2_or_3 = brush_state != nullptr && (brush_state->mask_mode == 2 || brush_state->mask_mode == 3);
  const bool plain_colour = !depth && brush_state != nullptr && !brush_state->into_layer && !mask_mode_2_or_3;
  const bool selects = selection != nullptr && mask_mode_2_or_3;
  if (kPlain ||
      (plain_colour && proc_ == nullptr && !sample && mask8_ == nullptr && !mask_in_pixels_ && water_ == nullptr)) {
    PlainColumns plain{first, end, line_first, line_end, X0, X1, h, S, SO, c0, vertical, forward};
#if defined(__SSE2__)
    if constexpr (kLanes) {
      plain.DrawLanes(pixels_, row_top, row_end, Y, O, lanes, WideLanes());
      return;
    }
#endif
    plain.Draw(pixels_, row_top, row_end, Y, O, acc, slope, WideLanes());
    return;
  }
  // The position along the line that a column procedure is given.
  const SInt32 ST = fix(st);
  SInt32 T = fix(t0) + ZFixMul(ST, e);
  for (SInt32 x = first; x < end; ++x) {
    CPixel colour;
    bool proc_colour = false;
    if (proc_ != nullptr) {
      colour = c0;
      proc_(proc_context_, T, colour, O, depth);
      proc_colour = true;
    }
    if (O > 0 || sample) {
      ColumnBand band = column_band(Y, h);
      const SInt32* cov = band.cov;
      const int rows = band.rows;
      caps_and_opacity(band.cov, rows, X0, X1, O, sample, x == line_first, x == line_end - 1, forward);
      if (!proc_colour) {
        if (depth) {
          colour.word = static_cast<UInt32>((A + 0x2000) >> 14);
        } else if (x == line_first) {
          colour = c0;
        } else {
          colour.word = c0.word & 0xFF000000u;
          for (int i = 0; i < 3; ++i)
            colour.word |= static_cast<UInt32>(std::clamp<int64_t>((int64_t{acc[i]} + 0x8000) >> 16, 0, 255))
                           << (16 - 8 * i);
        }
      }
      for (int i = 0; i < rows; ++i) {
        const SInt32 row = band.row_of[i];
        if (row < row_top || row >= row_end) continue;
        const SInt32 px = vertical ? row : x, py = vertical ? x : row;
        if (mask8_ != nullptr) {
          UInt8& value = mask8_[py * mask8_row_ + px];
          if (sample) {
            sum_mask += static_cast<float>(value) * (static_cast<float>(cov[i]) * (1.0f / 65536.0f));
            sum_weight += static_cast<float>(cov[i]) * (1.0f / 65536.0f);
          } else {
            SInt32 E = cov[i] * 257;
            selection_multiply(selection, px + ox, py + oy, E);
            value = NewBrushMaskMix(static_cast<UInt8>(colour.word & 0xFF), value, E);
          }
          continue;
        }
        UInt32& pixel = pixels_[py * kTile + px];
        if (sample) {
          if (mask_in_pixels_) {
            sum_mask += static_cast<float>(pixel >> 24) * (static_cast<float>(cov[i]) * (1.0f / 65536.0f));
            sum_weight += static_cast<float>(cov[i]) * (1.0f / 65536.0f);
          } else {
            SumColor(pixel, cov[i], px + ox, py + oy, depth);
          }
          continue;
        }
        SInt32 E = cov[i] * 257;
        if (selects) selection_multiply(selection, px + ox, py + oy, E);
        if (plain_colour && !mask_in_pixels_ && water_ == nullptr) {
          pixel = NewBrushMixColour(colour.word, pixel, E);
        } else if (mask_in_pixels_) {
          const UInt8 m = NewBrushMaskMix(static_cast<UInt8>(colour.word & 0xFF), static_cast<UInt8>(pixel >> 24), E);
          pixel = (pixel & 0x00FFFFFFu) | static_cast<UInt32>(m) << 24;
        } else if (water_ != nullptr) {
          pixel = WCDyeAdd(colour.word, pixel, E);
          float w;
          std::memcpy(&w, &water_[py * kTile + px], sizeof w);
          w = WCWaterAdd(w, E);
          std::memcpy(&water_[py * kTile + px], &w, sizeof w);
        } else {
          pixel = NewBrushMix(colour.word, pixel, E, depth);
        }
      }
    }
    Y += S, O += SO, T += ST;
    for (int i = 0; i < 3; ++i) acc[i] = saturating_add(acc[i], slope[i]);
    if (depth) A = static_cast<SInt32>(static_cast<float>(A) + D);
  }
}

void CAntiAliasedLine::SumColor(UInt32 pixel, SInt32 coverage, SInt32 x, SInt32 y, bool depth) {
  const float w = static_cast<float>(coverage) * (1.0f / 65536.0f);
  // Bare paper holds no paint: a bristle passing over it picks nothing up.
  if (!depth && bare_paper(target_, pixel)) return;
  if (depth) {
    sum_depth += static_cast<float>(pixel) * w;
  } else {
    BrushStateRec const& state = *pBSR;
    if (state.sample_canvas && (pixel >> 24) != 0) {
      UInt32 below = glbFunc.load_pixel_composited_below_floater != nullptr
                         ? glbFunc.load_pixel_composited_below_floater(canvas_, target_, static_cast<SInt16>(x),
                                                                       static_cast<SInt16>(y))
                         : 0;
      if (glbFunc.pixel_combine != nullptr) glbFunc.pixel_combine(dynamic_cast<layer*>(target_), &below, &pixel);
      pixel = below;
    } else if (state.into_layer) {
      SInt16 m, r, g, b;
      trans_mask_decode(pixel, m, r, g, b);
      pixel = static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 | static_cast<UInt32>(b);
    }
    sum_red += static_cast<float>(ch(pixel, 16)) * w;
    sum_green += static_cast<float>(ch(pixel, 8)) * w;
    sum_blue += static_cast<float>(ch(pixel, 0)) * w;
  }
  sum_weight += w;
}

void selection_multiply(picture* selection, SInt32 x, SInt32 y, SInt32& amount) {
  if (selection == nullptr || pBSR == nullptr) return;
  const UInt8 mode = pBSR->mask_mode;
  if (mode != 2 && mode != 3) return;
  const UInt32 m = glbFunc.load_pixel != nullptr
                       ? glbFunc.load_pixel(selection, static_cast<SInt16>(x), static_cast<SInt16>(y)) >> 24
                       : 0;
  const int64_t factor = mode == 2 ? m : 255 - m;
  const int64_t t = amount * factor;
  amount = static_cast<SInt32>((t + (t >> 8)) >> 8);
}

UInt32 LocalMix(UInt32 a, UInt32 b, SInt32 c, bool depth) {
  if (depth) {
    const int64_t A = static_cast<SInt32>(a), B = static_cast<SInt32>(b);
    return static_cast<UInt32>(A + (((B - A) * ((c * 257) >> 2) + 8192) >> 14));
  }
  UInt32 out = 0;
  for (int shift : {16, 8, 0}) {
    const int64_t A = ch(a, shift), B = ch(b, shift);
    out |= static_cast<UInt32>((A + (((B - A) * c * 257 + 0x8000) >> 16)) & 0xFF) << shift;
  }
  return out;
}

UInt32 WCDyeAdd(UInt32 colour, UInt32 dye, SInt32 amount) {
  const SInt16* table = pBSR != nullptr ? pBSR->absorption_table : nullptr;
  if (table == nullptr) return dye;
  const UInt32 add[3] = {
      static_cast<UInt32>((static_cast<int64_t>(table[ch(colour, 16)]) * amount) >> 16),
      static_cast<UInt32>((static_cast<int64_t>(table[ch(colour, 8)]) * amount) >> 16),
      static_cast<UInt32>((static_cast<int64_t>(table[ch(colour, 0)]) * amount) >> 16)};
  const UInt32 have[3] = {(dye >> 20) & 1023, (dye >> 10) & 1023, dye & 1023};
  UInt32 out = 0;
  for (int i = 0; i < 3; ++i) {
    UInt32 v = have[i] + add[i];
    if (v > 1023) v = 1023;  // unsigned: a negative sum saturates too
    out |= v << (20 - 10 * i);
  }
  return out;
}

float WCWaterAdd(float water, SInt32 amount) {
  return static_cast<float>(static_cast<double>(water) +
                            static_cast<double>(amount) * (1.0 / 65536.0) * static_cast<double>(engine_bdef().wetness));
}

// Inline in its callers (PictureLineTo's usual line, the pinned tiles): the call's dozen arguments cost as
// much as a tenth of the set-up.
inline __attribute__((always_inline)) void CAntiAliasedLine::PlainLineOnTile(UInt32* pixels, SInt32 tx, SInt32 ty,
                                                                             const CRect& clip, float x0, float y0,
                                                                             float o0, CPixel c0, float x1, float y1,
                                                                             float o1, CPixel c1) {
  SetLowLevelContext(pixels, false, clip);
  CRect out;
  LineToImpl<true>(x0 - tx, y0 - ty, o0, c0, x1 - tx, y1 - ty, o1, c1, out, false, 0, 0, nullptr, false);
}

#if defined(__SSE2__)
namespace {

// Four lines' values side by side, lane i for line i.
inline __m128 pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i pick(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// a and b exchanged in the lanes of mask.
inline void exchange(__m128 mask, __m128& a, __m128& b) {
  const __m128 t = _mm_and_ps(mask, _mm_xor_ps(a, b));
  a = _mm_xor_ps(a, t), b = _mm_xor_ps(b, t);
}
inline void exchange(__m128i mask, __m128i& a, __m128i& b) {
  const __m128i t = _mm_and_si128(mask, _mm_xor_si128(a, b));
  a = _mm_xor_si128(a, t), b = _mm_xor_si128(b, t);
}
inline __m128i most_of(__m128i a, __m128i b) { return pick(_mm_cmpgt_epi32(a, b), a, b); }
inline __m128i least_of(__m128i a, __m128i b) { return pick(_mm_cmplt_epi32(a, b), a, b); }
inline __m128 size_of(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
// fix_near of the floats widened, and of the floats widened plus 0.5. The factor 65536 is taken in float
// lanes before widening: a power of two scales a float exactly, and scaling commutes with the double
// rounding of a sum ((v + 0.5) x 65536 is v x 65536 + 32768 all the same). A float product that overflows
// converts as the double one does, to 0x80000000.
inline __m128i fix_near_lanes(__m128 v) {
  const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(65536.0f));
  const __m128d half = _mm_set1_pd(0.5);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(scaled), half)),
                            _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(scaled, scaled)), half)));
}
inline __m128i fix_near_half_on(__m128 v) {
  const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(65536.0f));
  const __m128d middle = _mm_set1_pd(32768.0), half = _mm_set1_pd(0.5);
  return _mm_unpacklo_epi64(
      _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_cvtps_pd(scaled), middle), half)),
      _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(scaled, scaled)), middle), half)));
}
// ZFixMul lane by lane.
inline __m128i zfixmul_lanes(__m128i a, __m128i b) {
  const __m128d scale = _mm_set1_pd(1.0 / 65536.0);
  auto pair = [&](__m128i x, __m128i y) {
    return _mm_cvttpd_epi32(_mm_mul_pd(_mm_mul_pd(_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(y)), scale));
  };
  return _mm_unpacklo_epi64(pair(a, b), pair(_mm_srli_si128(a, 8), _mm_srli_si128(b, 8)));
}
inline __m128i shift_down(__m128i v) { return _mm_srai_epi32(v, 16); }

// What PictureLinesTo works out for N lines (4 in SSE2 lanes, 8 in AVX2 lanes) before drawing them: the
// lines' ends after the joint correction, their rectangles (segment_rect's), and on the tile at (column, row)
// with its clip (the last one when they were set up) the columns' set-up of LineToImpl and InnerImpl. Bits
// by line: `whole` for a line that goes through PictureLineTo as it is (ends far or not numbers, or a band
// whose rows need the full rule), `none` for a line without a rectangle, `idle` for one of opacity 0 (or
// less) throughout; `ready` when the line's set-up on the tile is known (ends inside the grown clip, near)
// and `draws` when it then paints columns.
template <int N>
struct LinesSetUp {
  static constexpr int kCount = N;
  alignas(4 * N) float x0[N], y0[N];
  alignas(4 * N) SInt32 rect[N][4];  // line by line: left, top, right, bottom
  int whole, none, idle, ready, draws, vertical, forward;
  SInt32 column, row;
  CRect clip;
  // Line by line: the columns (first, end, line_first, line_end) and the fixed values (X0, X1, h, S), in
  // PlainColumns' order, so that each line's are copied as a whole.
  alignas(4 * N) SInt32 columns[N][4], fixed[N][4];
  alignas(4 * N) SInt32 Y[N], O0[N], e[N], row_top[N], row_end[N];
  alignas(4 * N) float k[N], dop[N];
  alignas(4 * N) UInt32 c0[N], c1[N];
};
using FourLines = LinesSetUp<4>;
// Eight lines' set-up with their colour lanes (colour_lanes' slopes and sums, line by line, and from their
// opacity lanes SO and the opacity at the first column) in place of O0, e, k and dop: the steps go into the
// sums and the opacity, and the columns take nothing else of them. Each line's PlainColumns are set up whole,
// so that its columns are drawn without a copy. Each line's columns are set up on the
// tile where its rectangle starts, not on one tile for all: column, row and clip are not used. Bit i of
// `small`: line i's colour sums and slopes pass LaneSums::Small over its columns.
struct EightLines : LinesSetUp<8> {
  // Line by line, LaneSums' sums (with the rounding's 0x8000) and slopes: colour_lanes' with the fourth lane 0.
  alignas(32) SInt32 slopes[8][4], sums[8][4];
  alignas(32) SInt32 O[8];
  // Line by line, its columns as PlainColumns draws them, SO among them (columns, fixed, c0, vertical and forward
  // above are not used).
  PlainColumns plain[8];
  int small;
  // Bit i: line i passes `small`, its band's rows lie inside its clip's at its first and last columns, and
  // its colour sums' whole parts lie in 0..255 at the first and last columns that take them
  // (PlainColumns::Columns' `clear`).
  int clear;
  // Bit i: line i's rectangle, where it starts at 0 or beyond, lies on more than one tile.
  int across;
};
// Eight pieces of lines, each on one tile, set up as eight lines on their tiles after Clip's moves: bit i of
// `cut` when Clip leaves nothing of piece i.
struct EightPieces : EightLines {
  int cut;
};
// Four aligned words as lanes.
inline __m128i load(const SInt32* from) { return _mm_load_si128(reinterpret_cast<const __m128i*>(from)); }
// Line i's colour lanes (without the steps for eight lines), SO and opacity at the first column.
struct LineColourLanes {
  ColourLanes colour;
  SInt32 SO, O;
};
[[gnu::always_inline]] inline LineColourLanes colour_of(const FourLines& set, int i) {
  const ColourLanes colour = colour_lanes(set.c0[i], set.c1[i], set.dop[i], set.k[i], set.e[i]);
  return LineColourLanes{colour, _mm_cvtsi128_si32(_mm_srli_si128(colour.slopes, 12)),
                         set.O0[i] + _mm_cvtsi128_si32(_mm_srli_si128(colour.steps, 12))};
}
[[gnu::always_inline]] inline LineColourLanes colour_of(const EightLines& set, int i) {
  const __m128i sums = _mm_sub_epi32(load(set.sums[i]), _mm_setr_epi32(0x8000, 0x8000, 0x8000, 0));
  return LineColourLanes{ColourLanes{load(set.slopes[i]), sums, _mm_setzero_si128()}, set.plain[i].SO, set.O[i]};
}

template <class T>
inline void store(T* to, __m128i v) {
  static_assert(sizeof(T) == 4);
  _mm_store_si128(reinterpret_cast<__m128i*>(to), v);
}
// Lane i of a, b, c and d as row i.
inline void store_rows(SInt32 (&rows)[4][4], __m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
  const __m128i cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
  store(rows[0], _mm_unpacklo_epi64(ab_low, cd_low)), store(rows[1], _mm_unpackhi_epi64(ab_low, cd_low));
  store(rows[2], _mm_unpacklo_epi64(ab_high, cd_high)), store(rows[3], _mm_unpackhi_epi64(ab_high, cd_high));
}

// Eight lines' values side by side in 256-bit lanes, lane i for line i, with the same operations in the same
// order as the four lines' forms above (but for a few, noted, that cannot change a lane): the same bits
// throughout. The masks are whole compare results, so a blend takes what the and-or picks.
#define WIDE __attribute__((target("avx2")))
WIDE inline __m256 pick(__m256 mask, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, mask); }
WIDE inline __m256i pick(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
WIDE inline void exchange(__m256 mask, __m256& a, __m256& b) {
  const __m256 t = a;
  a = _mm256_blendv_ps(a, b, mask), b = _mm256_blendv_ps(b, t, mask);
}
WIDE inline void exchange(__m256i mask, __m256i& a, __m256i& b) {
  const __m256i t = a;
  a = _mm256_blendv_epi8(a, b, mask), b = _mm256_blendv_epi8(b, t, mask);
}
WIDE inline __m256 size_of(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
WIDE inline __m256 less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
WIDE inline __m256 greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
WIDE inline __m256 equal(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
WIDE inline __m256i less(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(b, a); }
WIDE inline __m256i join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
// fix_near_lanes and fix_near_half_on of eight lanes.
WIDE inline __m256i fix_near_lanes(__m256 v) {
  const __m256 scaled = _mm256_mul_ps(v, _mm256_set1_ps(65536.0f));
  const __m256d half = _mm256_set1_pd(0.5);
  return join(_mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(scaled)), half)),
              _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(scaled, 1)), half)));
}
// (Both sums are exact, a widened float taking 24 bits: one add of 32768.5 gives the two adds' value.)
WIDE inline __m256i fix_near_half_on(__m256 v) {
  const __m256 scaled = _mm256_mul_ps(v, _mm256_set1_ps(65536.0f));
  const __m256d middle_and_half = _mm256_set1_pd(32768.5);
  return join(_mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(scaled)), middle_and_half)),
              _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(scaled, 1)), middle_and_half)));
}
WIDE inline __m128i zfixmul_half(__m128i x, __m128i y) {
  return _mm256_cvttpd_epi32(
      _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x), _mm256_cvtepi32_pd(y)), _mm256_set1_pd(1.0 / 65536.0)));
}
WIDE inline __m256i zfixmul_lanes(__m256i a, __m256i b) {
  return join(zfixmul_half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b)),
              zfixmul_half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1)));
}
WIDE inline __m256i shift_down(__m256i v) { return _mm256_srai_epi32(v, 16); }
// Four values of each of eight lines (rows[i] for line i) turned to four lanes of eight.
WIDE inline void lanes_of(const float* const (&rows)[8], __m256& a, __m256& b, __m256& c, __m256& d) {
  auto row = [&](int i) __attribute__((target("avx2"))) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[i])), _mm_loadu_ps(rows[i + 4]), 1);
  };
  const __m256 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1)), t1 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
  const __m256d t2 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
  a = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t1)), b = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t1));
  c = _mm256_castpd_ps(_mm256_unpacklo_pd(t2, t3)), d = _mm256_castpd_ps(_mm256_unpackhi_pd(t2, t3));
}
template <class T>
WIDE inline void store(T* to, __m256i v) {
  static_assert(sizeof(T) == 4);
  _mm256_store_si256(reinterpret_cast<__m256i*>(to), v);
}
// Lane i of a, b, c and d as the four aligned words at row(i): rows i and i + 4 come from the halves of one
// register.
template <class Row>
WIDE inline void store_transposed(Row row, __m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i ab_low = _mm256_unpacklo_epi32(a, b), ab_high = _mm256_unpackhi_epi32(a, b);
  const __m256i cd_low = _mm256_unpacklo_epi32(c, d), cd_high = _mm256_unpackhi_epi32(c, d);
  auto store_pair = [&](int i, __m256i v) __attribute__((target("avx2"))) {
    store(row(i), _mm256_castsi256_si128(v)), store(row(i + 4), _mm256_extracti128_si256(v, 1));
  };
  store_pair(0, _mm256_unpacklo_epi64(ab_low, cd_low)), store_pair(1, _mm256_unpackhi_epi64(ab_low, cd_low));
  store_pair(2, _mm256_unpacklo_epi64(ab_high, cd_high)), store_pair(3, _mm256_unpackhi_epi64(ab_high, cd_high));
}
// Lane i of a, b, c and d as row i.
WIDE inline void store_rows(SInt32 (&rows)[8][4], __m256i a, __m256i b, __m256i c, __m256i d) {
  store_transposed([&](int i) { return rows[i]; }, a, b, c, d);
}
// Lane i of a, b, c and d as the four words of plain[i] from word `at` (0, 4 or 8) on.
WIDE inline void store_plain(PlainColumns (&plain)[8], int at, __m256i a, __m256i b, __m256i c, __m256i d) {
  static_assert(sizeof(PlainColumns) == 48 && offsetof(PlainColumns, X0) == 16 && offsetof(PlainColumns, SO) == 32 &&
                offsetof(PlainColumns, c0) == 36 && offsetof(PlainColumns, vertical) == 40 &&
                offsetof(PlainColumns, forward) == 41);
  store_transposed([&](int i) { return reinterpret_cast<SInt32*>(&plain[i]) + at; }, a, b, c, d);
}
// The half-height of four lanes of each half (half_height's) as 32-bit words.
WIDE inline __m256d half_height(__m128 da, __m128 db, __m128 k) {
  const __m256d a = _mm256_cvtps_pd(da), b = _mm256_cvtps_pd(db);
  const __m256d v = _mm256_mul_pd(
      _mm256_mul_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))), _mm256_cvtps_pd(k)),
      _mm256_set1_pd(0.5));
  const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(v, v), _mm256_setzero_pd(), _CMP_ORD_Q);
  return _mm256_and_pd(finite, _mm256_add_pd(v, _mm256_set1_pd(103079215104.0)));
}

// The start of the tile that holds a coordinate from 0 to 2^20: (v + 0.5) / 240 in float truncated is v / 240
// throughout that range. (A rectangle elsewhere is on no pinned tile: its line never uses its set-up there.)
WIDE inline __m256i tile_origin(__m256i v) {
  const __m256 index = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(0.5f)),
                                     _mm256_set1_ps(1.0f / static_cast<float>(kTile)));
  return _mm256_mullo_epi32(_mm256_cvttps_epi32(index), _mm256_set1_epi32(kTile));
}

// The right (or bottom) of the clips of tiles starting at `origin` on a picture `size` wide (or high): the
// tile's size, or the picture's edge within it.
WIDE inline __m256i tile_clip_right(__m256i origin, SInt32 size) {
  return _mm256_min_epi32(_mm256_sub_epi32(_mm256_set1_epi32(size), origin), _mm256_set1_epi32(kTile));
}

template <bool kClipped>
[[gnu::always_inline]] WIDE inline void set_up_on_tiles(__m256 lx0, __m256 ly0, __m256 lx1, __m256 ly1, __m256 o0,
                                                        __m256 o1, __m256 colour0, __m256 colour1, __m256 t0, __m256 t1,
                                                        __m256i tile_right, __m256i tile_bottom, EightLines& set);

// The columns' set-up of eight lines, each on its own tile (below).
[[gnu::always_inline]] WIDE inline void set_up_eight_on_tiles(__m256 x0, __m256 y0, __m256 x1, __m256 y1, __m256 o0,
                                                              __m256 o1, __m256 colour0, __m256 colour1,
                                                              __m256i rect_left, __m256i rect_top, SInt32 width,
                                                              SInt32 height,
                                                              EightLines& set);

// FourLinesTo's set-up of eight lines, on the picture clip, with each line's columns set up on the tile
// where its rectangle starts on a picture of the size given.
WIDE void set_up_eight(const CPlainLines& lines, const CRect& picture_clip, SInt32 width, SInt32 height,
                       EightLines& set) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), near_limit = _mm256_set1_ps(kNear);
  const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  __m256 x0 = _mm256_load_ps(lines.x0), y0 = _mm256_load_ps(lines.y0);
  const __m256 x1 = _mm256_load_ps(lines.x1), y1 = _mm256_load_ps(lines.y1);
  {
    // A line without a previous segment takes one whose end is not a number, which meets no start.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CLineState absent{nan, nan, nan, nan};
    auto state = [&](int i) { return &(lines.state[i] != nullptr ? *lines.state[i] : absent).x0; };
    __m256 px0, py0, px1, py1;
    lanes_of({state(0), state(1), state(2), state(3), state(4), state(5), state(6), state(7)}, px0, py0, px1, py1);
    const __m256 joined = _mm256_and_ps(equal(px1, x0), equal(py1, y0));
    const __m256 pdx = _mm256_sub_ps(px1, px0), pdy = _mm256_sub_ps(py1, py0), dx = _mm256_sub_ps(x1, x0),
                 dy = _mm256_sub_ps(y1, y0);
    const __m256 prev_x = greater(size_of(pdx), size_of(pdy)), new_x = greater(size_of(dx), size_of(dy));
    const __m256 turns = _mm256_and_ps(joined, _mm256_xor_ps(prev_x, new_x));
    if (_mm256_movemask_ps(turns) != 0) {
      const __m256 down = _mm256_and_ps(_mm256_and_ps(greater(pdx, zero), less(pdy, zero)),
                                        _mm256_and_ps(greater(dx, zero), less(dy, zero)));
      const __m256 up = _mm256_and_ps(_mm256_and_ps(less(pdx, zero), greater(pdy, zero)),
                                      _mm256_and_ps(less(dx, zero), greater(dy, zero)));
      const __m256 moved = _mm256_and_ps(turns, _mm256_or_ps(down, up));
      if (_mm256_movemask_ps(moved) != 0) {
        x0 = pick(moved, _mm256_add_ps(x0, pick(prev_x, _mm256_div_ps(dx, dy), one)), x0);
        y0 = pick(moved, _mm256_add_ps(y0, pick(prev_x, one, _mm256_div_ps(dy, dx))), y0);
      }
    }
  }
  _mm256_store_ps(set.x0, x0);
  _mm256_store_ps(set.y0, y0);
  __m256i rect_left, rect_top;
  {
    const __m256 dx = _mm256_sub_ps(x1, x0), dy = _mm256_sub_ps(y1, y0);
    const __m256 xmajor = greater(size_of(dx), size_of(dy));
    const __m256 along_y = _mm256_xor_ps(xmajor, all);
    __m256 a0 = x0, b0 = y0, a1 = x1, b1 = y1;
    exchange(along_y, a0, b0), exchange(along_y, a1, b1);
    const __m256 da = _mm256_sub_ps(a1, a0), db = _mm256_sub_ps(b1, b0);
    const __m256 s = _mm256_div_ps(db, da);
    const __m256 al = _mm256_min_ps(a1, a0), ar = _mm256_max_ps(a0, a1);
    __m256 bl = b0, br = b1;
    exchange(less(a1, a0), bl, br);
    const __m256 near = _mm256_and_ps(_mm256_and_ps(less(size_of(x0), near_limit), less(size_of(y0), near_limit)),
                                      _mm256_and_ps(less(size_of(x1), near_limit), less(size_of(y1), near_limit)));
    const __m256i Al = fix_near_lanes(al), Ar = _mm256_add_epi32(fix_near_lanes(ar), _mm256_set1_epi32(0xFFFF));
    const __m256i some = _mm256_cmpgt_epi32(shift_down(Ar), shift_down(Al));
    const __m256i Bl = _mm256_add_epi32(
        fix_near_half_on(bl),
        zfixmul_lanes(fix_near_lanes(s), _mm256_sub_epi32(_mm256_and_si256(Al, _mm256_set1_epi32(~0xFFFF)), Al)));
    const __m256i Br = fix_near_half_on(br);
    const __m256i low = _mm256_min_epi32(Bl, Br), high = _mm256_max_epi32(Bl, Br);
    const __m256 regular = _mm256_or_ps(
        equal(db, zero), _mm256_cmp_ps(size_of(s), _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_GE_OS));
    const __m256i round_up = _mm256_set1_epi32(0xFFFF);
    auto first_row = [&](__m256i least) __attribute__((target("avx2"))) {
      return shift_down(_mm256_sub_epi32(low, least));
    };
    auto end_row = [&](__m256i least) __attribute__((target("avx2"))) {
      return shift_down(_mm256_add_epi32(_mm256_add_epi32(high, least), round_up));
    };
    auto agree = [&](__m256i least, __m256i most) __attribute__((target("avx2"))) {
      return _mm256_and_si256(_mm256_cmpeq_epi32(first_row(least), first_row(most)),
                              _mm256_cmpeq_epi32(end_row(least), end_row(most)));
    };
    // The four lines' test of the bounds 0x8000 and 0xB507 is left out: with a regular slope (at most 1 in
    // size) the bounds about h lie between them, and the rows move with the bound one way only, so where
    // the outer bounds agree the inner ones agree on the same rows.
    const __m256i about = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_set1_ps(32768.0f), _mm256_sqrt_ps(_mm256_add_ps(one, _mm256_mul_ps(s, s)))));
    const __m256i least = _mm256_max_epi32(_mm256_set1_epi32(0x8000), _mm256_sub_epi32(about, _mm256_set1_epi32(2)));
    const __m256i close = agree(least, _mm256_add_epi32(about, _mm256_set1_epi32(3)));
    const __m256i lo = first_row(least), hi = end_row(least);
    const __m256i known = _mm256_and_si256(_mm256_castps_si256(regular), close);
    const __m256i major_first = shift_down(Al), major_end = shift_down(Ar);
    __m256i left = major_first, top = lo, right = major_end, bottom = hi;
    exchange(_mm256_castps_si256(along_y), left, top), exchange(_mm256_castps_si256(along_y), right, bottom);
    const CRect& clip = picture_clip;
    const __m256i overlap = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(right, _mm256_set1_epi32(clip.left)),
                         _mm256_cmpgt_epi32(bottom, _mm256_set1_epi32(clip.top))),
        _mm256_and_si256(less(left, _mm256_set1_epi32(clip.right)), less(top, _mm256_set1_epi32(clip.bottom))));
    left = _mm256_max_epi32(left, _mm256_set1_epi32(clip.left));
    top = _mm256_max_epi32(top, _mm256_set1_epi32(clip.top));
    right = _mm256_min_epi32(right, _mm256_set1_epi32(clip.right));
    bottom = _mm256_min_epi32(bottom, _mm256_set1_epi32(clip.bottom));
    auto bits = [](__m256i mask) __attribute__((target("avx2"))) {
      return _mm256_movemask_ps(_mm256_castsi256_ps(mask));
    };
    const int flat = _mm256_movemask_ps(equal(da, zero)), far = _mm256_movemask_ps(near) ^ 0xFF;
    set.whole = ~flat & (far | (bits(some) & ~bits(known))) & 0xFF;
    set.none = (flat | (~set.whole & ~bits(_mm256_and_si256(some, overlap)))) & 0xFF;
    store_rows(set.rect, left, top, right, bottom);
    rect_left = left, rect_top = top;
    const __m256i before = _mm256_set1_epi32(1);
    set.across = bits(_mm256_andnot_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(tile_origin(left), tile_origin(_mm256_sub_epi32(right, before))),
                         _mm256_cmpeq_epi32(tile_origin(top), tile_origin(_mm256_sub_epi32(bottom, before)))),
        _mm256_set1_epi32(-1)));
  }
  const __m256 o0 = _mm256_load_ps(lines.o0), o1 = _mm256_load_ps(lines.o1);
  const __m256 colour0 = _mm256_load_ps(reinterpret_cast<const float*>(lines.c0)),
               colour1 = _mm256_load_ps(reinterpret_cast<const float*>(lines.c1));
  set.idle = _mm256_movemask_ps(_mm256_and_ps(equal(o0, o1), _mm256_cmp_ps(o0, zero, _CMP_NGT_US)));
  set_up_eight_on_tiles(x0, y0, x1, y1, o0, o1, colour0, colour1, rect_left, rect_top, width, height, set);
}

// The columns' set-up of eight lines (their ends, the starts after the joint correction, opacities and
// colours in lanes), each on the tile at its rectangle's left and top (the last tile whenever the rectangle
// lies on the last tile's part of the preload), as PlainLineOnTile, LineToImpl and InnerImpl work it out
// there with the tile's clip (tile_clip's).
[[gnu::always_inline]] WIDE inline void set_up_eight_on_tiles(__m256 x0, __m256 y0, __m256 x1, __m256 y1, __m256 o0,
                                                              __m256 o1, __m256 colour0, __m256 colour1,
                                                              __m256i rect_left, __m256i rect_top, SInt32 width,
                                                              SInt32 height, EightLines& set) {
  const __m256i tile_left = tile_origin(rect_left), tile_top = tile_origin(rect_top);
  const __m256 tx = _mm256_cvtepi32_ps(tile_left), ty = _mm256_cvtepi32_ps(tile_top);
  const __m256 lx0 = _mm256_sub_ps(x0, tx), ly0 = _mm256_sub_ps(y0, ty), lx1 = _mm256_sub_ps(x1, tx),
               ly1 = _mm256_sub_ps(y1, ty);
  const __m256 none = _mm256_setzero_ps();
  set_up_on_tiles<false>(lx0, ly0, lx1, ly1, o0, o1, colour0, colour1, none, none, tile_clip_right(tile_left, width),
                         tile_clip_right(tile_top, height), set);
}

// set_up_eight_on_tiles' work from the ends in the tiles' coordinates (lx0 to ly1) and the tiles' clips' right and
// bottom. With kClipped the ends are Clip's, t0 and t1 the places along the line it left them at, which tell the
// direction; without, t0 and t1 are taken as 0 and 1.
template <bool kClipped>
[[gnu::always_inline]] WIDE inline void set_up_on_tiles(__m256 lx0, __m256 ly0, __m256 lx1, __m256 ly1, __m256 o0,
                                                        __m256 o1, __m256 colour0, __m256 colour1, __m256 t0, __m256 t1,
                                                        __m256i tile_right, __m256i tile_bottom, EightLines& set) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), near_limit = _mm256_set1_ps(kNear);
  const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  const __m256 L = _mm256_set1_ps(-2.0f), T = L;
  const __m256 R = _mm256_cvtepi32_ps(_mm256_add_epi32(tile_right, _mm256_set1_epi32(2)));
  const __m256 B = _mm256_cvtepi32_ps(_mm256_add_epi32(tile_bottom, _mm256_set1_epi32(2)));
  const __m256 outside =
      _mm256_or_ps(_mm256_or_ps(less(_mm256_min_ps(lx0, lx1), L), greater(_mm256_max_ps(lx0, lx1), R)),
                   _mm256_or_ps(less(_mm256_min_ps(ly0, ly1), T), greater(_mm256_max_ps(ly0, ly1), B)));
  const __m256 dx = _mm256_sub_ps(lx0, lx1), dy = _mm256_sub_ps(ly0, ly1);
  const __m256 xmajor = greater(size_of(dx), size_of(dy));
  const __m256 half = _mm256_set1_ps(0.5f), along_y = _mm256_xor_ps(xmajor, all);
  const __m256 x_half = _mm256_andnot_ps(xmajor, half), y_half = _mm256_and_ps(xmajor, half);
  lx0 = _mm256_add_ps(lx0, x_half), lx1 = _mm256_add_ps(lx1, x_half), ly0 = _mm256_add_ps(ly0, y_half),
  ly1 = _mm256_add_ps(ly1, y_half);
  const __m256 nothing = pick(xmajor, equal(dx, zero), equal(dy, zero));
  __m256 a0 = lx0, b0 = ly0, a1 = lx1, b1 = ly1;
  exchange(along_y, a0, b0), exchange(along_y, a1, b1);
  const __m256 swap = greater(a0, a1);
  const __m256 A0 = _mm256_min_ps(a1, a0), A1 = _mm256_max_ps(a0, a1);
  __m256 B0 = b0, B1 = b1;
  exchange(swap, B0, B1);
  __m256 start_opacity = o0, end_opacity = o1, c0 = colour0, c1 = colour1;
  exchange(swap, start_opacity, end_opacity), exchange(swap, c0, c1);
  const __m256 da = _mm256_sub_ps(A1, A0), db = _mm256_sub_ps(B1, B0);
  const __m256 k = _mm256_div_ps(one, da), s = _mm256_mul_ps(db, k);
  // The low words of the half-heights' doubles, lanes 0-3 from the first half and 4-7 from the second: the
  // shuffle leaves them in 64-bit pairs 0-1, 4-5, 2-3, 6-7.
  const __m256 h_pairs = _mm256_shuffle_ps(
      _mm256_castpd_ps(half_height(_mm256_castps256_ps128(da), _mm256_castps256_ps128(db), _mm256_castps256_ps128(k))),
      _mm256_castpd_ps(
          half_height(_mm256_extractf128_ps(da, 1), _mm256_extractf128_ps(db, 1), _mm256_extractf128_ps(k, 1))),
      _MM_SHUFFLE(2, 0, 2, 0));
  const __m256i h_fixed = _mm256_permute4x64_epi64(_mm256_castps_si256(h_pairs), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i h_least = _mm256_set1_epi32(0x8000);
  const __m256i h = pick(
      _mm256_andnot_si256(_mm256_castps_si256(equal(db, zero)), _mm256_cmpgt_epi32(h_fixed, _mm256_set1_epi32(0x7FFF))),
      h_fixed, h_least);
  const __m256 near = _mm256_and_ps(less(size_of(start_opacity), near_limit), less(size_of(s), near_limit));
  const __m256i X0 = fix_near_lanes(A0), X1 = fix_near_lanes(A1), Y0 = fix_near_lanes(B0), Y1 = fix_near_lanes(B1);
  const __m256i S = fix_near_lanes(s);
  store_plain(set.plain, 4, X0, X1, h, S);
  __m256i clip_first = _mm256_setzero_si256(), row_top = _mm256_setzero_si256();
  __m256i clip_end = tile_right, row_end = tile_bottom;
  exchange(_mm256_castps_si256(along_y), clip_first, row_top);
  exchange(_mm256_castps_si256(along_y), clip_end, row_end);
  store(set.row_top, row_top), store(set.row_end, row_end);
  const __m256i line_first = shift_down(X0), line_end = shift_down(_mm256_add_epi32(X1, _mm256_set1_epi32(0xFFFF)));
  const __m256i first = _mm256_max_epi32(line_first, clip_first), end = _mm256_min_epi32(line_end, clip_end);
  store_plain(set.plain, 0, first, end, line_first, line_end);
  const __m256i e = _mm256_sub_epi32(_mm256_slli_epi32(first, 16), X0);
  // ZFixMul by e with e x 2^-16 in double lanes, exact: scaling by a power of two commutes with the product's
  // rounding, so v x (e x 2^-16) is ZFixMul's (v x e) x 2^-16.
  const __m256d e_scale = _mm256_set1_pd(1.0 / 65536.0);
  const __m256d ed_low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(e)), e_scale);
  const __m256d ed_high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(e, 1)), e_scale);
  auto by_e = [&](__m256i v) __attribute__((target("avx2"))) {
    return join(_mm256_cvttpd_epi32(_mm256_mul_pd(ed_low, _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)))),
                _mm256_cvttpd_epi32(_mm256_mul_pd(ed_high, _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)))));
  };
  const __m256i Y = _mm256_add_epi32(Y0, by_e(S));
  store(set.Y, Y);
  const __m256i top = shift_down(_mm256_sub_epi32(_mm256_min_epi32(Y, Y1), h));
  const __m256i bottom =
      shift_down(_mm256_add_epi32(_mm256_add_epi32(_mm256_max_epi32(Y, Y1), h), _mm256_set1_epi32(0xFFFF)));
  const __m256i columns = _mm256_cmpgt_epi32(end, first);
  const __m256i rows = _mm256_and_si256(less(top, row_end), _mm256_cmpgt_epi32(bottom, row_top));
  set.ready = _mm256_movemask_ps(_mm256_andnot_ps(outside, near));
  set.draws = _mm256_movemask_ps(_mm256_andnot_ps(nothing, _mm256_castsi256_ps(_mm256_and_si256(columns, rows))));
  __m256 forward;
  if constexpr (kClipped) {
    __m256 start_t = t0, end_t = t1;
    exchange(swap, start_t, end_t);
    forward = greater(_mm256_sub_ps(end_t, start_t), zero);
  } else {
    (void)t0, (void)t1;
    forward = _mm256_xor_ps(swap, all);
  }
  // PlainColumns' flags: vertical in the low byte, forward in the next.
  const __m256i flags = _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(along_y), _mm256_set1_epi32(1)),
                                        _mm256_and_si256(_mm256_castps_si256(forward), _mm256_set1_epi32(0x100)));
  // colour_lanes of the eight lines channel by channel (blue, green, red, opacity), then line by line.
  const __m256 K = _mm256_mul_ps(k, _mm256_set1_ps(65536.0f));
  const __m256i byte = _mm256_set1_epi32(0xFF), from = _mm256_castps_si256(c0), to = _mm256_castps_si256(c1);
  struct Channel {
    __m256i slope, step, sum;
  };
  // With `held` the slopes are held at the 32-bit limits (0 for not a number); without, they must lie within.
  auto channel = [&](__m256i start, __m256 f, auto held) __attribute__((target("avx2"))) {
    auto fix_half = [](__m128 v) __attribute__((target("avx2"))) {
      __m256d d = _mm256_add_pd(_mm256_cvtps_pd(v), _mm256_set1_pd(0.5));
      if constexpr (decltype(held)::value) {
        d = _mm256_and_pd(d, _mm256_cmp_pd(d, d, _CMP_ORD_Q));
        d = _mm256_max_pd(d, _mm256_set1_pd(static_cast<double>(INT32_MIN)));
        d = _mm256_min_pd(d, _mm256_set1_pd(static_cast<double>(INT32_MAX)));
      }
      return _mm256_cvttpd_epi32(d);
    };
    const __m256i slope = join(fix_half(_mm256_castps256_ps128(f)), fix_half(_mm256_extractf128_ps(f, 1)));
    const __m256i step = by_e(slope);
    const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(start, 16), step);
    return Channel{slope, step, pick(_mm256_cmpgt_epi32(step, sum), _mm256_set1_epi32(INT32_MAX), sum)};
  };
  // A colour's change (255 at most in size) times a K below 2^22 in size stays below 2^30: when every line's
  // K does (the usual case), the slopes need not be held.
  const bool within = _mm256_movemask_ps(less(size_of(K), _mm256_set1_ps(4194304.0f))) == 0xFF;
  Channel blue, green, red;
  auto colours = [&](auto held) __attribute__((target("avx2"))) {
    auto colour = [&](__m256i start, __m256i end) __attribute__((target("avx2"))) {
      return channel(start, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(end, start)), K), held);
    };
    blue = colour(_mm256_and_si256(from, byte), _mm256_and_si256(to, byte));
    green =
        colour(_mm256_and_si256(_mm256_srli_epi32(from, 8), byte), _mm256_and_si256(_mm256_srli_epi32(to, 8), byte));
    red = colour(_mm256_and_si256(_mm256_srli_epi32(from, 16), byte),
                 _mm256_and_si256(_mm256_srli_epi32(to, 16), byte));
  };
  if (within) colours(std::false_type{});
  else colours(std::true_type{});
  // A steady opacity (the bristles' usual case) has slope and step 0 in every lane, even where K is not finite,
  // and the sum is the start as it is.
  const __m256 dop = _mm256_sub_ps(end_opacity, start_opacity);
  const __m256i opacity_start = _mm256_srli_epi32(from, 24);
  const __m256i none = _mm256_setzero_si256();
  const Channel opacity = _mm256_movemask_ps(_mm256_cmp_ps(dop, zero, _CMP_NEQ_UQ)) == 0
                              ? Channel{none, none, _mm256_slli_epi32(opacity_start, 16)}
                              : channel(opacity_start, _mm256_mul_ps(dop, K), std::true_type{});
  const __m256i round = _mm256_set1_epi32(0x8000), none_more = _mm256_setzero_si256();
  store_rows(set.slopes, blue.slope, green.slope, red.slope, none_more);
  store_rows(set.sums, _mm256_add_epi32(blue.sum, round), _mm256_add_epi32(green.sum, round),
             _mm256_add_epi32(red.sum, round), none_more);
  store_plain(set.plain, 8, opacity.slope, _mm256_castps_si256(c0), flags, _mm256_setzero_si256());
  store(set.O, _mm256_add_epi32(fix_near_lanes(start_opacity), opacity.step));
  // LaneSums::Small of the colour channels (LaneSums takes the sums with 0x8000 on, which the test takes off).
  auto beyond = [&](__m256i v, int bits) __attribute__((target("avx2"))) {
    return _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << bits)), bits + 1);
  };
  constexpr int kSum = LaneSums::kSumBits, kSlope = LaneSums::kSlopeBits;
  const __m256i sums_beyond = _mm256_or_si256(_mm256_or_si256(beyond(blue.sum, kSum), beyond(green.sum, kSum)),
                                              beyond(red.sum, kSum));
  const __m256i slopes_beyond =
      _mm256_or_si256(_mm256_or_si256(beyond(blue.slope, kSlope), beyond(green.slope, kSlope)),
                      beyond(red.slope, kSlope));
  const __m256i few = less(_mm256_sub_epi32(end, first), _mm256_set1_epi32(LaneSums::kColumns));
  set.small = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
      few, _mm256_cmpeq_epi32(_mm256_or_si256(sums_beyond, slopes_beyond), _mm256_setzero_si256()))));
  // The band's rows at the first and last columns against the clip's rows, in 32 bits where nothing can
  // overflow: Y and h below 2^28 and S below 2^20 in size, fewer than 256 columns.
  const __m256i last_column = _mm256_sub_epi32(_mm256_sub_epi32(end, first), _mm256_set1_epi32(1));
  const __m256i y_last = _mm256_add_epi32(Y, _mm256_mullo_epi32(last_column, S));
  auto below = [&](__m256i v, int bits) __attribute__((target("avx2"))) {
    return _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_abs_epi32(v), bits), _mm256_setzero_si256());
  };
  const __m256i bounded = _mm256_and_si256(_mm256_and_si256(below(Y, 28), below(h, 28)), below(S, 20));
  // ((y + h + 0xFFFF) >> 16) <= row_end as ((y + h - 1) >> 16) < row_end.
  const __m256i below_bottom = _mm256_sub_epi32(h, _mm256_set1_epi32(1));
  auto rows_inside = [&](__m256i y) __attribute__((target("avx2"))) {
    return _mm256_andnot_si256(less(shift_down(_mm256_sub_epi32(y, h)), row_top),
                               less(shift_down(_mm256_add_epi32(y, below_bottom)), row_end));
  };
  // The colour sums with the rounding's 0x8000 at the first column that takes them (the second when the
  // first is the line's, which takes its start colour) and at the last, each with no bit above 23.
  const __m256i from_second = _mm256_cmpeq_epi32(first, line_first);
  auto in_range = [&](const Channel& c) __attribute__((target("avx2"))) {
    const __m256i at_start = _mm256_add_epi32(c.sum, _mm256_set1_epi32(0x8000));
    const __m256i at_first = _mm256_add_epi32(at_start, _mm256_and_si256(c.slope, from_second));
    const __m256i at_last = _mm256_add_epi32(at_start, _mm256_mullo_epi32(last_column, c.slope));
    return _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_or_si256(at_first, at_last), 24), _mm256_setzero_si256());
  };
  const __m256i colours_in_range =
      _mm256_and_si256(_mm256_and_si256(in_range(blue), in_range(green)), in_range(red));
  const __m256i clear = _mm256_and_si256(_mm256_and_si256(bounded, colours_in_range),
                                         _mm256_and_si256(rows_inside(Y), rows_inside(y_last)));
  set.clear = set.small & _mm256_movemask_ps(_mm256_castsi256_ps(clear));
}

// Eight pieces side by side: each a line (its start after the joint correction) on the tile at left, top.
struct PieceLanes {
  alignas(32) float x0[8], y0[8], x1[8], y1[8], o0[8], o1[8];
  alignas(32) UInt32 c0[8], c1[8];
  alignas(32) SInt32 left[8], top[8];
};

// Clip of eight pieces in lanes against their tiles' clips grown by two pixels (left and top -2, right and
// bottom R and B): the same moves, one a round in every lane with an end outside, with the same float
// operations and LocalMix's colour rule. Gives the lanes Clip leaves nothing of.
WIDE int clip_lanes(__m256& x0, __m256& y0, __m256& o0, __m256& t0, __m256i& c0, __m256& x1, __m256& y1, __m256& o1,
                    __m256& t1, __m256i& c1, __m256 R, __m256 B) {
  const __m256 L = _mm256_set1_ps(-2.0f), T = L;
  const __m256i zero = _mm256_setzero_si256();
  auto bit = [&](__m256 mask, int b) __attribute__((target("avx2"))) {
    return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(b));
  };
  // GrownClip::Code in lanes: 1 right, 2 left, 8 below, 4 above.
  auto code = [&](__m256 x, __m256 y) __attribute__((target("avx2"))) {
    const __m256 right = greater(x, R), below = greater(y, B);
    return _mm256_or_si256(_mm256_or_si256(bit(right, 1), bit(_mm256_andnot_ps(right, less(x, L)), 2)),
                           _mm256_or_si256(bit(below, 8), bit(_mm256_andnot_ps(below, less(y, T)), 4)));
  };
  auto is_zero = [&](__m256i v) __attribute__((target("avx2"))) { return _mm256_cmpeq_epi32(v, zero); };
  auto some = [&](__m256i v, int b) __attribute__((target("avx2"))) {
    return _mm256_xor_si256(is_zero(_mm256_and_si256(v, _mm256_set1_epi32(b))), _mm256_set1_epi32(-1));
  };
  __m256i k0 = code(x0, y0), k1 = code(x1, y1);
  __m256i cut = zero;
  for (int moves = 0;; ++moves) {
    __m256i active = _mm256_andnot_si256(_mm256_or_si256(cut, is_zero(_mm256_or_si256(k0, k1))), _mm256_set1_epi32(-1));
    const __m256i fails = moves >= 8 ? active : _mm256_andnot_si256(is_zero(_mm256_and_si256(k0, k1)), active);
    cut = _mm256_or_si256(cut, fails);
    active = _mm256_andnot_si256(fails, active);
    if (_mm256_testz_si256(active, active)) break;
    // The start moves where it is outside, else the end; onto the edge of its code's first bit.
    const __m256i first = _mm256_andnot_si256(is_zero(k0), active), second = _mm256_andnot_si256(first, active);
    const __m256i k = pick(first, k0, k1);
    const __m256i left = some(k, 2), right = some(k, 1), below = some(k, 8);
    const __m256 vertical = _mm256_castsi256_ps(_mm256_or_si256(left, right));
    const __m256 edge =
        pick(_mm256_castsi256_ps(left), L, pick(_mm256_castsi256_ps(right), R, pick(_mm256_castsi256_ps(below), B, T)));
    const __m256 from_first = _mm256_castsi256_ps(first);
    const __m256 x = pick(from_first, x0, x1), y = pick(from_first, y0, y1), o = pick(from_first, o0, o1),
                 t = pick(from_first, t0, t1);
    const __m256 ox = pick(from_first, x1, x0), oy = pick(from_first, y1, y0), oo = pick(from_first, o1, o0),
                 ot = pick(from_first, t1, t0);
    const __m256i c = pick(first, c0, c1), oc = pick(first, c1, c0);
    const __m256 along = pick(vertical, x, y), across = pick(vertical, y, x);
    const __m256 other_along = pick(vertical, ox, oy), other_across = pick(vertical, oy, ox);
    const __m256 same = equal(other_along, along);
    const __m256 f = _mm256_div_ps(_mm256_sub_ps(edge, along), _mm256_sub_ps(other_along, along));
    const __m256 moved_across =
        pick(same, across, _mm256_add_ps(across, _mm256_mul_ps(f, _mm256_sub_ps(other_across, across))));
    const __m256 moved_o = pick(same, o, _mm256_add_ps(o, _mm256_mul_ps(f, _mm256_sub_ps(oo, o))));
    const __m256 moved_t = pick(same, t, _mm256_add_ps(t, _mm256_mul_ps(f, _mm256_sub_ps(ot, t))));
    // fix(f) >> 8, then LocalMix's channels: A + (((B - A) x w x 257 + 0x8000) >> 16), the mask byte 0. The
    // moving end lies beyond the edge and the other end does not, so f lies in 0..1 (the rounded differences
    // keep their order) or is not a number: w lies in 0..256 and the products fit 32 bits.
    auto fix_held = [&](__m128 v) __attribute__((target("avx2"))) {
      __m256d d = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(v), _mm256_set1_pd(65536.0)), _mm256_set1_pd(0.5));
      d = _mm256_and_pd(d, _mm256_cmp_pd(d, d, _CMP_ORD_Q));
      d = _mm256_max_pd(d, _mm256_set1_pd(static_cast<double>(INT32_MIN)));
      d = _mm256_min_pd(d, _mm256_set1_pd(static_cast<double>(INT32_MAX)));
      return _mm256_cvttpd_epi32(d);
    };
    const __m256i w =
        _mm256_srai_epi32(join(fix_held(_mm256_castps256_ps128(f)), fix_held(_mm256_extractf128_ps(f, 1))), 8);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    __m256i mixed = zero;
    for (const int shift : {16, 8, 0}) {
      const __m256i a = _mm256_and_si256(_mm256_srli_epi32(c, shift), byte);
      const __m256i b = _mm256_and_si256(_mm256_srli_epi32(oc, shift), byte);
      const __m256i product = _mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, a), w), _mm256_set1_epi32(257));
      const __m256i v =
          _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(0x8000)), 16));
      mixed = _mm256_or_si256(mixed, _mm256_slli_epi32(_mm256_and_si256(v, byte), shift));
    }
    const __m256i moved_c = pick(_mm256_castps_si256(same), c, mixed);
    const __m256 moved_x = pick(vertical, edge, moved_across), moved_y = pick(vertical, moved_across, edge);
    const __m256 to_first = from_first, to_second = _mm256_castsi256_ps(second);
    x0 = pick(to_first, moved_x, x0), y0 = pick(to_first, moved_y, y0), o0 = pick(to_first, moved_o, o0);
    t0 = pick(to_first, moved_t, t0), c0 = pick(first, moved_c, c0);
    x1 = pick(to_second, moved_x, x1), y1 = pick(to_second, moved_y, y1), o1 = pick(to_second, moved_o, o1);
    t1 = pick(to_second, moved_t, t1), c1 = pick(second, moved_c, c1);
    k0 = pick(first, code(x0, y0), k0), k1 = pick(second, code(x1, y1), k1);
  }
  return _mm256_movemask_ps(_mm256_castsi256_ps(cut));
}

// Eight pieces set up on their tiles as PlainLineOnTile, LineToImpl (with Clip) and InnerImpl work them out there,
// on a picture of the size given.
WIDE void set_up_pieces(const PieceLanes& in, SInt32 width, SInt32 height, EightPieces& set) {
  const __m256i tile_left = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.left));
  const __m256i tile_top = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.top));
  const __m256 tx = _mm256_cvtepi32_ps(tile_left), ty = _mm256_cvtepi32_ps(tile_top);
  __m256 x0 = _mm256_sub_ps(_mm256_load_ps(in.x0), tx), y0 = _mm256_sub_ps(_mm256_load_ps(in.y0), ty);
  __m256 x1 = _mm256_sub_ps(_mm256_load_ps(in.x1), tx), y1 = _mm256_sub_ps(_mm256_load_ps(in.y1), ty);
  __m256 o0 = _mm256_load_ps(in.o0), o1 = _mm256_load_ps(in.o1);
  __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_set1_ps(1.0f);
  __m256i c0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.c0));
  __m256i c1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.c1));
  const __m256i right = tile_clip_right(tile_left, width), bottom = tile_clip_right(tile_top, height);
  const __m256 R = _mm256_cvtepi32_ps(_mm256_add_epi32(right, _mm256_set1_epi32(2)));
  const __m256 B = _mm256_cvtepi32_ps(_mm256_add_epi32(bottom, _mm256_set1_epi32(2)));
  set.cut = clip_lanes(x0, y0, o0, t0, c0, x1, y1, o1, t1, c1, R, B);
  set_up_on_tiles<true>(x0, y0, x1, y1, o0, o1, _mm256_castsi256_ps(c0), _mm256_castsi256_ps(c1), t0, t1, right, bottom,
                        set);
}

#undef WIDE

// Line (or piece) i's columns painted into `pixels` as `set` has them set up; `wide` is WideLanes().
template <class Set>
[[gnu::always_inline]] inline void draw_set_up(const Set& set, int i, UInt32* pixels, bool wide) {
  const int bit = 1 << i;
  const auto [colour, SO, O] = colour_of(set, i);
  if constexpr (std::is_base_of_v<EightLines, Set>) {
    // Eight lines' columns are set up as PlainColumns draws them.
    const PlainColumns& columns = set.plain[i];
    if ((set.small & bit) != 0) {
      columns.Columns(pixels, set.row_top[i], set.row_end[i], set.Y[i], set.O[i],
                      LaneSums(load(set.sums[i]), load(set.slopes[i])), wide, (set.clear & bit) != 0);
      return;
    }
    columns.DrawLanes(pixels, set.row_top[i], set.row_end[i], set.Y[i], O, colour, wide);
  } else {
    const PlainColumns columns{set.columns[i][0], set.columns[i][1], set.columns[i][2], set.columns[i][3],
                               set.fixed[i][0],   set.fixed[i][1],   set.fixed[i][2],   set.fixed[i][3],
                               SO,                CPixel{set.c0[i]}, (set.vertical & bit) != 0,
                               (set.forward & bit) != 0};
    columns.DrawLanes(pixels, set.row_top[i], set.row_end[i], set.Y[i], O, colour, wide);
  }
}

// Piece `piece` of `sets` painted into `pixels`, its tile's (with AVX2); false, with nothing painted, where the
// scalar rule must paint it.
inline bool draw_piece(const EightPieces* sets, SInt32 piece, UInt32* pixels) {
  const EightPieces& set = sets[piece >> 3];
  const int i = piece & 7, bit = 1 << i;
  if ((~set.ready & ~set.cut & bit) != 0) return false;
  if (((set.cut | ~set.draws) & bit) == 0) draw_set_up(set, i, pixels, true);
  return true;
}

}  // namespace

// The set-ups of a step's pieces of lines (each piece on one tile), eight a set.
struct CLinePieces {
  const EightPieces* sets;
};

bool CAntiAliasedLine::PiecesOnPinnedTiles(const CRect& r, const CLinePieces& pieces, SInt32 first, float x0, float y0,
                                           float o0, CPixel c0, float x1, float y1, float o1, CPixel c1) {
  if (!PinnedForColour(r) || r.left < 0 || r.top < 0 || !target_->image.valid()) return false;
  IPictureDatabase* db = target_->image;
  const int first_column = tile_of(r.left), first_row = tile_of(r.top);
  const int last_column = tile_of(r.right - 1), last_row = tile_of(r.bottom - 1);
  if (last_column >= db->GetXTiles() || last_row >= db->GetYTiles()) return false;
  // The pieces were set up tile by tile in this order, a tile not in memory taking its place too.
  const SInt32 across = last_column - first_column + 1;
  on_tiles(db, first_column, first_row, last_column, last_row,
           [&](int column, int row, ITileControl* cell, ITile* tile, UInt32* pixels) {
             const SInt32 left = column * kTile, top = row * kTile;
             const CRect clip = tile_clip(target_, left, top);
             SetLowLevelContext(pixels, false, clip);
             if (!draw_piece(pieces.sets, first + (row - first_row) * across + (column - first_column), pixels))
               PlainLineOnTile(pixels, left, top, clip, x0, y0, o0, c0, x1, y1, o1, c1);
             if (first_column == last_column && first_row == last_row)
               last_tile_ = pinned_tile(target_, preload_rect_, column, row, cell, tile);
           });
  return true;
}

void CAntiAliasedLine::FourLinesTo(const CPlainLine* lines, CRect* out, bool sample, bool preloaded, int count) {
  FourLines set;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), near_limit = _mm_set1_ps(kNear);
  // The ends, line by line, turned to lanes.
  static_assert(offsetof(CPlainLine, y0) == offsetof(CPlainLine, x0) + sizeof(float) &&
                offsetof(CPlainLine, x1) == offsetof(CPlainLine, x0) + 2 * sizeof(float) &&
                offsetof(CPlainLine, y1) == offsetof(CPlainLine, x0) + 3 * sizeof(float));
  __m128 x0 = _mm_loadu_ps(&lines[0].x0), y0 = _mm_loadu_ps(&lines[1].x0), x1 = _mm_loadu_ps(&lines[2].x0),
         y1 = _mm_loadu_ps(&lines[3].x0);
  _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
  // The joint correction (PictureLineTo's), from each line's previous segment.
  {
    static_assert(sizeof(CLineState) == 4 * sizeof(float) && offsetof(CLineState, x1) == 2 * sizeof(float));
    const CLineState absent{};
    auto state = [&](int i) { return _mm_loadu_ps(&(lines[i].state != nullptr ? *lines[i].state : absent).x0); };
    __m128 px0 = state(0), py0 = state(1), px1 = state(2), py1 = state(3);
    _MM_TRANSPOSE4_PS(px0, py0, px1, py1);
    const __m128 present = _mm_castsi128_ps(_mm_setr_epi32(-(lines[0].state != nullptr), -(lines[1].state != nullptr),
                                                           -(lines[2].state != nullptr), -(lines[3].state != nullptr)));
    const __m128 joined = _mm_and_ps(present, _mm_and_ps(_mm_cmpeq_ps(px1, x0), _mm_cmpeq_ps(py1, y0)));
    const __m128 pdx = _mm_sub_ps(px1, px0), pdy = _mm_sub_ps(py1, py0), dx = _mm_sub_ps(x1, x0),
                 dy = _mm_sub_ps(y1, y0);
    const __m128 prev_x = _mm_cmpgt_ps(size_of(pdx), size_of(pdy)), new_x = _mm_cmpgt_ps(size_of(dx), size_of(dy));
    // Joints where the major axis changes, then those of the two cases of signs.
    const __m128 turns = _mm_and_ps(joined, _mm_xor_ps(prev_x, new_x));
    if (_mm_movemask_ps(turns) != 0) {
      const __m128 down = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(pdx, zero), _mm_cmplt_ps(pdy, zero)),
                                     _mm_and_ps(_mm_cmpgt_ps(dx, zero), _mm_cmplt_ps(dy, zero)));
      const __m128 up = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(pdx, zero), _mm_cmpgt_ps(pdy, zero)),
                                   _mm_and_ps(_mm_cmplt_ps(dx, zero), _mm_cmpgt_ps(dy, zero)));
      const __m128 moved = _mm_and_ps(turns, _mm_or_ps(down, up));
      if (_mm_movemask_ps(moved) != 0) {
        x0 = pick(moved, _mm_add_ps(x0, pick(prev_x, _mm_div_ps(dx, dy), one)), x0);
        y0 = pick(moved, _mm_add_ps(y0, pick(prev_x, one, _mm_div_ps(dy, dx))), y0);
      }
    }
  }
  _mm_store_ps(set.x0, x0);
  _mm_store_ps(set.y0, y0);
  // The rectangles, as segment_rect works them out for ends near the picture.
  {
    const __m128 dx = _mm_sub_ps(x1, x0), dy = _mm_sub_ps(y1, y0);
    const __m128 xmajor = _mm_cmpgt_ps(size_of(dx), size_of(dy));
    const __m128 along_y = _mm_xor_ps(xmajor, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    __m128 a0 = x0, b0 = y0, a1 = x1, b1 = y1;
    exchange(along_y, a0, b0), exchange(along_y, a1, b1);
    const __m128 da = _mm_sub_ps(a1, a0), db = _mm_sub_ps(b1, b0);
    const __m128 s = _mm_div_ps(db, da);
    // From the lesser major end: min and max take a1 where a1 < a0, as the exchange does.
    const __m128 al = _mm_min_ps(a1, a0), ar = _mm_max_ps(a0, a1);
    __m128 bl = b0, br = b1;
    exchange(_mm_cmplt_ps(a1, a0), bl, br);
    const __m128 near =
        _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(size_of(x0), near_limit), _mm_cmplt_ps(size_of(y0), near_limit)),
                   _mm_and_ps(_mm_cmplt_ps(size_of(x1), near_limit), _mm_cmplt_ps(size_of(y1), near_limit)));
    // Near ends keep every 16.16 sum below 2^31 in size: 32-bit lanes hold segment_rect's 64-bit sums.
    const __m128i Al = fix_near_lanes(al), Ar = _mm_add_epi32(fix_near_lanes(ar), _mm_set1_epi32(0xFFFF));
    const __m128i some = _mm_cmpgt_epi32(shift_down(Ar), shift_down(Al));
    const __m128i Bl =
        _mm_add_epi32(fix_near_half_on(bl),
                      zfixmul_lanes(fix_near_lanes(s), _mm_sub_epi32(_mm_and_si128(Al, _mm_set1_epi32(~0xFFFF)), Al)));
    const __m128i Br = fix_near_half_on(br);
    const __m128i low = least_of(Bl, Br), high = most_of(Bl, Br);
    const __m128 regular =
        _mm_or_ps(_mm_cmpeq_ps(db, zero), _mm_cmpge_ps(size_of(s), _mm_set1_ps(std::numeric_limits<float>::min())));
    // rows_agree's rows for the bounds least and most of h.
    const __m128i round_up = _mm_set1_epi32(0xFFFF);
    auto first_row = [&](__m128i least) { return shift_down(_mm_sub_epi32(low, least)); };
    auto end_row = [&](__m128i least) { return shift_down(_mm_add_epi32(_mm_add_epi32(high, least), round_up)); };
    auto agree = [&](__m128i least, __m128i most) {
      return _mm_and_si128(_mm_cmpeq_epi32(first_row(least), first_row(most)),
                           _mm_cmpeq_epi32(end_row(least), end_row(most)));
    };
    const __m128i wide_least = _mm_set1_epi32(0x8000);
    const __m128i wide = agree(wide_least, _mm_set1_epi32(0xB507));
    const __m128i about =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(32768.0f), _mm_sqrt_ps(_mm_add_ps(one, _mm_mul_ps(s, s)))));
    const __m128i about_least = most_of(wide_least, _mm_sub_epi32(about, _mm_set1_epi32(2)));
    const __m128i close = agree(about_least, _mm_add_epi32(about, _mm_set1_epi32(3)));
    const __m128i least = pick(wide, wide_least, about_least);
    const __m128i lo = first_row(least), hi = end_row(least);
    const __m128i known = _mm_and_si128(_mm_castps_si128(regular), _mm_or_si128(wide, close));
    const __m128i major_first = shift_down(Al), major_end = shift_down(Ar);
    __m128i left = major_first, top = lo, right = major_end, bottom = hi;
    exchange(_mm_castps_si128(along_y), left, top), exchange(_mm_castps_si128(along_y), right, bottom);
    const CRect& clip = picture_clip_;
    const __m128i overlap = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(right, _mm_set1_epi32(clip.left)),
                                                        _mm_cmpgt_epi32(bottom, _mm_set1_epi32(clip.top))),
                                          _mm_and_si128(_mm_cmplt_epi32(left, _mm_set1_epi32(clip.right)),
                                                        _mm_cmplt_epi32(top, _mm_set1_epi32(clip.bottom))));
    left = most_of(left, _mm_set1_epi32(clip.left)), top = most_of(top, _mm_set1_epi32(clip.top));
    right = least_of(right, _mm_set1_epi32(clip.right)), bottom = least_of(bottom, _mm_set1_epi32(clip.bottom));
    // da of 0 gives no rectangle before anything else; then ends not near, or rows the bounds leave open,
    // take the whole rule; then an empty major extent or a rectangle outside the clip gives none.
    auto bits = [](__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); };
    const int flat = _mm_movemask_ps(_mm_cmpeq_ps(da, zero)), far = _mm_movemask_ps(near) ^ 0xF;
    set.whole = ~flat & (far | (bits(some) & ~bits(known))) & 0xF;
    set.none = (flat | (~set.whole & ~bits(_mm_and_si128(some, overlap)))) & 0xF;
    store_rows(set.rect, left, top, right, bottom);
  }
  // The columns' set-up on the last tile, as PlainLineOnTile, LineToImpl and InnerImpl work it out there.
  // The opacities and colours, line by line, turned to lanes; the lines of opacity 0 (or less) throughout.
  static_assert(offsetof(CPlainLine, o1) == offsetof(CPlainLine, o0) + sizeof(float) &&
                offsetof(CPlainLine, c0) == offsetof(CPlainLine, o0) + 2 * sizeof(float) &&
                offsetof(CPlainLine, c1) == offsetof(CPlainLine, o0) + 3 * sizeof(float) && sizeof(CPixel) == 4);
  __m128 o0 = _mm_loadu_ps(&lines[0].o0), o1 = _mm_loadu_ps(&lines[1].o0), colour0 = _mm_loadu_ps(&lines[2].o0),
         colour1 = _mm_loadu_ps(&lines[3].o0);
  _MM_TRANSPOSE4_PS(o0, o1, colour0, colour1);
  set.idle = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(o0, o1), _mm_cmpngt_ps(o0, zero)));
  set.column = last_tile_.column, set.row = last_tile_.row, set.clip = last_tile_.clip;
  set.ready = set.draws = set.vertical = set.forward = 0;
  if (set.column >= 0) {
    const __m128 tx = _mm_set1_ps(static_cast<float>(set.column * kTile));
    const __m128 ty = _mm_set1_ps(static_cast<float>(set.row * kTile));
    __m128 lx0 = _mm_sub_ps(x0, tx), ly0 = _mm_sub_ps(y0, ty), lx1 = _mm_sub_ps(x1, tx), ly1 = _mm_sub_ps(y1, ty);
    const GrownClip grown(set.clip);
    const __m128 L = _mm_set1_ps(grown.L), R = _mm_set1_ps(grown.R), T = _mm_set1_ps(grown.T), B = _mm_set1_ps(grown.B);
    // The ends' least and greatest against the grown clip (ends that are not numbers go the whole way).
    const __m128 outside =
        _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(_mm_min_ps(lx0, lx1), L), _mm_cmpgt_ps(_mm_max_ps(lx0, lx1), R)),
                  _mm_or_ps(_mm_cmplt_ps(_mm_min_ps(ly0, ly1), T), _mm_cmpgt_ps(_mm_max_ps(ly0, ly1), B)));
    const __m128 dx = _mm_sub_ps(lx0, lx1), dy = _mm_sub_ps(ly0, ly1);
    const __m128 xmajor = _mm_cmpgt_ps(size_of(dx), size_of(dy));
    // Half a pixel onto the minor ends. Adding 0 to the major ends instead changes at most the sign of a
    // zero, which no conversion, comparison or difference below tells apart (a major extent of 0 draws
    // nothing).
    const __m128 half = _mm_set1_ps(0.5f), along_y = _mm_xor_ps(xmajor, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    const __m128 x_half = _mm_andnot_ps(xmajor, half), y_half = _mm_and_ps(xmajor, half);
    lx0 = _mm_add_ps(lx0, x_half), lx1 = _mm_add_ps(lx1, x_half), ly0 = _mm_add_ps(ly0, y_half),
    ly1 = _mm_add_ps(ly1, y_half);
    const __m128 nothing = pick(xmajor, _mm_cmpeq_ps(dx, zero), _mm_cmpeq_ps(dy, zero));
    // Along the major axis (a) and across it (b), from the lesser major end (min and max take a1 where
    // a0 > a1, as the exchange does).
    __m128 a0 = lx0, b0 = ly0, a1 = lx1, b1 = ly1;
    exchange(along_y, a0, b0), exchange(along_y, a1, b1);
    const __m128 swap = _mm_cmpgt_ps(a0, a1);
    const __m128 A0 = _mm_min_ps(a1, a0), A1 = _mm_max_ps(a0, a1);
    __m128 B0 = b0, B1 = b1;
    exchange(swap, B0, B1);
    __m128 start_opacity = o0, end_opacity = o1, c0 = colour0, c1 = colour1;
    exchange(swap, start_opacity, end_opacity), exchange(swap, c0, c1);
    _mm_store_ps(reinterpret_cast<float*>(set.c0), c0);
    _mm_store_ps(reinterpret_cast<float*>(set.c1), c1);
    const __m128 da = _mm_sub_ps(A1, A0), db = _mm_sub_ps(B1, B0);
    const __m128 k = _mm_div_ps(one, da), s = _mm_mul_ps(db, k);
    _mm_store_ps(set.k, k);
    _mm_store_ps(set.dop, _mm_sub_ps(end_opacity, start_opacity));
    // The half-height: DoubleToFixed(root(da^2 + db^2) x k x 0.5) in double lanes, 0 when not finite, then
    // held at 0x8000 and above; 0x8000 with db 0.
    auto half_height = [&](__m128 da2, __m128 db2, __m128 k2) {
      const __m128d a = _mm_cvtps_pd(da2), b = _mm_cvtps_pd(db2);
      const __m128d v = _mm_mul_pd(
          _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b))), _mm_cvtps_pd(k2)), _mm_set1_pd(0.5));
      const __m128d finite = _mm_cmpord_pd(_mm_sub_pd(v, v), _mm_setzero_pd());
      return _mm_and_pd(finite, _mm_add_pd(v, _mm_set1_pd(103079215104.0)));
    };
    const __m128 h_words =
        _mm_shuffle_ps(_mm_castpd_ps(half_height(da, db, k)),
                       _mm_castpd_ps(half_height(_mm_movehl_ps(da, da), _mm_movehl_ps(db, db), _mm_movehl_ps(k, k))),
                       _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i h_least = _mm_set1_epi32(0x8000);
    const __m128i h_fixed = _mm_castps_si128(h_words);
    const __m128i h = pick(
        _mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(db, zero)), _mm_cmpgt_epi32(h_fixed, _mm_set1_epi32(0x7FFF))),
        h_fixed, h_least);
    const __m128 near =
        _mm_and_ps(_mm_cmplt_ps(size_of(start_opacity), near_limit), _mm_cmplt_ps(size_of(s), near_limit));
    const __m128i X0 = fix_near_lanes(A0), X1 = fix_near_lanes(A1), Y0 = fix_near_lanes(B0), Y1 = fix_near_lanes(B1);
    const __m128i S = fix_near_lanes(s);
    store_rows(set.fixed, X0, X1, h, S), store(set.O0, fix_near_lanes(start_opacity));
    // Columns along the major axis and rows across it, in the clip's terms.
    const CRect& c = set.clip;
    __m128i clip_first = _mm_set1_epi32(c.left), row_top = _mm_set1_epi32(c.top);
    __m128i clip_end = _mm_set1_epi32(c.right), row_end = _mm_set1_epi32(c.bottom);
    exchange(_mm_castps_si128(along_y), clip_first, row_top), exchange(_mm_castps_si128(along_y), clip_end, row_end);
    store(set.row_top, row_top), store(set.row_end, row_end);
    const __m128i line_first = shift_down(X0), line_end = shift_down(_mm_add_epi32(X1, _mm_set1_epi32(0xFFFF)));
    const __m128i first = most_of(line_first, clip_first), end = least_of(line_end, clip_end);
    store_rows(set.columns, first, end, line_first, line_end);
    const __m128i e = _mm_sub_epi32(_mm_slli_epi32(first, 16), X0);
    store(set.e, e);
    const __m128i Y = _mm_add_epi32(Y0, zfixmul_lanes(S, e));
    store(set.Y, Y);
    const __m128i top = shift_down(_mm_sub_epi32(least_of(Y, Y1), h));
    const __m128i bottom = shift_down(_mm_add_epi32(_mm_add_epi32(most_of(Y, Y1), h), _mm_set1_epi32(0xFFFF)));
    const __m128i columns = _mm_cmpgt_epi32(end, first);
    const __m128i rows = _mm_and_si128(_mm_cmplt_epi32(top, row_end), _mm_cmpgt_epi32(bottom, row_top));
    set.ready = _mm_movemask_ps(_mm_andnot_ps(outside, near));
    set.draws = _mm_movemask_ps(_mm_andnot_ps(nothing, _mm_castsi128_ps(_mm_and_si128(columns, rows))));
    set.vertical = _mm_movemask_ps(xmajor) ^ 0xF;
    set.forward = _mm_movemask_ps(swap) ^ 0xF;
  }
  LinesDrawing drawing = StartDrawing(sample, preloaded);
  DrawLinesSetUp(lines, set, out, sample, preloaded, count, drawing);
}

// Line i of four or eight lines.
inline CPlainLine line_at(const CPlainLine* lines, int i) { return lines[i]; }
inline CPlainLine line_at(const CPlainLines& lines, int i) { return lines.line(i); }

[[gnu::always_inline]] inline CAntiAliasedLine::LinesDrawing CAntiAliasedLine::StartDrawing(bool sample,
                                                                                             bool preloaded) const {
  return LinesDrawing{WideLanes(), UsualPath(sample, preloaded), false};
}

// The first `count` lines one after another, as `set` has them set up.
template <class Lines, class Set>
[[gnu::always_inline]] inline void CAntiAliasedLine::DrawLinesSetUp(const Lines& lines, Set& set, CRect* out,
                                                                    bool sample, bool preloaded, int count,
                                                                    LinesDrawing& drawing,
                                                                    const CLinePieces* pieces,
                                                                    const SInt32* first_piece) {
  // The lines that take the usual path's every test the same way, set up and drawing on the last tile,
  // while it stays set: they leave out the tests one by one.
  int quick = ~set.whole & ~set.none & ~set.idle & set.ready & set.draws;
  for (int i = 0; i < count; ++i) {
    // Only a line that goes another way can move the last tile or change what decides the usual path: the
    // usual line on it is drawn with its set-up as it is.
    const int bit = 1 << i;
    const CRect r(set.rect[i][1], set.rect[i][0], set.rect[i][3], set.rect[i][2]);
    if (drawing.plain && (quick & bit) != 0 && on_last_tile(last_tile_, r)) [[likely]] {
      out[i] = r;
      if (!drawing.settled) [[unlikely]] {
        last_tile_.cell->DirtyTile(last_tile_.tile);
        SetLowLevelContext(last_tile_.tile->GetData(), false, last_tile_.clip);
        drawing.settled = true;
      }
      draw_set_up(set, i, pixels_, drawing.wide);
      continue;
    }
    // A line without a rectangle, or of opacity 0 inside the preload, only gives its rectangle.
    if (drawing.plain && ((set.whole | quick) & bit) == 0) {
      if ((set.none & bit) != 0) {
        out[i].Nullify();
        continue;
      }
      if ((set.idle & bit) != 0 && InsidePreload(r)) {
        out[i] = r;
        continue;
      }
    }
    DrawOtherLine(lines, set, i, out, sample, preloaded, quick, drawing, pieces, first_piece);
  }
  line_state_ = line_at(lines, count - 1).state;
}

template <class Lines, class Set>
[[gnu::noinline]] void CAntiAliasedLine::DrawOtherLine(const Lines& lines, Set& set, int i, CRect* out, bool sample,
                                                       bool preloaded, int& quick, LinesDrawing& drawing,
                                                       const CLinePieces* pieces, const SInt32* first_piece) {
  // Only a line that goes another way can move the last tile: the lines set up on it are then drawn as one.
  // Nor can the columns change the last tile's marks or the low-level context set on it: once a line has
  // marked it written and set the context, the next ones on it leave both as they are, until a line goes
  // another way.
  // Eight lines are each set up on their own rectangle's tile, which is the last one whenever they are
  // drawn there: their set-up holds whatever tile becomes the last.
  constexpr bool kOwnTiles = std::is_same_v<Set, EightLines>;
  auto on_set_tile = [&] {
    if constexpr (!kOwnTiles) {
      if (last_tile_.column != set.column || last_tile_.row != set.row || !(last_tile_.clip == set.clip))
        set.ready = 0, quick = 0;
    }
    drawing.settled = false;
  };
  const int bit = 1 << i;
  const CRect r(set.rect[i][1], set.rect[i][0], set.rect[i][3], set.rect[i][2]);
  if (!drawing.plain || (quick & bit) == 0) {
    if (!drawing.plain || (set.whole & bit) != 0) {
      const CPlainLine line = line_at(lines, i);
      line_state_ = line.state;
      PictureLineTo(line.x0, line.y0, line.o0, line.c0, line.x1, line.y1, line.o1, line.c1, out[i], sample, false,
                    preloaded);
      drawing.plain = UsualPath(sample, preloaded);  // asked again after a line that went another way
      on_set_tile();
      return;
    }
    // A line without a rectangle, or of opacity 0 inside the preload, never comes here: the caller gave it its
    // rectangle.
  }
  out[i] = r;
  if (!on_last_tile(last_tile_, r)) {
    // Eight lines: a line on one other pinned tile makes that tile the last one and is drawn there as the
    // lines on the last tile are, with the set-up it has.
    if (!kOwnTiles || !PinOneTile(r)) {
      const CPlainLine line = line_at(lines, i);
      // A line across seams whose pieces were set up for the step is painted with their set-ups.
      if (first_piece == nullptr || first_piece[i] < 0 ||
          !PiecesOnPinnedTiles(r, *pieces, first_piece[i], set.x0[i], set.y0[i], line.o0, line.c0, line.x1, line.y1,
                               line.o1, line.c1))
        PlainLineOffLastTile(r, set.x0[i], set.y0[i], line.o0, line.c0, line.x1, line.y1, line.o1, line.c1);
      drawing.plain = UsualPath(sample, preloaded);  // asked again after a line that went another way
      on_set_tile();
      return;
    }
    drawing.settled = false;
  }
  if (!drawing.settled) {
    last_tile_.cell->DirtyTile(last_tile_.tile);
    SetLowLevelContext(last_tile_.tile->GetData(), false, last_tile_.clip);
    drawing.settled = true;
  }
  if ((quick & bit) == 0) {
    if ((set.ready & bit) == 0) {
      // A line with a piece (its rectangle on one tile, its ends reaching past the tile's grown clip) is
      // painted with the piece's set-up.
      if (first_piece != nullptr && first_piece[i] >= 0 && draw_piece(pieces->sets, first_piece[i], pixels_)) return;
      const CPlainLine line = line_at(lines, i);
      PlainLineOnTile(pixels_, last_tile_.column * kTile, last_tile_.row * kTile, last_tile_.clip, set.x0[i],
                      set.y0[i], line.o0, line.c0, line.x1, line.y1, line.o1, line.c1);
      return;
    }
    if ((set.draws & bit) == 0) return;
  }
  draw_set_up(set, i, pixels_, drawing.wide);
}

void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[4], CRect (&out)[4], bool sample, bool preloaded) {
  FourLinesTo(lines, out, sample, preloaded);
}

[[gnu::always_inline]] inline void CAntiAliasedLine::EightLinesTo(const CPlainLines& lines, int count,
                                                                  CRect (&out)[8], bool sample, bool preloaded) {
  if (!WideLanes()) {
    CPlainLine each[8];
    lines.Apart(each);
    FourLinesTo(each, out, sample, preloaded, std::min(count, 4));
    if (count > 4) FourLinesTo(each + 4, out + 4, sample, preloaded, count - 4);
    return;
  }
  EightLines set;
  set_up_eight(lines, picture_clip_, target_ != nullptr ? target_->width : 0, target_ != nullptr ? target_->height : 0,
               set);
  LinesDrawing drawing = StartDrawing(sample, preloaded);
  DrawLinesSetUp(lines, set, out, sample, preloaded, count, drawing);
}

void CAntiAliasedLine::PictureLineSets(const CPlainLines* sets, SInt32 count, CRect* out, bool sample, bool preloaded) {
  const SInt32 groups = (count + 7) / 8;
  auto drawn = [&](SInt32 g) { return static_cast<int>(std::min<SInt32>(8, count - 8 * g)); };
  if (!WideLanes() || sample || !preloaded) {
    for (SInt32 g = 0; g < groups; ++g) EightLinesTo(sets[g], drawn(g), set_rects(out, g), sample, preloaded);
    return;
  }
  // Kept from step to step, so that their room is taken once; thread-local, as each thread draws with a line of
  // its own.
  thread_local std::vector<EightLines> line_sets;
  thread_local std::vector<EightPieces> piece_sets;
  thread_local std::vector<SInt32> first_piece;
  line_sets.resize(static_cast<size_t>(groups));
  first_piece.assign(8 * static_cast<size_t>(groups), -1);
  const SInt32 width = target_ != nullptr ? target_->width : 0, height = target_ != nullptr ? target_->height : 0;
  // The pieces of the lines whose rectangles lie across one seam or one corner, on each of their tiles in the
  // order the pinned tiles are painted, and of the lines on one tile that Clip cuts there, eight at a time in
  // lanes.
  PieceLanes batch;
  int lanes = 0;
  SInt32 pieces = 0;
  size_t batches = 0;
  auto set_up_batch = [&] {
    // The room of earlier steps is taken again as it is: a set-up writes every field the drawing reads.
    if (batches == piece_sets.size()) piece_sets.emplace_back();
    set_up_pieces(batch, width, height, piece_sets[batches++]);
    lanes = 0;
  };
  for (SInt32 g = 0; g < groups; ++g) {
    const CPlainLines& lines = sets[g];
    EightLines& set = line_sets[static_cast<size_t>(g)];
    set_up_eight(lines, picture_clip_, width, height, set);
    // The lines across tiles, and the lines on one tile with ends past its grown clip: their pieces.
    for (int clipped = (set.across | ~set.ready) & ~(set.whole | set.none | set.idle) & ((1 << drawn(g)) - 1);
         clipped != 0; clipped &= clipped - 1) {
      const int i = std::countr_zero(static_cast<unsigned>(clipped));
      const SInt32* r = set.rect[i];
      if (r[0] < 0 || r[1] < 0) continue;
      const int first_column = tile_of(r[0]), first_row = tile_of(r[1]);
      const int last_column = tile_of(r[2] - 1), last_row = tile_of(r[3] - 1);
      if (last_column - first_column > 1 || last_row - first_row > 1) continue;
      first_piece[8 * static_cast<size_t>(g) + static_cast<size_t>(i)] = pieces;
      for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column, ++pieces) {
          batch.x0[lanes] = set.x0[i], batch.y0[lanes] = set.y0[i], batch.x1[lanes] = lines.x1[i];
          batch.y1[lanes] = lines.y1[i], batch.o0[lanes] = lines.o0[i], batch.o1[lanes] = lines.o1[i];
          batch.c0[lanes] = lines.c0[i], batch.c1[lanes] = lines.c1[i];
          batch.left[lanes] = column * kTile, batch.top[lanes] = row * kTile;
          if (++lanes == 8) set_up_batch();
        }
      }
    }
  }
  if (lanes > 0) {
    // The places past the last piece take copies of it.
    for (int k = lanes; k < 8; ++k) {
      batch.x0[k] = batch.x0[lanes - 1], batch.y0[k] = batch.y0[lanes - 1], batch.x1[k] = batch.x1[lanes - 1];
      batch.y1[k] = batch.y1[lanes - 1], batch.o0[k] = batch.o0[lanes - 1], batch.o1[k] = batch.o1[lanes - 1];
      batch.c0[k] = batch.c0[lanes - 1], batch.c1[k] = batch.c1[lanes - 1];
      batch.left[k] = batch.left[lanes - 1], batch.top[k] = batch.top[lanes - 1];
    }
    set_up_batch();
  }
  const CLinePieces store{piece_sets.data()};
  // Nothing changes between the sets: what the drawing carries goes on from one to the next.
  LinesDrawing drawing = StartDrawing(sample, preloaded);
  for (SInt32 g = 0; g < groups; ++g)
    DrawLinesSetUp(sets[g], line_sets[static_cast<size_t>(g)], out + 8 * g, sample, preloaded, drawn(g), drawing,
                   &store, first_piece.data() + 8 * g);
}

// Eight lines one after another, side by side.
inline CPlainLines side_by_side(const CPlainLine (&lines)[8]) {
  CPlainLines out;
  for (int i = 0; i < 8; ++i) {
    const CPlainLine& l = lines[i];
    out.x0[i] = l.x0, out.y0[i] = l.y0, out.x1[i] = l.x1, out.y1[i] = l.y1, out.o0[i] = l.o0, out.o1[i] = l.o1;
    out.c0[i] = l.c0.Get(), out.c1[i] = l.c1.Get(), out.state[i] = l.state;
  }
  return out;
}

void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[8], CRect (&out)[8], bool sample, bool preloaded) {
  EightLinesTo(side_by_side(lines), 8, out, sample, preloaded);
}

void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[8], int count, CRect (&out)[8], bool sample,
                                      bool preloaded) {
  EightLinesTo(side_by_side(lines), count, out, sample, preloaded);
}

void CAntiAliasedLine::PictureLinesTo(const CPlainLines& lines, CRect (&out)[8], bool sample, bool preloaded) {
  EightLinesTo(lines, 8, out, sample, preloaded);
}

void CAntiAliasedLine::PictureLinesTo(const CPlainLines& lines, int count, CRect (&out)[8], bool sample,
                                      bool preloaded) {
  EightLinesTo(lines, count, out, sample, preloaded);
}
#else
void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[4], CRect (&out)[4], bool sample, bool preloaded) {
  for (int i = 0; i < 4; ++i) {
    const CPlainLine& line = lines[i];
    line_state_ = line.state;
    PictureLineTo(line.x0, line.y0, line.o0, line.c0, line.x1, line.y1, line.o1, line.c1, out[i], sample, false,
                  preloaded);
  }
}
void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[8], CRect (&out)[8], bool sample, bool preloaded) {
  PictureLinesTo(lines, 8, out, sample, preloaded);
}
void CAntiAliasedLine::PictureLinesTo(const CPlainLine (&lines)[8], int count, CRect (&out)[8], bool sample,
                                      bool preloaded) {
  for (int i = 0; i < count; ++i) {
    const CPlainLine& line = lines[i];
    line_state_ = line.state;
    PictureLineTo(line.x0, line.y0, line.o0, line.c0, line.x1, line.y1, line.o1, line.c1, out[i], sample, false,
                  preloaded);
  }
}
void CAntiAliasedLine::PictureLinesTo(const CPlainLines& lines, CRect (&out)[8], bool sample, bool preloaded) {
  PictureLinesTo(lines, 8, out, sample, preloaded);
}
void CAntiAliasedLine::PictureLinesTo(const CPlainLines& lines, int count, CRect (&out)[8], bool sample,
                                      bool preloaded) {
  CPlainLine each[8];
  lines.Apart(each);
  PictureLinesTo(each, count, out, sample, preloaded);
}
void CAntiAliasedLine::PictureLineSets(const CPlainLines* sets, SInt32 count, CRect* out, bool sample, bool preloaded) {
  for (SInt32 g = 0; 8 * g < count; ++g)
    PictureLinesTo(sets[g], static_cast<int>(std::min<SInt32>(8, count - 8 * g)), set_rects(out, g), sample, preloaded);
}
#endif
