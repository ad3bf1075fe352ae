// The engine's function interface: what the application calls, once per picture and in this order, on its
// painting thread: dozovInitAutoTinvolo, dozovSetViewRect, dozovAutoTinvoloOpenImage, then
// dozovAutoTinvoloPaintImage only when the open answered 1, and dozovCleanupAutotinvoloLibrary in every
// case. The painting call is synchronous. dozovStopPlayback, dozovPaintInBackground and
// dozovRefreshEntireCanvas may be called from any thread at any time; each stores one flag that the
// painting thread polls between strokes. The callbacks are called on the painting thread only.
#pragma once

#include "engine/autopaint/cleanup/engine_cleanup.h"
#include "engine/core/app_callbacks.h"
#include "engine/core/painting_style_config.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "platform/graphics/image.h"

// The interface's integer results by name. The numbers are the interface's own (the application and the
// painter compare with them) and never change: note that start-up answers 0 for success.
inline constexpr int kEngineStarted = 0;      // dozovInitAutoTinvolo: every subsystem started
inline constexpr int kEngineStartFailed = 1;  // dozovInitAutoTinvolo: open and paint will refuse
inline constexpr int kImageOpened = 1;        // dozovAutoTinvoloOpenImage, dozovCreateCanvasFromImage
inline constexpr int kImageRefused = 0;
inline constexpr int kPaintingFinished = 1;   // dozovAutoTinvoloPaintImage: painted to the end
inline constexpr int kPaintingStopped = 0;    // stopped (what was painted is still handed over) or refused

// Stores the style block (into smartStrokeStyleAppConfig), the callbacks, the application path and the
// enable-batch-draw flag, clears the stop and no-update flags and starts the engine. Answers kEngineStarted
// when every subsystem started, kEngineStartFailed when start-up failed (open and paint then refuse; the
// clean-up still runs). Without an update_view callback no view of the canvas is drawn while it is painted:
// the progress each draw would have carried goes to set_progress, the finished image to completed_painting.
int dozovInitAutoTinvolo(UpdatePaintViewProc update_view, ResizePaintViewProc resize_view,
                         PauseRunloopProc pause_runloop, SetCompletedPaintingProc completed_painting,
                         SetProgressProc set_progress, AllocateMemoryFromAppProc allocate_memory,
                         HideBusyIndicatorProc hide_busy_indicator, const char* application_path,
                         int enable_batch_draw, PaintingStyleConfig config);

// Stores both rectangles as 32-bit (left, top, right, bottom), sign-extended.
void dozovSetViewRect(Rect global_rect, Rect local_rect);

// Selects the engine style (1-based index of the compiled-in auto-painting styles; also the refresh pair)
// and builds the canvas from the image. kImageOpened, or kImageRefused: while a stop is requested, when the
// engine did not start, for a style number outside 1..count, or when the canvas cannot be built.
int dozovAutoTinvoloOpenImage(int style, const platform::Image* image);

// The largest width or height of an image the engine paints: the picture model's largest canvas side.
// Callers that choose the size (the painter's --size, the application's scaling) check it before painting.
inline constexpr int kLargestPaintingSide = 16382;

// The largest painting by area, in tiles of kPaintingTileSide pixels a side (a canvas takes whole tiles).
// While it paints, a painting keeps about six canvases' worth of tiles (the canvas, the clone source's layer
// and canvas, stroke buffers and the copies kept while the pool swaps), and the tile pool with its swap
// store holds 2,264 tiles (265 in memory, 1,999 swapped). 19 x 19 tiles (4560 x 4560 pixels) paint;
// 23 x 23 already fill the swap store during the set-up.
inline constexpr int kPaintingTileSide = 240;
inline constexpr long kLargestPaintingTiles = 361;

// The tiles a canvas of w x h pixels takes.
constexpr long painting_tiles(int w, int h) {
  const long across = (long{w} + kPaintingTileSide - 1) / kPaintingTileSide;
  const long down = (long{h} + kPaintingTileSide - 1) / kPaintingTileSide;
  return across * down;
}

// Whether the engine paints an image of w x h pixels: 1 to kLargestPaintingSide a side and at most
// kLargestPaintingTiles tiles. Callers that choose the size check it before painting; the engine refuses
// any other size.
constexpr bool painting_size_fits(int w, int h) {
  return w >= 1 && h >= 1 && w <= kLargestPaintingSide && h <= kLargestPaintingSide &&
         painting_tiles(w, h) <= kLargestPaintingTiles;
}

// Builds the canvas from the image: kImageOpened or kImageRefused. Images that painting_size_fits refuses
// are refused at once, silently; a stop asked for while the rows are copied refuses the image too. Each
// pixel 0x00RRGGBB becomes the engine pixel with the same colour and mask byte 0, written into the canvas
// row by row. The memory and canvas diagnostics go to the diagnostic sink.
int dozovCreateCanvasFromImage(const platform::Image* image);

// Paints the whole picture, reports progress 1.0, renders the finished canvas and hands it to
// SetCompletedPaintingProc. kPaintingFinished: painted to the end; kPaintingStopped: stopped (a stopped
// painting still reports 1.0 and hands over what was painted), or refused at once while a stop is requested
// or when the engine did not start, or when no memory was left to render the finished canvas: then an error
// line says so and nothing is handed over.
int dozovAutoTinvoloPaintImage();

void dozovStopPlayback();
void dozovPaintInBackground(bool in_background);
// The next batch draw shows the whole canvas and hides the busy indicator.
void dozovRefreshEntireCanvas();
// The image of the last finished painting, empty before the first and after a painting whose finished
// canvas could not be rendered.
platform::Image dozovGetCanvasImage();

// One 32-bit word of an RGBA bitmap (bytes R, G, B, A in memory, read little-endian) as the engine pixel
// 0x00RRGGBB: red into bits 16-23, green 8-15, blue 0-7, mask byte 0 (fully visible).
constexpr UInt32 rgba_word_to_engine_pixel(UInt32 word) {
  return (word & 0xFFu) << 16 | (word & 0xFF00u) | (word >> 16 & 0xFFu);
}
