#include "engine/brushes/bristle/bristle_step_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

namespace bristle_step {

float fraction(SInt8 source, UInt32 invert_bit, float weight, BrushTrackingState* state, SInt32 controller) {
  const BrushDefinition& d = engine_bdef();
  return static_cast<float>(
             get_animation_fraction(source, (d.behavior_flags & invert_bit) != 0, weight, 0, state, controller)) *
         1.52587890625e-05f;
}

float size_factor(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  return d.min_radius_fraction +
         (1.0f - d.min_radius_fraction) * fraction(d.radius_animator, 0x8, d.direction_size, state, 2);
}

StepFactors step_factors(BrushTrackingState* prev, BrushTrackingState* cur) {
  const BrushDefinition& d = engine_bdef();
  StepFactors f{};
  f.lags = !(glbFunc.get_draw_style_brush_value != nullptr && glbFunc.get_draw_style_brush_value() != 0);
  f.lag = d.damping == 1.0f ? 0.99f : d.damping;
  // The animators are read in this order (a Random animator draws from rnd): size, jitter, opacity.
  const float S = size_factor(cur);
  f.jitters = d.jitter > 0.0f;
  f.jitter = f.jitters ? d.radius * S * d.jitter * fraction(d.jitter_animator, 0x80, d.direction_jitter, cur, 6) : 0.0f;
  f.opacity_prev = fraction(d.opacity_animator, 0x100, d.direction_opacity, prev, 7);
  f.opacity_cur = fraction(d.opacity_animator, 0x100, d.direction_opacity, cur, 7);
  return f;
}

UInt32 foreground() {
  return glbTinvolo.fore_rgb_color != nullptr ? *glbTinvolo.fore_rgb_color : engine_bdef().foreground_color;
}

void set_depth_amount(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const double f =
      get_animation_fraction(d.depth_animator, (d.behavior_flags & 0x10000) != 0, d.direction_depth, 0, state, 12);
  const SInt32 q = static_cast<SInt32>(f * static_cast<SInt32>(d.depth * 65536.0 + 0.5) * (1.0 / 65536.0));
  pBSR->depth_amount = q;
  pBSR->depth_amount_8 = static_cast<SInt16>(q >> 8);
}

ClonePickup::ClonePickup() {
  // A layer being painted sits at its origin on the canvas, which the clone mapping works in.
  picture* drawing = glbTinvolo.main_drawing_picture != nullptr ? *glbTinvolo.main_drawing_picture : nullptr;
  canvas* buffer = glbTinvolo.main_drawing_buffer != nullptr ? *glbTinvolo.main_drawing_buffer : nullptr;
  if (buffer != nullptr && static_cast<picture*>(buffer) != drawing && glbFunc.GetOrgX != nullptr &&
      glbFunc.GetOrgY != nullptr) {
    moved_ = true;
    dx_ = glbFunc.GetOrgX(nullptr) * 65536;
    dy_ = glbFunc.GetOrgY(nullptr) * 65536;
  }
  source_ = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
  // As read_clone_source reads: composited from a canvas, plainly from another picture.
  if (source_ != nullptr) {
    canvas_ = dynamic_cast<canvas*>(source_);
    composited_ = canvas_ != nullptr ? glbFunc.pb_get_tmap_composited : nullptr;
    plain_ = glbFunc.pb_get_tmap;
    if (composited_ == &pb_get_tmap_composited) sampler_.emplace(canvas_);
  }
  // A map that keeps a cross a cross adds one offset to every point: it maps the origin's move, and the
  // two are added together to a cross's columns and rows.
  separable_ = clone_map_separable();
  if (separable_) {
    offset_[0] = moved_ ? dx_ : 0;
    offset_[1] = moved_ ? dy_ : 0;
    map_clone_fixed(offset_, offset_);
  }
#if defined(__SSE2__)
  corner_shift_ = _mm_sub_epi32(_mm_setr_epi32(offset_[0], offset_[1], 0, 0), _mm_setr_epi32(0x8000, 0x8000, 0, 0));
#endif
}

void ClonePickup::map(float x, float y, SInt32* mapped) const {
  SInt32 tip[2] = {to_fixed(x), to_fixed(y)};
  if (moved_) {
    tip[0] += dx_;
    tip[1] += dy_;
  }
  mapped[0] = tip[0];
  mapped[1] = tip[1];
  map_clone_fixed(tip, mapped);
}

void ClonePickup::read(const SInt32 (*points)[2], int count, UInt32* out) const {
  if (source_ == nullptr) {
    std::fill_n(out, count, 0u);
  } else if (sampler_) {
    (*sampler_)(points, count, out);
  } else {
    for (int i = 0; i < count; ++i) {
      if (composited_ != nullptr) out[i] = composited_(canvas_, points[i][0], points[i][1]);
      else out[i] = plain_ != nullptr ? plain_(source_, points[i][0], points[i][1]) : 0;
    }
  }
}

#if defined(__SSE2__)
void ClonePickup::UsualMeans(const float* tips, float spread, SInt32 count, SInt32* means) const {
  // Each lane converted as cross_mean converts it. Times 2^16 in single precision first, once for the three
  // corners: scaling by a power of two commutes with the rounding of v -/+ reach and is exact in either
  // precision, and what overflows in single lies outside 32 bits in double too, where both conversions give
  // the same 0x80000000.
  const __m128 reach = _mm_set1_ps(spread * 65536.0f);
  const auto corners = [&reach](__m128 v, __m128i shift, __m128i (&to)[3]) {
    const auto corner = [&shift](__m128 w) {
      const auto fixed = [](__m128 u) {
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(u), _mm_set1_pd(0.5)));
      };
      return _mm_add_epi32(_mm_unpacklo_epi64(fixed(w), fixed(_mm_movehl_ps(w, w))), shift);
    };
    const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(65536.0f));
    to[0] = corner(scaled);
    to[1] = corner(_mm_sub_ps(scaled, reach));
    to[2] = corner(_mm_add_ps(scaled, reach));
  };
  const __m128i shift_x = _mm_shuffle_epi32(corner_shift_, 0x00), shift_y = _mm_shuffle_epi32(corner_shift_, 0x55);
  const auto group = [&](SInt32 i, int n) __attribute__((always_inline)) {
    __m128i columns[3], rows[3];
    const __m128 first = _mm_loadu_ps(tips + 2 * i), second = _mm_loadu_ps(tips + 2 * i + 4);
    corners(_mm_shuffle_ps(first, second, 0x88), shift_x, columns);
    corners(_mm_shuffle_ps(first, second, 0xDD), shift_y, rows);
    sampler_->CrossMeansOfCorners(columns, rows, n, means + i);
  };
  // Whole eights in the wide lanes, whole fours with their count known, so that no cross asks whether it is
  // there; then the rest.
  SInt32 i = WideLanes() ? UsualMeansWide(tips, spread, count, means) : 0;
  for (; i + 4 <= count; i += 4) group(i, 4);
  if (i < count) group(i, static_cast<int>(count - i));
}

namespace {

// cross_mean's conversion of eight values times 2^16 (as UsualMeans converts four), moved by `shift`.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i fixed_corners(__m256 scaled, __m256i shift) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m128i low = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(scaled)), half));
  const __m128i high = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(scaled, 1)), half));
  return _mm256_add_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shift);
}

// fixed_corners in single precision, exact for lanes of 0.5 and up: there v + 0.5 is exact below 2^23 or keeps
// its whole part, and from 2^23 up v is whole and its own answer (adding 0.5 would round halves to even); past
// 2^31 both conversions give 0x80000000.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i fixed_corners_single(__m256 scaled,
                                                                                            __m256i shift) {
  const __m256 added =
      _mm256_and_ps(_mm256_cmp_ps(scaled, _mm256_set1_ps(8388608.0f), _CMP_LT_OQ), _mm256_set1_ps(0.5f));
  return _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_add_ps(scaled, added)), shift);
}

// Lanes 0, 1, 4, 5, 2, 3, 6, 7 of v (one 256-bit shuffle of eight tips leaves them so) as the wide cross means
// take them: every other tip in each half, 0, 2, 4, 6 then 1, 3, 5, 7.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256 in_halves(__m256 v) {
  return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
}

}  // namespace

SInt32 ClonePickup::UsualMeansWide(const float* tips, float spread, SInt32 count, SInt32* means) const {
  const __m256 reach = _mm256_set1_ps(spread * 65536.0f), unit = _mm256_set1_ps(65536.0f);
  const __m256i shift_x = _mm256_set1_epi32(_mm_cvtsi128_si32(corner_shift_)),
                shift_y = _mm256_set1_epi32(_mm_cvtsi128_si32(_mm_srli_si128(corner_shift_, 4)));
  SInt32 i = 0;
  for (; i + 8 <= count; i += 8) {
    // Eight tips' x and y apart.
    const __m256 first = _mm256_loadu_ps(tips + 2 * i), second = _mm256_loadu_ps(tips + 2 * i + 8);
    const __m256 xs = _mm256_mul_ps(in_halves(_mm256_shuffle_ps(first, second, 0x88)), unit);
    const __m256 ys = _mm256_mul_ps(in_halves(_mm256_shuffle_ps(first, second, 0xDD)), unit);
    const __m256 scaled[2][3] = {{xs, _mm256_sub_ps(xs, reach), _mm256_add_ps(xs, reach)},
                                 {ys, _mm256_sub_ps(ys, reach), _mm256_add_ps(ys, reach)}};
    // Single precision when every lane allows it (a tip inside the canvas), else double. A cross's first column
    // and row are its least (the reach is a pixel or more), and a lane not a number fails the test too.
    const __m256 half = _mm256_set1_ps(0.5f);
    const bool single = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(scaled[0][1], half, _CMP_GE_OQ),
                                                         _mm256_cmp_ps(scaled[1][1], half, _CMP_GE_OQ))) == 0xFF;
    __m256i columns[3], rows[3];
    for (int k = 0; k < 3; ++k) {
      columns[k] = single ? fixed_corners_single(scaled[0][k], shift_x) : fixed_corners(scaled[0][k], shift_x);
      rows[k] = single ? fixed_corners_single(scaled[1][k], shift_y) : fixed_corners(scaled[1][k], shift_y);
    }
    sampler_->CrossMeansOfCorners(columns, rows, means + i);
  }
  return i;
}

void ClonePickup::Prefetch(const float* tips, SInt32 count, float spread, float dx, float dy) const {
  if (!reads_cross(spread) || count <= 0) return;
  // The tips' least and greatest x and y, two tips at a time (x, y, x, y in the lanes).
  const auto tip = [tips](SInt32 i) {
    return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(tips + 2 * i)));
  };
  __m128 low = tip(0), high = low;
  SInt32 i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128 two = _mm_loadu_ps(tips + 2 * i);
    low = _mm_min_ps(low, two), high = _mm_max_ps(high, two);
  }
  if (i < count) low = _mm_min_ps(low, tip(i)), high = _mm_max_ps(high, tip(i));
  low = _mm_min_ps(low, _mm_movehl_ps(low, low)), high = _mm_max_ps(high, _mm_movehl_ps(high, high));
  // The blocks' top-left pixels, half a pixel up and left of the positions the map moves them to.
  const __m128 shift = _mm_setr_ps(static_cast<float>(offset_[0]) / 65536.0f - 0.5f + dx,
                                   static_cast<float>(offset_[1]) / 65536.0f - 0.5f + dy, 0.0f, 0.0f);
  const __m128 reach = _mm_set1_ps(spread);
  alignas(16) float first[4], last[4];
  _mm_store_ps(first, _mm_sub_ps(_mm_add_ps(low, shift), reach));
  _mm_store_ps(last, _mm_add_ps(_mm_add_ps(high, shift), reach));
  // Nothing asked for a far or scattered set (nor for one that does not convert).
  constexpr float kMostPixels = 256.0f;
  if (!(last[0] - first[0] <= kMostPixels && last[1] - first[1] <= kMostPixels && first[0] >= -kMostPixels &&
        first[1] >= -kMostPixels && last[0] <= 65536.0f && last[1] <= 65536.0f))
    return;
  sampler_->Prefetch(static_cast<SInt32>(std::floor(first[0])), static_cast<SInt32>(std::floor(first[1])),
                     static_cast<SInt32>(std::floor(last[0])), static_cast<SInt32>(std::floor(last[1])));
}
#endif

UInt32 ClonePickup::Read(float x, float y, float spread) const {
  if (!(spread >= 1.0f)) {
    SInt32 tip[1][2];
    map(x, y, tip[0]);
    UInt32 read_colour = 0;
    read(tip, 1, &read_colour);
    return vary_(read_colour);
  }
  // The four reads about the tip share its column or its row: six conversions and moves serve all five.
  SInt32 tx = to_fixed(x), left = to_fixed(x - spread), right = to_fixed(x + spread);
  SInt32 ty = to_fixed(y), up = to_fixed(y - spread), down = to_fixed(y + spread);
  if (moved_) {
    tx += dx_, left += dx_, right += dx_;
    ty += dy_, up += dy_, down += dy_;
  }
  if (sampler_ && clone_map_separable()) {
    // The map keeps the cross a cross: its three columns and rows are mapped as three points.
    SInt32 corners[3][2] = {{tx, ty}, {left, up}, {right, down}};
    map_clone_fixed_points(corners, 3);
    return vary_(
        sampler_->CrossMean(corners[0][0], corners[0][1], corners[1][0], corners[2][0], corners[1][1], corners[2][1]));
  }
  SInt32 points[5][2] = {{tx, ty}, {left, ty}, {right, ty}, {tx, up}, {tx, down}};
  map_clone_fixed_points(points, 5);
  UInt32 reads[5];
  read(points, 5, reads);
  return vary_(mean_of_five(reads));
}

UInt32 clone_pickup(float x, float y, float spread) { return ClonePickup()(x, y, spread); }

bool external_start_colour(float nx, float ny, UInt32& colour) {
  if (glbFunc.sample_start_color == nullptr || glbFunc.start_color_at == nullptr || glbFunc.sample_start_color() == 0)
    return false;
  colour = glbFunc.start_color_at(std::bit_cast<SInt32>(nx), std::bit_cast<SInt32>(ny));
  return true;
}

}  // namespace bristle_step
