// The base of the computed brushes (definition dab types 5 to 26), the state they share and the factory
// that makes one brush object per brush type at engine start.
//
// The stroke driver calls the current brush object through this interface: SetUpStroke and PaintVector
// at the first point, PaintVector at later points, EndStroke and Update at the end. The brush-state code
// picks the current object from fBrushes by brush type and calls SetUp when the brush or colour changes.
#pragma once

#include <optional>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/brush/classes/brush_types.h"
#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/raster/raster_colour.h"

class picture;
class canvas;
class mask_entry;
class CRandom;
struct BrushSavePnt;
struct BrushTrackingState;
struct CBrushGlobals;

// A code 0..21 naming one brush object (the rows of brush_types.h).
using CBrushType = SInt32;

// The float form of a tracking state the brush classes paint from: position in pixels, pressure 0..1
// and its cube, bearing and rotation in radians 0..2 pi (less the view rotation), tilt in radians (tilt
// x pi / 2) and the wheel.
struct CStrokeData {
  float x = 0;
  float y = 0;
  float pressure = 0;
  float pressure_cubed = 0;
  float bearing = 0;
  float tilt = 0;
  float wheel = 0;
  float rotation = 0;
};

class CBrush {
 public:
  CBrush(CBrushType type, CBrushGlobals* globals);
  virtual ~CBrush() = default;

  // Prepare for the current definition and colour.
  virtual void SetUp() = 0;
  // Remember the stroke's picture, buffer and mask (null when none) and prepare the stroke.
  virtual void SetUpStroke(picture* pic, canvas* buffer, mask_entry* mask) = 0;
  // Paint from the previous state (null at the first point) to the current one.
  virtual void PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool unused,
                           bool modifier) = 0;
  // Finish the stroke and give its damaged rectangle.
  virtual void EndStroke(CRect& damage) = 0;
  virtual CPixel GetColor() = 0;
  virtual void SetColor(CPixel color) = 0;
  virtual void DoSetUp() {}
  virtual void ComputeBristles(BrushTrackingState*, BrushTrackingState*, bool) {}
  virtual void PaintFirstPoint(BrushTrackingState*, BrushTrackingState*) {}
  virtual void PaintNextPoint(BrushTrackingState*, BrushTrackingState*, bool, CRect&) {}

  // Reports a non-empty damage rectangle to the host (output_point_update with 1 and force) and marks
  // the canvas changed.
  void Update(CRect& damage, bool force);

  // The state's point as CStrokeData; the view rotation of the stroke's buffer is taken off the bearing
  // and the rotation. Velocity and direction are not converted. Nothing happens for a null state.
  void ConvertTrackingState(BrushTrackingState* state, CStrokeData* data);

  // The paint well of the brush classes, on the object's own picture, buffer and mask.
  // The colour of the stroke's first dab. With `clone_colour`: the clone source pixel under the first
  // point (mapped through the clone mapping with `map_clone`), or 1 without a source. Else with "resat"
  // exactly 1.0 `colour`; else the paint picked up under the point (the mask as a grey with a painted
  // mask; the canvas as shown when sampling the canvas and the picture is not opaque there; the RGB of a
  // layer word when painting into a layer), mixed toward `colour` by "resat" unless it is 0.
  UInt32 WellStrokeInitialize(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone);
  // Before a dab: the carried colour mixed toward the brush colour by the resaturation fraction x `resat`
  // (clamped to 0..1); the brush colour when `resat` is exactly 1.0.
  UInt32 WellPreprocess(UInt32 brush_colour, UInt32 carried, float resat, BrushTrackingState* state);
  // After a dab: the dab colour bled toward the canvas colour by the bleed fraction x "bleed"; the dab
  // colour when that weight is 0.
  UInt32 WellPostprocess(UInt32 dab_colour, UInt32 canvas_colour, BrushTrackingState* state);

  // The wrap-around aliases of a seamlessly tiling picture: applies the move of `index` to (x, y) and
  // steps the index; true while more copies follow (indexes 0 to 7), false at index 8 (the move is
  // applied, the index stays). Painting at the start and after each true result paints a dab at 9 places.
  // False at once, nothing moved, for a null picture, one that does not tile, or a tiling mode other
  // than 1 (plain), 2 (rows offset) and 3 (columns offset).
  static bool NextWrapAroundAlias(short& index, float& x, float& y, picture* pic);

  // Type predicates from the brush-type rows: the bristle sprays (7, 12, 17); the flats (1, 10, 15, 20);
  // the liquid-ink bristle brushes, every liquid-ink type but the airbrush (9 to 12).
  bool IsBristleSpray() const { return brush_type_shape(type) == BrushShape::kSpray; }
  bool IsFlat() const { return brush_type_shape(type) == BrushShape::kFlat; }
  bool IsLiquidInkBristleBrush() const {
    return brush_type_medium(type) == BrushMedium::kLiquidInk && brush_type_shape(type) != BrushShape::kAirbrush;
  }

  UInt8 type;
  CBrushGlobals* globals;
  picture* pic = nullptr;
  canvas* buffer = nullptr;
  mask_entry* mask = nullptr;
  SInt32 reserved = 0;
};

// The state the brush objects share (host global fBrushGlobals).
struct CBrushGlobals {
  CBrushGlobals() = default;
  CBrushGlobals(CBrushGlobals const&) = delete;
  CBrushGlobals& operator=(CBrushGlobals const&) = delete;
  // Deletes the random generator.
  ~CBrushGlobals();
  // First byte 1, the long 0, a new random generator, no current brush, colour 0.
  void Init();

  UInt8 initialized = 0;
  SInt32 reserved_long = 0;
  CPixel color;  // the foreground colour, set on every colour change
  UInt32 reserved_word = 0;
  CRandom* random = nullptr;
  CBrush* current_brush = nullptr;  // null until a computed brush is chosen
};

// Pixel mixing of the brush classes; the amount is 16.16 (65536: all of the source).
// Colour: each of R, G, B moves toward the source by ((s - d) x amount + 32768) >> 16. Painting into a
// layer the destination is a transparency-mask word, opened at alpha (amount - (amount >> 8)) >> 8 (a
// pixel that refuses stays unchanged). Otherwise mask mode 2 scales the amount by the destination's mask
// byte m (t = m x amount, (t + (t >> 8)) >> 8) and mode 3 by 255 - m; the mask byte is kept.
// Depth: the destination's low 16 bits are the height d. For the smoothing dab types with positive
// smoothing, d moves toward the source height; then d += (depth_amount_8 x amount) >> 15 (subtracted
// with the Subtract bit of the brush state's z-drawing mask); the result is d clamped to 0..65535.
// Amount 0 returns the destination unchanged.
UInt32 NewBrushMix(UInt32 source, UInt32 destination, SInt32 amount, bool depth);
// Whether a pixel of the target is bare paper: the target is the drawing canvas and the pixel has the
// canvas's paper colour. Paper holds no paint, so the brushes' canvas pickups pass over it.
bool bare_paper(picture const* target, UInt32 pixel);
// destination + ((amount x (source - destination) + 32768) >> 16), as a byte.
UInt8 NewBrushMaskMix(UInt8 source, UInt8 destination, SInt32 amount);
// The gradient ramp (4097 pixel words) at a position 0..1: entry (round(position x 65536), clamped to
// 0..65536) >> 4; 0 without a ramp. The host is asked first whether the ramp changed.
CPixel GradientLookup(float position);
// The pattern (the clone source) at (u, v): sampled at 16.16 (width x v, height x u), composited for a
// canvas source; 0 without a source. The three-argument form samples the same way: no pattern object of
// its own exists in this system.
CPixel PatternLookup(float u, float v);
CPixel PatternLookup(float u, float v, float w);
// The colour varied by the installed colour-modify procedure (through HSV when it works in HSV); the
// colour unchanged when none is installed or it is not active.
CPixel GetRandomColor(UInt32 colour);

// CBrush::WellStrokeInitialize's clone colour (clone_colour set, map_clone not) for the first points of a
// stroke's many hairs: the picture's origin, the source and its reader settled once, as none of them changes
// while the hairs start.
class CloneStartColour {
 public:
  explicit CloneStartColour(const CBrush& brush);
  // brush.WellStrokeInitialize(&first, colour, true, false), whatever the colour.
  UInt32 operator()(const BrushSavePnt& first) const;
  // operator() of `count` first points at (firsts[i][0], firsts[i][1]) (16.16) into out, in order: the engine's
  // own reader takes them in batches, each batch's pixels asked for before any is read.
  void operator()(const Fixed (*firsts)[2], int count, UInt32* out) const;

 private:
  SInt16 dx_ = 0, dy_ = 0;  // the picture's origin on the canvas, when it is not the drawing buffer
  picture* source_ = nullptr;
  canvas* canvas_ = nullptr;  // the source, when it is a canvas (read composited)
  UInt32 (*composited_)(canvas*, SInt16, SInt16) = nullptr;
  UInt32 (*plain_)(picture*, SInt16, SInt16) = nullptr;
  // The engine's own composited reader, settled for the source canvas, when it is the host's.
  std::optional<CompositedPixelReader> reader_;
};

// CBrush::WellPreprocess for the dabs of one state (a step's hairs) with `resat` and the state fixed: the
// mixing weight is worked out at the first call and kept when the resaturation animator answers the same
// for the same state. Random (the generator), Velocity (its slew) and Clone (the source may be the picture
// being painted) give each call its own, as WellPreprocess does.
class WellResaturation {
 public:
  WellResaturation(float resat, BrushTrackingState* state) : resat_(resat), state_(state) {}
  // WellPreprocess(brush_colour, carried, resat, state). Inline once the weight is kept: a step calls it for
  // every hair.
  UInt32 operator()(UInt32 brush_colour, UInt32 carried) {
    if (resat_ == 1.0f) return brush_colour;
    if (kept_) return RIP_mix_colors(carried, brush_colour, opacity_);
    return Mix(brush_colour, carried);
  }
  // Readies the mix for a caller that mixes apart from the step's draws: true when every call mixes by one
  // weight, or returns the brush colour as it is (the weight is worked out now, as the first call would),
  // false when the animator asks afresh for every call.
  bool Keep();
#if defined(__SSE2__)
  // operator() of four pairs of pixels in 32-bit lanes, once Keep has answered true. Inline: a step mixes
  // its hairs' colours four at a time.
  [[gnu::always_inline]] __m128i KeptLanes(__m128i brush_colours, __m128i carried) const {
    if (resat_ == 1.0f) return brush_colours;
    // RIP_mix_colors channel by channel: x + ((w (y - x) + 0x3FFF) >> 15), the product of the 16-bit
    // difference and the weight (the lanes' upper halves multiply by 0); each result lies between x and y.
    const __m128i byte = _mm_set1_epi32(0xFF), weight = _mm_set1_epi32(opacity_ >> 1), round = _mm_set1_epi32(0x3FFF);
    __m128i out = _mm_setzero_si128();
    for (int shift : {16, 8, 0}) {
      const __m128i x = _mm_and_si128(_mm_srli_epi32(carried, shift), byte);
      const __m128i y = _mm_and_si128(_mm_srli_epi32(brush_colours, shift), byte);
      const __m128i moved = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_sub_epi32(y, x), weight), round), 15);
      out = _mm_or_si128(out, _mm_slli_epi32(_mm_add_epi32(x, moved), shift));
    }
    return out;
  }
  // KeptLanes of eight pairs, for the wide (AVX2) forms.
  [[gnu::always_inline]] __attribute__((target("avx2"))) __m256i KeptLanes(__m256i brush_colours,
                                                                           __m256i carried) const {
    if (resat_ == 1.0f) return brush_colours;
    const __m256i byte = _mm256_set1_epi32(0xFF), weight = _mm256_set1_epi32(opacity_ >> 1),
                  round = _mm256_set1_epi32(0x3FFF);
    __m256i out = _mm256_setzero_si256();
    for (int shift : {16, 8, 0}) {
      const __m256i x = _mm256_and_si256(_mm256_srli_epi32(carried, shift), byte);
      const __m256i y = _mm256_and_si256(_mm256_srli_epi32(brush_colours, shift), byte);
      const __m256i moved =
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_sub_epi32(y, x), weight), round), 15);
      out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_add_epi32(x, moved), shift));
    }
    return out;
  }
#endif

 private:
  // The mix with the weight worked out for this call, kept when the animator allows.
  UInt32 Mix(UInt32 brush_colour, UInt32 carried);

  float resat_;
  BrushTrackingState* state_;
  bool kept_ = false;
  UInt16 opacity_ = 0;  // the kept weight as mix_colors_float converts it
};
