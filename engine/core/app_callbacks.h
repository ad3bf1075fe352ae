// The callbacks the application hands to the engine when a painting starts.
#pragma once

#include "engine/core/painting_style_config.h"
#include "engine/foundation/types.h"

namespace platform {
class Image;
}

// Allocation service of the application: returns a zero-filled block of at least `size` bytes that the
// application owns and releases after the painting, or null when it has no memory. The engine never frees
// such a block.
using AllocateMemoryFromAppProc = void* (*)(SInt32 size);

// Set by the engine interface from the application's configuration; null until then (every request fails).
extern AllocateMemoryFromAppProc dozovAllocateMemoryFromApp;

// The same service without the zero fill, for blocks the engine writes whole before it reads them (the
// tile pool's pixel blocks: a tile is filled with its constant or read from the swap store before use).
// May be null: those blocks then come from dozovAllocateMemoryFromApp.
extern AllocateMemoryFromAppProc dozovAllocateUnclearedMemoryFromApp;

// A rectangle of the application's view in window pixels: left, top, width and height.
struct PaintViewRect {
  float x;
  float y;
  float width;
  float height;
};

// Screen update of the application: one band of the canvas as an image, where it goes in the view and the
// painting progress from 0 to 1. The image's pixels are the engine's band buffer, which the next band
// overwrites: the callback draws or copies them before it returns and keeps no reference to them.
using UpdatePaintViewProc = void (*)(const platform::Image& image, PaintViewRect rect, float progress);

// Set by the engine interface; null until then (bands are rendered but shown nowhere).
extern UpdatePaintViewProc dozovUpdatePaintView;

// Run-loop pause of the application: runs the painting thread's run loop once while the painting is
// paused. May be null.
using PauseRunloopProc = void (*)();
extern PauseRunloopProc dozovPauseRunloop;

// Progress report of the application, 0 to 1. May be null.
using SetProgressProc = void (*)(float progress);
extern SetProgressProc dozovSetProgress;

// Hides the application's busy indicator once the first strokes are shown. May be null (nothing to hide).
using HideBusyIndicatorProc = void (*)();
extern HideBusyIndicatorProc dozovHideBusyIndicator;

// Told the canvas size in pixels after the canvas is made from the application's image. May be null.
using ResizePaintViewProc = void (*)(float width, float height);
extern ResizePaintViewProc dozovResizePaintView;

// Receives the image of the whole finished canvas once per painting. The image shares its pixels; an
// application that keeps it past the next painting keeps its own copy of the handle. May be null.
using SetCompletedPaintingProc = void (*)(const platform::Image& image);
extern SetCompletedPaintingProc dozovSetCompletedPainting;
