// The engine bridge: the one place where the application has the painting engine paint a picture.
//
// One playWithViewBounds() is one whole, synchronous engine run: initialise the engine with the callbacks,
// the application path and the 41 style values; set the view rectangle; open the picture; paint it (only
// when it opened); clean the engine up (always). Four forwarders steer a running painting from another
// thread: stop it, switch its screen refreshes off and on, force a whole-canvas refresh, and fetch the last
// finished painting.
//
// Threads:
//  - playWithViewBounds() runs on the painting worker and blocks it for the whole painting. Every callback
//    it is given is called on that thread, from inside the call, never after it returns. A callback that
//    throws does not unwind through the engine: the exception is logged and the painting is stopped.
//  - stopPlayback(), paintInBackground() and refreshEntireCanvas() may be called from any thread at any
//    time (the main thread, usually); each sets one atomic flag that the painting polls between strokes.
//  - Only one run at a time, in the whole process (the engine is global state). The worker claims the run
//    with claimRun() (an atomic test-and-set) and gives it back with releaseRun(); a second run that
//    starts while one is in progress is refused with a log line.
//
// Stopping never gets lost: stopPlayback() records the request in the bridge as well as in the engine. The
// engine's initialisation clears its own stop flag, so the bridge issues the stop again right after it
// (and again after the open) and then skips the steps still ahead. The request is cleared only when a
// worker claims the next run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/slideshow/autotinvolo_style_settings.h"
#include "app/slideshow/engine_functions.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "platform/core/clock.h"
#include "platform/graphics/image.h"

namespace lumavista {

// The canvas area in pixels: origin and size, as floats.
struct ViewBounds {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// The engine's view rectangle (top, left, bottom, right; signed 16-bit) of view bounds: left and top are
// the origin truncated toward zero and reduced to 16 bits; right and bottom are the truncated left and top,
// as floats, plus the width and the height, truncated and reduced the same way. A value that is not a
// finite number becomes 0.
::Rect toolboxViewRect(const ViewBounds& bounds);

// The log line of a painting that took `seconds`: "painting time = %.2f seconds.\n" below 60 s, else
// "painting time = %i min and %.2f seconds.\n" with the whole minutes and the seconds left over.
std::string paintingTimeLogLine(double seconds);

// The callbacks of one run. Each may be empty: an empty resize, progress, hide-busy or pause callback is
// passed to the engine as none; the others are then simply not called.
using UpdateViewCallback = std::function<void(const platform::Image& band, PaintViewRect rect, float progress)>;
using ResizeViewCallback = std::function<void(float width, float height)>;
using CompletedPaintingCallback = std::function<void(const platform::Image& painting)>;
using ProgressCallback = std::function<void(float progress)>;
using AllocateMemoryCallback = std::function<void*(int32_t size)>;
using HideBusyIndicatorCallback = std::function<void()>;
using PauseRunloopCallback = std::function<void()>;

class CAutoTinvoloInterface {
 public:
  // Receives each log line (with its trailing line break).
  using LogSink = std::function<void(std::string_view line)>;

  // `engine` is the table of engine functions; the painting time is read from `clock` (the real clock when
  // null); log lines go to `log` (the application's log when empty).
  explicit CAutoTinvoloInterface(const EngineFunctions& engine = realEngineFunctions(),
                                 std::shared_ptr<platform::Clock> clock = nullptr, LogSink log = {});
  CAutoTinvoloInterface(const CAutoTinvoloInterface&) = delete;
  CAutoTinvoloInterface& operator=(const CAutoTinvoloInterface&) = delete;

  // Paints `picture` in engine style `paintStyle` (1 oil, 2 impressionist, 3 modern, 4 illustration, 9 pen
  // and ink). The engine takes the callbacks in the order update, resize, pause, completed, progress,
  // memory, hide-busy. The style block is read from `styleSettings` when the run starts. The allocation
  // callback's blocks must stay valid until this call returns (PaintingMemoryArena). Answers true only when
  // the picture was opened and painted to its end without being stopped.
  bool playWithViewBounds(const ViewBounds& viewBounds, UpdateViewCallback updateView,
                          ResizeViewCallback resizeView, CompletedPaintingCallback completedPainting,
                          ProgressCallback progress, AllocateMemoryCallback allocateMemory,
                          HideBusyIndicatorCallback hideBusyIndicator, const char* applicationPath,
                          bool enableBatchDraw, const platform::Image& picture, int32_t paintStyle,
                          PauseRunloopCallback pauseRunloop, const AutotinvoloStyleSettings& styleSettings);

  // Whether the completed-painting callback ran in the last playWithViewBounds() of this bridge (a stopped
  // painting still delivers what it painted; a run stopped or refused before painting delivers nothing).
  bool lastRunDeliveredPainting() const { return last_run_delivered_.load(std::memory_order_acquire); }

  // Takes the run: answers false, changing nothing, while another worker holds it; otherwise clears any
  // stop request left from before and answers true. Any thread.
  bool claimRun();
  // Gives the run back. Any thread.
  void releaseRun();
  // Whether a worker holds the run. Any thread.
  bool runClaimed() const { return run_claimed_.load(std::memory_order_acquire); }
  // Whether a stop is requested and not yet cleared by a claim. Any thread.
  bool stopRequested() const { return stop_requested_.load(std::memory_order_acquire); }

  // Forwarders; any thread.
  void stopPlayback();
  void paintInBackground(bool inBackground);
  void refreshEntireCanvas();
  // The image of the last finished painting, as the engine keeps it; empty before the first.
  platform::Image getCanvasImage() const;

 private:
  void writeLog(std::string_view line) const;

  const EngineFunctions& engine_;
  std::shared_ptr<platform::Clock> clock_;
  LogSink log_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> run_claimed_{false};
  std::atomic<bool> last_run_delivered_{false};
};

}  // namespace lumavista
