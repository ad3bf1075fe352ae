// The digital oil tool: the computed brush of brush type 21 (dab type 26, "DigitalOilTool"), a loaded oil
// brush pulled across the canvas.
//
// Across the brush lies a row of N paint cells, the wells (N = 100 up to 1650, growing with the radius):
// each holds a colour (top byte an opacity, 255 opaque, unlike the canvas's mask byte), an amount of paint
// and, while impasto depth is drawn, a paint height. At each step the tool samples the canvas under the
// brush's leading edge into the wells (SampleCanvasPaint) and lays the wells' paint over the quad swept
// between the previous and the new cross-section, pixel by pixel (ApplyPaint), thinning as they run dry.
//
// This header holds the tool's state and set-up (well count, oil parameters from the brush definition,
// cross-section profiles and their bristle noise, grain and impasto scales, per-step animated values)
// and the per-pixel paint model. The set-up reads the current brush definition (engine_bdef), the
// stroke's depth and colour switches (cbrush_do_depth, cbrush_do_color), the brush-state record and the
// host tables.
#pragma once

#include "engine/brushes/bitmap/bitmap_brush.h"
#include "engine/brushes/digital_oil/oil_points.h"
#include "engine/brushes/digital_oil/rendered_quads.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/types.h"

class IPictureDatabase;

// Blends of the pixel model on words whose top byte is an opacity (255 opaque).
// (a, r, g, b) of a word as floats: top byte, bits 16-23, 8-15, 0-7.
void GetRealPixel(UInt32 p, float& a, float& r, float& g, float& b);
// a's colour over dst's with alpha a (0..255); dst's top byte is kept.
UInt32 AlphaBlend(float a, float r, float g, float b, UInt32 dst);
// Colour (a, r, g, b) over dst, both with opacities: the "over" composite of the two, opacity included.
UInt32 AlphaBlendEx(float a, float r, float g, float b, UInt32 dst);
// a over b by a's top byte alone: b at 0, a at 255; the result keeps b's top byte in between.
UInt32 gPixelBlend(UInt32 a, UInt32 b);
// a over b, both with opacities in their top bytes, in integer arithmetic: two half-opaque pixels give
// an opacity of about three quarters.
UInt32 gPixelAlphaBlend(UInt32 a, UInt32 b);

class CDigitalOilTool : public CBitmapBrush, public IRandomInitializer {
 public:
  static constexpr int kMaxWells = 1650;
  static constexpr int kMixerWells = 100;

  // A new tool with its profiles built for 100 cells, for type 21; null for any other type.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  CDigitalOilTool(CBrushType type, CBrushGlobals* globals);
  ~CDigitalOilTool() override;

  // The stroke: its start, its first and later points, its end (CBitmapBrush drives the points).
  void SetUpStroke(picture* p, canvas* b, mask_entry* m) override;
  // Keeps the first point; nothing is painted.
  void PaintFirstPoint(BrushTrackingState* previous, BrushTrackingState* current) override;
  void PaintNextPoint(BrushTrackingState* previous, BrushTrackingState* current, bool flag, CRect& damaged) override;
  // Lays the last dab and hands the wells to the mixer in dirty mode.
  void EndStroke(CRect& damage) override;
  // The brush globals' current colour (0 without globals); SetColor does nothing.
  CPixel GetColor() override;
  void SetColor(CPixel) override {}
  // Well count and oil parameters, whenever the brush changes.
  void DoSetUp() override;
  // The per-step animated values of the current tracking state.
  void ComputeBristles(BrushTrackingState* previous, BrushTrackingState* current, bool modifier) override;

  // IRandomInitializer: the noise offset becomes the seed; the wells are no longer flipped.
  void Reset(int seed) override;

  // Set-up, derived from the brush definition.
  virtual void SetupOilParams();
  virtual void SetupToolProfiles();
  // The bristle-noise value of one cell, about -0.5..0.5 times the bristling.
  virtual float AddNoiseToProfile(int cell);
  virtual void SetupGrain();
  virtual void SetupImpasto();

  // fNoiseOffset + delta (32-bit, wrapping), or 0 when that is negative.
  SInt32 ShiftNoise(SInt32 delta) const;
  // 1 up to a tilt of 0.3142, then 1.6852 tilt + 0.4706, at most 2.
  static float GetTiltFactor(float tilt);
  // The diameter for the step: any size before the first dab, then at most 3 % from the old one.
  float GetProtectedRadius(float old_diameter, float wanted) const;

  // Strokes, dabs and quads.
  // The first dab once the pen has moved at least fMinSpacing from p0; true while it is still pending.
  bool DoFirstDab(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1, CRect& damaged);
  // A straight line of dabs from p0 to p1 (the line draw style).
  void DoLinetoDab(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1, CRect& damaged);
  // The dabs along the smoothed path up to p.
  void DoNextDabs(const CColorMixTabletPoint& p, CRect& damaged);
  void DoDab(const CColorMixTabletPoint& p, CRect& damaged);
  // A quad one radius long centred on p, without canvas sampling: strokes too short to move.
  void DoDabDown(const CColorMixTabletPoint& p, CRect& damaged);
  void DoLastDab(const CColorMixTabletPoint& p, CRect& damaged);
  // Moves the smoothed position and direction toward p.
  void SimulateMouseMove(const CColorMixTabletPoint& p);
  // Loads the wells: from the mixer, from the clone source along the cross-section through `clone_point`
  // (when given), from the saved wells in dirty mode, else with the brush colour.
  virtual void LoadBrush(const CColorMixTabletPoint* clone_point);
  bool CloneSampleAroundPoint(const CColorMixTabletPoint& p, float radius);
  // One [1, 2, 1] / 4 pass across the cells on the amounts (and heights with depth).
  void FilterWells();
  virtual void UpsampleWellsFromMixer();
  virtual void DownsampleWellsForMixer();
  // The quad from the trailing edge (fEdge0, fEdge1) to the new edge a -> b, pivoting where the new edge
  // crosses the previous quad; damaged receives its bounds. The new edge becomes the trailing edge.
  void DoQuad(const CColorMixTabletPoint& a, const CColorMixTabletPoint& b, CRect& damaged);
  // Shortens a new edge that is more than about 1 % longer than the trailing edge and draws it; false
  // (nothing drawn) otherwise.
  bool DrawSquishedQuad(CColorMixTabletPoint& a, CColorMixTabletPoint& b);
  static double GetSquishScale(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1,
                               const CColorMixTabletPoint& p2, const CColorMixTabletPoint& p3);
  static void GetStartAndEndPoints(CColorMixTabletPoint& a, CColorMixTabletPoint& b, const CColorMixTabletPoint& e0,
                                   const CColorMixTabletPoint& e1, float scale);
  static double GetMinDistance(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1,
                               const CColorMixTabletPoint& e0, const CColorMixTabletPoint& e1);
  // The cross-section at p: s0 (cell 0) and s1 (cell N - 1), fRadius either side across fOrientation.
  void CrossSection(const CColorMixTabletPoint& p, CColorMixTabletPoint& s0, CColorMixTabletPoint& s1) const;

  // The quad rasteriser.
  // Paints the quad A -> B (trailing edge), C -> D (leading edge) row by row into the stroke's picture.
  void DrawQuad(const CColorMixTabletPoint& A, const CColorMixTabletPoint& B, const CColorMixTabletPoint& C,
                const CColorMixTabletPoint& D);
  // The x where p -> q crosses row y; kNoRasterCrossing when it does not (or is horizontal).
  static float RasterIntersect(const gCRPoint& p, const gCRPoint& q, SInt32 y);
  // The same on the line through p and q, without the range test.
  static float RasterIntersectExtrapolate(const gCRPoint& p, const gCRPoint& q, SInt32 y);
  static constexpr float kNoRasterCrossing = -1e7f;
  // Asks the host to save, for undo, every tile of the stroke's database under the pixel range.
  void TouchTilesForUndo(SInt16 x0, SInt16 x1, SInt16 y0, SInt16 y1);
  void TouchTilesForUndo(IPictureDatabase* db, SInt16 tile_width, SInt16 tile_height, SInt16 x0, SInt16 x1, SInt16 y0,
                         SInt16 y1, SInt32 rows, SInt32 columns);
  static void Swap(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
  }

  // The pixel model.
  // Picks up the canvas along s0 -> s1 into all N cells.
  void SampleCanvasPaint(const CColorMixTabletPoint& s0, const CColorMixTabletPoint& s1);
  // Paints one pixel of a quad. `pair` holds (along, across) in x and y; `mask` and `grain` are the
  // pixel's mask and grain bytes. True when the pixel lies in the inner part of the brush and took most
  // of the paint's alpha: the quad then counts it as rendered.
  virtual bool ApplyPaint(UInt32* pixel, UInt32* depth, UInt8 mask, UInt8 grain, const CColorMixTabletPoint& pair,
                          float coverage, SInt32 x, SInt32 y, bool edge);
  bool AccumulatePixelComponents(float& A, float& R, float& G, float& B, float& P, float& E, float& M, float& H,
                                 const UInt32* depth, const CColorMixTabletPoint& pair);
  bool ApplyBrushProfile(float& A, float P, const CColorMixTabletPoint& pair, float coverage, bool& faded);
  float DepthGrainMergePixel(float A, float R, float G, float B, float P, float E, float M, float H, UInt32* pixel,
                             UInt32* depth, UInt8 mask, UInt8 grain, bool faded, SInt32 x, SInt32 y, bool edge);
  void ApplyGrain(float& A, UInt8 grain, float ratio);
  void ApplyDepth(UInt32* depth, float Ad, float pe, float m, float Hw, float h, float hn, bool faded, bool edge);
  // Blends colour into a canvas word (mask byte kept) or, for a layer, a transparency-mask word.
  static void DoAlphaBlend(float a, float r, float g, float b, UInt32* pixel, bool layer);

  // State, in the tool's declaration order (N = fWellCount; arrays hold the largest N).
  SInt32 fWellCount = 100;
  float fWellCountF = 100.0f;
  UInt32 fWellColor[kMaxWells] = {};
  SInt32 fWellAmount[kMaxWells] = {};
  SInt32 fWellDepth[kMaxWells] = {};
  UInt32 fLoadedColor[kMaxWells] = {};
  SInt32 fLoadedAmount[kMaxWells] = {};
  SInt32 fLoadedDepth[kMaxWells] = {};
  UInt32 fSavedColor[kMaxWells] = {};
  UInt32 fMixerColor[kMixerWells] = {};
  float fProfile[kMaxWells] = {};
  float fEdgeProfile[kMaxWells] = {};
  float fNoiseProfile[kMaxWells] = {};
  float fEdgeFalloff[kMaxWells] = {};
  float fClumpiness = 0.25f;
  SInt32 fDabPhase = 0;  // 0 dab down, 1 first dab, 2 next dab, 3 reversal, 4 last dab
  bool fFlipped = false;
  gCRandom fNoise{0};
  SInt32 fNoiseOffset = 0;
  float fDiameter = 25.0f;
  float fRadius = 12.5f;
  float fQuadEdgeLength = 0.0f;
  float fTrailLength = 10000.0f;
  float fCellsPerPixel = 0.0f;
  bool fUseQuadHistory = false;
  CColorMixTabletPoint fPosition;
  CColorMixTabletPoint fPrevPosition;
  CColorMixTabletPoint fEdge0;
  CColorMixTabletPoint fEdge1;
  CColorMixTabletPoint fPrevDirection;
  CColorMixTabletPoint fDirection;
  CColorMixTabletPoint fOrientation;
  CColorMixTabletPoint fFirstPoint;
  CColorMixTabletPoint fLastPoint;
  CRenderedQuad fQuad;
  CQuadArray fQuads;
  CColorMixTabletPoint fHistory[4];
  bool fFirstDabPending = false;
  bool fHistoryValid = false;
  SInt32 fDabCount = 0;
  SInt32 fMinSpacing = 6;
  SInt32 fPaintLoad = 35000;
  SInt32 fWetAmount = 25000;
  float fPaintLoadF = 35000.0f;
  float fWetness = 0.25f;
  float fGrainPower = 0.0f;
  float fGrainInverse = 0.0f;
  float fGrainFraction = 0.5f;
  float fViscosity = 200.0f;
  float fTrailOff = 1.0f;
  float fBlend = 2.5f;
  float fBristling = 1.0f;
  float fPressure = 1.0f;
  float fDepthFraction = 1.0f;
  float fDepthScale = 0.0f;
  float fDepthScaleInverse = 0.0f;
  float fOpacity = 0.0f;
  float fAngle = 0.0f;
  bool fDirtyMode = false;
  bool fWellsSaved = false;

 private:
  // True when the clone source is sampled: "clone-sample" is set and a clone source exists.
  bool Cloning() const;
  // The colour the pickup sees at pixel (qx, qy) of the stroke's picture, and the canvas opacity there.
  UInt32 CanvasSample(SInt32 qx, SInt32 qy, bool cloning) const;
};
