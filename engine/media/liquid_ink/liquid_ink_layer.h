// The liquid-ink layer: a floating layer (kind 5) whose ink planes are turned into its pixels.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/picture/model/picture_model.h"

class liquid_ink_layer : public layer {
 public:
  liquid_ink_layer() { kind = kKindLiquidInk; }

  // Re-renders the layer's pixels over r from its ink planes after they changed. The ink rendering comes
  // with the liquid-ink media; until then the pixels stay as they are.
  void m2d_draw_R(const Rect* r);

  // This thread's row, scan and soften buffers of the ink rendering and their lengths (row length =
  // layer width + 1). They come with the ink rendering; until then there are none (null, length 0).
  static void* getRowVal1();
  static void* getRowVal2();
  static void* getScanBuf();
  static SInt32 getRowSize();
  static void* getSoftenBuf();
  static SInt32 getSoftenBufSize();

  // Bristle ink. PretouchTiles prepares the planes under a bristle step; RenderLiquidInkVector drops one
  // bristle's ink from its vector state to the tip of `state`, with opacities o0..o1 and feature size,
  // and answers the rectangle it touched (nulled when nothing). They come with the ink metaballs; until
  // then nothing is touched.
  void PretouchTiles(struct TSpeckleDef const& set, float radius);
  void RenderLiquidInkVector(struct TVectorizationState* vector, struct BrushTrackingState* state,
                             struct TBristlePoint* bristle, float o0, float o1, float feature, UInt32 colour,
                             Rect* out);
  // Airbrush ink: drops one metaball of the radius at (x, y) (and its wrap-around copies) with the colour
  // and amount, and answers the rectangle it changed. It comes with the ink metaballs; until then nothing
  // is touched and the rectangle is empty.
  void RenderLiquidInk(float x, float y, float radius, UInt32 colour, float amount, Rect& dirty);
};

// Makes a new liquid-ink layer on the current canvas the selected floater. The layer comes with the ink
// media; until then nothing is made and the selection stays.
void do_new_liquid_ink_layer(bool undoable, bool flag);
