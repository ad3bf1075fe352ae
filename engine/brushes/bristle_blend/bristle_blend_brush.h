// The bristle blend brush (brush types 19 and 20): a bristle brush that behaves like thick oil paint.
// Every bristle carries a load of paint; where the canvas holds less paint than the bristle it deposits,
// where it holds more the bristle refills, and the bristle's colour drifts toward the colour it last
// picked up under its tip. The bristles clump along a smooth value-noise field (four lattice cells per
// radius; each stroke reads a fresh part of it), and a step longer than half the radius is cut into
// sub-steps no longer than that, so the pickup follows the stroke closely. The layout, set-up, colour
// and tip placement are the bristle brush's; the paint behaviour comes from the "oil-" attributes.
//
// A radius of 0 or less (or not a number) paints every step directly, without clumping.
#pragma once

#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/foundation/toolbox/random.h"

struct BrushSavePnt;

class CBristleBlendBrush : public CBristleBrush, public IRandomInitializer {
 public:
  // A new blend brush of the brush type (the caller owns it), or null when its pattern cannot be
  // allocated.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  CBristleBlendBrush(CBrushType type, CBrushGlobals* globals);
  ~CBristleBlendBrush() override;

  // Sets the noise offset; the next first point adds 1,000,000 to it.
  void Reset(int seed) override;

  // Starts a stroke: reads the rates, moves to a fresh part of the noise field and loads every bristle
  // (bias, external start colour, load, pickup under its tip, depth). Paints nothing.
  void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) override;
  // One step: directly when it is at most segment_factor x radius long, else in sub-steps.
  void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) override;
  // Ends the stroke; in dirty mode the host first receives the brush's 100 x 100 colour map.
  void EndStroke(CRect& dirty) override;

  // The step from prev to cur, `length` pixels long, cut into n = (int)(length / (radius x
  // segment_factor) + 0.5) + 1 equal sub-steps, each placed and painted through the virtual operations.
  void PaintSegment(BrushTrackingState* prev, BrushTrackingState* cur, double length, bool flag, CRect& dirty);
  // out = a (1 - t) + b t, word by word over the three state words and the eight stroke-point words,
  // each truncated toward zero; out's stroke point must be its own.
  static void InterpolateBrushTrackingState(BrushTrackingState* a, BrushTrackingState* b, BrushTrackingState* out,
                                            double t);
  // The per-bristle body of a step; `now` is cur as stroke data.
  void PaintNextPoint_Parallel(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty,
                               CBrushGlobals* g, CStrokeData* now);
  // The paint under a stroke point (integer part of its 16.16 position) of the stroke's picture: a
  // pixel word whose top byte is the amount of paint there. 0 outside the picture; the clone source
  // (full paint) with `clone`; the canvas as it shows below a layer when the brush state asks for that;
  // a painted mask as grey; else the picture's pixel (full paint, or a layer's opacity).
  UInt32 SampleCanvasPaint(BrushSavePnt* point, bool clone);
  // The clump noise at (u, v) in radius units, 0..1; the third value is not used.
  double GetClumpNoise(double u, double v, double unused) const;
  // v x w + (1 - w) x the next CRandom draw of the brush globals.
  double RandomMix(double v, double w);
  // The paint colour of the bristle nearest to (x, y) of the footprint (0..1 each, the footprint's
  // corners); the first bristle when none lies within squared distance 10; black without bristles.
  CPixel GetBrushColor(double x, double y) const;

  UInt8 dirty_mode = 0;
  double load_base = 0.0;       // 3 x "oil-load"
  double viscosity_rate = 0.0;  // 0.01 x "oil-viscosity"
  double blend_rate = 0.0;      // "oil-blend" x 0.2
  double wet_rate = 0.0;        // 0.1 x "oil-wetness"
  double trail_rate = 0.0;      // 0.1 x (1 - "oil-trailoff")^5 + 0.0005
  double segment_factor = 0.5;
  gCRandom noise{0};  // the clump noise; never reseeded
  SInt32 noise_seed = 0;
};

// Side of the colour map handed to the host at the end of a dirty-mode stroke; cell (i, j) is at index
// j x side + i.
inline constexpr int kBlendColourMapSide = 100;
