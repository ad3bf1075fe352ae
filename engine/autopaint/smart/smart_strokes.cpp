#include "engine/autopaint/smart/smart_strokes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/classes/brush_colour_mix.h"
#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/pens/blue_noise_points.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/methods/dispatch/method_dispatch.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

namespace {

constexpr SInt16 kNoDrawingTargetAlert = 606;
constexpr SInt16 kNoMemoryAlert = 11;
constexpr SInt32 kOne = 0x10000;
constexpr int kLongestSearch = 239;
constexpr double kPi = std::numbers::pi;
// The distance at which a line drawing measures the photograph's edge level: about where its gradient
// searches give up.
constexpr SInt16 kLineDrawingEdgeDistance = 4;
// The shortest stroke at the working size, in pixels.
constexpr double kShortestStroke = 10.0;

bool stop_requested() { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; }

// Sets `p` at (x, y) with the pressure, tilt, bearing, wheel and rotation of `last`, the stroke's point
// before it.
inline void set_next_point(BrushSavePnt& p, const BrushSavePnt& last, Fixed x, Fixed y) {
  p.x = x;
  p.y = y;
  p.pressure = last.pressure;
  p.tilt = last.tilt;
  p.bearing = last.bearing;
  p.wheel = last.wheel;
  p.rotation = last.rotation;
}

// A pixel's luminance, 0..255 (Rec. 601 weights in 1/256ths).
int luminance_of(UInt32 pixel) {
  return static_cast<int>((77 * ((pixel >> 16) & 0xFF) + 150 * ((pixel >> 8) & 0xFF) + 29 * (pixel & 0xFF)) >> 8);
}

// v brought into [0, 1) by whole turns.
UInt32 least_channel(UInt32 pixel) { return std::min({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF}); }

double wrap_unit(double v) {
  const double w = v - std::floor(v);
  return w < 1.0 ? w : 0.0;
}

// Pascal form of a zero-terminated key, cut to 255 bytes.
struct PascalKey {
  unsigned char bytes[256] = {};
  explicit PascalKey(const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    bytes[0] = static_cast<unsigned char>(n);
    std::memcpy(bytes + 1, text, n);
  }
  PascalKey(const unsigned char* pascal) { std::memcpy(bytes, pascal, size_t{pascal[0]} + 1); }
  bool operator==(const PascalKey& other) const { return std::memcmp(bytes, other.bytes, size_t{bytes[0]} + 1) == 0; }
};

// Thinness as the automatic radii use it: 0 or less (or not a number) would make the radius infinite.
double usable_thinness(double thinness) { return thinness > 0.0 ? thinness : 1.0; }

UInt32 luminance_of(const UInt32* tile_pixels, int row, int column) {
  return tile_pixels[row * kTileSize + column] >> 24;
}

// Rows of the blur disc: first column relative to the centre and pixel count.
struct KernelRow {
  int start;
  int count;
};

std::vector<KernelRow> low_pass_kernel(double radius) {
  const int r = static_cast<int>(std::floor(radius));
  std::vector<KernelRow> rows(static_cast<size_t>(2 * r + 1));
  for (int i = 0; i < r; ++i) {
    const int w = static_cast<int>(std::floor(std::sqrt(static_cast<double>(i) * (2.0 * radius - i))));
    rows[static_cast<size_t>(i)] = KernelRow{-w, 2 * w + 1};
    rows[static_cast<size_t>(2 * r - i)] = rows[static_cast<size_t>(i)];
  }
  rows[static_cast<size_t>(r)] = KernelRow{-r, 2 * r + 1};
  return rows;
}

// The change of one kernel row's total at each of n steps right (the pixel after its window in, its first
// out), stored into `step` for the first kernel row and added for the others.
template <typename Step>
void add_kernel_row_steps(Step* __restrict step, const SInt16* __restrict src, const SInt16* __restrict after, int n,
                          bool first) {
  if (first) {
    for (int x = 0; x < n; ++x) step[x] = static_cast<Step>(after[x] - src[x]);
  } else {
    for (int x = 0; x < n; ++x) step[x] = static_cast<Step>(step[x] + after[x] - src[x]);
  }
}

#if defined(__SSE2__)
// The first output columns of a blur row, four at a time, while a step follows them: column x holds the
// rounded average (totals[x] + half) / pixels in its top byte and the middle ring row's low 24 bits, where
// totals[0] = `total` and each later total adds the step before it. The quotient is that of DiscAverage:
// a float division of dividends below 2^24 (at most 256 x 31,417 for the largest disc) truncates to the
// whole quotient, as a fraction lies at least 1 / pixels below the next whole number, more than the
// quotient's rounding. Answers the first column not written and leaves `total` as that column's.
int average_columns(UInt32& total, UInt32 half, int pixels, const SInt16* steps, const UInt32* middle,
                    UInt32* output, int w) {
  const __m128 divisor = _mm_set1_ps(static_cast<float>(pixels));
  const __m128i low = _mm_set1_epi32(0xFFFFFF);
  __m128i base = _mm_set1_epi32(static_cast<int>(total + half));
  int x = 0;
  for (; x + 4 < w; x += 4) {
    const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps + x));
    __m128i sums = _mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 16);  // steps x to x + 3
    sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 4));
    sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));  // running sums of those steps
    const __m128i dividends = _mm_add_epi32(base, _mm_slli_si128(sums, 4));
    const __m128i averages = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(dividends), divisor));
    const __m128i rest = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(middle + x)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + x), _mm_or_si128(_mm_slli_epi32(averages, 24), rest));
    base = _mm_add_epi32(base, _mm_shuffle_epi32(sums, 0xFF));
  }
  total = static_cast<UInt32>(_mm_cvtsi128_si32(base)) - half;
  return x;
}
#endif

}  // namespace

void low_pass_kernel_counts(double radius, int* counts) {
  const std::vector<KernelRow> rows = low_pass_kernel(radius);
  for (size_t i = 0; i < rows.size(); ++i) counts[i] = rows[i].count;
}

double canvas_scale(SInt32 width, SInt32 height) {
  const double area = static_cast<double>(width) * static_cast<double>(height);
  return area > 0.0 ? std::sqrt(area / kWorkingArea) : 0.0;
}

double scaled_blur_radius(double radius, double scale) {
  return std::max(0.0, std::ceil(std::floor(radius) * scale - 0.5));
}

int fixed_radius_seeds(int walked, double scaled) {
  if (!(scaled < 1.0)) return walked;
  return static_cast<int>(std::ceil(walked * std::max(scaled, 0.0) * std::max(scaled, 0.0)));
}

double first_automatic_radius(SInt32 width, SInt32 height, double thinness) {
  const double area = static_cast<double>(width) * static_cast<double>(height);
  return std::sqrt((area / 700.0) * 8.0 / usable_thinness(thinness) / kPi);
}

std::vector<double> pass_work(const SmartStrokesStyle& style, double scale, double entry_radius, SInt32 width,
                              SInt32 height, SInt32 seed_count, double thinness) {
  std::vector<double> work;
  const double area_k = automatic_area_k(width, height, seed_count, thinness);
  int automatic_passes = 0;
  double automatic_radius = 0.0;
  for (int p = 0; p < style.passCount; ++p) {
    const int walked = (p == 0 || p == 1) ? std::min<int>(seed_count, kEarlyPassSeeds) : seed_count;
    int seeds = walked;
    double radius = entry_radius;
    const double setting = static_cast<float>(style.brushRadius[p]) / 65536.0f;
    if (setting > 0.0) {
      radius = setting * scale;
      seeds = std::min(walked, fixed_radius_seeds(walked, radius));
    } else if (setting == 0.0) {
      if (automatic_passes == 0)
        automatic_radius = first_automatic_radius(width, height, thinness);
      else if (automatic_passes == 1)
        automatic_radius = 0.5 * std::sqrt(area_k / kPi);
      else
        automatic_radius *= 0.75;
      ++automatic_passes;
      radius = automatic_radius;
    }
    radius = std::max(radius, 1.0);
    const int loops = std::max(static_cast<int>(style.loops[p] / 65536.0 + 0.5), 1);
    work.push_back(static_cast<double>(seeds) * loops * radius * radius);
  }
  return work;
}

double automatic_area_k(SInt32 width, SInt32 height, SInt32 seeds, double thinness) {
  const double area = static_cast<double>(width) * static_cast<double>(height);
  return (area / static_cast<double>(seeds)) * 8.0 / usable_thinness(thinness);
}

StrokeHeadings::StrokeHeadings() : kept_(new (std::nothrow) double[kSide * kSide]) {
  if (kept_ != nullptr) std::fill_n(kept_.get(), kSide * kSide, std::numeric_limits<double>::quiet_NaN());
}

double StrokeHeadings::Of(int across, int down) {
  return std::atan2(static_cast<double>(down), static_cast<double>(across)) + kPi / 2.0;
}

InverseLengths::InverseLengths() {
  // Static storage, filled on first use: no allocation among the painting's own.
  static const struct Kept {
    double values[kKept];
    Kept() {
      for (int n = 0; n < kKept; ++n) values[n] = Of(n);
    }
  } kept;
  kept_ = kept.values;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

CSmartStrokes::CSmartStrokes() {
  seeds_ready = UnpackPoints();
  stroke = new (std::nothrow) BrushSavePnt[kSmartStrokePoints]();
}

CSmartStrokes::~CSmartStrokes() {
  DeletePoints();
  delete[] stroke;
  luminance.release();
}

bool CSmartStrokes::UnpackPoints() {
  DeletePoints();
  const std::span<const SpecklePoint> table = speckle_point_set();
  seed_count = static_cast<SInt32>(table.size());
  seeds = new (std::nothrow) double[table.size() * 2];
  if (seeds == nullptr) {
    seed_count = 0;
    return false;
  }
  constexpr double kTwo32 = 4294967296.0;
  for (size_t i = 0; i < table.size(); ++i) {
    seeds[2 * i] = static_cast<double>(table[i].x) / kTwo32;
    seeds[2 * i + 1] = static_cast<double>(table[i].y) / kTwo32;
  }
  return true;
}

void CSmartStrokes::DeletePoints() {
  delete[] seeds;
  seeds = nullptr;
  seed_count = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Stroke buffer

bool CSmartStrokes::AddPointToStroke(double x, double y, SInt32 word3, SInt32 word4, SInt32 word5,
                                     SInt32 word7, SInt32 word6) {
  if (stroke == nullptr || point_count >= kSmartStrokePoints) return false;
  BrushSavePnt& p = stroke[point_count];
  p.x = static_cast<Fixed>(x * 65536.0 + 0.5);
  p.y = static_cast<Fixed>(y * 65536.0 + 0.5);
  p.pressure = word3;
  p.tilt = word4;
  p.bearing = word5;
  p.wheel = word6;
  p.rotation = word7;
  ++point_count;
  return true;
}

bool CSmartStrokes::AddOffsetPointToStroke(double dx, double dy) {
  if (stroke == nullptr || point_count < 1 || point_count >= kSmartStrokePoints) return false;
  const BrushSavePnt& last = stroke[point_count - 1];
  set_next_point(stroke[point_count], last, last.x + static_cast<Fixed>(dx * 65536.0 + 0.5),
                 last.y + static_cast<Fixed>(dy * 65536.0 + 0.5));
  ++point_count;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Luminance image

void CSmartStrokes::xpb_get(SInt16 row, SInt16 column, SInt16 count, UInt32* buffer) {
  if (count <= 0 || width < 1 || height < 1) return;
  const SInt16 y = static_cast<SInt16>(std::clamp<int>(row, 0, height - 1));
  const int from = std::max<int>(column, 0);
  const int to = std::min<int>(column + count, width);
  if (from >= to) {  // the whole span lies beside the picture: its nearest column throughout
    RIP_pb_get(luminance, y, static_cast<SInt16>(column < 0 ? 0 : width - 1), 1, buffer);
    std::fill(buffer + 1, buffer + count, buffer[0]);
    return;
  }
  UInt32* inside = buffer + (from - column);
  RIP_pb_get(luminance, y, static_cast<SInt16>(from), static_cast<SInt16>(to - from), inside);
  std::fill(buffer, inside, inside[0]);
  std::fill(inside + (to - from), buffer + count, inside[to - from - 1]);
}

bool CSmartStrokes::LowPass(Rect* rect, float radius_arg) {
  const double radius = std::clamp(static_cast<double>(radius_arg), 0.0, static_cast<double>(kMaxLowPassRadius));
  const int r = static_cast<int>(std::floor(radius));
  const int ring_rows = 2 * r + 1;
  const int top = rect->top;
  const int left = rect->left;
  const int bottom = rect->bottom;
  const int w = rect->right - rect->left;
  const int rows = bottom - top;
  if (w <= 0 || rows <= 0) return true;
  const int span = w + 2 * r;

  std::vector<KernelRow> kernel;
  std::unique_ptr<UInt32[]> output(new (std::nothrow) UInt32[static_cast<size_t>(w)]);
  // Beside each ring row of words, its luminance bytes as integers, taken once when the row is read; and the
  // change of the disc's total at each step right, summed over the kernel rows for the whole output row.
  // Up to 128 kernel rows the summed steps stay within 16 bits (at most 128 x 255), twice as many to a
  // vector step as 32-bit ones.
  const bool narrow = ring_rows <= 128;
  std::unique_ptr<SInt16[]> levels(new (std::nothrow) SInt16[static_cast<size_t>(ring_rows) * static_cast<size_t>(span)]);
  std::unique_ptr<SInt16[]> narrow_steps(narrow ? new (std::nothrow) SInt16[static_cast<size_t>(w)] : nullptr);
  std::unique_ptr<SInt32[]> wide_steps(narrow ? nullptr : new (std::nothrow) SInt32[static_cast<size_t>(w)]);
  std::vector<std::unique_ptr<UInt32[]>> ring;
  try {
    kernel = low_pass_kernel(radius);
    ring.reserve(static_cast<size_t>(ring_rows));
  } catch (const std::bad_alloc&) {
    output.reset();
  }
  if (output == nullptr || levels == nullptr || (narrow_steps == nullptr && wide_steps == nullptr)) {
    stop_alert(kNoMemoryAlert);
    return false;
  }
  for (int i = 0; i < ring_rows; ++i) {
    if (stop_requested()) return false;
    ring.emplace_back(new (std::nothrow) UInt32[static_cast<size_t>(span)]);
    if (ring.back() == nullptr) {
      stop_alert(kNoMemoryAlert);
      return false;
    }
  }
  auto level_row = [&](int slot) { return levels.get() + static_cast<size_t>(slot) * static_cast<size_t>(span); };
  // Reads image row `row` into ring slot `slot`, words and luminance.
  auto fetch = [&](int slot, int row) {
    UInt32* words = ring[static_cast<size_t>(slot)].get();
    xpb_get(static_cast<SInt16>(row), static_cast<SInt16>(left - r), static_cast<SInt16>(span), words);
    SInt16* level = level_row(slot);
    for (int i = 0; i < span; ++i) level[i] = static_cast<SInt16>(words[i] >> 24);
  };

  unsigned char title[256] = {0};
  GetIndexString(title, 1, 3);
  wk_start(title);
  const double progress_per_row = 1.0 / (4.0 * rows);
  double progress = 0.0;

  int pixels = 0;
  for (const KernelRow& k : kernel) pixels += k.count;
  const UInt32 half = static_cast<UInt32>(pixels / 2);
  const DiscAverage average_of(static_cast<UInt32>(pixels));

  for (int run = 0; run < 4; ++run) {
    for (int j = 0; j < ring_rows; ++j) fetch(j, top - r + j);
    int oldest = 0;
    for (int y = top; y < bottom; ++y) {
      progress += progress_per_row;
      if (stop_requested() || wk_fraction(static_cast<float>(progress), false)) {
        wk_done();
        return false;
      }
      // The disc's total at output column 0; each step right then drops every kernel row's leftmost pixel and
      // takes the one after its rightmost (the sums are exact: at most 255 times the disc's pixel count), so
      // the steps of all kernel rows are summed first, a whole row at a time.
      UInt32 total = 0;
      for (int j = 0; j < ring_rows; ++j) {
        const int slot = oldest + j < ring_rows ? oldest + j : oldest + j - ring_rows;
        const KernelRow& k = kernel[static_cast<size_t>(j)];
        const SInt16* src = level_row(slot) + r + k.start;
        for (int i = 0; i < k.count; ++i) total += static_cast<UInt32>(src[i]);
        if (narrow)
          add_kernel_row_steps(narrow_steps.get(), src, src + k.count, w - 1, j == 0);
        else
          add_kernel_row_steps(wide_steps.get(), src, src + k.count, w - 1, j == 0);
      }
      const UInt32* middle = ring[static_cast<size_t>(oldest + r < ring_rows ? oldest + r : oldest + r - ring_rows)].get() + r;
      int x = 0;
#if defined(__SSE2__)
      if (narrow) x = average_columns(total, half, pixels, narrow_steps.get(), middle, output.get(), w);
#endif
      for (;; ++x) {
        const UInt32 average = average_of(total + half);
        output[static_cast<size_t>(x)] = (average << 24) | (middle[x] & 0xFFFFFF);
        if (x + 1 == w) break;
        total += narrow ? static_cast<UInt32>(narrow_steps[static_cast<size_t>(x)])
                        : static_cast<UInt32>(wide_steps[static_cast<size_t>(x)]);
      }
      if (stop_requested()) {
        wk_done();
        return false;
      }
      RIP_pb_put(luminance, static_cast<SInt16>(y), static_cast<SInt16>(left), static_cast<SInt16>(w), output.get());
      fetch(oldest, y + r + 1);
      oldest = (oldest + 1) % ring_rows;
    }
  }
  wk_done();
  return true;
}

void CSmartStrokes::CopyLuminancePlane() {
  luminance_plane.clear();
  if (width < 1 || height < 1 || static_cast<IPictureDatabase*>(luminance) == nullptr) return;
  std::vector<UInt32> row(static_cast<size_t>(width));
  try {
    luminance_plane.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    luminance_plane.clear();
    return;
  }
  for (int y = 0; y < height; ++y) {
    RIP_pb_get(luminance, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.data());
    UInt8* out = luminance_plane.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) out[x] = static_cast<UInt8>(row[static_cast<size_t>(x)] >> 24);
  }
}

SInt16 CSmartStrokes::GradientLevel(double share, SInt16 distance) const {
  if (luminance_plane.empty() || width < 1 || height < 1) return 0;
  std::vector<UInt32> counts(511, 0);
  UInt32 total = 0;
  auto at = [&](int row, int column) {
    return static_cast<int>(luminance_plane[static_cast<size_t>(row) * static_cast<size_t>(width) + column]);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int l0 = at(y, x);
      const int dv = at(std::max(y - distance, 0), x) - l0;
      const int dh = at(y, std::min(x + distance, width - 1)) - l0;
      ++counts[static_cast<size_t>(std::abs(dv) + std::abs(dh))];
      ++total;
    }
  const double below = share * total;
  double seen = 0.0;
  for (size_t level = 0; level < counts.size(); ++level) {
    seen += counts[level];
    if (seen >= below) return static_cast<SInt16>(level);
  }
  return 510;
}

namespace {

// Whether the differences dv (above) and dh (right) make a usable gradient.
bool usable_gradient(int dv, int dh, SInt16 threshold) {
  if (std::abs(dv) + std::abs(dh) < threshold) return false;
  return dv != 0 || dh != 0;
}

// The answer of LoadGradient for the differences dv (above) and dh (right).
bool report_gradient(int dv, int dh, SInt16 threshold, double* across, double* down) {
  *across = static_cast<double>(-dh);  // an int negation: a flat area gives +0, so strokes run down
  *down = static_cast<double>(dv);
  return usable_gradient(dv, dh, threshold);
}

}  // namespace

bool CSmartStrokes::LoadGradient(double u, double v, double* across, double* down, SInt16 distance,
                                 SInt16 threshold) {
  if (width < 1 || height < 1) return false;
  const int c = std::clamp(static_cast<int>(width * u), 0, width - 1);
  const int y = std::clamp(static_cast<int>(height * v), 0, height - 1);
  if (!luminance_plane.empty() && distance >= 0) {
    auto at = [&](int row, int column) {
      return static_cast<int>(luminance_plane[static_cast<size_t>(row) * static_cast<size_t>(width) + column]);
    };
    const int l0 = at(y, c);
    const int dv = at(std::max(y - distance, 0), c) - l0;
    const int dh = at(y, std::min(c + distance, width - 1)) - l0;
    return report_gradient(dv, dh, threshold, across, down);
  }
  ITile* centre = RIP_load_tile(luminance, static_cast<SInt16>(c / kTileSize), static_cast<SInt16>(y / kTileSize),
                                false, false);
  if (centre == nullptr || centre->GetData() == nullptr) return false;
  centre->Lock();
  const UInt32* pixels = centre->GetData();
  const int l0 = static_cast<int>(luminance_of(pixels, y % kTileSize, c % kTileSize));

  // Reads the luminance at (row, column) from the centre tile or a neighbour; false without a tile.
  auto read = [&](int row, int column, int& out) {
    if (row / kTileSize == y / kTileSize && column / kTileSize == c / kTileSize) {
      out = static_cast<int>(luminance_of(pixels, row % kTileSize, column % kTileSize));
      return true;
    }
    ITile* t = RIP_load_tile(luminance, static_cast<SInt16>(column / kTileSize), static_cast<SInt16>(row / kTileSize),
                             false, false);
    if (t == nullptr || t->GetData() == nullptr) return false;
    out = static_cast<int>(luminance_of(t->GetData(), row % kTileSize, column % kTileSize));
    return true;
  };

  int above = 0;
  bool ok = read(std::max(y - distance, 0), c, above);
  const int dv = above - l0;
  int dh = 0;
  if (ok) {
    int right = 0;
    ok = read(y, std::min(c + distance, width - 1), right);
    dh = right - l0;
  }
  // The neighbour read may have evicted nothing locked; the centre tile is ours to unlock.
  centre->Unlock();
  if (!ok) return false;
  return report_gradient(dv, dh, threshold, across, down);
}

// ---------------------------------------------------------------------------------------------------------
// Playing strokes

void CSmartStrokes::SetBrushRadius(double r) {
  bdef.radius = static_cast<float>(r);
  if (bdef.radius < 1.0f) bdef.radius = 1.0f;
  build_current_variant(false);
}

bool CSmartStrokes::DoStroke(int step) {
  if (stop_requested()) return false;
  if (stroke == nullptr || point_count < 1) return false;
  // The origin and colour are taken before the pen type and the drawing target are installed.
  StrokeRecord played;
  played.points = stroke;
  played.count = point_count;
  played.ox = -SInt32{GetOrgX(nullptr)} * 65536;
  played.oy = -SInt32{GetOrgY(nullptr)} * 65536;
  played.colour = BSR.cur_color;
  if (stroke_samples_clone_colour() && clone_source == nullptr) return false;

  set_pen_type();
  if (!set_drawing_buffer()) {
    stop_alert(kNoDrawingTargetAlert);
    return false;
  }
  played.step = step;
  played.also_played = turn_points;  // played, so that the brush reaches the picture's edge
  played.abortable = true;
  played.stops_on_request = true;
  played.ends_in_output = true;
  stroke_playback = 1;
  const bool whole = play_stroke_points(played);
  stroke_playback = 0;
  return whole;
}

int CSmartStrokes::DoStrokes(const SmartPassParams& params, double& progress, bool& stopped) {
  int count = 0;
  const bool repeat = params.loops < 1;
  const int loops = repeat ? 1 : params.loops;
  const bool seed_jitter = params.loops != 1;

  const double half_side = 0.5 * std::min(width, height);
  const double r = params.radius;
  const double floor_length = params.floor_length;
  const double base_length = std::max(floor_length, r * params.length);
  const double shortest = std::max(floor_length, r * params.shortest);
  const double longest = std::min(std::max(floor_length, r * params.longest), half_side);

  // Whether the last point, at 16.16 (last_x, last_y), moved by (dx, dy) stays on the picture (its edges
  // included).
  auto inside = [this](Fixed last_x, Fixed last_y, double dx, double dy) {
    const double x = last_x / 65536.0 + dx;
    const double y = last_y / 65536.0 + dy;
    return x >= 0.0 && x <= width && y >= 0.0 && y <= height;
  };

  AutoPainting* painting = AutoPainting::instance();
  stopped = false;
  gnLoops = loops;
  // The seeds a loop walks, for the progress shown.
  gnSeedsWalked = seed_count;
  if (params.pass == 0 || params.pass == 1) gnSeedsWalked = std::min<int>(gnSeedsWalked, kEarlyPassSeeds);
  if (params.seeds >= 0) gnSeedsWalked = std::min(gnSeedsWalked, params.seeds);
  StrokeHeadings headings;
  const InverseLengths inverse_length;
  // The luminance plane and the picture's size do not change during the pass: they are read once here.
  const bool planar = !luminance_plane.empty() && width >= 1 && height >= 1;
  const UInt8* const plane = planar ? luminance_plane.data() : nullptr;
  const int columns = width;
  const int rows = height;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi16(static_cast<short>(std::max<int>(params.threshold, 1) - 1));
#endif
  for (int l = 0; l < loops;) {
    if (stop_requested() || stopped) return count;
    gnLoop = l;
    double jx = 0.0;
    double jy = 0.0;
    if (seed_jitter) {
      jx = (urand() - 0.5) * 0.2;
      jy = (urand() - 0.5) * 0.2;
    }
    gnSeeds = seed_count;
    for (int s = 0; s < seed_count; ++s) {
      if ((params.pass == 0 || params.pass == 1) && s >= kEarlyPassSeeds) break;
      if (params.seeds >= 0 && s >= params.seeds) break;
      if (stop_requested()) return count;
      gnSeed = s;
      if (painting->isPlaying() && !painting->YieldToSpeedSettings()) {
        stopped = true;
        break;
      }
      if (painting->test_cancel()) {
        stopped = true;
        break;
      }
      if (params.show_progress && !repeat) {
        progress += params.progress_step;
        wk_fraction(static_cast<float>(progress), true);
      }

      double length = (urand() - 0.5) * (longest - shortest) * params.jitter + base_length;
      length = std::min(std::max(length, shortest), longest);

      // The seed set tiles seamlessly, so a loop's offset wraps the seeds around the picture: clamped to
      // the border they would pile up on two edges and leave a band along the other two without strokes.
      const double px = wrap_unit(seeds[2 * s] + jx);
      const double py = wrap_unit(seeds[2 * s + 1] + jy);
      point_count = 0;
      turn_points.clear();
      bool play = true;
      // The gradient as LoadGradient answers it (across = -dh, down = dv): whole differences of luminance
      // bytes.
      int across = 0;
      int down = 0;
      // Where the luminance is flat the stroke keeps the heading it had, from a random one at its seed:
      // strokes that all ran straight down there streaked flat areas and never reached the picture's top.
      const double turn = urand();
      double heading = turn * 2.0 * kPi;
      // The pen keeps one rotation for the whole stroke, as a painter sets the knife between strokes: a
      // blade that turns with it (modern's palette knife) lays one flat plane per stroke at an angle of its
      // own. For such a brush the rotation is a draw of its own, apart from the heading, so the planes do
      // not all lie along the strokes as a bristle brush's marks do; a brush that does not turn with the pen
      // draws nothing more, and keeps the heading's draw.
      const double rotation = bdef.angle_animator == kAnimatorRotation ? urand() : turn;
      AddPointToStroke(width * px, height * py, kOne, 0, 0, static_cast<SInt32>(rotation * 65536.0), kOne);
      // The heading's cosine and sine for quick_offsets, and the gradient it was last taken from ((0, 0): the
      // heading drawn here). The heading itself is worked out only for a step that quick_offsets leaves.
      double cos_heading = std::cos(heading);
      double sin_heading = std::sin(heading);
      int heading_across = 0;
      int heading_down = 0;
      // Which way the stroke runs along its line of equal brightness is drawn too, so that strokes near an
      // edge run towards it as often as away from it; it reverses where the stroke turns back at an edge.
      double sense = urand() < 0.5 ? 1.0 : -1.0;
      // The last point's 16.16 position, as the stroke buffer holds it.
      Fixed last_x = stroke[0].x;
      Fixed last_y = stroke[0].y;
      const int kmax = length >= kLongestSearch ? kLongestSearch : static_cast<int>(length);
      const int kcap = static_cast<int>(std::ceil(kmax * params.search_fraction));
      // Distances 2 to `end`; a capped search that finds nothing gives the stroke up.
      const bool capped = params.give_up && kcap < kmax && kmax >= 2;
      const int end = capped ? kcap : kmax;
      while (point_count < length) {
        if (stop_requested()) return count;
        // From the luminance plane the point's column, row and luminance are taken once for the whole
        // search, as LoadGradient takes them at each distance (from u and v below); the last distance
        // searched gives the answer.
        const int c = planar ? traced_pixel(last_x, columns) : 0;
        const int y = planar ? traced_pixel(last_y, rows) : 0;
        const UInt8* row = planar ? plane + static_cast<size_t>(y) * static_cast<size_t>(columns) : nullptr;
        const int l0 = planar ? row[c] : 0;
#if defined(__SSE2__)
        if (planar) {
          // The next point lies within a pixel of this one, and its reads start in the rows above and below
          // this one (the row above also begins the column searched up from it): those lines are fetched
          // while this point's search and heading are worked out.
          const UInt8* column = plane + c;
          const size_t w = static_cast<size_t>(columns);
          const size_t up = static_cast<size_t>(std::max(y - 1, 0));
          const size_t down = static_cast<size_t>(std::min(y + 1, rows - 1));
          _mm_prefetch(reinterpret_cast<const char*>(column + up * w), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(column + down * w), _MM_HINT_T0);
        }
#endif
        int dv = 0;
        int dh = 0;
        bool searched = false;
        if (planar) {
          searched = end >= 2;
          int k = 2;
          bool found = false;
          // Up to `open` neither read is held at the picture's top or right edge: the pixel above steps
          // up a whole row at a time.
          const int open = std::min({end, y, columns - 1 - c});
          ptrdiff_t above = static_cast<ptrdiff_t>(y - k) * columns + c;
#if defined(__SSE2__)
          // Eight distances at a time, as long as at least one more open distance follows them: the loop
          // after this one then reads the differences at the distance where the search stops. A sum of
          // the two magnitudes is usable from max(threshold, 1) up (zero only when both differences are).
          {
            const __m128i zero = _mm_setzero_si128();
            const __m128i centre = _mm_set1_epi16(static_cast<short>(l0));
            const ptrdiff_t w = columns;
            for (; k + 8 <= open; k += 8, above -= 8 * w) {
              // Rows k to k + 7 above, from the first of them and the fifth (fewer row offsets to hold).
              const UInt8* up = plane + above;
              const UInt8* fifth = up - 4 * w;
              const __m128i ups = _mm_setr_epi16(up[0], up[-w], up[-2 * w], fifth[w], fifth[0], fifth[-w],
                                                 fifth[-2 * w], fifth[-3 * w]);
              const __m128i rights =
                  _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c + k)), zero);
              const __m128i dvs = _mm_sub_epi16(ups, centre);
              const __m128i dhs = _mm_sub_epi16(rights, centre);
              const __m128i sums = _mm_add_epi16(_mm_max_epi16(dvs, _mm_sub_epi16(zero, dvs)),
                                                 _mm_max_epi16(dhs, _mm_sub_epi16(zero, dhs)));
              const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(sums, below)));
              if (hits != 0) {
                // The distance where the search stops: its differences, usable as the lanes found.
                const int lane = std::countr_zero(hits) / 2;
                k += lane;
                above -= lane * w;
                dv = plane[above] - l0;
                dh = row[c + k] - l0;
                found = true;
                break;
              }
            }
          }
#endif
          for (; !found && k <= open; ++k, above -= columns) {
            dv = plane[above] - l0;
            dh = row[c + k] - l0;
            if (usable_gradient(dv, dh, params.threshold)) {
              found = true;
              break;
            }
          }
          if (!found) {
            for (; k <= end; ++k) {
              dv = plane[static_cast<size_t>(std::max(y - k, 0)) * static_cast<size_t>(columns) + c] - l0;
              dh = row[std::min(c + k, columns - 1)] - l0;
              if (usable_gradient(dv, dh, params.threshold)) {
                found = true;
                break;
              }
              // Both reads held at the edge: every further distance reads the same two pixels.
              if (k >= y && k >= columns - 1 - c) break;
            }
          }
          if (!found && capped) play = false;
        } else {
          const double u = last_x / 65536.0 / width;
          const double v = last_y / 65536.0 / height;
          double loaded_across = across;
          double loaded_down = down;
          for (int k = 2; k <= kmax; ++k) {
            if (params.give_up && k > kcap) {
              play = false;
              break;
            }
            if (LoadGradient(u, v, &loaded_across, &loaded_down, static_cast<SInt16>(k), params.threshold)) break;
          }
          across = static_cast<int>(loaded_across);
          down = static_cast<int>(loaded_down);
        }
        if (searched) {
          across = -dh;
          down = dv;
        }
        if (!play && planar) {
          // The stroke gave up and will not be played: its remaining points are not traced, but their random
          // draws are taken (skipped over at once), so that the strokes after it stay the same.
          skip_urand(static_cast<UInt64>(given_up_draws(point_count, length)));
          break;
        }
        if (across != 0 || down != 0) {
          // The heading atan2(down, across) + pi / 2 has cosine -down / r and sine across / r.
          heading_across = across;
          heading_down = down;
          const double inverse = inverse_length(across * across + down * down);
          cos_heading = -down * inverse;
          sin_heading = across * inverse;
        }
        const double jitter = (urand() - 0.5) * kPi * 0.1;
        // The step times 65536, as it enters the stroke.
        double fx = 0.0;
        double fy = 0.0;
        // From two pixels inside the picture's edges no step leaves it (x / 65536 >= 2 exactly when
        // x >= 2 x 65536, and so on).
        const bool clear_of_edges = last_x >= 2 * kOne && SInt64{last_x} <= (SInt64{columns} - 2) * kOne &&
                                    last_y >= 2 * kOne && SInt64{last_y} <= (SInt64{rows} - 2) * kOne;
        if (!clear_of_edges || !quick_offsets(cos_heading, sin_heading, jitter, sense * 65536.0, fx, fy)) {
          double dx = 0.0;
          double dy = 0.0;
          if (heading_across != 0 || heading_down != 0) heading = headings(heading_across, heading_down);
          const double theta = heading + jitter;
          dx = sense * std::cos(theta);
          dy = sense * std::sin(theta);
          // The luminance beyond the edge repeats the edge's, so a traced line that reaches the edge would run
          // on outside the picture and paint nothing: it turns back and follows its line of equal brightness
          // the other way, and a step that still leaves (at a corner) bounces off the edge it crosses.
          if (!inside(last_x, last_y, dx, dy)) {
            turn_points.push_back(point_count - 1);  // played, so that the brush reaches the edge
            sense = -sense;
            dx = -dx;
            dy = -dy;
            const double x = last_x / 65536.0 + dx;
            const double y = last_y / 65536.0 + dy;
            if (x < 0.0 || x > width) dx = -dx;
            if (y < 0.0 || y > height) dy = -dy;
          }
          fx = dx * 65536.0;
          fy = dy * 65536.0;
        }
        // The point appended as AddOffsetPointToStroke appends it, from the position kept here.
        if (point_count >= kSmartStrokePoints) break;
        last_x += static_cast<Fixed>(fx + 0.5);
        last_y += static_cast<Fixed>(fy + 0.5);
        set_next_point(stroke[point_count], stroke[point_count - 1], last_x, last_y);
        ++point_count;
      }
      if (play) {
        DoStroke(static_cast<int>(point_count * params.playback_fraction));
        ++count;
      }
      point_count = 0;
    }
    if (!repeat) ++l;
  }
  return count;
}

std::vector<double> CSmartStrokes::BarePaperSeeds(int cell) { return CoverSeeds(cell, false); }

std::vector<double> CSmartStrokes::CoverSeeds(int cell, bool off_colour) {
  std::vector<double> found;
  canvas* c = canvas::main_buffer;
  if (c == nullptr || width < 1 || height < 1 || cell < 1) return found;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  std::unique_ptr<UInt32[]> photo(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  const int cells_across = (width + cell - 1) / cell;
  std::vector<bool> taken(static_cast<size_t>(cells_across) * static_cast<size_t>((height + cell - 1) / cell));
  if (row == nullptr || photo == nullptr) return found;
  for (int y = 0; y < height; ++y) {
    if (stop_requested()) return {};
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
    bool photo_read = false;
    for (int x = 0; x < width; ++x) {
      if (!off_colour && least_channel(row[static_cast<size_t>(x)]) < kPaperWhiteLevel) continue;
      const size_t at = static_cast<size_t>(y / cell) * static_cast<size_t>(cells_across) + static_cast<size_t>(x / cell);
      if (taken[at]) continue;
      if (!photo_read) {
        clone_get_composited(static_cast<SInt16>(y), 0, static_cast<SInt16>(width), photo.get());
        photo_read = true;
      }
      if (off_colour) {
        if (std::abs(luminance_of(row[static_cast<size_t>(x)]) - luminance_of(photo[static_cast<size_t>(x)])) <=
            kOffColourLevel)
          continue;
      } else if (least_channel(photo[static_cast<size_t>(x)]) + kBarePaperMargin >= kPaperWhiteLevel) {
        continue;
      }
      taken[at] = true;
      found.push_back((x + 0.5) / width);
      found.push_back((y + 0.5) / height);
    }
  }
  return found;
}

int CSmartStrokes::TouchUpBarePaper() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || main_drawing_picture != static_cast<picture*>(c) || width < 1 || height < 1) return 0;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  std::unique_ptr<UInt32[]> photo(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  if (row == nullptr || photo == nullptr) return 0;
  int touched = 0;
  for (int y = 0; y < height; ++y) {
    if (stop_requested()) return touched;
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
    bool photo_read = false, changed = false;
    for (int x = 0; x < width; ++x) {
      UInt32& pixel = row[static_cast<size_t>(x)];
      if (least_channel(pixel) < kPaperWhiteLevel) continue;
      if (!photo_read) {
        clone_get_composited(static_cast<SInt16>(y), 0, static_cast<SInt16>(width), photo.get());
        photo_read = true;
      }
      const UInt32 under = photo[static_cast<size_t>(x)];
      if (least_channel(under) + kBarePaperMargin >= kPaperWhiteLevel) continue;
      pixel = (pixel & 0xFF000000u) | (under & 0xFFFFFFu);
      changed = true;
      ++touched;
    }
    if (changed) RIP_pb_put(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
  }
  return touched;
}

std::vector<UInt8> CSmartStrokes::BarePaperMask() {
  std::vector<UInt8> bare;
  canvas* c = canvas::main_buffer;
  if (c == nullptr || main_drawing_picture != static_cast<picture*>(c) || width < 1 || height < 1) return bare;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  if (row == nullptr) return bare;
  bare.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
    UInt8* out = bare.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) out[x] = least_channel(row[static_cast<size_t>(x)]) >= kPaperWhiteLevel;
  }
  return bare;
}

int CSmartStrokes::UnderlayPhotoForPaper(const std::vector<UInt8>& bare) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || main_drawing_picture != static_cast<picture*>(c) || width < 1 || height < 1 ||
      bare.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return 0;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  std::unique_ptr<UInt32[]> photo(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  if (row == nullptr || photo == nullptr) return 0;
  const UInt32 paper = c->paper_color;
  int changed_pixels = 0;
  for (int y = 0; y < height; ++y) {
    if (stop_requested()) return changed_pixels;
    const UInt8* was_bare = bare.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (std::find(was_bare, was_bare + width, 1) == was_bare + width) continue;
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
    clone_get_composited(static_cast<SInt16>(y), 0, static_cast<SInt16>(width), photo.get());
    bool changed = false;
    for (int x = 0; x < width; ++x) {
      UInt32& pixel = row[static_cast<size_t>(x)];
      // Paper that no stroke touched is left to the strokes that cover bare paper.
      if (!was_bare[x] || least_channel(pixel) >= kPaperWhiteLevel) continue;
      const UInt32 under = photo[static_cast<size_t>(x)];
      // The paper left in the pixel, r = photo + share (paper - photo), told by the channels where the
      // photograph lies well below the paper; the least of them, so paint lighter than the photograph in
      // one channel alone is not taken for paper.
      double share = 2.0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int r = static_cast<int>((pixel >> shift) & 0xFF), u = static_cast<int>((under >> shift) & 0xFF);
        const int w = static_cast<int>((paper >> shift) & 0xFF);
        if (w - u >= kPaperShareChannel) share = std::min(share, static_cast<double>(r - u) / (w - u));
      }
      if (share > 1.0 || share < kPaperShareFloor) continue;
      UInt32 out = pixel & 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int r = static_cast<int>((pixel >> shift) & 0xFF), u = static_cast<int>((under >> shift) & 0xFF);
        const int w = static_cast<int>((paper >> shift) & 0xFF);
        const int v = static_cast<int>(std::lround(r - share * (w - u)));
        out |= static_cast<UInt32>(std::clamp(v, 0, 255)) << shift;
      }
      if (out == pixel) continue;
      pixel = out;
      changed = true;
      ++changed_pixels;
    }
    if (changed) RIP_pb_put(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
  }
  return changed_pixels;
}

int CSmartStrokes::CoverBarePaper(const SmartPassParams& params, double& progress, bool& stopped, bool off_colour) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || main_drawing_picture != static_cast<picture*>(c)) return 0;
  SmartPassParams cover = params;
  cover.loops = 1;  // each seed once, where it was found
  cover.give_up = false;
  cover.seeds = -1;
  cover.show_progress = false;
  cover.pass = kSmartStrokesMaxPasses;  // not an early pass: every seed found is walked
  const int cell = std::max(1, static_cast<int>(params.radius));
  int count = 0;
  for (int round = 0; round < kBarePaperRounds && !stopped && !stop_requested(); ++round) {
    std::vector<double> bare = CoverSeeds(cell, off_colour);
    if (bare.empty()) break;
    double* kept = seeds;
    const SInt32 kept_count = seed_count;
    seeds = bare.data();
    seed_count = static_cast<SInt32>(bare.size() / 2);
    count += DoStrokes(cover, progress, stopped);
    seeds = kept;
    seed_count = kept_count;
  }
  return count;
}

int CSmartStrokes::DoSmartStrokesLevel(const SmartPassParams& params, double& progress, bool& stopped) {
  if (stop_requested()) return 0;
  SmartPassParams raised = params;
  raised.radius = std::max(params.radius, 1.0);
  SetBrushRadius(raised.radius);
  return DoStrokes(raised, progress, stopped);
}

int CSmartStrokes::DoSmartStrokes(bool smart, int) {
  int count = 0;
  const float entry_radius = bdef.radius;
  const UInt8 entry_playback = stroke_playback;

  if (stop_requested() || clone_source == nullptr) return 0;
  if (!set_drawing_buffer()) {
    stop_alert(kNoDrawingTargetAlert);
    return 0;
  }
  // Without seeds or a stroke buffer there is nothing to trace.
  if (!seeds_ready || stroke == nullptr) return 0;

  canvas* c = canvas::main_buffer;
  if (c == nullptr) return 0;
  height = c->height;
  width = c->width;
  if (!picture_database::new_database(luminance, nullptr, static_cast<SInt16>(width), static_cast<SInt16>(height),
                                      0xFF000000, tile_data_pixels, false, 0.0, 0.0)) {
    luminance.release();
    stop_alert(kNoMemoryAlert);
    return 0;
  }

  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  std::unique_ptr<UInt32[]> colours(new (std::nothrow) UInt32[static_cast<size_t>(width)]);
  const AutoPainting* painting = AutoPainting::instance();
  const SmartStrokesStyle& style = painting->settings.smartStyle;
  const double scale = canvas_scale(width, height);
  double progress = 0.0;
  bool stopped = false;

  if (row == nullptr || colours == nullptr) {
    stop_alert(kNoMemoryAlert);
    goto end;
  }

  for (int y = 0; y < height; ++y) {
    if (stop_requested()) goto end;
    RIP_pb_get(luminance, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
    clone_get_composited(static_cast<SInt16>(y), 0, static_cast<SInt16>(width), colours.get());
    // A stop is seen once the row is worked out (a row takes microseconds) and before it is stored.
    for (int x = 0; x < width; ++x)
      row[static_cast<size_t>(x)] = (row[static_cast<size_t>(x)] & 0xFFFFFF) | (smart_luminance(colours[static_cast<size_t>(x)]) << 24);
    if (stop_requested()) goto end;
    RIP_pb_put(luminance, static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.get());
  }

  {
    Rect whole{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
    // The blur keeps its size relative to the canvas, to the nearest whole pixel (a half rounded down): a
    // one-pixel blur held on a smaller canvas would smooth the photograph's edges there, and a line
    // drawing would take more of its texture for edges.
    const float blur = static_cast<float>(scaled_blur_radius(style.lowPassRadius[0] / 65536.0, scale));
    if (!LowPass(&whole, blur) || stop_requested()) goto end;
  }
  CopyLuminancePlane();

  if (!smart) {
    SmartPassParams built_in;
    built_in.loops = -1;
    built_in.give_up = false;
    built_in.threshold = 15;
    built_in.search_fraction = 0.0;
    built_in.radius = entry_radius;
    built_in.length = 5.0;
    built_in.shortest = 2.0;
    built_in.longest = 8.0;
    built_in.jitter = 0.25;
    built_in.playback_fraction = 0.25;
    built_in.pass = 0;
    count += DoStrokes(built_in, progress, stopped);
    goto end;
  }

  {
    stopped = false;
    const double area_k = automatic_area_k(width, height, seed_count, bdef.thinness);
    const SInt16 edge_distance =
        static_cast<SInt16>(std::clamp(std::round(kLineDrawingEdgeDistance * scale), 1.0, 240.0));
    const SInt16 edge_level = style.lineDrawing ? GradientLevel(kLineDrawingEdgeShare, edge_distance) : 0;
    int automatic_passes = 0;
    double automatic_radius = 0.0;
    gnPasses = style.passCount;
    // The progress shown weighs each pass by its work, so that it rises with what is painted.
    const std::vector<double> work = pass_work(style, scale, entry_radius, width, height, seed_count, bdef.thinness);
    double all_work = 0.0;
    for (double w : work) all_work += w;
    double work_done = 0.0;
    for (int p = 0; p < style.passCount; ++p) {
      if (stop_requested()) goto end;
      gnPass = p;
      gPassesDone = all_work > 0.0 ? work_done / all_work : 0.0;
      gPassShare = all_work > 0.0 ? work[static_cast<size_t>(p)] / all_work : 0.0;
      work_done += work[static_cast<size_t>(p)];

      const PascalKey kept_category(CurrentBrushSelection::getCategoryKey());
      const PascalKey kept_variant(CurrentBrushSelection::getVariantKey());
      const UInt8 kept_clone_sample = bdef.clone_sample;

      bool own_brush = false;
      if (style.brushCategory[p][0] != '\0' && style.brushVariant[p][0] != '\0') {
        const PascalKey category(style.brushCategory[p]);
        const PascalKey variant(style.brushVariant[p]);
        goto_brush_by_key(style.brushCategory[p], style.brushVariant[p]);
        own_brush = PascalKey(CurrentBrushSelection::getCategoryKey()) == category &&
                    PascalKey(CurrentBrushSelection::getVariantKey()) == variant;
        if (!own_brush) goto_brush_by_key(kept_category.bytes, kept_variant.bytes);
      }
      // Smart strokes cannot continue with a deformable brush: the painting stops in order here.
      if (bdef.is_deformable_brush()) stopped = true;

      const SmartStrokesPassColor& colour = style.passColor[p];
      if (colour.isCloneMode == 0) {
        bdef.clone_sample = 0;
      } else {
        const UInt32 mode = colour.colorOrCloneMode & 0xFF;
        if (mode == kPassCloneOn) bdef.clone_sample = 1;
        if (mode == kPassCloneOff) bdef.clone_sample = 0;
      }
      bdef.radius = entry_radius;

      SmartPassParams pass;
      pass.threshold = static_cast<SInt16>(style.gradientThreshold[p] / 65536.0 + 0.5);
      if (style.lineDrawing) pass.threshold = std::max(pass.threshold, edge_level);
      pass.floor_length = std::max(2.0, kShortestStroke * scale);
      pass.loops = static_cast<int>(style.loops[p] / 65536.0 + 0.5);
      pass.length = static_cast<float>(style.strokeLength[p]) / 65536.0f;
      pass.shortest = static_cast<float>(style.minStrokeLength[p]) / 65536.0f;
      pass.longest = static_cast<float>(style.maxStrokeLength[p]) / 65536.0f;
      pass.jitter = static_cast<float>(style.lengthJitter[p]) / 65536.0f;
      pass.playback_fraction = static_cast<float>(style.playbackFraction[p]) / 65536.0f;
      pass.search_fraction = static_cast<float>(style.searchFraction[p]) / 65536.0f;
      const double radius_setting = static_cast<float>(style.brushRadius[p]) / 65536.0f;
      pass.give_up = pass.search_fraction < 1.0;
      if (radius_setting > 0.0) {
        pass.radius = radius_setting * scale;
        const int walked = (p == 0 || p == 1) ? std::min<int>(seed_count, kEarlyPassSeeds) : seed_count;
        pass.seeds = fixed_radius_seeds(walked, pass.radius);
      } else if (radius_setting < 0.0) {
        pass.radius = entry_radius;
      } else {
        if (automatic_passes == 0) {
          automatic_radius = first_automatic_radius(width, height, bdef.thinness);
          pass.give_up = false;
        } else if (automatic_passes == 1) {
          automatic_radius = 0.5 * std::sqrt(area_k / kPi);
          pass.give_up = false;
        } else {
          automatic_radius *= 0.75;
          pass.give_up = true;
        }
        ++automatic_passes;
        pass.radius = automatic_radius;
      }
      pass.pass = p;

      // The bristle and knife styles cover the paper: a pixel of bare paper takes a stroke's paint whole,
      // so no white shows through a coat's translucent hairs. A line drawing's lines stay soft on the paper
      // that shows between them, and a ribbon's soft edge, which stops short of the photograph's contours,
      // stays soft too: taken whole, the edge of a dark ribbon would cut into a bright area still bare.
      const bool ribbons = !style.lineDrawing && bdef.dab_type == kDabRendered;
      set_paper_cover(!style.lineDrawing && !ribbons, c->paper_color);
      // A ribbon's soft edge over bare paper lets the paper through, which left light specks along the
      // contours the ribbons stop short of: the paper left under a pass's soft edges takes the
      // photograph's colour instead. (Dark paint at the edge of a bright area still bare keeps its soft
      // edge there, the photograph lying near the paper.)
      std::vector<UInt8> bare_before;
      if (ribbons && !stopped) bare_before = BarePaperMask();
      if (!stopped) count += DoSmartStrokesLevel(pass, progress, stopped);
      // Paint reaches every part of the picture: what the first pass and the last left bare is painted.
      if (!stopped && !style.lineDrawing && (p == 0 || p == style.passCount - 1)) {
        SmartPassParams cover = pass;
        cover.radius = std::max(pass.radius, 1.0);
        count += CoverBarePaper(cover, progress, stopped);
        // The odd pixel that strokes do not reach (between two ribbons that stop at a contour) takes the
        // photograph's colour.
        if (!stopped && p == style.passCount - 1) TouchUpBarePaper();
      }
      if (!stopped && !bare_before.empty()) UnderlayPhotoForPaper(bare_before);
      // The ribbons of the first, wide passes cross small bright objects with the dark about them, and the
      // narrower passes after them may leave a few pixels of it inside: the last pass's ribbons are
      // seeded again where the paint lies far from the photograph.
      if (!stopped && ribbons && p == style.passCount - 1) {
        SmartPassParams cover = pass;
        cover.radius = std::max(pass.radius, 1.0);
        count += CoverBarePaper(cover, progress, stopped, true);
      }

      if (own_brush) goto_brush_by_key(kept_category.bytes, kept_variant.bytes);
      bdef.clone_sample = kept_clone_sample;
      bdef.radius = entry_radius;
      if (stopped) goto end;
    }
  }

end:
  set_paper_cover(false, 0);
  SetBrushRadius(entry_radius);
  row.reset();
  colours.reset();
  luminance_plane = std::vector<UInt8>();
  luminance.dispose();
  luminance.release();
  replaying_stroke = 0;
  stroke_playback = entry_playback;
  return count;
}

// ---------------------------------------------------------------------------------------------------------
// Copying a result

void CopyResult(picture_database source, picture* p, UInt32*& preview, Rect* r, bool frisket,
                void (*progress)(float), float step) {
  const int n = r->right - r->left;
  if (n <= 0 || p == nullptr) return;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(n)]);
  std::unique_ptr<UInt32[]> own(new (std::nothrow) UInt32[static_cast<size_t>(n)]);
  if (row == nullptr || own == nullptr) return;
  float total = 0.0f;
  for (int y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(source, static_cast<SInt16>(y), r->left, static_cast<SInt16>(n), row.get());
    if (frisket) {
      RIP_pb_get_extended(p->image, static_cast<SInt16>(y), r->left, static_cast<SInt16>(n), own.get());
      restore_frisket_mask(p, static_cast<SInt16>(y), r->left, static_cast<SInt16>(n), row.get(), own.get(), false);
    }
    if (preview == nullptr) {
      RIP_pb_put(p->image, static_cast<SInt16>(y), r->left, static_cast<SInt16>(n), row.get());
      if (progress != nullptr) {
        total += step;
        progress(total);
      }
    } else {
      std::memcpy(preview, row.get(), static_cast<size_t>(n) * sizeof(UInt32));
      preview += preview_write_next_scan(preview, static_cast<short>(n));
    }
  }
}
