// The spatter brush: the particle airbrush. Along each stroke segment it sprays a stream of droplets from
// the nozzle cone of the pure airbrush (apex above the pen, axis from tilt and bearing) and lets every
// droplet land where its direction meets the canvas. The brush type it was made for decides the deposit:
//   2  "Airbrush"            a soft circular particle, colour and depth passes
//   3  "PixelAirbrush"       a single pixel, colour and depth passes
//   8  "LineAirbrush"        a short anti-aliased streak that carries on the droplet's flight
//   13 "LiquidInkAirbrush"   a liquid-ink metaball in the stroke's liquid-ink layer
//   18 "WaterColorAirbrush"  a particle; in a watercolour layer it adds dye and water
// Droplet directions come from the brush globals' CRandom, so positions depend on every earlier use of it.
//
// Degenerate cones spray nothing: a segment is skipped when tan("spread") is not a positive finite number
// (spread 0 would put the nozzle infinitely high, spread of a right angle or more turns it over); a
// droplet that finds no downward direction within 64 draws (a pen tilted past the horizon) or whose
// landing point is not finite is dropped.
#pragma once

#include "engine/brush/classes/brush_base.h"

class CAntiAliasedLine;
struct contextinfo;
struct tileinfo;
class CPicture;
class CMask8;

class CSpatterBrush : public CBrush {
 public:
  // A new spatter brush object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CBrush::CBrush;
  ~CSpatterBrush() override;

  void SetUp() override {}
  // Remembers the targets; type 8 makes its streak line here, type 13 takes a liquid-ink picture as its
  // layer (any other picture leaves the layer it had).
  void SetUpStroke(picture* p, canvas* c, mask_entry* m) override;
  // Sprays the segment from the previous to the current state (nothing at the first point) and reports
  // the droplets' rectangle, an empty one included.
  void PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool unused,
                   bool mirror) override;
  // Deletes the streak line; the rectangle becomes empty.
  void EndStroke(CRect& dirty) override;
  CPixel GetColor() override;
  void SetColor(CPixel) override {}

  // The droplets of one segment: N = "flow" x ("min-flow" + (1 - "min-flow") f) rounded half to even,
  // at 0, 1/(N + 1), ..., (N - 1)/(N + 1) of the way. `result` is the union of their rectangles.
  void RenderAirbrushLine(BrushTrackingState* previous, BrushTrackingState* current, bool mirror, CRect& result,
                          bool depth);
  // The colour and coverage procedure of the streaks: `data` is the streak record (amount, picked colour,
  // line colour). Coverage is a tent over the streak, full in its middle.
  static void GradientProc(void* data, SInt32 position, CPixel& colour, SInt32& amount, bool depth);

  // Droplet rectangles in picture p (canvas pixels), empty when outside: the pixel nearest (x, y), or the
  // pixels a particle of diameter `size` centred there covers.
  void PixelRect(picture* p, float x, float y, CRect& out);
  void ParticleRect(picture* p, float x, float y, float size, CRect& out);
  // Deposit at (x, y) and every wrap-around copy; `result` is the union of the droplet rectangles.
  void PictureRenderPixel(float x, float y, CPixel colour, float amount, CRect& result, bool depth);
  void PictureRenderParticle(float x, float y, CPixel colour, float radius, float amount, SInt16 falloff,
                             CRect& result, bool depth);
  static void PixelTileProc(contextinfo* context, tileinfo* tile);
  static void ParticleTileProc(contextinfo* context, tileinfo* tile);
  // Paint into one bound tile, the point in tile pixels. (ox, oy) take tile pixels to canvas pixels for
  // the canvas mask read, made when `mask_canvas` is not null. `top_byte`: dab into the pixels' top byte.
  void RenderPixel(CMask8* target, float x, float y, CPixel colour, float amount, CRect& out, SInt16 ox, SInt16 oy,
                   picture* mask_canvas);
  void RenderPixel(CPicture* target, bool top_byte, float x, float y, CPixel colour, float amount, CRect& out,
                   SInt16 ox, SInt16 oy, picture* mask_canvas, bool depth);
  // Falloff codes on r, the distance from the centre over the radius: 1 1 - r^2, 2 (2r - 3) r^2 + 1,
  // 3 1 - r, 4 (1 - r)^2, 6 (1 - r) x radius capped at 1 (a flat disc with a one-pixel rim), any other r.
  void RenderParticle(CMask8* target, float x, float y, CPixel colour, float diameter, float amount, SInt16 falloff,
                      CRect& out, SInt16 ox, SInt16 oy, picture* mask_canvas);
  // `add_dye` and `add_water` deposit into a watercolour layer's dye words and water floats instead.
  void RenderParticle(CPicture* target, bool top_byte, bool add_dye, bool add_water, float x, float y,
                      CPixel colour, float diameter, float amount, SInt16 falloff, CRect& out, SInt16 ox, SInt16 oy,
                      picture* mask_canvas, bool depth);

  // The streak record handed to GradientProc.
  struct Streak {
    SInt32 amount = 0;  // 16.16, the droplet's amount
    CPixel picked;      // the picture's colour under the droplet, for "bleed"
    CPixel colour;      // the droplet's colour
  };

  CAntiAliasedLine* line() const { return line_; }
  // The liquid-ink layer of a type-13 brush (null until a stroke names one).
  picture* ink_layer() const { return ink_layer_; }

 private:
  // One droplet: draws its direction (and jitter), finds where it lands and deposits it. False when it was
  // dropped; the caller still advances the nozzle.
  struct Segment;
  bool Droplet(const Segment& s, float px, float py, float pz, float opacity, BrushTrackingState* previous,
               BrushTrackingState* current, CRect& result, bool depth);

  CAntiAliasedLine* line_ = nullptr;
  Streak streak_;
  picture* ink_layer_ = nullptr;
};
