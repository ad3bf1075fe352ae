// A stand-in painting engine for the application's tests: the engine function interface (as an
// EngineFunctions table) over a tiny painter that copies the opened image onto a white canvas in N
// horizontal bands, one band per "stroke".
//
// It keeps the real engine's contract where the application relies on it:
//  - init stores the callbacks, the path, the flag and a copy of the style block, clears the stop flag and
//    answers `startupResult`; open and paint answer 0 at once while the stop flag is set;
//  - open builds the canvas from the image (answering 0 for an empty image or when `openSucceeds` is
//    false), takes its band buffer from the allocation callback (0 when there is none or it gives null) and
//    calls the resize callback when one was given;
//  - paint checks the stop flag before each band; for each band it calls the update-view callback with a
//    borrowed view of its band buffer (overwritten by the next band) unless painting in the background, the
//    hide-busy callback while no update has been shown since the start or since refreshEntireCanvas, and
//    the progress callback; then progress 1.0 and the completed-painting callback with the whole canvas,
//    also after a stop; it answers 1 when the stop flag is still clear at the end;
//  - stop, paint-in-background and refresh are atomic flags, callable from any thread;
//  - every callback is called on the thread that called paint (or open, for resize).
// Calls out of the interface's order are recorded in protocolErrors().
//
// One FakeEngine exists at a time; functions() acts on it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/slideshow/engine_functions.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "platform/graphics/image.h"

namespace lumavista::testing {

class FakeEngine {
 public:
  FakeEngine();
  ~FakeEngine();
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  // The engine function table of the fake engine alive at the time of each call.
  static const EngineFunctions& functions();

  // Behaviour; set before the run.
  int bands = 4;              // bands per painting (at least 1; more than the image has rows are fewer)
  int startupResult = 0;      // what init answers (the real engine: 0 started, 1 failed)
  bool openSucceeds = true;   // false: the open fails as when the canvas cannot be made
  // Called on the painting thread before band `band` (from 0) is painted, after the stop check; a test
  // stops the painting, waits for another thread or moves a clock here. The stop flag is checked again
  // after it.
  std::function<void(int band)> beforeBand;

  // What it was given and did. Any thread.
  std::vector<std::string> calls() const;           // "init", "setViewRect", "open", "paint", "cleanup"
  std::vector<std::string> protocolErrors() const;  // calls out of order, with what was wrong
  PaintingStyleConfig lastStyleBlock() const;
  ::Rect lastGlobalRect() const;
  ::Rect lastLocalRect() const;
  int lastPaintStyle() const;
  std::string lastApplicationPath() const;
  int lastEnableBatchDraw() const;
  bool lastResizeCallbackGiven() const;
  bool lastPauseCallbackGiven() const;
  int bandsPainted() const;  // by the last paint
  int stopCalls() const { return stop_calls_.load(); }
  int refreshCalls() const { return refresh_calls_.load(); }
  bool stopFlag() const { return stop_.load(); }
  bool inBackground() const { return background_.load(); }

 private:
  struct Api;

  int init(UpdatePaintViewProc update_view, ResizePaintViewProc resize_view, PauseRunloopProc pause_runloop,
           SetCompletedPaintingProc completed_painting, SetProgressProc set_progress,
           AllocateMemoryFromAppProc allocate_memory, HideBusyIndicatorProc hide_busy_indicator,
           const char* application_path, int enable_batch_draw, PaintingStyleConfig config);
  void setViewRect(::Rect global_rect, ::Rect local_rect);
  int open(int style, const platform::Image* image);
  int paint();
  void cleanup();
  void record(const std::string& call);
  void protocolError(const std::string& what);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> protocol_errors_;
  PaintingStyleConfig style_block_{};
  ::Rect global_rect_{};
  ::Rect local_rect_{};
  int paint_style_ = 0;
  std::string application_path_;
  int enable_batch_draw_ = 0;
  bool resize_given_ = false;
  bool pause_given_ = false;
  int bands_painted_ = 0;

  // The run's state: the painting thread only.
  bool initialised_ = false;
  bool opened_ = false;
  UpdatePaintViewProc update_view_ = nullptr;
  ResizePaintViewProc resize_view_ = nullptr;
  PauseRunloopProc pause_runloop_ = nullptr;
  SetCompletedPaintingProc completed_painting_ = nullptr;
  SetProgressProc set_progress_ = nullptr;
  AllocateMemoryFromAppProc allocate_memory_ = nullptr;
  HideBusyIndicatorProc hide_busy_indicator_ = nullptr;
  platform::Image image_;
  uint32_t* band_buffer_ = nullptr;  // from the allocation callback; never freed here
  int band_rows_ = 0;

  std::atomic<bool> stop_{false};
  std::atomic<bool> background_{false};
  std::atomic<bool> whole_canvas_refresh_{true};
  std::atomic<int> stop_calls_{0};
  std::atomic<int> refresh_calls_{0};
  platform::Image finished_;  // the last completed painting (getCanvasImage); guarded by mutex_
};

}  // namespace lumavista::testing
