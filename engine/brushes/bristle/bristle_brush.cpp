#include "engine/brushes/bristle/bristle_brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/blue_noise_points.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/picture/model/picture_model.h"

namespace {

constexpr int kMaxBristles = 10000;

}  // namespace

using namespace bristle_step;

CBrush* CBristleBrush::Create(CBrushType type, CBrushGlobals* globals) {
  return MakeInitialised<CBristleBrush>(type, globals);
}

CBristleBrush::CBristleBrush(CBrushType type, CBrushGlobals* globals)
    : CBrush(type, globals), threads_(omp_get_max_threads_t<SInt32>()) {
  set_.Init();
  set_.mean_spacing = 0.0f;
  set_.shape_density = 0.0f;
}

CBristleBrush::~CBristleBrush() {
  SMmfree(reinterpret_cast<char*>(set_.shape));
  SMmfree(reinterpret_cast<char*>(set_.bristles));
  SMmfree(reinterpret_cast<char*>(set_.vectors));
  set_.Init();
  if (lines_ != nullptr) {
    for (SInt32 i = 0; i < threads_; ++i) delete lines_[i];
    delete[] lines_;
    lines_ = nullptr;
  }
  TerminateDeformableMedia();
}

bool CBristleBrush::Init() {
  set_.Init();
  const auto table = speckle_point_set();
  set_.shape_count = static_cast<SInt16>(table.size());
  set_.shape = reinterpret_cast<TShapePoint*>(SMmalloc(static_cast<SInt32>(sizeof(TShapePoint)) * set_.shape_count));
  if (set_.shape == nullptr) return false;
  double sum = 0.0;
  for (SInt16 i = 0; i < set_.shape_count; ++i) {
    set_.shape[i] = {static_cast<float>(table[i].x) / 4294967296.0f, static_cast<float>(table[i].y) / 4294967296.0f};
    sum += std::sqrt(static_cast<double>(table[i].d2) / 4294967296.0);
  }
  set_.mean_spacing = static_cast<float>(sum / set_.shape_count);
  set_.shape_density = std::sqrt(static_cast<float>(set_.shape_count));
  return true;
}

void CBristleBrush::SetUp() {
  DoSetUp();
  if (use_deformable_brush()) {
    const BrushDefinition& d = engine_bdef();
    InitializeDeformableMedia(set_, d.dab_type, d.oil_profile, d.dm_fanness, d.dm_roundness, d.dm_profile, d.dm_length,
                              d.dm_rigidity, d.dm_friction, d.dm_height_min);
  }
}

void CBristleBrush::DoSetUp() {
  if (set_.shape == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CRandom* random = globals != nullptr ? globals->random : nullptr;
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const SInt32 saved_crandom = random != nullptr ? random->GetSeed() : 0;

  double F = d.feature_size;
  if (d.use_feature_map) {
    double t = 0.0;
    if (d.max_feature_rad > d.min_feature_rad)
      t = (static_cast<double>(d.radius) - d.min_feature_rad) / (static_cast<double>(d.max_feature_rad) - d.min_feature_rad);
    F = std::max<double>(d.min_feature_map + t * (static_cast<double>(d.max_feature_map) - d.min_feature_map),
                         d.min_feature_map);
  }
  if (F == 0.0) F = 0.1;
  hair_spacing_ = static_cast<float>(F);
  const double T = F / set_.mean_spacing;
  double r = d.radius / T;
  double r2 = r * r;
  double k = 1.0 / d.radius;
  // The expected count is compared before any conversion: a huge or NaN value shrinks the footprint too.
  const double n = std::floor(r2 * std::numbers::pi * set_.shape_count + 0.5);
  if (!(n <= kMaxBristles)) {
    r2 = kMaxBristles / (set_.shape_count * std::numbers::pi);
    r = std::sqrt(r2);
    k = 1.0 / (r * T);
  }
  const SInt16 m = trueceiling(static_cast<float>(r - 0.5));

  // The pattern points inside the footprint, in copy-row, copy-column, table order. They depend on the
  // footprint only: a brush laid out again at the same size (at the end of every stroke) keeps them.
  if (!(footprint_.shape == set_.shape && footprint_.shape_count == set_.shape_count && footprint_.r2 == r2 &&
        footprint_.m == m)) {
    footprint_.points.clear();
    for (int oy = -m; oy <= m; ++oy)
      for (int ox = -m; ox <= m; ++ox)
        for (SInt16 i = 0; i < set_.shape_count; ++i) {
          const double u = set_.shape[i].x + ox - 0.5, v = set_.shape[i].y + oy - 0.5;
          const double d2 = u * u + v * v;
          if (!(d2 < r2)) continue;
          const double s = std::sqrt(d2 / r2);
          const double f = std::min(1.0, 5.0 * (1.0 - s));
          if (f > 0.0) footprint_.points.push_back({u, v, s, f});
        }
    footprint_.shape = set_.shape;
    footprint_.shape_count = set_.shape_count;
    footprint_.r2 = r2;
    footprint_.m = m;
  }
  const SInt32 count = static_cast<SInt32>(footprint_.points.size());

  SMmfree(reinterpret_cast<char*>(set_.bristles));
  SMmfree(reinterpret_cast<char*>(set_.vectors));
  set_.bristles = nullptr;
  set_.vectors = nullptr;
  set_.count = std::max<SInt32>(count, 1);
  const unsigned long long bytes =
      static_cast<unsigned long long>(set_.count) * (sizeof(TBristlePoint) + sizeof(TVectorizationState));
  if (glbFunc.RIP_memory_prep != nullptr) glbFunc.RIP_memory_prep(bytes);
  set_.bristles = reinterpret_cast<TBristlePoint*>(SMmalloc(static_cast<SInt32>(sizeof(TBristlePoint) * set_.count)));
  if (set_.bristles != nullptr) {
    set_.vectors = reinterpret_cast<TVectorizationState*>(
        SMmalloc(static_cast<SInt32>(sizeof(TVectorizationState) * set_.count)));
    const bool spray = IsBristleSpray() && !use_deformable_brush();
    const RandomColour vary;
    const RandomColour::Repeated vary_fore(vary, foreground());
    auto place = [&](TBristlePoint& b, double u, double v, double s, double f) {
      b = TBristlePoint{};
      b.dx = static_cast<float>(u * T);
      b.dy = static_cast<float>(v * T);
      if (spray && std::isfinite(k)) b.dx = static_cast<float>(b.dx * k), b.dy = static_cast<float>(b.dy * k);
      if ((u != 0.0 || v != 0.0) && static_cast<float>(r) > 1e-6f) {
        b.nx = static_cast<float>(u / r);
        b.ny = static_cast<float>(v / r);
      }
      const float draw = random != nullptr ? random->URandom() : 0.5f;
      b.amount = std::max(0.0f, static_cast<float>(f - 0.5 * draw));
      b.distance = static_cast<float>(s);
      b.color = pixel_of(vary_fore());
      b.base_color = b.color;
      b.volume = static_cast<float>((1.0 - d.bristle_random_volume) + d.bristle_random_volume * urand());
      double w = (1.0 - d.bristle_random_size) + d.bristle_random_size * urand();
      if (w < static_cast<double>(0.1f)) w = 0.1f;
      b.width = static_cast<float>(w);
      b.depth.Put(0x8000);
      b.contact = 1.0f;
    };
    for (SInt32 i = 0; i < count; ++i) {
      const FootprintPoint& q = footprint_.points[static_cast<size_t>(i)];
      place(set_.bristles[i], q.u, q.v, q.s, q.f);
    }
    if (count == 0) place(set_.bristles[0], 0.0, 0.0, 0.0, 1.0);
  }
  seed = saved_seed;
  random_going = saved_going;
  if (random != nullptr) random->SetSeed(saved_crandom);
}

void CBristleBrush::SetUpStroke(picture* p, canvas* c, mask_entry* m) {
  pic = p;
  buffer = c;
  mask = m;
  const CRect clip(0, 0, p != nullptr ? p->height : 0, p != nullptr ? p->width : 0);
  if (lines_ != nullptr) {
    for (SInt32 i = 0; i < threads_; ++i) delete lines_[i];
    delete[] lines_;
  }
  lines_ = new CAntiAliasedLine*[threads_];
  for (SInt32 i = 0; i < threads_; ++i) {
    lines_[i] = new CAntiAliasedLine();
    lines_[i]->SetContext(p, c, m, clip);
  }
  reserved = 0;
  if (IsLiquidInkBristleBrush() && p != nullptr && p->kind == kKindLiquidInk) reserved = 1;
  if ((set_.bristles == nullptr || set_.vectors == nullptr) && glbFunc.stop_alert != nullptr) glbFunc.stop_alert(11);
  set_brush_state_opacity(static_cast<SInt32>(engine_bdef().opacity * 65536.0 + 0.5));
}

CAntiAliasedLine* CBristleBrush::GetLine() {
  return lines_ != nullptr ? lines_[omp_get_thread_num_t<SInt32>()] : nullptr;
}

void CBristleBrush::PaintVector(BrushTrackingState* prev, BrushTrackingState* cur, bool first, bool flag,
                                bool modifier) {
  if (set_.bristles == nullptr || set_.vectors == nullptr || lines_ == nullptr) return;
  CRect dirty;
  dirty.Nullify();
  ComputeBristles(prev, cur, modifier);
  const bool deformable = use_deformable_brush();
  if (first) {
    if (deformable) DeformableMediaFirstPoint(set_, cur);
    else PaintFirstPoint(prev, cur);
  } else {
    if (deformable) DeformableMediaNextPoint(set_, prev, cur, flag, dirty);
    else PaintNextPoint(prev, cur, flag, dirty);
  }
  Update(dirty, false);
}

void CBristleBrush::ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool) {
  if (cur == nullptr || cur->point == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CStrokeData before, now;
  ConvertTrackingState(prev, &before);
  ConvertTrackingState(cur, &now);
  const float x = now.x, y = now.y;
  const bool rotate = d.angle_animator != kAnimatorNone;
  float c = 0.0f, s = 0.0f;
  if (rotate) {
    const float a = static_cast<float>(std::numbers::pi +
                                       2.0 * std::numbers::pi * fraction(d.angle_animator, 0x800, d.direction_angle, cur, 3));
    c = std::cos(a);
    s = -std::sin(a);
  }
  const float S = size_factor(cur);
  const float across = IsFlat() ? d.min_radius_fraction : S;
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    const float X = b.dx * across, Y = b.dy * S;
    const float ox = rotate ? X * c + Y * s : -X;
    const float oy = rotate ? X * s - Y * c : Y;
    b.x1 = x + ox;
    b.y1 = y + oy;
  }
}

void CBristleBrush::PaintFirstPoint(BrushTrackingState*, BrushTrackingState* cur) {
  const BrushDefinition& d = engine_bdef();
  const bool liquid = IsLiquidInkBristleBrush();
  const float R = liquid ? d.radius * size_factor(cur) : 0.0f;
  const RandomColour vary;
  const CloneStartColour clone_start(*this);
  if (!liquid && d.clone_sample) {
    // Every hair's clone pixel is asked for before any is read, so that the reads wait for memory together.
    for (SInt32 i = 0; i < set_.count; ++i) clone_start.Prefetch(to_fixed(set_.bristles[i].x1), to_fixed(set_.bristles[i].y1));
  }
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    BrushSavePnt local = *cur->point;
    local.x = to_fixed(b.x1);
    local.y = to_fixed(b.y1);
    if (liquid) {
      set_.vectors[i] = TVectorizationState{b.x1,
                                            b.y1,
                                            static_cast<float>(local.pressure / 65536.0),
                                            static_cast<float>(local.tilt / 65536.0),
                                            static_cast<float>(local.bearing / 65536.0),
                                            static_cast<float>(local.wheel / 65536.0),
                                            b.width * R * d.advance};
    } else {
      const CPixel w =
          pixel_of(d.clone_sample ? clone_start(local) : WellStrokeInitialize(&local, b.base_color.Get(), false, false));
      if (d.clone_sample) {
        b.well_color = pixel_of(vary(w.Get()));
        b.base_color = b.well_color;
      } else {
        b.well_color = w;
      }
      b.color = b.well_color;
      if (cbrush_do_depth) {
        // A reader that cannot say leaves the surface flat.
        b.depth.Put(glbFunc.pb_get_tmap_dd != nullptr ? glbFunc.pb_get_tmap_dd(pic, local.x, local.y) : 0x8000);
      }
      b.line_valid = 0;
    }
    b.x0 = b.x1;
    b.y0 = b.y1;
  }
}

void CBristleBrush::PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) {
  CAntiAliasedLine* line = GetLine();
  if (line == nullptr) return;
  line->PreloadTiles(set_, cbrush_do_depth != 0);
  if (reserved != 0) static_cast<liquid_ink_layer*>(pic)->PretouchTiles(set_, engine_bdef().radius);
  PaintNextPoint_Parallel(prev, cur, flag, dirty, globals);
  line->UnlockTiles();
}

void CBristleBrush::PaintNextPoint_Parallel(BrushTrackingState* prev, BrushTrackingState* cur, bool flag,
                                            CRect& dirty, CBrushGlobals* g) {
  const BrushDefinition& d = engine_bdef();
  CAntiAliasedLine* L = GetLine();
  if (L == nullptr) return;
  CRandom* random = g != nullptr ? g->random : nullptr;
  const StepFactors step = step_factors(prev, cur);
  const bool deformable = use_deformable_brush();
  const bool liquid = IsLiquidInkBristleBrush();
  BrushStateRec& state = *pBSR;
  // The canvas colour under a bristle only feeds the well's bleed: without bleed it is not sampled.
  const bool samples_canvas = d.bleed != 0.0f;
  const bool source = glbTinvolo.clone_source != nullptr && *glbTinvolo.clone_source != nullptr;
  const bool clones = d.clone_sample && source;
  const ClonePickup pickup_reader;
  WellResaturation resaturate(d.resat, cur);
  // The hairs' rectangles are gathered here, in registers, and added to `dirty` once.
  CRect touched;
  touched.Nullify();
  // The usual hair (no liquid ink, no deformable media, no bleed, colour without depth) has a loop of its
  // own, where what the step settles for every hair is known: the loop tests none of it.
  const bool usual = !liquid && !deformable && !samples_canvas && cbrush_do_color && !cbrush_do_depth;
  // A usual hair with a loop of its own again when its tip lags and jitters and it picks the clone source up
  // by the usual cross with every HSV channel varied.
  const float spacing = hair_spacing_;
  const bool tips_lag_and_jitter = step.lags && step.jitters && random != nullptr;
  const bool usual_pickup = usual && clones && tips_lag_and_jitter && pickup_reader.usual(spacing);
  const auto paint_hairs = [&](auto usual_hair, auto usual_pickup_hair) {
    constexpr bool kUsual = decltype(usual_hair)::value, kPickup = decltype(usual_pickup_hair)::value;
    const bool liquid_ink = !kUsual && liquid, contact = !kUsual && deformable, bleeds = !kUsual && samples_canvas;
    const bool colour = kUsual || cbrush_do_color, depth = !kUsual && cbrush_do_depth;
    for (SInt32 i = 0; i < set_.count; ++i) {
      TBristlePoint& b = set_.bristles[i];
      lag_and_jitter<kPickup>(b, step, random);
      const float o = d.opacity * b.amount;
      float o0 = o * step.opacity_prev, o1 = o * step.opacity_cur;
      if (contact) o0 *= b.contact, o1 *= b.contact;
      CRect R;
      R.Nullify();
      if (liquid_ink) {
        if (reserved != 0) {
          BrushSavePnt tip = *cur->point;
          tip.x = to_fixed(b.x1);
          tip.y = to_fixed(b.y1);
          BrushTrackingState at = *cur;
          at.point = &tip;
          const float F = d.feature_size == 0.0f ? 0.1f : d.feature_size;
          Rect r{};
          static_cast<liquid_ink_layer*>(pic)->RenderLiquidInkVector(&set_.vectors[i], &at, &b, o0, o1, F,
                                                                      b.base_color.Get(), &r);
          R = CRect(r.top, r.left, r.bottom, r.right);
        }
      } else {
        const CPixel c0 = b.color;
        CPixel P = c0;
        L->SetLineState(nullptr);
        L->SetColor(&P.word);
        if (bleeds && !L->PictureLineTo(b.x0, b.y0, o0, pixel_of(kPixelBlack), b.x1, b.y1, o1,
                                        pixel_of(kPixelBlack), R, true, false, true)) {
          const SInt32 tx = to_fixed(b.x1), ty = to_fixed(b.y1);
          P.Put(glbFunc.pb_get_cubic_tmap_alpha != nullptr ? glbFunc.pb_get_cubic_tmap_alpha(pic, tx, ty) : 0);
          if (state.sample_canvas) {
            if ((P.Get() >> 24) != 0 && glbFunc.pb_get_tmap_composited_below_floater != nullptr) {
              UInt32 B = glbFunc.pb_get_tmap_composited_below_floater(buffer, pic, tx + pic->offset_h * 65536,
                                                                     ty + pic->offset_v * 65536);
              UInt32 p = P.Get();
              if (glbFunc.pixel_combine != nullptr) glbFunc.pixel_combine(dynamic_cast<layer*>(pic), &B, &p);
              P.Put(B);
            }
          } else if (state.into_layer) {
            SInt16 m, r, gr, bl;
            trans_mask_decode(P.Get(), m, r, gr, bl);
            P.Put(static_cast<UInt32>(r) << 16 | static_cast<UInt32>(gr) << 8 | static_cast<UInt32>(bl));
          }
        }
        // Over bare paper the well keeps its own paint (asked only with bleed: without, the well takes the
        // hair's colour whatever lies below).
        const bool over_paper = bleeds && bare_paper(pic, P.Get());
        UInt32 D = 0x8000;
        if (depth) {
          // The depth amount is set as for the depth line below.
          L->SetColor(&D);
          L->PictureLineTo(b.x0, b.y0, o0, pixel_of(kPixelBlack), b.x1, b.y1, o1, pixel_of(kPixelBlack), R, true,
                           true, true);
        }
        CPixel pickup = b.base_color;
        if (kPickup)
          pickup = pixel_of(pickup_reader.Usual(b.x1, b.y1, spacing));
        else if (clones)
          pickup = pixel_of(pickup_reader(b.x1, b.y1, spacing));
        b.color = pixel_of(resaturate(pickup.Get(), b.well_color.Get()));
        draw_bristle_segment(L, b, o0, o1, c0, D, R, flag, cur, colour, depth);
        // Without bleed WellPostprocess returns the hair's colour as it is.
        b.well_color =
            bleeds ? pixel_of(WellPostprocess(b.color.Get(), over_paper ? b.color.Get() : P.Get(), cur)) : b.color;
        if (depth) b.depth.Put(D);
      }
      add_rect(touched, R);
      b.x0 = b.x1;
      b.y0 = b.y1;
    }
  };
  // For a usual hair that picks the clone source up by the usual cross, its tip jittered or not: steps every
  // hair, then draws every hair's segment. Valid when what the lines paint is never read back within the
  // step (the pickups read a source apart from the picture, and the lines draw no random numbers and change
  // nothing a hair's step reads), so each hair steps as it would between the lines. The colour a hair
  // picks up waits in its well colour until its segment is drawn.
  const auto step_then_draw = [&] {
#if defined(__SSE2__)
    const HsvJitter& jitter = pickup_reader.vary().hsv_jitter();
    if (jitter.lanes_exact() && resaturate.Keep()) {
      // Nothing but the pickups' HSV jitter draws from the jitter generator while the hairs step: its state
      // stays in a register. Each hair's cross mean and draws are kept, and the colours are then worked out
      // four hairs at a time.
      const SInt32 count = set_.count, padded = (count + 3) & ~3;
      step_lanes_.resize(4 * static_cast<size_t>(padded));
      SInt32* means = step_lanes_.data();
      SInt32 *h_draws = means + padded, *s_draws = h_draws + padded, *v_draws = s_draws + padded;
      tip_lanes_.resize(2 * static_cast<size_t>(padded));
      float* const tips = tip_lanes_.data();  // each tip's x and y
      for (SInt32 i = count; i < padded; ++i) {
        means[i] = h_draws[i] = s_draws[i] = v_draws[i] = 0;
        tips[2 * i] = tips[2 * i + 1] = 0.0f;
      }
      {
        // Nor does anything but the tips' jitter draw from the brush's generator: from steady states both
        // stay in registers and step without their range tests.
        FixRandRun draw;
        TBristlePoint* const hairs = set_.bristles;
        const auto step_hairs = [&](auto steady, auto lags_and_jitters) {
          constexpr bool kSteady = decltype(steady)::value, kBoth = decltype(lags_and_jitters)::value;
          SInt32 tip_state = kBoth ? random->fSeed : 0;
          const __m128 tip_scale = _mm_set1_ps(kBoth ? random->fScale : 0.0f), lag = _mm_set1_ps(step.lag),
                       reach = _mm_set1_ps(step.jitter);
          for (SInt32 i = 0; i < count; ++i) {
            TBristlePoint& b = hairs[i];
            if constexpr (kBoth) {
              const __m128 tip = lag_and_jitter_steady_pair(b, lag, reach, tip_scale, tip_state);
              _mm_storel_epi64(reinterpret_cast<__m128i*>(tips + 2 * i), _mm_castps_si128(tip));
            } else {
              lag_and_jitter(b, step, random);
              tips[2 * i] = b.x1;
              tips[2 * i + 1] = b.y1;
            }
            HsvJitter::DrawAll<kSteady>(draw, h_draws[i], s_draws[i], v_draws[i]);
          }
          if constexpr (kBoth) random->fSeed = tip_state;
        };
        if (!draw.steady()) [[unlikely]]
          step_hairs(std::false_type{}, std::false_type{});
        else if (tips_lag_and_jitter && SteadyState(random->fSeed)) [[likely]]
          step_hairs(std::true_type{}, std::true_type{});
        else
          step_hairs(std::true_type{}, std::false_type{});
      }
      // The cross means read nothing the tips' steps change: with every tip known they are read four at a
      // time.
      pickup_reader.UsualMeans(tips, spacing, count, means);
      // Four hairs at a time; the last group may hold fewer. The jitter is copied so that its amounts, which
      // no store to a hair can reach, are converted once for every group.
      const HsvJitter moves = jitter;
      const auto colour_group = [&](SInt32 i, auto whole) {
        constexpr bool kWhole = decltype(whole)::value;
        const SInt32 n = kWhole ? 4 : count - i;
        TBristlePoint* b = set_.bristles + i;
        const auto carried = [&](SInt32 k) { return kWhole || k < n ? static_cast<int>(b[k].well_color.Get()) : 0; };
        const auto load = [](const SInt32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i colours = resaturate.KeptLanes(
            HsvJitter::AllLanes(load(means + i), moves.MoveLanes(load(h_draws + i), 0),
                                moves.MoveLanes(load(s_draws + i), 1), moves.MoveLanes(load(v_draws + i), 2)),
            _mm_setr_epi32(carried(0), carried(1), carried(2), carried(3)));
        alignas(16) UInt32 out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), colours);
        for (SInt32 k = 0; k < n; ++k) b[k].well_color = pixel_of(out[k]);
      };
      SInt32 i = 0;
      for (; i + 4 <= count; i += 4) colour_group(i, std::true_type{});
      if (i < count) colour_group(i, std::false_type{});
    } else
#endif
    {
      for (SInt32 i = 0; i < set_.count; ++i) {
        TBristlePoint& b = set_.bristles[i];
        lag_and_jitter(b, step, random);
        b.well_color = pixel_of(resaturate(pickup_reader.Usual(b.x1, b.y1, spacing), b.well_color.Get()));
      }
    }
    // What the lines read of the step is copied here, where the calls cannot change it.
    CAntiAliasedLine* const line = L;
    const bool sample_flag = flag;
    TBristlePoint* const hairs = set_.bristles;
    const SInt32 count = set_.count;
    const float opacity = d.opacity, opacity_prev = step.opacity_prev, opacity_cur = step.opacity_cur;
    CRect area;
    area.Nullify();
    SInt32 i = 0;
    // Eight hairs at a time, then four: their lines' set-up is worked out together, then they are drawn in
    // order, each joined to its own previous segment, as draw_bristle_segment draws them.
    const auto draw_group = [&](auto size) {
      constexpr SInt32 kSize = decltype(size)::value;
      CPlainLine group[kSize];
      for (SInt32 k = 0; k < kSize; ++k) {
        TBristlePoint& b = hairs[i + k];
        const float o = opacity * b.amount;
        CLineState* const joined = b.line_valid ? &b.line : nullptr;
        group[k] = CPlainLine{b.x0, b.y0, b.x1, b.y1, o * opacity_prev, o * opacity_cur, b.color, b.well_color, joined};
        b.color = b.well_color;
      }
      CRect R[kSize];
      line->PictureLinesTo(group, R, sample_flag, true);
      for (SInt32 k = 0; k < kSize; ++k) {
        TBristlePoint& b = hairs[i + k];
        joined_to_segment(b);
        add_rect(area, R[k]);
        b.x0 = b.x1;
        b.y0 = b.y1;
      }
    };
    for (; i + 8 <= count; i += 8) draw_group(std::integral_constant<SInt32, 8>{});
    for (; i + 4 <= count; i += 4) draw_group(std::integral_constant<SInt32, 4>{});
    for (; i < count; ++i) {
      TBristlePoint& b = hairs[i];
      const float o = opacity * b.amount;
      const CPixel c0 = b.color;
      b.color = b.well_color;
      CRect R;
      R.Nullify();
      draw_bristle_segment(line, b, o * opacity_prev, o * opacity_cur, c0, 0x8000, R, sample_flag, cur, true, false);
      add_rect(area, R);
      b.x0 = b.x1;
      b.y0 = b.y1;
    }
    touched.Add(area);
  };
  if (usual && clones && pickup_reader.usual(spacing) && split_steps_ && pickup_reader.reads_apart_from(pic))
    step_then_draw();
  else if (usual_pickup)
    paint_hairs(std::true_type{}, std::true_type{});
  else if (usual)
    paint_hairs(std::true_type{}, std::false_type{});
  else
    paint_hairs(std::false_type{}, std::false_type{});
  dirty.Add(touched);
}

void CBristleBrush::EndStroke(CRect& dirty) {
  if (use_deformable_brush()) {
    DeformableMediaEndStroke(set_, dirty);
    UpdateDeformableMedia(set_, nullptr, false);
  }
  FinishStroke(dirty);
}

void CBristleBrush::FinishStroke(CRect& dirty) {
  SetUp();
  dirty.Nullify();
  if (lines_ != nullptr) {
    for (SInt32 i = 0; i < threads_; ++i) delete lines_[i];
    delete[] lines_;
    lines_ = nullptr;
  }
}

CPixel CBristleBrush::GetColor() {
  double sum[3] = {0, 0, 0}, weight = 0;
  for (SInt32 i = 0; set_.bristles != nullptr && i < set_.count; ++i) {
    const TBristlePoint& b = set_.bristles[i];
    const UInt32 c = b.color.Get();
    sum[0] += ((c >> 16) & 0xFF) * static_cast<double>(b.amount);
    sum[1] += ((c >> 8) & 0xFF) * static_cast<double>(b.amount);
    sum[2] += (c & 0xFF) * static_cast<double>(b.amount);
    weight += b.amount;
  }
  if (weight == 0) return pixel_of(kPixelBlack);
  UInt32 out = 0;
  for (int i = 0; i < 3; ++i)
    out |= static_cast<UInt32>(std::clamp<int>(trueround(sum[i] / weight), 0, 255)) << (16 - 8 * i);
  return pixel_of(out);
}

void CBristleBrush::SetColor(CPixel) {
  const UInt32 fore = foreground();
  for (SInt32 i = 0; set_.bristles != nullptr && i < set_.count; ++i) {
    set_.bristles[i].color = GetRandomColor(fore);
    set_.bristles[i].base_color = set_.bristles[i].color;
  }
}
