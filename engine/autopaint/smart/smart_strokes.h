// Smart strokes: paint a photograph with strokes that follow its edges.
//
// The clone source (the photograph as mapped onto the canvas) becomes an 8-bit luminance image, blurred by
// four runs of a disc average. Pass by pass, as the current smart-strokes recipe says, a fixed blue-noise
// set of seed points (the shared 1,000-point speckle set) is walked: from each seed a stroke is traced one
// pixel at a time across the luminance gradient, i.e. along the lines of equal brightness, with a random
// length in brush radii, and the traced stroke is played through the brush engine, thinned out. Early passes
// use large automatic radii; later ones shrink the radius and give up strokes where no edge is near.
//
// Random numbers come from `urand`, in a fixed order: per loop with seed jitter the x then the y offset;
// per seed the stroke length, its heading over flat luminance (the same draw, in turns, is the pen's rotation
// through the stroke), for a brush whose angle turns with the pen (a palette knife's blade) the pen's
// rotation as a draw of its own, and the way it runs along its line; per traced point the direction jitter. With the seed fixed (the painting seed of auto_painting_run.h) a
// painting is reproduced exactly.
//
// So that strokes reach every part of the picture, edges included: a loop's seed offset wraps the seeds
// around the picture (the seed set tiles seamlessly); a stroke runs either way along its line of equal
// brightness, keeps its heading where the luminance is flat, and turns back where it reaches the picture's
// edge, the turning point being played. The pen-and-ink recipe, a line drawing, raises its gradient
// threshold to the photograph's own edge level. The recipes' pixel sizes scale with the canvas's side
// (smart_strokes_style.h), so that a painting looks the same at every size.
//
// Everything runs on the painting thread; the engine stop flag `dozov_StopPlayback` is polled before every
// row and pixel of the luminance and blur passes, every pass, loop, seed, tracing step and played point.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

#include <cmath>
#include <memory>
#include <vector>
#include "engine/picture/database/database_handle.h"

struct BrushSavePnt;
class SmartStrokesStyle;
class picture;

// Room of the stroke buffer, in points.
inline constexpr int kSmartStrokePoints = 1200;
// Largest blur radius: the ring of source rows holds 2r + 1 rows.
inline constexpr int kMaxLowPassRadius = 100;
// Passes 0 and 1 walk only this many seeds.
inline constexpr int kEarlyPassSeeds = 700;
// Rounds of strokes that cover bare paper after a pass.
inline constexpr int kBarePaperRounds = 3;
// A canvas pixel with every channel at kPaperWhiteLevel or above shows paper (bare or barely touched by an
// anti-aliased edge) where the photograph lies kBarePaperMargin below that in some channel.
inline constexpr UInt32 kPaperWhiteLevel = 245;
inline constexpr UInt32 kBarePaperMargin = 30;
// The least share of paper that UnderlayPhotoForPaper sees in a pixel, and the least distance of a channel
// of the photograph from the paper's for that channel to tell the share.
inline constexpr double kPaperShareFloor = 0.25;
inline constexpr int kPaperShareChannel = 48;
// How far in luminance paint may lie from the photograph before CoverBarePaper's off-colour strokes seed there.
inline constexpr int kOffColourLevel = 96;

// The values of one pass of strokes (`DoStrokes`), lengths in brush radii.
struct SmartPassParams {
  int loops = 1;                 // walks of the seed set; below 1: repeat until stopped
  bool give_up = false;          // drop strokes whose gradient search passes the search fraction
  SInt16 threshold = 0;          // smallest |dv| + |dh| that counts as a gradient
  double search_fraction = 1.0;  // share of the search distance tried before giving up
  double radius = 1.0;           // brush radius, pixels
  double length = 5.0;
  double shortest = 2.0;
  double longest = 8.0;
  double jitter = 0.25;             // spread of the length, as a share of (longest - shortest)
  double floor_length = 10.0;       // the shortest stroke in pixels, whatever the radius
  double playback_fraction = 0.25;  // played point step, as a share of the stroke's points
  int seeds = -1;                   // seeds walked per loop, at most; below 0: all of the pass's
  bool show_progress = false;
  double progress_step = 0.0;
  int pass = 0;
};

class CSmartStrokes {
 public:
  // Unpacks the seeds and allocates the stroke buffer; without either nothing is painted.
  CSmartStrokes();
  ~CSmartStrokes();
  CSmartStrokes(const CSmartStrokes&) = delete;
  CSmartStrokes& operator=(const CSmartStrokes&) = delete;

  // The whole painting: luminance, blur, then with `smart` every pass of the auto-painting's recipe, or
  // without it one pass of built-in values repeated until stopped. The int is not read. Answers the number
  // of strokes painted; 0 when stopped at once, without a clone source, drawing target, seeds or memory.
  int DoSmartStrokes(bool smart, int unused);
  // Strokes seeded on the canvas's bare paper, with the values of the pass just painted: up to
  // kBarePaperRounds rounds, each seeded at one bare pixel of every cell of the radius's size that still
  // shows the paper (pixels where the photograph itself is paper-white do not count). Painting into the
  // canvas itself only; nothing for a line drawing, whose paper is meant to show. Answers the strokes played.
  // With `off_colour`, seeded instead on the pixels whose luminance lies more than kOffColourLevel from the
  // photograph's, wherever the canvas is painted.
  int CoverBarePaper(const SmartPassParams& params, double& progress, bool& stopped, bool off_colour = false);
  // Gives every pixel that still shows bare paper (as CoverBarePaper finds it) the photograph's colour.
  // Answers the pixels touched.
  int TouchUpBarePaper();
  // One byte a pixel, 1 where the canvas shows bare paper (every channel at kPaperWhiteLevel or above);
  // empty without a canvas or memory.
  std::vector<UInt8> BarePaperMask();
  // For the pixels that `bare` marks, the share of paper left in them by paint of soft edges (as much of
  // the paper as their lightness above the photograph's colour shows, once it is kPaperShareFloor or more)
  // is taken by the photograph's colour instead; pixels still bare are left. Answers the pixels changed.
  int UnderlayPhotoForPaper(const std::vector<UInt8>& bare);
  // The bare-paper seeds as CoverBarePaper finds them, (x, y) pairs in [0, 1), one per cell of `cell` pixels.
  std::vector<double> BarePaperSeeds(int cell);
  // BarePaperSeeds, or with `off_colour` the seeds of paint far from the photograph (see CoverBarePaper).
  std::vector<double> CoverSeeds(int cell, bool off_colour);
  // One pass: the radius raised to 1 and applied (with a rebuild), then DoStrokes.
  int DoSmartStrokesLevel(const SmartPassParams& params, double& progress, bool& stopped);
  // All loops of one pass over the seeds; sets `stopped` when the speed pause or test_cancel ends it.
  int DoStrokes(const SmartPassParams& params, double& progress, bool& stopped);
  // Installs the pen type and the drawing target, then plays the traced points through the stroke player
  // (play_stroke_points): the first, every step-th (a step below 1 counts as 1), those where the stroke
  // turned back at the picture's edge (turn_points) and the last, then the stroke end and the batch draw.
  // False when stopped or aborted, without a drawing target, or for a clone-sampling brush without a clone
  // source.
  bool DoStroke(int step);
  // The luminance differences at (u, v) (fractions of the picture) against the pixel `distance` rows above
  // (clamped to the first row) and `distance` columns to the right (clamped to the last column): across = -dh,
  // down = dv. False when |dv| + |dh| is below the threshold or both are 0; false with across and down
  // untouched when a tile cannot be had.
  bool LoadGradient(double u, double v, double* across, double* down, SInt16 distance, SInt16 threshold);
  // The luminance difference |dv| + |dh| at `distance` (as LoadGradient forms it) below which `share` of the
  // picture's pixels lie, read from luminance_plane; 0 when the plane is empty.
  SInt16 GradientLevel(double share, SInt16 distance) const;
  // Copies the luminance image's top bytes into luminance_plane, from which LoadGradient then reads them
  // without a tile look-up per pixel (the same values); left empty when there is no memory for it.
  void CopyLuminancePlane();
  // Four runs of a disc average of `radius` (rounded down, at most kMaxLowPassRadius) over the rectangle of
  // the luminance image, in place. False when stopped or out of memory (alert 11).
  bool LowPass(Rect* r, float radius);
  // A row span of the luminance image with the row clamped to the picture and the columns outside it
  // replicated from its first and last column.
  void xpb_get(SInt16 row, SInt16 column, SInt16 count, UInt32* buffer);
  // Appends a point at (x, y) pixels with words 3 to 7 as given; false when the buffer is full.
  bool AddPointToStroke(double x, double y, SInt32 word3, SInt32 word4, SInt32 word5, SInt32 word7,
                        SInt32 word6);
  // Appends the last point moved by (dx, dy) pixels; false when the buffer is full.
  bool AddOffsetPointToStroke(double dx, double dy);
  // The brush definition's radius := r (at least 1), then the brush is rebuilt.
  void SetBrushRadius(double r);
  bool UnpackPoints();
  void DeletePoints();

  bool seeds_ready = false;
  SInt32 seed_count = 0;
  SInt32 point_count = 0;
  double* seeds = nullptr;  // seed_count pairs (x, y) in [0, 1)
  BrushSavePnt* stroke = nullptr;
  picture_database luminance;  // alive during DoSmartStrokes only
  std::vector<UInt8> luminance_plane;  // width x height bytes while filled, else empty
  std::vector<int> turn_points;        // indices of the stroke's points where it turned back, ascending
  SInt32 height = 0;
  SInt32 width = 0;
};

// The luminance of a pixel word 0x..RRGGBB: (30 R + 59 G + 11 B + 50) / 100.
inline UInt32 smart_luminance(UInt32 pixel) {
  const UInt32 r = (pixel >> 16) & 0xFF;
  const UInt32 g = (pixel >> 8) & 0xFF;
  const UInt32 b = pixel & 0xFF;
  return (30 * r + 59 * g + 11 * b + 50) / 100;
}

// The random draws of a traced stroke that gives up at `point_count` points (below `length`): as if it went
// on, one for each point it would still trace while point_count < length, and one more when the stroke
// buffer (kSmartStrokePoints) fills first.
inline SInt64 given_up_draws(int point_count, double length) {
  if (point_count >= kSmartStrokePoints || !(point_count + 1 < length)) return 1;
  if (length > kSmartStrokePoints) return kSmartStrokePoints - point_count + 1;
  return static_cast<SInt64>(std::ceil(length)) - point_count;
}

// The pixel of a traced point's 16.16 coordinate `f` along a side of `n` pixels (n >= 1): the whole part of
// n * (f / 65536.0 / n), clamped to [0, n - 1]. Off a pixel's edge that product lies within 1e-11 of
// f / 65536 (|f| < 2^31), well inside the pixel, so the coordinate's whole part is taken directly; only on a
// pixel's edge can the rounded quotient and product fall just below it, and there they are worked out.
inline int traced_pixel(SInt32 f, SInt32 n) {
  if ((f & 0xFFFF) != 0) [[likely]]
    return f < 0 ? 0 : (f >> 16 < n - 1 ? f >> 16 : n - 1);
  const int whole = static_cast<int>(n * (f / 65536.0 / n));
  return whole < 0 ? 0 : (whole < n - 1 ? whole : n - 1);
}

// A traced stroke's heading across the gradient (across, down): atan2(down, across) + pi / 2. The gradients
// are whole luminance differences, nearly all small, and a painting meets a few thousand of them about a
// million times, so the headings of those with both parts within kReach are kept once worked out.
class StrokeHeadings {
 public:
  static constexpr int kReach = 63;
  static constexpr int kSide = 2 * kReach + 1;

  StrokeHeadings();
  double operator()(int across, int down) {
    const unsigned column = static_cast<unsigned>(across + kReach);
    const unsigned row = static_cast<unsigned>(down + kReach);
    if (column >= kSide || row >= kSide || kept_ == nullptr) return Of(across, down);
    double& heading = kept_[row * kSide + column];
    if (heading != heading) heading = Of(across, down);  // NaN: not worked out yet
    return heading;
  }
  // The heading worked out.
  static double Of(int across, int down);

 private:
  std::unique_ptr<double[]> kept_;  // kSide x kSide, row `down`, NaN until worked out; none without memory
};

// How far from a half-integer a traced step's offset times 65536 must lie for quick_step to answer it.
inline constexpr double kQuickStepMargin = 1.0 / 65536.0;

// A traced point's step (sense cos t, sense sin t) for t = heading + jitter (|jitter| <= pi / 20), from the
// heading's cosine and sine and the jitter's series to its ninth power: within 1e-12 of cos and sin of the
// rounded t, where the library takes about a hundred instructions. The step enters the stroke as a 16.16
// offset, dx x 65536 + 0.5 truncated, which changes only where dx x 65536 is a half-integer: true with the
// step when both parts lie at least kQuickStepMargin (in those units) from one, so that the offsets are
// those of cos and sin; false, with dx and dy unset, otherwise.
//
// quick_offsets answers the step times `scale` = sense x 65536, the 16.16 offset before its rounding: the
// jitter's series are scaled instead of the step (a power of two and a sign, so the step is exactly
// quick_step's times scale), which keeps two products off a traced point's chain of dependent operations.
inline bool quick_offsets(double cos_heading, double sin_heading, double jitter, double scale, double& fx,
                          double& fy) {
  const double j2 = jitter * jitter;
  const double c = 1.0 + j2 * (-1.0 / 2.0 + j2 * (1.0 / 24.0 + j2 * (-1.0 / 720.0 + j2 * (1.0 / 40320.0))));
  const double s =
      jitter * (1.0 + j2 * (-1.0 / 6.0 + j2 * (1.0 / 120.0 + j2 * (-1.0 / 5040.0 + j2 * (1.0 / 362880.0)))));
  const double cs = scale * c;
  const double ss = scale * s;
  const double x = cos_heading * cs - sin_heading * ss;
  const double y = sin_heading * cs + cos_heading * ss;
  const auto clear = [](double scaled) {
    const double part = std::fabs(scaled - static_cast<double>(static_cast<SInt32>(scaled)));
    return std::fabs(part - 0.5) >= kQuickStepMargin;
  };
  if (!clear(x) || !clear(y)) return false;
  fx = x;
  fy = y;
  return true;
}

inline bool quick_step(double cos_heading, double sin_heading, double jitter, double sense, double& dx, double& dy) {
  double fx = 0.0;
  double fy = 0.0;
  if (!quick_offsets(cos_heading, sin_heading, jitter, sense * 65536.0, fx, fy)) return false;
  dx = fx / 65536.0;
  dy = fy / 65536.0;
  return true;
}

// 1 / sqrt(n), the inverse length of a gradient whose squared length is n >= 1. The gradients are whole
// luminance differences, and the squared lengths below kKept (all but a few in a painting) are worked out
// once per process, so a traced point looks its heading's length up instead of waiting on a root and a
// division.
class InverseLengths {
 public:
  static constexpr int kKept = 8192;
  InverseLengths();
  double operator()(int n) const { return n < kKept ? kept_[n] : Of(n); }
  static double Of(int n) { return 1.0 / std::sqrt(static_cast<double>(n)); }

 private:
  const double* kept_;  // kKept values, shared
};

// Pixel counts of the rows of the blur disc of `radius`: 2r + 1 rows for r = floor(radius), row i < r of
// half-width floor(sqrt(i (2 radius - i))), the middle row of half-width r, the rest mirrored.
void low_pass_kernel_counts(double radius, int* counts);

// The blur's rounded average (total + pixels / 2) / pixels as a multiply and shift: with the reciprocal
// rounded up to 2^40 / pixels, the quotient is exact while the dividend stays below 2^40 / pixels, which
// holds for every dividend below 256 x pixels when pixels <= 65,536 (a disc of kMaxLowPassRadius has 31,417).
struct DiscAverage {
  explicit DiscAverage(UInt32 pixels) : reciprocal(((UInt64{1} << 40) + pixels - 1) / pixels) {}
  UInt32 operator()(UInt32 dividend) const { return static_cast<UInt32>((dividend * reciprocal) >> 40); }
  UInt64 reciprocal;
};

// The automatic brush radius of the first automatic pass: sqrt((width x height / 700) x 8 / thinness / pi),
// and K of the second and later ones: (width x height / seeds) x 8 / thinness. Thinness 0 or less counts as 1.
double first_automatic_radius(SInt32 width, SInt32 height, double thinness);
double automatic_area_k(SInt32 width, SInt32 height, SInt32 seeds, double thinness);

// A canvas's side over the working size's (smart_strokes_style.h): sqrt(width x height / kWorkingArea), 0 for
// an empty canvas.
double canvas_scale(SInt32 width, SInt32 height);
// The blur radius a recipe's `radius` (whole pixels at the working size) takes on a canvas of canvas_scale
// `scale`: to the nearest whole pixel, a half rounded down, so that no blur is wider than its scaled size.
double scaled_blur_radius(double radius, double scale);
// The seeds a loop of a pass with a fixed brush radius walks of the `walked` it would at the working size,
// where the radius `scaled` (the recipe's radius times canvas_scale) falls below the smallest brush of one
// pixel: the share scaled^2, rounded up, so the ink keeps its density; all of them otherwise.
int fixed_radius_seeds(int walked, double scaled);
// The work of each pass of `style`, for the painting's progress: seeds walked x loops x radius^2, the area
// its strokes sweep, with the radius each pass takes (automatic radii with the brush thinness in force at
// the start). The first passes, few but broad strokes, lay most of what is seen and take most of the time.
std::vector<double> pass_work(const SmartStrokesStyle& style, double scale, double entry_radius, SInt32 width,
                              SInt32 height, SInt32 seed_count, double thinness);

// Copies the rectangle of `source` into the picture's database (or, with a preview cursor, into the preview
// stream), row by row; with `frisket` the picture's own row and the frisket mask decide each pixel. The
// progress callback, when given, receives the running sum of `step` per row. Nothing is copied without row
// buffers.
void CopyResult(picture_database source, picture* p, UInt32*& preview, Rect* r, bool frisket,
                void (*progress)(float), float step);
