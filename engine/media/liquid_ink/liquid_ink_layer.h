// The liquid-ink layer: a floating layer of the canvas (kind 5) for thick ink that pools and runs together.
// Besides its visible image it carries two planes of the layer's size:
//   ink colour  second_db  pixel words, the ink colour and its mask byte (tile data 0, fill 0xFF000000)
//   ink height  depth_db   one float per pixel (tile data 3, fill -0.5: no ink)
// Heights above `ink_threshold` are ink. Brushes drop metaballs that raise, lower, pull back to empty or
// blur the height and mix colour into the colour plane; `m2d_draw_R` turns both planes into the image's
// pixels, giving every pixel an anti-aliased coverage from the heights at its four corners (marching
// squares) and, when `relief_scale` is above 0, lighting from the slope of the height field.
//
// Placement: layer pixel (0, 0) lies 50 pixels above and left of the canvas corner (offset -50, -50,
// border 50); the layer covers the canvas grown by 50 on every side, rounded up to whole tiles.
//
// Row buffers: the display and the metaballs share per-thread rows (length the widest layer width seen
// plus 1) and a soften area of 30,000 words; they are made on demand, only grow and live until the program
// ends. The brush engine reaches them through its host functions 76 to 81.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/media/impasto/emap.h"
#include "engine/media/liquid_ink/liquid_ink_metaball.h"
#include "engine/picture/model/picture_model.h"

class ScanLineIter;
struct BrushTrackingState;
struct TBristlePoint;
struct TSpeckleDef;
struct TVectorizationState;
struct contextinfo;
struct tileinfo;

// Coverage fractions of one pixel cell from the heights at its corners (t the threshold).
// The fraction of the way from a corner of height a toward one of height b at which the height crosses t.
float GetHeightDeltaFrac(float a, float b, float t);
// Area of the corner triangle with legs p and q: p q / 2.
float GetTriangleRounderFrac(float p, float q);
// Two opposite corner triangles: p q / 2 + r s / 2.
float GetTwoTriangleRounderFrac(float p, float q, float r, float s);
// The trapezoid between two crossings on opposite sides: (p + q) / 2.
float GetTrapezoidRounderFrac(float p, float q);
// All but one corner triangle: 1 - p q / 2.
float GetMinusTriangleRounderFrac(float p, float q);
// The mask byte of coverage f: (1 - f) x 255, rounded half away from zero.
SInt16 GetMaskGivenFrac(float f);
// The square root of x in double precision, as a float.
float fast_sqrt(float x);

class liquid_ink_layer : public layer {
 public:
  // A layer of kind 5 with threshold 0, relief 0 and all light weights 0; Create fills in the rest.
  liquid_ink_layer();

  // Answers true: the layer poses as a plain floater (kind 0, ink planes marked not valid); with false it
  // becomes a liquid-ink layer again (kind 5, planes valid).
  bool PoseAsFloatingPictureType(bool pose) override;

  // A new liquid-ink layer on canvas c, linked into its floater list (at the end with `near_current`
  // false; after the current floater, or at the head without one, with true). Null without a canvas, on
  // alert 11 (memory) or when the row buffers cannot be had.
  static liquid_ink_layer* Create(canvas* c, bool near_current);

  // The row buffers hold at least width + 1 entries and the soften area exists; what is missing is made.
  // On the first failure every liquid-ink buffer is freed, the row size drops to 0, alert 11 is raised and
  // the answer is false.
  bool assure_private_buffers();

  // This thread's buffers: two float height rows, the pixel scan row, the soften area of 30,000 words;
  // null before the first layer made them.
  static void* getRowVal1();
  static void* getRowVal2();
  static void* getScanBuf();
  static void* getSoftenBuf();
  // Length of the three rows (0 before the first layer) and of the soften area (30,000 once it exists).
  static SInt32 getRowSize();
  static SInt32 getSoftenBufSize();

  // Renders ink height and colour over r (layer coordinates; null: the whole layer) into the image: each
  // pixel takes the colour plane's RGB and the mask byte of its cell's coverage (255 where no corner is
  // inked), lit by texture_point while the relief scale is above 0. A rectangle outside the layer draws
  // nothing; one partly outside draws the inside part. Makes the current canvas its lighting map when it
  // has none.
  void m2d_draw_R(const Rect* r);
  // The colour lit by the slope of the heights a (the pixel), b (its right neighbour), c (the one below)
  // through the current canvas's lighting map with `ink_light`'s weights; the colour unchanged when the
  // canvas has no map. An RGB word with a zero top byte otherwise.
  UInt32 texture_point(float a, float b, float c, UInt32 colour);

  // Metaballs.
  // Places the metaballs of one bristle's segment, from the vector state to the tip of `state`'s point,
  // spaced "advance" x the bristle radius apart (the rest of the spacing carries over in the vector state),
  // each doing what the brush's "liquid-ink-type" says. `out` gets the union of their rectangles, or
  // kEmptyInkRect when none was placed. The three floats are not read.
  void RenderLiquidInkVector(TVectorizationState* vs, BrushTrackingState* state, TBristlePoint* bristle, float o0,
                             float o1, float feature, UInt32 colour, Rect* out);
  // Places one metaball of `radius` at (x, y) and its wrap-around copies, with "volume" x amount, soften
  // radius 10 x amount and colour strength amount. `dirty` as above; kEmptyInkRect for a type outside 1..9.
  void RenderLiquidInk(float x, float y, float radius, UInt32 colour, float amount, Rect& dirty);
  // Brings the tiles under the bristle segments (or one metaball), grown by radius x (1 + "smoothness"),
  // into memory.
  void PretouchTiles(TSpeckleDef const& set, float radius);
  void PretouchTiles(float x, float y, float radius);

  // Derives the metaball's extent, falloff constants, pixel rectangle and clip from its first six fields.
  void Synchronize(metaball* m);
  // Ink: height += volume x weight (negated by resist).
  void AddHeightMetaball(metaball* m);
  // Erase: height moves toward -0.5 by volume x weight.
  void AddEraseMetaball(metaball* m);
  // Soften: height moves toward its blur of radius `amount` by the weight (negated by resist). A metaball
  // too large for the soften area is shrunk (on a copy) until it fits.
  void AddSoftenMetaball(metaball* m, float amount);
  // Colour: `colour` mixed into the ink colour by weight x strength, measured from pixel centres over a
  // radius 0.5 larger; nothing for a resist metaball.
  void AddColorMetaball(metaball* m, UInt32 colour, float strength);
  // Colour soften: the ink colour's blur of radius `amount` mixed in by weight x strength.
  void AddColorSoftenMetaball(metaball* m, float amount, float strength);

  // One row span of a metaball: pixels x .. x + count - 1 of row y (step always 1), read and written in
  // place through `it`; `mask` is the row of canvas pixels whose mask bytes weight the change, or null for
  // weight 1; `blurred` the blurred plane's row (soften kinds).
  void AddHeightMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count, ScanLineIter& it,
                               const UInt32* mask);
  void AddEraseMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count, ScanLineIter& it,
                              const UInt32* mask);
  void AddSoftenMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count, ScanLineIter& it,
                               const float* blurred, const UInt32* mask);
  void AddColorMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count, ScanLineIter& it,
                              const UInt32* mask, UInt32 colour, float strength);
  void AddColorSoftenMetaballVector(const metaball* m, SInt16 x, SInt16 step, SInt16 y, SInt16 count,
                                    ScanLineIter& it, const UInt32* blurred, const UInt32* mask, float strength);

  // Tile walk procedure of PretouchTiles: for selector 0 hands the image tile to the host's save-for-undo
  // hook, for selector 2 the tile's own plane; the walk itself has loaded the tile.
  static void touch_rect_tile_proc(contextinfo* context, tileinfo* tile);

  float ink_threshold = 0.0f;  // heights above it are ink
  float relief_scale = 0.0f;   // height differences to slope; lit only above 0
  photvecent ink_light;        // the light weights of texture_point

  // Per-thread buffers (one slot per thread), shared by every liquid-ink layer.
  static SInt32 gRowSize;
  static float** gRowVal1;
  static float** gRowVal2;
  static UInt32** gScanBuf;
  static SInt32 gSoftenBufSize;
  static UInt32** gSoftenBuf;
};

// Makes a new liquid-ink layer on the current canvas the selected floater (selected with `!single` as the
// last argument); `near_current` is Create's placement flag. Nothing without a canvas.
void do_new_liquid_ink_layer(bool single, bool near_current);
