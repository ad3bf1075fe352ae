/*
 * Paints strokes whose bristles each carry a colour and a load of paint, and trade both with the
 * canvas under their tips. PaintFirstPoint has to come first: it sets the stroke's rates and gives
 * each bristle its load and first canvas sample. PaintNextPoint cuts a long move into sub-steps
 * through PaintSegment, which calls it again for each, and passes a short one to
 * PaintNextPoint_Parallel. There a bristle mixes its colour with the sample kept from the step
 * before, draws its segment, then samples the canvas for the next step. EndStroke can hand the
 * bristles' final colours to the host as a map.
 */
#include "engine/brushes/bristle_blend/bristle_blend_brush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/media/common/toggle_alpha.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

using namespace bristle_step;

namespace {

// Sub-steps of one step are counted in an int; a step needing more is cut into this many, each of which
// is cut again when it paints.
constexpr double kMostSubSteps = 65536.0;

// A noise lattice coordinate, (int)((w + 1) x 4 x 65536 + 0.5), held inside the int range (a value
// that is not a number reads the origin).
SInt32 lattice(double w) {
  // w = -1 gives 0 and w = 0 gives 262144, so one unit of w spans 262144. The limits are tested on
  // the double because converting an out-of-range double to an int is undefined.
  const double c = (w + 1.0) * 4.0 * 65536.0 + 0.5;
  if (!(c > std::numeric_limits<SInt32>::min())) return c == c ? std::numeric_limits<SInt32>::min() : 0;
  if (!(c < std::numeric_limits<SInt32>::max())) return std::numeric_limits<SInt32>::max();
  return static_cast<SInt32>(c);
}

// Adds as unsigned, so a seed that grows by 1000000 with every stroke wraps round, where signed
// overflow would be undefined.
SInt32 wrapping_add(SInt32 a, SInt32 b) { return static_cast<SInt32>(static_cast<UInt32>(a) + static_cast<UInt32>(b)); }

// Without a generator the result is 0.5, so a draw centred by subtracting 0.5 comes to 0 and
// leaves its value unvaried.
float uniform(CRandom* random) { return random != nullptr ? random->URandom() : 0.5f; }

bool has_clone_source() { return glbTinvolo.clone_source != nullptr && *glbTinvolo.clone_source != nullptr; }

}  // namespace

CBrush* CBristleBlendBrush::Create(CBrushType type, CBrushGlobals* globals) {
  return MakeInitialised<CBristleBlendBrush>(type, globals);
}

CBristleBlendBrush::CBristleBlendBrush(CBrushType type, CBrushGlobals* globals) : CBristleBrush(type, globals) {}

CBristleBlendBrush::~CBristleBlendBrush() = default;

// The seed shifts the clump noise. PaintFirstPoint adds 1000000 before a stroke reads it, so the
// first stroke after Reset(0) uses 1000000.
void CBristleBlendBrush::Reset(int seed) { noise_seed = seed; }

// Draws no segment: it settles the rates for the stroke and prepares each bristle. The bias is
// drawn before the load spread, and both come from the shared generator, so adding or moving a
// draw changes every later one.
void CBristleBlendBrush::PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) {
  if (set_.shape == nullptr || set_.bristles == nullptr || set_.vectors == nullptr) return;
  if (cur == nullptr || cur->point == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CStrokeData before, now;
  ConvertTrackingState(prev, &before);
  ConvertTrackingState(cur, &now);

  dirty_mode = d.oil_dirty_mode;
  load_base = 3.0 * d.oil_load;
  viscosity_rate = 0.01 * d.oil_viscosity;
  blend_rate = d.oil_blend * 0.2f;
  wet_rate = 0.1 * d.oil_wetness;
  // The fifth power makes the rate fall steeply: a trail-off of 0 gives 0.1005, 0.5 gives about
  // 0.0036 and 1 gives 0.0005. The added 0.0005 keeps a nearly dry bristle losing paint even at 1.
  trail_rate = 0.1 * std::pow(1.0 - d.oil_trailoff, 5.0) + 0.0005;
  noise_seed = wrapping_add(noise_seed, 1000000);

  CRandom* random = globals != nullptr ? globals->random : nullptr;
  const bool clone = d.clone_sample != 0;
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    BrushSavePnt local = *cur->point;
    local.x = to_fixed(b.x1);
    local.y = to_fixed(b.y1);
    b.blend_bias = static_cast<float>(0.9 * uniform(random) + 0.1);
    double opacity = 1.0;
    UInt32 c = 0;
    // The top byte of the host's colour word scales the load and is masked out of the colour: 0x80
    // gives 128/255, about half the paint.
    if (external_start_colour(b.nx, b.ny, c)) {
      b.base_color = pixel_of(c & 0x00FFFFFFu);
      b.color = b.base_color;
      opacity = static_cast<float>(c >> 24) * (1.0f / 255.0f);
    }
    const float spread = (uniform(random) - 0.5f) * d.oil_bristling;
    // With an oil load of 0.5 and a bristling of 1, load_base is 1.5 and a bristle of amount 1
    // starts between 0.75 and 2.25. A load above 1 is a reserve: painting caps its strength at 1,
    // but the surplus has to be used up before the stroke fades.
    b.load = static_cast<float>((load_base + load_base * spread) * b.amount * opacity);
    UInt32 p = SampleCanvasPaint(&local, clone);
    if (clone) {
      // A tip that starts off the picture samples nothing (the word 0, black): a cloning bristle takes the
      // clone source's colour nearest to it instead, so strokes begun at the edge lay no black paint.
      if (p == 0 && has_clone_source()) p = clone_pickup(b.x1, b.y1) | kPixelMaskByte;
      b.well_color = GetRandomColor(p);
      b.base_color = b.well_color;
      b.color = b.base_color;
    } else {
      // Only the sample is stored here. The bristle's own colour stays as it is and first meets
      // this sample in the blend of the next step.
      b.well_color = pixel_of(p);
    }
    if (cbrush_do_depth)
      b.depth.Put(glbFunc.pb_get_tmap_dd != nullptr ? glbFunc.pb_get_tmap_dd(pic, local.x, local.y) : 0x8000);
    // The first segment has no earlier one to join, and the old tip starts on the new one so that
    // the next step draws and lags from here.
    b.line_valid = 0;
    b.x0 = b.x1;
    b.y0 = b.y1;
  }
}

void CBristleBlendBrush::PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) {
  if (set_.shape == nullptr || set_.bristles == nullptr || set_.vectors == nullptr) return;
  if (cur == nullptr || cur->point == nullptr) return;
  CAntiAliasedLine* line = GetLine();
  if (line == nullptr) return;
  line->PreloadTiles(set_, cbrush_do_depth != 0);
  CStrokeData A, B;
  ConvertTrackingState(prev, &A);
  ConvertTrackingState(cur, &B);
  // The rectangle is cleared on entry, so it covers this call alone; a caller that gathers several
  // steps must pass a fresh one each time.
  dirty.Nullify();
  const double radius = engine_bdef().radius;
  const double threshold = segment_factor * radius;
  const float dx = B.x - A.x, dy = B.y - A.y;
  const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy));
  // Without a positive radius there is nothing to measure sub-steps by: the step is painted whole.
  if (radius > 0.0 && prev != nullptr && prev->point != nullptr && length > threshold)
    PaintSegment(prev, cur, length, flag, dirty);
  else
    PaintNextPoint_Parallel(prev, cur, flag, dirty, globals, &B);
  line->UnlockTiles();
}

void CBristleBlendBrush::PaintSegment(BrushTrackingState* prev, BrushTrackingState* cur, double length, bool flag,
                                      CRect& dirty) {
  // A move of 2.7 thresholds gives 3.2, cut to 3 and raised to 4 parts of 0.675 threshold each.
  // Each part is thus shorter than the threshold and PaintNextPoint paints it whole, unless the
  // count was capped.
  const double parts = length / (engine_bdef().radius * segment_factor) + 0.5;
  const SInt32 n = parts >= 0.0 ? static_cast<SInt32>(std::min(parts, kMostSubSteps)) + 1 : 1;
  const double step = length / n;
  // A tracking state only points to its point, so both copies get points of their own; otherwise
  // interpolating would write into the caller's.
  BrushSavePnt previous_point = *prev->point, working_point = *cur->point;
  BrushTrackingState previous = *prev, working = *cur;
  previous.point = &previous_point;
  working.point = &working_point;
  const bool deformable = use_deformable_brush();
  for (SInt32 i = 0; i < n; ++i) {
    InterpolateBrushTrackingState(prev, cur, &working, ((i + 1) * step) / length);
    ComputeBristles(&previous, &working, false);
    if (deformable) UpdateDeformableMedia(set_, &working, false);
    // PaintNextPoint clears the rectangle it is given, so each sub-step fills its own and is then
    // added to the total.
    CRect part;
    part.Nullify();
    PaintNextPoint(&previous, &working, flag, part);
    add_rect(dirty, part);
    // The assignment also copies the pointer to working_point. Without pointing it back, the next
    // interpolation would move both ends of the sub-step together.
    previous = working;
    previous_point = working_point;
    previous.point = &previous_point;
  }
}

// Writes the velocity, dx, dy and the point; the other fields of `out` keep what the caller put
// there. `out` must already have a point, since the result is stored through it.
void CBristleBlendBrush::InterpolateBrushTrackingState(BrushTrackingState* a, BrushTrackingState* b,
                                                       BrushTrackingState* out, double t) {
  // Mixed in double and truncated toward zero: from 10 to 21 at t = 0.25 gives 12.75, stored as
  // 12.
  auto mix = [t](SInt32 from, SInt32 to) { return static_cast<SInt32>(from * (1.0 - t) + to * t); };
  out->velocity = mix(a->velocity, b->velocity);
  out->dx = mix(a->dx, b->dx);
  out->dy = mix(a->dy, b->dy);
  const BrushSavePnt& p = *a->point;
  const BrushSavePnt& q = *b->point;
  *out->point = BrushSavePnt{mix(p.x, q.x),
                             mix(p.y, q.y),
                             mix(p.carried, q.carried),
                             mix(p.pressure, q.pressure),
                             mix(p.tilt, q.tilt),
                             mix(p.bearing, q.bearing),
                             mix(p.wheel, q.wheel),
                             mix(p.rotation, q.rotation)};
}

// Bristles are worked in order, each one finished before the next. Within a bristle the tip must
// be final before the segment is drawn and the canvas sampled, since both use it.
void CBristleBlendBrush::PaintNextPoint_Parallel(BrushTrackingState* prev, BrushTrackingState* cur, bool flag,
                                                 CRect& dirty, CBrushGlobals* g, CStrokeData* now) {
  const BrushDefinition& d = engine_bdef();
  CAntiAliasedLine* L = GetLine();
  if (L == nullptr) return;
  CRandom* random = g != nullptr ? g->random : nullptr;
  const StepFactors step = step_factors(prev, cur);
  const double radius = d.radius;
  const bool clump = d.oil_clumpiness > 0.0f && radius > 0.0;
  const double clump_gain = static_cast<double>(d.oil_clumpiness) + 0.25;
  const bool deformable = use_deformable_brush();
  const bool clone = d.clone_sample != 0;
  const bool clone_source = has_clone_source();
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    lag_and_jitter(b, step, random);
    if (clump) {
      // The tip moves up the noise field's slope, the slope capped from above only.
      constexpr double e = 0.01;
      // The offset from the tip to the brush centre in radii, so the noise pattern scales with the
      // brush.
      const double u = static_cast<double>(now->x - b.x1) * (1.0 / radius);
      const double v = static_cast<double>(now->y - b.y1) * (1.0 / radius);
      const double n1 = GetClumpNoise(u - e, v, 0.0), n2 = GetClumpNoise(u + e, v, 0.0);
      const double n3 = GetClumpNoise(u, v + e, 0.0), n4 = GetClumpNoise(u, v - e, 0.0);
      // With a radius of 20 and a clumpiness of 0.75 the gain is 1, so the cap limits the positive
      // shift to 20 x 0.01 = 0.2 pixel a step on each axis.
      const double gx = std::min(n2 - n1, 0.01), gy = std::min(n3 - n4, 0.01);
      b.x1 = static_cast<float>(b.x1 + radius * gx * clump_gain);
      b.y1 = static_cast<float>(b.y1 + radius * gy * clump_gain);
    }
    const double a = b.load > 1.0f ? 1.0 : static_cast<double>(b.load);
    const float o = static_cast<float>(d.opacity * a);
    float o0 = o * step.opacity_prev, o1 = o * step.opacity_cur;
    if (deformable) o0 *= b.contact, o1 *= b.contact;
    // Kept before the blend changes the colour, so the segment runs from the old colour to the new
    // one without a jump where it joins the last.
    const CPixel c0 = b.color;
    CRect R;
    R.Nullify();
    UInt32 D = 0x8000;
    if (cbrush_do_depth) {
      set_depth_amount(cur);
      // The line is given the address of D, so D is read again only after this black pass: it is
      // then the depth sample of the drawn segment and the bristle's depth for the next.
      L->SetColor(&D);
      L->PictureLineTo(b.x0, b.y0, o0, pixel_of(kPixelBlack), b.x1, b.y1, o1, pixel_of(kPixelBlack), R, true, true,
                       true);
    }
    // When cloning, each blend starts afresh from the source colour under the tip; otherwise it
    // starts from the bristle's own colour, so picked-up colour builds up along the stroke.
    const UInt32 base = clone && clone_source ? clone_pickup(b.x1, b.y1) : b.color.Get();
    const double m = RandomMix(b.blend_bias, 1.0 - d.oil_bristling) - 0.5;
    // With m between -0.5 and 0.5 the rate varies by at most an eighth: a blend rate of 0.2 stays
    // between 0.175 and 0.225.
    const double k = blend_rate + 0.25 * (blend_rate * m);
    // The top byte of the last sample tells how much paint lay there, so bare canvas gives 0 and
    // leaves the bristle's colour alone.
    const float paint = static_cast<float>(b.well_color.Get() >> 24) * (1.0f / 255.0f);
    const float f = static_cast<float>(k * paint);
    if (f > 0.0f) b.color = pixel_of(mix_colors_float(base, b.well_color.Get(), f) & 0x00FFFFFFu);
    draw_bristle_segment(L, b, o0, o1, c0, D, R, flag, cur);

    // Paint exchange with the canvas under the new tip.
    BrushSavePnt tip = *cur->point;
    tip.x = to_fixed(b.x1);
    tip.y = to_fixed(b.y1);
    const UInt32 s = SampleCanvasPaint(&tip, clone);
    const float q = static_cast<float>(s >> 24) * (1.0f / 255.0f);
    const float held = b.amount * q;
    // q is the coverage under the tip and r the bristle's fill relative to its amount. More paint
    // below than on the bristle loads it, less unloads it, and equal amounts leave it as it is.
    const double r = b.amount > 0.0f ? a / b.amount : 1.0;
    if (q > r && held > a) {
      if (a < static_cast<double>(1e-6f)) b.color = pixel_of(s);
      const double mix = RandomMix(b.blend_bias, d.oil_bristling);
      // With an amount of 0.8, a load of 0.2, full coverage, a mix of 0.5 and a wet rate of 0.1
      // the load gains 0.04 and becomes 0.24. It is never raised past `held`.
      b.load = static_cast<float>(std::min(static_cast<double>(held), b.load + held * mix * wet_rate));
    } else if (q < 1.0f && a > 0.0 && q < r) {
      // Thinly covered canvas drains faster: a coverage of 0.5 doubles the loss, and 0.1 or less
      // takes ten times, which also avoids dividing by zero.
      const double z = q <= 0.1 ? 10.0 : 1.0 / q;
      // Below a quarter full the trail rate takes over, so the trail-off setting decides how long
      // the end of the stroke lingers.
      const double rate = r < 0.25 ? trail_rate : viscosity_rate;
      const double mix = RandomMix(b.blend_bias, d.oil_bristling);
      const double left = b.load - mix * z * rate;
      b.load = left < 0.0 ? 0.0f : static_cast<float>(left);
    }
    // Stored after the exchange, for the next step's blend; this step's blend used the previous
    // sample.
    b.well_color = pixel_of(s);
    if (cbrush_do_depth) b.depth.Put(D);
    add_rect(dirty, R);
    b.x0 = b.x1;
    b.y0 = b.y1;
  }
}

// Returns the colour under a 16.16 point with its coverage in the top byte, or 0 when the point is
// off the picture. The clone, composited and mask reads set kPixelMaskByte whatever lies there;
// only a layer read directly reports its own alpha.
UInt32 CBristleBlendBrush::SampleCanvasPaint(BrushSavePnt* point, bool clone) {
  picture* P = pic;
  if (P == nullptr || point == nullptr) return 0;
  // The shift rounds down, so -0.5 becomes -1 and is rejected instead of reading column or row 0.
  SInt16 x = static_cast<SInt16>(point->x >> 16), y = static_cast<SInt16>(point->y >> 16);
  if (x < 0 || x >= P->width || y < 0 || y >= P->height) return 0;

  if (clone) {
    if (P->is_canvas == 0) {
      x = static_cast<SInt16>(x + P->offset_h);
      y = static_cast<SInt16>(y + P->offset_v);
    }
    picture* source = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
    if (auto* cv = dynamic_cast<canvas*>(source); cv != nullptr && glbFunc.load_pixel_composited != nullptr)
      return glbFunc.load_pixel_composited(cv, x, y) | kPixelMaskByte;
    return (glbFunc.load_pixel != nullptr ? glbFunc.load_pixel(source, x, y) : 0) | kPixelMaskByte;
  }

  auto* item = dynamic_cast<layer*>(P);
  if (pBSR->sample_canvas) {
    // The canvas as it shows here: what lies below the layer, with the layer's pixel merged onto it.
    SInt16 bx = static_cast<SInt16>(x + P->offset_h), by = static_cast<SInt16>(y + P->offset_v);
    if (bx < 0 || bx >= P->width || by < 0 || by >= P->height) bx = x, by = y;
    UInt32 result = 0;  // a reader that writes nothing leaves an empty backdrop
    canvas* below = glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : nullptr;
    if (glbFunc.pb_get_composited_below_floater != nullptr && below != nullptr)
      glbFunc.pb_get_composited_below_floater(below, P, by, bx, 1, &result);
    UInt32 own = 0;
    RIP_pb_get(P->image, y, x, 1, &own);
    IRIP* raster = RIP_instance();
    if (item == nullptr) {
      result = own;
    } else if (glbFunc.float_combine_setup != nullptr && raster != nullptr) {
      // The layer and the coordinates are set before the merge procedure is fetched and run. If
      // there is none, the backdrop is returned without the layer's pixel.
      glbFunc.float_combine_setup(item, false);
      raster->SetCombineCoordinates(x, y);
      if (MergeProc merge = raster->GetFloatCombineProc()) merge(&result, &own, 1);
    }
    return result | kPixelMaskByte;
  }

  if (mask != nullptr && mask->type >= 2 && mask->type <= 4 && mask->mask != nullptr) {
    UInt32 value = 0;
    RIP_pb_get_mask(mask->mask->plane, y, x, 1, &value, 3, false);
    // The mask value comes from the top byte and is repeated in the three colour bytes, so a
    // bristle on a mask picks up grey: 0x80 reads as 0x808080.
    const UInt32 m = value >> 24;
    return kPixelMaskByte | m << 16 | m << 8 | m;
  }

  UInt32 own = 0;
  RIP_pb_get(P->image, y, x, 1, &own);
  return item != nullptr ? ToggleAlpha(own) : own | kPixelMaskByte;
}

double CBristleBlendBrush::GetClumpNoise(double u, double v, double) const {
  // The seed moves both coordinates, so each stroke clumps in another part of the same field:
  // 1000000 is about 3.8 radii of travel.
  const SInt32 X = wrapping_add(noise_seed, lattice(u)), Y = wrapping_add(noise_seed, lattice(v));
  return noise.SNoise(X, Y) / 65535.0;
}

// Weighs the fixed value v by w against a fresh draw: w = 1 gives v itself, w = 0 the draw alone.
// It draws in either case, so the weight does not alter the random sequence.
double CBristleBlendBrush::RandomMix(double v, double w) {
  CRandom* random = globals != nullptr ? globals->random : nullptr;
  return v * w + (1.0 - w) * static_cast<double>(uniform(random));
}

CPixel CBristleBlendBrush::GetBrushColor(double x, double y) const {
  if (set_.shape == nullptr || set_.bristles == nullptr || set_.vectors == nullptr) return pixel_of(kPixelBlack);
  const double u = 2.0 * x - 1.0, v = 2.0 * y - 1.0;
  // x and y from 0 to 1 map to -1 to 1, where two points are at most 8 apart squared, so 10 lies
  // beyond any bristle in that square. On a tie the earlier bristle wins.
  double best = 10.0;
  SInt32 nearest = 0;
  for (SInt32 i = 0; i < set_.count; ++i) {
    const double du = set_.bristles[i].nx - u, dv = set_.bristles[i].ny - v;
    const double d2 = du * du + dv * dv;
    if (d2 < best) {
      best = d2;
      nearest = i;
    }
  }
  return set_.bristles[nearest].color;
}

void CBristleBlendBrush::EndStroke(CRect& dirty) {
  if (use_deformable_brush()) {
    DeformableMediaEndStroke(set_, dirty);
    Update(dirty, false);
    UpdateDeformableMedia(set_, nullptr, false);
  }
  if (dirty_mode && glbFunc.store_blend_record != nullptr) {
    // Sampled row by row at i / side, so the positions run from 0 to just under 1. The buffer is
    // freed when this block ends, so the host cannot keep the pointer.
    std::vector<UInt32> map(kBlendColourMapSide * kBlendColourMapSide);
    for (int j = 0; j < kBlendColourMapSide; ++j)
      for (int i = 0; i < kBlendColourMapSide; ++i)
        map[j * kBlendColourMapSide + i] =
            GetBrushColor(i / static_cast<double>(kBlendColourMapSide), j / static_cast<double>(kBlendColourMapSide))
                .Get();
    glbFunc.store_blend_record(map.data());
  }
  FinishStroke(dirty);
}
