// The anti-aliased bristle line: one segment, one pixel wide, between two float canvas points, with an
// opacity and a colour (or a 16-bit impasto depth, 0x8000 flat) that change linearly from end to end. It
// paints straight into the tiles of the target picture: colour pixels, the impasto depth raster, or the
// dye and water rasters of a watercolour layer; on a picture that tiles seamlessly every wrap-around copy
// is painted too. Instead of painting it can sample: the coverage-weighted mean under the segment.
//
// Coverage is 8-bit on a scale where 256 is a full pixel; the deposit amount is coverage x 257 (16.16).
// Consecutive segments of one bristle are joined: the start moves one pixel along the new major axis
// where the major axis changes, and the end columns carry joining weights.
#pragma once

#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/tile_walk_context.h"

class picture;
class canvas;
class mask_entry;
class ITile;
class ITileControl;
struct tileinfo;
struct TSpeckleDef;
struct CLinePieces;

// A bristle's previous segment.
struct CLineState {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

// A colour line of PictureLinesTo: its ends (in this order, one after another), its opacities and colours,
// and its bristle's previous segment for the joint correction (null when none).
struct CPlainLine {
  float x0, y0, x1, y1;
  float o0, o1;
  CPixel c0, c1;
  CLineState* state;
};

// Eight colour lines of PictureLinesTo side by side, line i in element i of every field: CPlainLine's fields.
struct CPlainLines {
  alignas(32) float x0[8], y0[8], x1[8], y1[8], o0[8], o1[8];
  alignas(32) UInt32 c0[8], c1[8];
  CLineState* state[8];

  CPlainLine line(int i) const {
    return CPlainLine{x0[i], y0[i], x1[i], y1[i], o0[i], o1[i], CPixel{c0[i]}, CPixel{c1[i]}, state[i]};
  }
  // The eight lines one after another.
  void Apart(CPlainLine (&each)[8]) const {
    for (int i = 0; i < 8; ++i) each[i] = line(i);
  }
};

// The last tile a line of a preloaded step painted on: its place on the tile grid, cell and tile; the
// part of the picture it holds in its own coordinates (the lines' clip there); and the part of it inside
// the preload, in canvas pixels, where a line's rectangle must lie to be painted on it directly (none
// until a tile is set: left above right).
struct CLineTile {
  SInt32 column = -1;
  SInt32 row = -1;
  ITileControl* cell = nullptr;
  ITile* tile = nullptr;
  CRect clip{};
  SInt32 left = 1, top = 1, right = 0, bottom = 0;
};

// Optional per-column colour source: (context, 16.16 position along the line, colour, 16.16 opacity, depth).
using LinePixelProc = void (*)(void* context, SInt32 t, CPixel& colour, SInt32& opacity, bool depth);

class CAntiAliasedLine {
 public:
  CAntiAliasedLine() = default;

  // The stroke's target and the picture's drawable rectangle (canvas pixels).
  void SetContext(picture* p, canvas* c, mask_entry* m, const CRect& clip);
  // Where sampling calls write their mean (a pixel, or a depth value in the low 16 bits).
  void SetColor(CPixel* target) { colour_target_ = target != nullptr ? &target->word : nullptr; }
  void SetColor(UInt32* target) { colour_target_ = target; }
  void SetProc(void* context, LinePixelProc proc) {
    proc_context_ = context;
    proc_ = proc;
  }
  // The previous segment of the same bristle for joint correction, or null.
  void SetLineState(CLineState* state) { line_state_ = state; }

  // Records the union of the step's bristle segments and makes their tiles present and pinned; with
  // `depth` the depth raster's.
  void PreloadTiles(const TSpeckleDef& set, bool depth);
  // Releases the pins PreloadTiles took.
  void UnlockTiles();

  // Draws (or with `sample` samples) the segment on every wrap-around copy; `out` becomes the union of
  // the touched rectangles. True after painting; after sampling, true when something was covered (the
  // mean is then written to the colour target), false otherwise. Opacities are 0..1.
  bool PictureLineTo(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1, CPixel c1, CRect& out,
                     bool sample, bool depth, bool preloaded);

  // PictureLineTo of four colour lines (no depth), one after another, each with its `state` as the line
  // state (the last one's stays set) and the sample flag `sample`; out[i] is line i's rectangle. The set-up
  // of the usual lines before their columns is worked out for the four at once (with SSE2).
  void PictureLinesTo(const CPlainLine (&lines)[4], CRect (&out)[4], bool sample, bool preloaded);
  // The same of eight lines, set up together in 256-bit lanes where WideLanes() allows, four and four
  // otherwise; they paint the same either way.
  void PictureLinesTo(const CPlainLine (&lines)[8], CRect (&out)[8], bool sample, bool preloaded);
  // The same of the first `count` (1 to 8) of eight lines, out[0..count-1] their rectangles: lines[count..7]
  // are set up with them and never drawn, so they must hold values (states null or valid), such as copies of
  // a drawn line.
  void PictureLinesTo(const CPlainLine (&lines)[8], int count, CRect (&out)[8], bool sample, bool preloaded);
  // The two forms above of eight lines side by side.
  void PictureLinesTo(const CPlainLines& lines, CRect (&out)[8], bool sample, bool preloaded);
  void PictureLinesTo(const CPlainLines& lines, int count, CRect (&out)[8], bool sample, bool preloaded);
  // The `count` lines of a whole step, eight a set: sets[g] holds lines 8g to 8g + 7 (the last set fewer, its
  // places past them as PictureLinesTo takes them), out[i] line i's rectangle (room for whole sets). Paints as
  // PictureLinesTo of each set one after another; in 256-bit lanes all the sets are set up first, and the pieces
  // of the lines across tile seams are set up together.
  void PictureLineSets(const CPlainLines* sets, SInt32 count, CRect* out, bool sample, bool preloaded);

  // The pixel rectangle a segment touches, clipped to the picture clip; null when none.
  void LineToRect(float x0, float y0, float x1, float y1, CRect& out) const;

  static void LineToTileProc(contextinfo* context, tileinfo* tile);
  static void LineToPreloadedTileProc(contextinfo* context, tileinfo* tile);

  // The current tile's views (tile pixels) and its drawable rectangle.
  void SetLowLevelContext(UInt32* pixels, bool mask_in_pixels, const CRect& clip) {
    SetLowLevelContext(pixels, nullptr, mask_in_pixels, clip);
  }
  void SetLowLevelContext(UInt32* pixels, UInt32* water, bool mask_in_pixels, const CRect& clip) {
    mask8_ = nullptr;
    pixels_ = pixels;
    water_ = water;
    mask_in_pixels_ = mask_in_pixels;
    low_clip_ = clip;
  }
  // An 8-bit mask tile (`row_bytes` bytes a row) of a selection mask being edited.
  void SetLowLevelContext(UInt8* mask, SInt32 row_bytes, const CRect& clip);

  // Draws the segment into the current tile; ox, oy take tile pixels to canvas pixels.
  void LineTo(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1, CPixel c1, CRect& out,
              bool sample, SInt16 ox, SInt16 oy, picture* selection, bool depth);
  // Cohen-Sutherland clipping against the low-level clip grown by 2 pixels; false: nothing left.
  bool Clip(float& x0, float& y0, float& o0, float& t0, CPixel& c0, float& x1, float& y1, float& o1, float& t1,
            CPixel& c1, bool depth) const;

  // The sampling sums (exposed for tests).
  float sum_red = 0.0f, sum_green = 0.0f, sum_blue = 0.0f, sum_weight = 0.0f, sum_depth = 0.0f, sum_mask = 0.0f;

 private:
  // x-major rasteriser; the y-major case runs it with the axes exchanged.
  void Inner(bool vertical, float x0, float y0, float o0, float t0, CPixel c0, float x1, float y1, float o1,
             float t1, CPixel c1, CRect& out, bool sample, SInt16 ox, SInt16 oy, picture* selection, bool depth);
  // LineTo and Inner, with kPlain for a line the caller knows paints plain colour into canvas pixels (no
  // column procedure, no sampling, no depth, mask or watercolour raster, no selection): the same
  // arithmetic with the other cases left out.
  template <bool kPlain>
  void LineToImpl(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1, CPixel c1, CRect& out,
                  bool sample, SInt16 ox, SInt16 oy, picture* selection, bool depth);
  template <bool kPlain>
  void InnerImpl(bool vertical, float x0, float y0, float o0, float t0, CPixel c0, float x1, float y1, float o1,
                 float t1, CPixel c1, CRect& out, bool sample, SInt16 ox, SInt16 oy, picture* selection, bool depth);
  // A plain colour line (canvas pixels) on the target's tile at (tx, ty), whose `pixels` are present and
  // marked written.
  void PlainLineOnTile(UInt32* pixels, SInt32 tx, SInt32 ty, const CRect& clip, float x0, float y0, float o0, CPixel c0,
                       float x1, float y1, float o1, CPixel c1);
  // PictureLinesTo of the first `count` of four lines (lines[0..3], out[0..count-1]): their set-up in SSE2
  // lanes, then the drawing.
  void FourLinesTo(const CPlainLine* lines, CRect* out, bool sample, bool preloaded, int count = 4);
  // PictureLinesTo of the first `count` (1 to 8) of eight lines: inline in the overloads of eight, so that a
  // whole set's count stays a constant.
  void EightLinesTo(const CPlainLines& lines, int count, CRect (&out)[8], bool sample, bool preloaded);
  // What the drawing of set-up lines carries from line to line: `wide` is WideLanes(); `plain` whether the usual
  // path is taken, asked again after a line that goes another way; `settled` once the last tile is marked written
  // and the low-level context set on it. A step's sets are drawn with one, as nothing changes between them.
  struct LinesDrawing {
    bool wide;
    bool plain;
    bool settled;
  };
  // A fresh LinesDrawing for lines drawn with the sample flag `sample`.
  LinesDrawing StartDrawing(bool sample, bool preloaded) const;
  // The drawing of PictureLinesTo: the first `count` of the lines (CPlainLine* or CPlainLines) one after
  // another, as `set` has them set up; with `pieces`, first_piece[i] is the first of line i's pieces there (-1 for
  // a line without them).
  template <class Lines, class Set>
  void DrawLinesSetUp(const Lines& lines, Set& set, CRect* out, bool sample, bool preloaded, int count,
                      LinesDrawing& drawing, const CLinePieces* pieces = nullptr, const SInt32* first_piece = nullptr);
  // DrawLinesSetUp of line i but for the usual one (quick, on the last tile, the path plain): out of line, so
  // that the usual line's loop keeps its values in registers. `quick` holds the lines that take the usual path.
  template <class Lines, class Set>
  void DrawOtherLine(const Lines& lines, Set& set, int i, CRect* out, bool sample, bool preloaded, int& quick,
                     LinesDrawing& drawing, const CLinePieces* pieces, const SInt32* first_piece);
  // A plain line (rectangle r, never empty) painted on the pinned tiles as PlainLineOnPinnedTiles paints it, each
  // of its pieces (from `first` on, row by row) as `pieces` has it set up; false, with nothing painted, where
  // PlainLineOffLastTile must paint it.
  bool PiecesOnPinnedTiles(const CRect& r, const CLinePieces& pieces, SInt32 first, float x0, float y0, float o0,
                           CPixel c0, float x1, float y1, float o1, CPixel c1);
  // PictureLineTo after the joint correction: every case, on every wrap-around copy.
  bool LineOnAllCopies(float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1, CPixel c1, CRect& out,
                       bool sample, bool depth, bool preloaded);
  // True when the step is preloaded for colour, the image plane is the only raster, and strokes paint
  // outside mask modes 2 and 3 and not into a layer: a painting colour line without a column procedure
  // then goes straight into the pinned tiles.
  bool PlainColourStep() const;
  // PlainColourStep, and the picture does not tile and is not a watercolour layer: the line has one copy,
  // painted with selector 0.
  bool PlainPreloaded() const;
  // The bristle brushes' usual path: a plain preloaded line without sampling or a column procedure.
  bool UsualPath(bool sample, bool preloaded) const;
  // A plain preloaded line whose rectangle r (the picture clip's) is not on the last tile: on the pinned
  // tiles, on one tile, or through the preloaded walk. (On the last tile it paints the same.)
  void PlainLineOffLastTile(const CRect& r, float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1,
                            CPixel c1);
  // A plain line whose rectangle r (never empty) lies inside the preload, painted tile by tile in the walk's
  // order; false when r is off the tile grid.
  bool PlainLineOnPinnedTiles(const CRect& r, float x0, float y0, float o0, CPixel c0, float x1, float y1, float o1,
                              CPixel c1);
  // When the rectangle r (the picture clip's, never empty) lies on one pinned tile that is present, makes that
  // tile the last one, as PlainLineOnPinnedTiles does after painting a line there (which marks it written);
  // false otherwise, and the last tile is left as it is.
  bool PinOneTile(const CRect& r);
  // PinOneTile's work once r is known to lie on the tile at (column, row).
  bool PinTile(const CRect& r, int column, int row);
  void SumColor(UInt32 pixel, SInt32 coverage, SInt32 x, SInt32 y, bool depth);
  // True when r lies inside the preloaded rectangle.
  bool InsidePreload(const CRect& r) const {
    return r.top >= preload_rect_.top && r.left >= preload_rect_.left && r.bottom <= preload_rect_.bottom &&
           r.right <= preload_rect_.right;
  }
  // True when the preload has pinned the colour tiles under r.
  bool PinnedForColour(const CRect& r) const {
    return preloaded_ && preload_walk_.selector == 0 && !preload_walk_.flag && InsidePreload(r);
  }

  UInt32* colour_target_ = nullptr;
  CRect low_clip_{};
  CRect picture_clip_{};
  UInt32* pixels_ = nullptr;  // 240 x 240 words of the current tile
  UInt32* water_ = nullptr;   // the water tile of a watercolour layer (floats)
  UInt8* mask8_ = nullptr;    // an 8-bit mask tile instead of the pixels
  SInt32 mask8_row_ = 0;
  bool mask_in_pixels_ = false;
  picture* target_ = nullptr;
  canvas* canvas_ = nullptr;
  mask_entry* mask_ = nullptr;
  void* proc_context_ = nullptr;
  LinePixelProc proc_ = nullptr;
  CLineState* line_state_ = nullptr;
  Rect preload_rect_{};
  contextinfo preload_walk_{};
  bool preloaded_ = false;
  CLineTile last_tile_{};
};

// The coverage of one column's rows (1, 2 or 3 of them) with opacity and end-cap weights applied.
// lo, hi: the column's band (16.16); x0, x1 the line's 16.16 ends; O the column opacity.
void calc_fractions_1_pixel_case(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first,
                                 bool last, bool forward, UInt32 f_top, SInt32* c);
void calc_fractions_2_pixel_case(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first,
                                 bool last, bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c);
void calc_fractions_3_pixel_case(SInt32 lo, SInt32 hi, SInt32 x0, SInt32 x1, SInt32 O, bool sample, bool first,
                                 bool last, bool forward, UInt32 f_top, UInt32 f_bottom, SInt32* c);
// A colour segment's slopes (16.16 a column) and its values at the first column, e (16.16) past the start:
// each of red, green, blue moves by fix((c1 - c0) x k) and starts at c0 x 65536 + ZFixMul(e, slope) held
// at the 32-bit limits; the opacity moves by SO = fix(dop x k) and starts ZFixMul(SO, e) on. fix(f) is
// f x 65536 rounded and held at the 32-bit limits, 0 for not a number; ZFixMul(a, b) is a x b / 65536 in
// double, truncated. Exposed for tests.
struct LineColourStart {
  SInt32 slope[3];
  SInt32 acc[3];
  SInt32 SO;
  SInt32 opacity_step;
};
LineColourStart LineColourStartOf(UInt32 c0, UInt32 c1, float dop, float k, SInt32 e);
// The joining weight of a first column covered `a`/256 of its width.
SInt32 JoinWeight(SInt32 c, SInt32 a);
// Scales the 16.16 amount by the selection's mask byte (mode 2) or its complement (mode 3).
void selection_multiply(picture* selection, SInt32 x, SInt32 y, SInt32& amount);
// a moved toward b by c/256 (depth values, or colours per channel with mask byte 0).
UInt32 LocalMix(UInt32 a, UInt32 b, SInt32 c, bool depth);
// Watercolour deposits: dye added through the absorption table, water by the definition's wetness.
UInt32 WCDyeAdd(UInt32 colour, UInt32 dye, SInt32 amount);
float WCWaterAdd(float water, SInt32 amount);
