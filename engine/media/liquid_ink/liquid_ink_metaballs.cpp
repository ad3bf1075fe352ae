// Liquid-ink metaballs: placing them along bristle segments or one at a time, and their five effects on the
// layer's height and colour planes.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/brushes/soften/soften_layers.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/raster/colour_mixing.h"

namespace {

constexpr float kNoInk = -0.5f;
constexpr float kInv255 = 1.0f / 255.0f;
// The bristle fraction of a brush that gives none.
constexpr float kDefaultBristleFraction = 0.0129852f;
constexpr float kSmallestBristleRadius = 0.01f;
constexpr SInt32 kMostMetaballsPerSegment = 10000;
// Bit 0x100000 of "behavior-flags" inverts the volume animator; controller 16 asks for the volume.
constexpr SInt32 kVolumeInvert = 0x100000;
constexpr SInt32 kVolumeController = 16;

inline float as_float(UInt32 w) { return std::bit_cast<float>(w); }
inline UInt32 as_word(float f) { return std::bit_cast<UInt32>(f); }

// This thread's buffers, through the brush engine's host functions (the layer's own getters before the
// engine's first start-up).
void* row_buffer() { return glbFunc.getRowVal1 ? glbFunc.getRowVal1() : liquid_ink_layer::getRowVal1(); }
UInt32* scan_buffer() {
  return static_cast<UInt32*>(glbFunc.getScanBuf ? glbFunc.getScanBuf() : liquid_ink_layer::getScanBuf());
}
void* soften_buffer() { return glbFunc.getSoftenBuf ? glbFunc.getSoftenBuf() : liquid_ink_layer::getSoftenBuf(); }
SInt32 soften_buffer_size() {
  return glbFunc.getSoftenBufSize ? glbFunc.getSoftenBufSize() : liquid_ink_layer::getSoftenBufSize();
}

void pick_drawing_buffer() {
  if (glbFunc.set_drawing_buffer != nullptr) glbFunc.set_drawing_buffer();
}

picture* drawing_buffer() {
  return glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : main_drawing_buffer;
}
picture* drawing_picture() {
  return glbTinvolo.main_drawing_picture != nullptr ? *glbTinvolo.main_drawing_picture : main_drawing_picture;
}

UInt8 mask_mode() { return pBSR != nullptr ? pBSR->mask_mode : 1; }

// The weight the canvas mask gives pixel i of a span: 1 without a mask row, else the mask byte / 255, or
// (255 - mask byte) / 255 in the inverted mode 3.
float mask_weight(const UInt32* mask, int i) {
  if (mask == nullptr) return 1.0f;
  const UInt32 c = mask[i] >> 24;
  return static_cast<float>(mask_mode() == 3 ? 255 - c : c) * kInv255;
}

// The 16.16 mixing amount of weight x mask weight x strength, rounded.
SInt32 mix_amount(float w, float k, float strength) {
  const float amount = w * k * strength;
  return static_cast<SInt32>(toolbox_detail::TruncToInt32(amount * 65536.0 + 0.5));
}

// The shared row loop of the Add operations: clips the metaball's pixel rectangle to the layer (nothing
// when it lies outside), picks the drawing buffer, and hands each row of `plane` under it to the worker
// through a scan-line iterator, with the row of canvas mask bytes under it when the mask mode asks.
template <class Worker>
void for_metaball_rows(liquid_ink_layer* l, metaball* m, picture_database& plane, Worker&& work) {
  if (RectOutsideRect(&m->bounds, &m->clip)) return;
  SectRect(&m->bounds, &m->clip, &m->bounds);
  pick_drawing_buffer();
  const SInt16 left = m->bounds.left;
  const SInt16 w = static_cast<SInt16>(m->bounds.right - left);
  // Without a drawing buffer there is no canvas mask to read: every pixel weighs 1.
  picture* canvas_picture = drawing_buffer();
  const bool masked = mask_mode() != 1 && canvas_picture != nullptr && canvas_picture->image.valid();
  UInt32* mask = masked ? scan_buffer() : nullptr;
  auto* row = static_cast<UInt32*>(row_buffer());
  ScanLineIter it;
  for (SInt16 y = m->bounds.top; y < m->bounds.bottom; ++y) {
    if (mask != nullptr)
      RIP_pb_get_extended(canvas_picture->image, static_cast<SInt16>(y + l->offset_v),
                          static_cast<SInt16>(left + l->offset_h), w, mask);
    RIP_pb_get_scanline(plane, y, left, w, row, it);
    work(left, y, w, it, mask);
  }
}

// Walks a span's pixels with their squared distance from the centre, measured from the pixel's corner or,
// with `centred`, its centre; calls f(word, weight, mask weight) for those inside the metaball.
template <class F>
void for_span(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count, ScanLineIter& it,
              const UInt32* mask, bool centred, F&& f) {
  const float shift = centred ? 0.5f : 0.0f;
  const float dy = static_cast<float>(y) + shift - m->y;
  for (SInt16 i = 0; i < count; ++i, ++it) {
    const float dx = static_cast<float>(x + i * step) + shift - m->x;
    float w;
    if (!m->Weight(dx * dx + dy * dy, w)) continue;
    f(i, *static_cast<UInt32*>(it), w, mask_weight(mask, i));
  }
}

// The soften area bound as a plane over the metaball's (clipped) rectangle, filled with `plane`'s words
// under it; false (nothing bound) when the rectangle is too large for the area.
template <class Layer>
bool bind_soften_area(Layer& area, const metaball& m, picture_database& plane) {
  const SInt16 h = static_cast<SInt16>(m.bounds.bottom - m.bounds.top);
  const SInt16 w = static_cast<SInt16>(m.bounds.right - m.bounds.left);
  auto* words = static_cast<UInt32*>(soften_buffer());
  if (words == nullptr || SInt32{h} * w * 2 > soften_buffer_size()) return false;
  using Element = typename Layer::Element;
  area.Init(h, w, reinterpret_cast<Element*>(words), reinterpret_cast<Element*>(words + SInt32{h} * w));
  for (SInt16 y = 0; y < h; ++y)
    RIP_pb_get(plane, static_cast<SInt16>(m.bounds.top + y), m.bounds.left, w,
               reinterpret_cast<UInt32*>(area.RowPointer(y)));
  return true;
}

// The record a soften metaball works on: the caller's, clipped to the layer; or, when that is too large
// for the soften area, a copy shrunk to outer radius (side / 2), side = floor(sqrt(size / 2)) - 1, and
// clipped in turn. False when nothing is to be softened.
bool soften_record(liquid_ink_layer* l, metaball* m, metaball& copy, metaball*& use) {
  if (RectOutsideRect(&m->bounds, &m->clip)) return false;
  SectRect(&m->bounds, &m->clip, &m->bounds);
  use = m;
  const SInt32 size = soften_buffer_size();
  const SInt32 h = m->bounds.bottom - m->bounds.top, w = m->bounds.right - m->bounds.left;
  if (h * w * 2 <= size) return true;
  copy = *m;
  const SInt16 side = static_cast<SInt16>(TrueFloor(std::sqrt(static_cast<float>(size / 2))) - 1);
  const SInt16 half = static_cast<SInt16>(side / 2);
  copy.radius *= static_cast<float>(half) / copy.outer;
  l->Synchronize(&copy);
  if (RectOutsideRect(&copy.bounds, &copy.clip)) return false;
  SectRect(&copy.bounds, &copy.clip, &copy.bounds);
  use = &copy;
  return true;
}

// Blurs `plane` under the metaball (or its shrunk copy) by `amount` in the soften area, then hands each row
// of the metaball to work(record, x, y, count, iterator, blurred row, mask row).
template <class Layer, class Worker>
void soften_under(liquid_ink_layer* l, metaball* m, picture_database& plane, float amount, Worker&& work) {
  metaball copy;
  metaball* use = nullptr;
  if (!soften_record(l, m, copy, use)) return;
  pick_drawing_buffer();
  Layer area;
  if (!bind_soften_area(area, *use, plane)) return;
  area.Soften(amount);
  const SInt16 top = use->bounds.top;
  for_metaball_rows(l, use, plane, [&](SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const UInt32* mask) {
    work(use, x, y, w, it, area.RowPointer(static_cast<SInt16>(y - top)), mask);
  });
}

// What each metaball of a placement does with its amounts.
struct InkAmounts {
  UInt32 colour;
  float strength;        // colour and colour-soften strength
  float soften;          // blur radius of the soften of types 4 and 5
  float later_soften;    // blur radius of the colour soften of types 4 and 6 and the soften of type 9
};

// The Add operations of a "liquid-ink-type" on one metaball; false for a type outside 1..9.
bool add_ink_operations(liquid_ink_layer* l, metaball* m, SInt16 type, const InkAmounts& a) {
  switch (type) {
    case kInkPlusColor:
      l->AddHeightMetaball(m);
      l->AddColorMetaball(m, a.colour, a.strength);
      return true;
    case kInkOnly:
      l->AddHeightMetaball(m);
      return true;
    case kInkColorOnly:
      l->AddColorMetaball(m, a.colour, a.strength);
      return true;
    case kInkSoftenInkPlusColor:
      l->AddSoftenMetaball(m, a.soften);
      l->AddColorSoftenMetaball(m, a.later_soften, a.strength);
      return true;
    case kInkSoftenInkOnly:
      l->AddSoftenMetaball(m, a.soften);
      return true;
    case kInkSoftenColorOnly:
      l->AddColorSoftenMetaball(m, a.later_soften, a.strength);
      return true;
    case kInkResist:
      m->resist = true;
      l->AddHeightMetaball(m);
      return true;
    case kInkErase:
      l->AddEraseMetaball(m);
      return true;
    case kInkPresoftenedInkPlusColor:
      l->AddSoftenMetaball(m, a.later_soften);
      l->AddHeightMetaball(m);
      l->AddColorMetaball(m, a.colour, a.strength);
      return true;
    default:
      return false;
  }
}

// The metaball and each of its wrap-around copies on the drawing buffer, each synchronised and given the
// type's operations; `dirty` takes the union of their rectangles, or kEmptyInkRect for an unknown type.
void place_with_aliases(liquid_ink_layer* l, metaball& m, SInt16 type, const InkAmounts& a, Rect& dirty,
                        bool& first) {
  short index = 0;
  do {
    l->Synchronize(&m);
    if (!add_ink_operations(l, &m, type, a)) {
      dirty = kEmptyInkRect;
      return;
    }
    if (first)
      dirty = m.bounds;
    else
      UnionRect(&dirty, &m.bounds, &dirty);
    first = false;
  } while (CBrush::NextWrapAroundAlias(index, m.x, m.y, drawing_buffer()));
}

// The colour a liquid-ink bristle samples at its tip from the clone source, through the clone mapping.
UInt32 clone_colour(const TBristlePoint& b, picture* source) {
  SInt32 at[2] = {DoubleToFixed(b.x1), DoubleToFixed(b.y1)};
  picture* target = drawing_picture();
  if (target != nullptr && drawing_buffer() != target) {
    at[0] += target->offset_h * 65536;
    at[1] += target->offset_v * 65536;
  }
  SInt32 mapped[2];
  map_clone_fixed(at, mapped);
  return GetRandomColor(read_clone_source(source, mapped[0], mapped[1])).Get();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The record

void liquid_ink_layer::Synchronize(metaball* m) {
  const float r = m->radius, s = m->smoothness;
  m->inner = std::max(r * (1.0f - s), 0.0f);
  m->outer = r * (1.0f + s);
  m->inner2 = m->inner * m->inner;
  m->outer2 = m->outer * m->outer;
  m->inv_width = 1.0f / (m->outer - m->inner);
  m->left = m->x - m->outer;
  m->top = m->y - m->outer;
  m->right = m->x + m->outer;
  m->bottom = m->y + m->outer;
  m->bounds = Rect{TrueFloor(m->top), TrueFloor(m->left), TrueCeiling(m->bottom), TrueCeiling(m->right)};
  m->clip = Rect{0, 0, height, width};
}

// ---------------------------------------------------------------------------------------------------------
// Row workers

void liquid_ink_layer::AddHeightMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count,
                                               ScanLineIter& it, const UInt32* mask) {
  for_span(m, x, step, y, count, it, mask, false, [&](int, UInt32& word, float w, float k) {
    // The core's weight is 1: it gets the whole volume.
    float v = m->volume * w;
    if (m->resist) v = -v;
    word = as_word(as_float(word) + v * k);
  });
}

void liquid_ink_layer::AddEraseMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count,
                                              ScanLineIter& it, const UInt32* mask) {
  for_span(m, x, step, y, count, it, mask, false, [&](int, UInt32& word, float w, float k) {
    const float h = as_float(word);
    word = as_word(h + (kNoInk - h) * (m->volume * w) * k);
  });
}

void liquid_ink_layer::AddSoftenMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count,
                                               ScanLineIter& it, const float* blurred, const UInt32* mask) {
  for_span(m, x, step, y, count, it, mask, false, [&](int i, UInt32& word, float w, float k) {
    const float v = m->resist ? -w : w;
    const float h = as_float(word);
    word = as_word(h + (blurred[i] - h) * v * k);
  });
}

void liquid_ink_layer::AddColorMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count,
                                              ScanLineIter& it, const UInt32* mask, UInt32 colour, float strength) {
  for_span(m, x, step, y, count, it, mask, true, [&](int, UInt32& pixel, float w, float k) {
    pixel = TransMix(colour, pixel, mix_amount(w, k, strength));
  });
}

void liquid_ink_layer::AddColorSoftenMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y,
                                                    SInt16 count, ScanLineIter& it, const UInt32* blurred,
                                                    const UInt32* mask, float strength) {
  for_span(m, x, step, y, count, it, mask, true, [&](int i, UInt32& pixel, float w, float k) {
    pixel = TransMix(blurred[i], pixel, mix_amount(w, k, strength));
  });
}

// ---------------------------------------------------------------------------------------------------------
// Add operations

void liquid_ink_layer::AddHeightMetaball(metaball* m) {
  for_metaball_rows(this, m, depth_db, [&](SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const UInt32* mask) {
    AddHeightMetaballVector(m, x, 1, y, w, it, mask);
  });
}

void liquid_ink_layer::AddEraseMetaball(metaball* m) {
  for_metaball_rows(this, m, depth_db, [&](SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const UInt32* mask) {
    AddEraseMetaballVector(m, x, 1, y, w, it, mask);
  });
}

void liquid_ink_layer::AddColorMetaball(metaball* m, UInt32 colour, float strength) {
  // Colour is measured from pixel centres: half a pixel more radius reaches the same pixels as the height.
  m->radius += 0.5f;
  Synchronize(m);
  if (!m->resist) {
    for_metaball_rows(this, m, second_db, [&](SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const UInt32* mask) {
      AddColorMetaballVector(m, x, 1, y, w, it, mask, colour, strength);
    });
  }
  m->radius -= 0.5f;
  Synchronize(m);
}

void liquid_ink_layer::AddSoftenMetaball(metaball* m, float amount) {
  soften_under<CFloatLayer>(this, m, depth_db, amount,
                            [&](const metaball* use, SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const float* blur,
                                const UInt32* mask) { AddSoftenMetaballVector(use, x, 1, y, w, it, blur, mask); });
}

void liquid_ink_layer::AddColorSoftenMetaball(metaball* m, float amount, float strength) {
  soften_under<CPixelLayer>(this, m, second_db, amount,
                            [&](const metaball* use, SInt16 x, SInt16 y, SInt16 w, ScanLineIter& it, const CPix* blur,
                                const UInt32* mask) {
                              AddColorSoftenMetaballVector(use, x, 1, y, w, it, blur, mask, strength);
                            });
}

// ---------------------------------------------------------------------------------------------------------
// Placing metaballs

void liquid_ink_layer::RenderLiquidInk(float x, float y, float radius, UInt32 colour, float amount, Rect& dirty) {
  const BrushDefinition& d = engine_bdef();
  metaball m;
  m.x = x;
  m.y = y;
  m.radius = radius;
  m.smoothness = d.smoothness;
  m.volume = d.volume * amount;
  m.resist = false;
  Synchronize(&m);
  PretouchTiles(x, y, radius);
  bool first = true;
  place_with_aliases(this, m, d.liquid_ink_type, InkAmounts{colour, amount, 10.0f * amount, 10.0f * amount}, dirty,
                     first);
}

void liquid_ink_layer::RenderLiquidInkVector(TVectorizationState* vs, BrushTrackingState* cur, TBristlePoint* bristle,
                                             float, float, float, UInt32 colour, Rect* out) {
  Rect dirty = kEmptyInkRect;
  const BrushDefinition& d = engine_bdef();
  const BrushSavePnt& P = *cur->point;
  // The animator is evaluated on a copy of the state whose point moves with the metaballs.
  BrushSavePnt moving = P;
  BrushTrackingState copy = *cur;
  copy.point = &moving;

  const double px = P.x / 65536.0, py = P.y / 65536.0, pz = P.pressure / 65536.0;
  const double dx = px - vs->x, dy = py - vs->y;
  const double L = std::sqrt(dx * dx + dy * dy);
  double remaining = L;
  SInt32 count = 0;
  // A segment of no length has no direction: nothing is placed on it.
  if (L > 0.0) {
    const double ux = dx / L, uy = dy / L, dz = (pz - vs->pressure) / L;
    double sx = vs->x, sy = vs->y, z0 = vs->pressure;
    const float fraction = d.bristle_fraction > 0.0f ? d.bristle_fraction : kDefaultBristleFraction;
    const SInt16 type = d.liquid_ink_type;
    const float strength = static_cast<float>((pBSR != nullptr ? pBSR->opacity : 0x10000) * (1.0 / 65536.0));
    picture* source = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : clone_source;
    bool first = true;
    while (vs->width < remaining && count <= kMostMetaballsPerSegment) {
      const double advance = vs->width;
      const double x = sx + advance * ux, y = sy + advance * uy, z = z0 + advance * dz;
      float R = fraction * d.feature_size * bristle->width;
      if (R < kSmallestBristleRadius) R = kSmallestBristleRadius;
      const double rest = remaining - advance;
      vs->width = d.advance * R;

      metaball m;
      m.x = static_cast<float>(x);
      m.y = static_cast<float>(y);
      m.radius = static_cast<float>((1.0f - d.random_size) + d.random_size * urand()) * R;
      m.smoothness = d.smoothness;

      moving.x = DoubleToFixed(x);
      moving.y = DoubleToFixed(y);
      moving.pressure = toolbox_detail::TruncToInt32(z * 65536.0 + 0.5);
      const float F = d.volume_animator == kAnimatorNone
                          ? 1.0f
                          : static_cast<float>(get_animation_fraction(d.volume_animator,
                                                                      (d.behavior_flags & kVolumeInvert) != 0,
                                                                      d.direction_volume, 0, &copy,
                                                                      kVolumeController) *
                                               (1.0 / 65536.0));
      const float V = d.volume * (d.min_volume + (1.0f - d.min_volume) * F);
      if (d.clone_sample && source != nullptr) colour = clone_colour(*bristle, source);
      m.volume = static_cast<float>(bristle->volume * V *
                                    ((1.0f - d.random_volume) + d.random_volume * urand()));
      m.resist = false;
      Synchronize(&m);

      const float later = static_cast<float>(10.0 * pz);
      const InkAmounts amounts{colour, strength, static_cast<float>(10.0 * z), later};
      place_with_aliases(this, m, type, amounts, dirty, first);

      sx = x;
      sy = y;
      z0 = z;
      remaining = rest;
      ++count;
    }
  }
  vs->width -= static_cast<float>(remaining);
  vs->x = static_cast<float>(px);
  vs->y = static_cast<float>(py);
  vs->pressure = static_cast<float>(pz);
  vs->tilt = static_cast<float>(P.tilt / 65536.0);
  vs->bearing = static_cast<float>(P.bearing / 65536.0);
  vs->wheel = static_cast<float>(P.wheel / 65536.0);
  if (count == 0) dirty = kEmptyInkRect;
  if (out != nullptr) *out = dirty;
}

// ---------------------------------------------------------------------------------------------------------
// Pretouching

namespace {

void pretouch(liquid_ink_layer* l, float left, float top, float right, float bottom, float radius) {
  const float grow = radius * (1.0f + engine_bdef().smoothness);
  Rect box{TrueFloor(top - grow), TrueFloor(left - grow), TrueCeiling(bottom + grow), TrueCeiling(right + grow)};
  for (SInt16 selector : {4, 1, 0}) {
    contextinfo context;
    context.target = l;
    context.selector = selector;
    context.rect = &box;
    for_all_tiles_touching_rect(&context, liquid_ink_layer::touch_rect_tile_proc);
  }
}

}  // namespace

void liquid_ink_layer::PretouchTiles(TSpeckleDef const& set, float radius) {
  if (set.bristles == nullptr || set.count <= 0) return;
  float left = set.bristles[0].x0, right = left, top = set.bristles[0].y0, bottom = top;
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& b = set.bristles[i];
    left = std::min({left, b.x0, b.x1});
    right = std::max({right, b.x0, b.x1});
    top = std::min({top, b.y0, b.y1});
    bottom = std::max({bottom, b.y0, b.y1});
  }
  pretouch(this, left, top, right, bottom, radius);
}

void liquid_ink_layer::PretouchTiles(float x, float y, float radius) { pretouch(this, x, y, x, y, radius); }

void liquid_ink_layer::touch_rect_tile_proc(contextinfo* context, tileinfo* tile) {
  if (glbFunc.save_tile_for_undo == nullptr) return;
  const UInt8 undo = glbTinvolo.main_drawing_undo != nullptr ? *glbTinvolo.main_drawing_undo : main_drawing_undo;
  if (context->selector == 0) {
    auto* l = static_cast<liquid_ink_layer*>(context->target);
    glbFunc.save_tile_for_undo(l->image, tile->tile_column, tile->tile_row, undo == 1, 0);
  } else if (context->selector == 2) {
    glbFunc.save_tile_for_undo(tile->walk_databases[0], tile->tile_column, tile->tile_row, undo, 0);
  }
}
