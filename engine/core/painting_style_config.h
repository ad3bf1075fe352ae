// The painting-style block the application hands to the engine at every initialisation: the per-pass loop
// counts of five painting styles (16.16) and their screen-refresh pairs (float), 41 four-byte words in this
// order, 164 bytes, no padding. Loop value k of a style is the loop count of pass k of that style's
// smart-strokes recipe; the refresh pairs are read by the per-stroke refresh policy.
#pragma once

#include <cstddef>

#include "engine/foundation/types.h"

struct PaintingStyleConfig {
  Fixed oilPaintingLoop0, oilPaintingLoop1, oilPaintingLoop2, oilPaintingLoop3;
  Fixed oilPaintingLoop4, oilPaintingLoop5, oilPaintingLoop6, oilPaintingLoop7;
  Fixed modernPaintingLoop0, modernPaintingLoop1, modernPaintingLoop2;
  Fixed modernPaintingLoop3, modernPaintingLoop4, modernPaintingLoop5;
  Fixed illustrationPaintingLoop0, illustrationPaintingLoop1, illustrationPaintingLoop2, illustrationPaintingLoop3;
  Fixed illustrationPaintingLoop4, illustrationPaintingLoop5, illustrationPaintingLoop6, illustrationPaintingLoop7;
  Fixed impressionistPaintingLoop0, impressionistPaintingLoop1, impressionistPaintingLoop2;
  Fixed impressionistPaintingLoop3, impressionistPaintingLoop4, impressionistPaintingLoop5;
  Fixed penAndInkPaintingLoop0, penAndInkPaintingLoop1, penAndInkPaintingLoop2;
  float oilPaintingBatchStart, oilPaintingBatchStep;
  float modernPaintingBatchStart, modernPaintingBatchStep;
  float illustrationPaintingBatchStart, illustrationPaintingBatchStep;
  float impressionistPaintingBatchStart, impressionistPaintingBatchStep;
  float penAndInkPaintingBatchStart, penAndInkPaintingBatchStep;
};

static_assert(sizeof(float) == 4);
static_assert(sizeof(PaintingStyleConfig) == 164);
static_assert(offsetof(PaintingStyleConfig, modernPaintingLoop0) == 32);
static_assert(offsetof(PaintingStyleConfig, illustrationPaintingLoop0) == 56);
static_assert(offsetof(PaintingStyleConfig, impressionistPaintingLoop0) == 88);
static_assert(offsetof(PaintingStyleConfig, penAndInkPaintingLoop0) == 112);
static_assert(offsetof(PaintingStyleConfig, oilPaintingBatchStart) == 124);
static_assert(offsetof(PaintingStyleConfig, penAndInkPaintingBatchStep) == 160);

// The block of the current initialisation; all zero until the application hands one over. The smart-strokes
// recipes copy their loop counts from it whenever their list is built.
extern PaintingStyleConfig smartStrokeStyleAppConfig;
