// Pieces of a bristle step that the bristle, spray, knife and blend brushes share: animator fractions,
// the size factor, tip positions in 16.16, the depth amount of a depth line, the clone pickup under a
// tip and the external start colour of a bristle.
#pragma once

#include <optional>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/types.h"
#include "engine/picture/pixels/pixel_readers.h"

struct BrushTrackingState;
class canvas;
class picture;

namespace bristle_step {

inline constexpr UInt32 kPixelBlack = 0;

// The animator's fraction of the state as a float 0..1: the 16.16 fraction of `source` (invert bit
// `invert_bit` of "behavior-flags", direction weight `weight`, angle treatment 0, controller
// `controller`) times 2^-16.
float fraction(SInt8 source, UInt32 invert_bit, float weight, BrushTrackingState* state, SInt32 controller);
// The size factor of a step: "min-radius-fraction" + (1 - it) x the size fraction of the state.
float size_factor(BrushTrackingState* state);
// What every bristle of a step shares: the lag of the tips toward where they were ("damping", 0.99 for
// exactly 1; none with the host's segmented strokes), the jitter reach ("radius" x size x "jitter" x the
// jitter fraction of cur; drawn whenever "jitter" is positive) and the opacity fractions of both ends.
struct StepFactors {
  bool lags;
  float lag;
  bool jitters;
  float jitter;
  float opacity_prev;
  float opacity_cur;
};
StepFactors step_factors(BrushTrackingState* prev, BrushTrackingState* cur);
// Moves a bristle's new tip back toward its old one by the lag, then jitters it by (draw - 0.5) x reach,
// x first (two draws of `random`, when it jitters and there is a generator).
// Inline: a step calls it for every hair. With kBoth the caller knows that the tips lag and jitter and
// that there is a generator.
template <bool kBoth = false>
inline void lag_and_jitter(TBristlePoint& b, const StepFactors& f, CRandom* random) {
  if (kBoth || f.lags) {
    b.x1 += (b.x0 - b.x1) * f.lag;
    b.y1 += (b.y0 - b.y1) * f.lag;
  }
  if (kBoth || (f.jitters && random != nullptr)) {
    b.x1 += (random->URandom() - 0.5f) * f.jitter;
    b.y1 += (random->URandom() - 0.5f) * f.jitter;
  }
}
#if defined(__SSE2__)
// lag_and_jitter<true> drawing from a generator whose state, steady, the caller keeps in `state` (with its
// scale): a loop that draws from it alone steps it in a register without range tests and writes it back
// when done. x and y are worked together in lanes 0 and 1, the same single-precision steps lane by lane (lag,
// jitter and scale in every lane); the new tip is stored and returned in lanes 0 and 1. Inline: a step calls
// it for every hair.
inline __m128 lag_and_jitter_steady_pair(TBristlePoint& b, __m128 lag, __m128 jitter, __m128 scale, SInt32& state) {
  const auto pair = [](const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  const __m128 old_tip = pair(&b.x0), tip = pair(&b.x1);
  const SInt32 first = SteadyStep(state);
  state = SteadyStep(first);
  const __m128 draws = _mm_cvtepi32_ps(_mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(state)));
  const __m128 lagged = _mm_add_ps(tip, _mm_mul_ps(_mm_sub_ps(old_tip, tip), lag));
  const __m128 moved = _mm_add_ps(lagged, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(draws, scale), _mm_set1_ps(0.5f)), jitter));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&b.x1), _mm_castps_si128(moved));
  return moved;
}
#endif
// A float pixel position in 16.16: (int)(v x 65536.0 + 0.5).
inline SInt32 to_fixed(float v) { return static_cast<SInt32>(static_cast<double>(v) * 65536.0 + 0.5); }
#if defined(__SSE2__)
// to_fixed of lanes 0 and 1 of v into lanes 0 and 1 (the same widening, product and sum); lanes 2 and 3
// come out 0.
inline __m128i to_fixed_pair(__m128 v) {
  return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), _mm_set1_pd(65536.0)), _mm_set1_pd(0.5)));
}
#endif
inline CPixel pixel_of(UInt32 word) {
  CPixel p;
  p.Put(word);
  return p;
}
// The foreground colour: the host's through context slot 37, else the definition's.
UInt32 foreground();
// Adds a rectangle to `dirty` unless it is empty.
inline void add_rect(CRect& dirty, const CRect& r) {
  if (r.right > r.left && r.bottom > r.top) dirty.Add(r);
}
// Sets the brush-state depth amount (16.16) and its copy >> 8 for a depth line of the state: the depth
// fraction (raw 16.16) x "depth" in 16.16 x 2^-16, truncated.
void set_depth_amount(BrushTrackingState* state);
// The hair's segment is drawn: its next segment joins this one.
inline void joined_to_segment(TBristlePoint& b) {
  b.line_valid = 1;
  b.line = CLineState{b.x0, b.y0, b.x1, b.y1};
}
// Draws a bristle's segment from (x0, y0) to (x1, y1) with opacities o0 to o1 on line L, joined to its
// previous segment: the colour from c0 to its `color` when colour is painted, the depth from its last
// `depth` to `depth_sample` when depth is painted (the depth amount set for `cur` first), each with the
// sample flag `flag` (`colour` and `depth`: whether each is painted, as the stroke says unless the caller
// knows); then the segment becomes the bristle's previous one. R is the touched rectangle.
// Inline: a step draws one for every hair.
inline void draw_bristle_segment(CAntiAliasedLine* L, TBristlePoint& b, float o0, float o1, CPixel c0,
                                 UInt32 depth_sample, CRect& R, bool flag, BrushTrackingState* cur,
                                 bool colour = cbrush_do_color, bool depth = cbrush_do_depth) {
  if (!colour && !depth) return;
  L->SetLineState(b.line_valid ? &b.line : nullptr);
  if (colour) L->PictureLineTo(b.x0, b.y0, o0, c0, b.x1, b.y1, o1, b.color, R, flag, false, true);
  if (depth) {
    set_depth_amount(cur);
    L->PictureLineTo(b.x0, b.y0, o0, b.depth, b.x1, b.y1, o1, pixel_of(depth_sample), R, flag, true, true);
  }
  joined_to_segment(b);
}
// The clone source under the tip (x, y) (canvas pixels of the drawing picture): the tip in 16.16, moved
// by the drawing picture's origin when the drawing buffer is not the drawing picture, mapped by the
// clone mapping, read composited from a canvas source and plainly from another, then varied by the
// colour variability. Callers check that a clone source exists. With `spread` of a pixel or more the
// colour is the mean of five such reads, at the tip and `spread` pixels to either side of it across and
// down: a hair takes the colour of the span it covers, so a feature thinner than the hairs' spacing
// does not come back at full strength.
UInt32 clone_pickup(float x, float y, float spread = 0.0f);

// The clone source reads of many pickups: the drawing picture's origin, the clone map's form and the source's
// reader are settled once (they do not change while a step paints its bristles), then each pickup reads as
// clone_pickup does.
class ClonePickup {
 public:
  ClonePickup();
  // clone_pickup(x, y, spread) with the reader settled at construction. Inline: a step picks up for every
  // hair, and the usual pickup, a spread cross read by the engine's own reader through a map that keeps it a
  // cross, is worked here.
  [[gnu::always_inline]] UInt32 operator()(float x, float y, float spread) const {
#if defined(__SSE2__)
    if (reads_cross(spread)) [[likely]]
      return vary_(cross_mean(x, y, spread));
#endif
    return Read(x, y, spread);
  }
  // Whether operator() of `spread` reads a cross by the engine's reader and varies it by the HSV jitter with
  // every channel drawing: then Usual answers it without asking again.
  bool usual(float spread) const { return reads_cross(spread) && vary_.all_hsv(); }
  // Whether operator() of `spread` reads a cross by the engine's reader and leaves it unvaried: then UsualMeans
  // gives its colours.
  bool unvaried(float spread) const { return reads_cross(spread) && vary_.unvaried(); }
  // Whether operator() of `spread` reads a spread cross by the engine's reader through a map that keeps it a
  // cross (SSE2 builds only).
  bool reads_cross(float spread) const {
#if defined(__SSE2__)
    return spread >= 1.0f && sampler_ && separable_;
#else
    static_cast<void>(spread);
    return false;
#endif
  }
  // Whether the reads see nothing of `target`: the source is not it, and is read from its own image plane
  // alone. Painting `target` then leaves every later read as it was.
  bool reads_apart_from(const picture* target) const {
    return sampler_ && sampler_->reads_own_plane() && source_ != target;
  }
#if defined(__SSE2__)
  // Usual(x, y, spread) before the colour variability, of `count` tips (tips[2 i], tips[2 i + 1]) into means,
  // four at a time, for a caller that varies the colours of many pickups together (by vary()), or whose pickups
  // are unvaried (then the means are operator()'s colours, with unvaried(spread)): the tips are
  // read in whole fours, past count to the next multiple of four. Out of line: the sampler's four-lane means are
  // inlined here once, the lanes kept in registers from group to group.
  void UsualMeans(const float* tips, float spread, SInt32 count, SInt32* means) const;
  const RandomColour& vary() const { return vary_; }
  // Asks the cache, with reads_cross(spread), for what the crosses of `count` tips (tips[2 i], tips[2 i + 1])
  // moved by (dx, dy) would read: a step's tips moved as the brush last moved give the next step's. Reads and
  // changes nothing.
  void Prefetch(const float* tips, SInt32 count, float spread, float dx, float dy) const;
#endif
  // operator()(x, y, spread) when usual(spread). Inline: a step picks up for every hair.
  [[gnu::always_inline]] UInt32 Usual(float x, float y, float spread) const {
#if defined(__SSE2__)
    return vary_.AllHsv(cross_mean(x, y, spread));
#else
    return Read(x, y, spread);
#endif
  }

 private:
#if defined(__SSE2__)
  // The cross mean about (x, y) before the colour variability, read by the sampler through a separable map.
  [[gnu::always_inline]] UInt32 cross_mean(float x, float y, float spread) const {
    // The cross's middle, first and last column and row as three (column, row) pairs, each lane converted as
    // to_fixed converts (the same float sum, widening, product and sum), then moved by the origin and the
    // map together and by half a pixel up and left to its block's corner.
    const __m128 tip = _mm_setr_ps(x, y, 0.0f, 0.0f), reach = _mm_set1_ps(spread);
    const auto corner = [this](__m128 v) { return _mm_add_epi32(to_fixed_pair(v), corner_shift_); };
    return sampler_->CrossMeanOfCorners(corner(tip), corner(_mm_sub_ps(tip, reach)), corner(_mm_add_ps(tip, reach)));
  }
#endif
#if defined(__SSE2__)
  // UsualMeans of the tips' whole eights in 256-bit lanes (AVX2): their corners converted eight at a time, the
  // sampler's cross means read eight at a time; returns how many tips it read.
  __attribute__((target("avx2"))) SInt32 UsualMeansWide(const float* tips, float spread, SInt32 count,
                                                        SInt32* means) const;
#endif
  // operator() of every other pickup.
  UInt32 Read(float x, float y, float spread) const;
  // The source position (16.16) of the tip (x, y).
  void map(float x, float y, SInt32* mapped) const;
  // The clone source at `count` source positions, before the colour variability, read in order.
  void read(const SInt32 (*points)[2], int count, UInt32* out) const;

  bool moved_ = false;
  SInt32 dx_ = 0, dy_ = 0;
  // Whether the clone map moves x and y each on its own, and then the origin's move and the map's offset
  // together (16.16).
  bool separable_ = false;
  SInt32 offset_[2] = {0, 0};
#if defined(__SSE2__)
  // The offset less half a pixel (wrapping), in lanes 0 and 1.
  __m128i corner_shift_ = _mm_setzero_si128();
#endif
  picture* source_ = nullptr;
  canvas* canvas_ = nullptr;
  UInt32 (*composited_)(canvas*, SInt32, SInt32) = nullptr;
  UInt32 (*plain_)(picture*, SInt32, SInt32) = nullptr;
  // The engine's own composited reader, settled for the source canvas, when it is the host's.
  std::optional<CompositedSampler> sampler_;
  // The colour variability, settled with the reader.
  RandomColour vary_;
};

// The external start colour of a bristle at its footprint position (nx, ny): true with the host's colour
// word (opacity in the top byte) when the host says a colour source is active; false otherwise.
bool external_start_colour(float nx, float ny, UInt32& colour);

}  // namespace bristle_step
