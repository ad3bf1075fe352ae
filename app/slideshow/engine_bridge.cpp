/*
 * Runs the painting engine on one picture, start to cleanup, through a table of function pointers.
 * The painting call moves its callbacks into a record on its stack and publishes it in a
 * thread-local pointer, where the plain functions given to the engine find them. A process-wide
 * flag keeps runs from overlapping. The claim held in each bridge is separate: the painting call
 * does not check it, so a worker claims before painting and releases afterwards. Stop requests are
 * recorded in the bridge too, and the run reads them between its steps.
 */
#include "app/slideshow/engine_bridge.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace lumavista {

const EngineFunctions& realEngineFunctions() {
  // The entries are matched to the struct's fields by position alone, so the two orders must
  // change together; two functions of the same type would swap without a compile error. Being
  // static, the table outlives every bridge that refers to it.
  static const EngineFunctions functions{
      &dozovInitAutoTinvolo,       &dozovSetViewRect,        &dozovAutoTinvoloOpenImage,
      &dozovAutoTinvoloPaintImage, &dozovCleanupAutotinvoloLibrary, &dozovStopPlayback,
      &dozovPaintInBackground,     &dozovRefreshEntireCanvas, &dozovGetCanvasImage};
  return functions;
}

namespace {

// Truncates toward zero and keeps the low 16 bits, as a 16-bit field would hold the integer.
SInt16 TruncateTo16Bits(double value) {
  // NaN and the infinities have no integer value, and the conversions below would be undefined for
  // them.
  if (!std::isfinite(value)) return 0;
  const double whole = std::trunc(value);
  // Beyond 2^62 the low 16 bits of a double's integer value are all zero.
  if (std::fabs(whole) >= 0x1p62) return 0;
  // The unsigned step drops the high bits and the signed one reinterprets the rest: 40000.7
  // becomes 40000 and then -25536, while -1.5 becomes -1.
  return static_cast<SInt16>(static_cast<uint16_t>(static_cast<int64_t>(whole)));
}

// The callbacks of the run in progress on this thread. The engine takes plain function pointers, so the
// bridge hands it the trampolines below, which find the run's callbacks here.
struct RunCallbacks {
  UpdateViewCallback update_view;
  ResizeViewCallback resize_view;
  CompletedPaintingCallback completed_painting;
  ProgressCallback progress;
  AllocateMemoryCallback allocate_memory;
  HideBusyIndicatorCallback hide_busy_indicator;
  PauseRunloopCallback pause_runloop;
  // Lets a failed callback stop the engine that called it.
  const EngineFunctions* engine = nullptr;
  std::function<void(std::string_view)> log;
  // Set once the engine reports a painting, even when the caller gave no callback for it.
  bool delivered = false;
};

// Non-null exactly while this thread is inside a run, which is also how a call made from within a
// callback is recognised. On another thread it is null, so a trampoline called there does nothing.
thread_local RunCallbacks* current_run = nullptr;

// One run of the engine at a time in the process.
std::atomic<bool> engine_in_use{false};

// Calls a run's callback; an exception it throws is logged and stops the painting instead of unwinding
// through the engine.
template <class Call>
void Guarded(RunCallbacks& run, Call&& call) noexcept {
  try {
    call();
    return;
  } catch (const std::exception& e) {
    run.log(std::string("engine callback failed, painting stopped: ") + e.what() + "\n");
  } catch (...) {
    run.log("engine callback failed, painting stopped\n");
  }
  // Reached only after an exception, since success returned above. This stops the engine directly
  // and leaves the bridge's own stop request unset.
  run.engine->stopPlayback();
}

void UpdateViewTrampoline(const platform::Image& image, PaintViewRect rect, float progress) {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->update_view) return;
  Guarded(*run, [&] { run->update_view(image, rect, progress); });
}
void ResizeViewTrampoline(float width, float height) {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->resize_view) return;
  Guarded(*run, [&] { run->resize_view(width, height); });
}
void PauseRunloopTrampoline() {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->pause_runloop) return;
  Guarded(*run, [&] { run->pause_runloop(); });
}
void CompletedPaintingTrampoline(const platform::Image& image) {
  RunCallbacks* run = current_run;
  if (run == nullptr) return;
  // Set before the callback runs, so a painting still counts as delivered when the callback
  // throws.
  run->delivered = true;
  if (run->completed_painting) Guarded(*run, [&] { run->completed_painting(image); });
}
void ProgressTrampoline(float progress) {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->progress) return;
  Guarded(*run, [&] { run->progress(progress); });
}
void* AllocateMemoryTrampoline(SInt32 size) {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->allocate_memory) return nullptr;
  // Stays null when the callback throws, so the engine then receives the same answer as with no
  // callback at all.
  void* block = nullptr;
  Guarded(*run, [&] { block = run->allocate_memory(size); });
  return block;
}
void HideBusyIndicatorTrampoline() {
  RunCallbacks* run = current_run;
  if (run == nullptr || !run->hide_busy_indicator) return;
  Guarded(*run, [&] { run->hide_busy_indicator(); });
}

}  // namespace

// Adding the size to the truncated origin can move an edge by a pixel: x 10.6 and width 100.5 give
// left 10 and right 110, where the untruncated sum, 111.1, would give 111.
Rect toolboxViewRect(const ViewBounds& bounds) {
  Rect rect{};
  rect.left = TruncateTo16Bits(bounds.x);
  rect.top = TruncateTo16Bits(bounds.y);
  // From the truncated origin, in single precision.
  rect.right = TruncateTo16Bits(static_cast<float>(rect.left) + bounds.width);
  rect.bottom = TruncateTo16Bits(static_cast<float>(rect.top) + bounds.height);
  return rect;
}

std::string paintingTimeLogLine(double seconds) {
  char text[96];
  if (seconds >= 60.0) {
    // The cast drops the fraction, and the remainder is taken from the whole minutes: 125.5
    // seconds gives 2 min and 5.50 seconds.
    const int minutes = static_cast<int>(seconds / 60.0);
    std::snprintf(text, sizeof text, "painting time = %i min and %.2f seconds.\n", minutes, seconds - minutes * 60.0);
  } else {
    std::snprintf(text, sizeof text, "painting time = %.2f seconds.\n", seconds);
  }
  return text;
}

// The engine table is kept by reference and must outlive the bridge.
CAutoTinvoloInterface::CAutoTinvoloInterface(const EngineFunctions& engine, std::shared_ptr<platform::Clock> clock,
                                             LogSink log)
    : engine_(engine), clock_(clock ? std::move(clock) : platform::RealClock::shared()), log_(std::move(log)) {}

void CAutoTinvoloInterface::writeLog(std::string_view line) const {
  if (log_) {
    log_(line);
  } else {
    // Written by length, because a string_view need not end in a null character.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

bool CAutoTinvoloInterface::claimRun() {
  bool expected = false;
  // Only the winner goes on to clear the stop request; a worker that loses must not wipe out a
  // stop meant for the painting in progress.
  if (!run_claimed_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
  stop_requested_.store(false, std::memory_order_release);
  return true;
}

void CAutoTinvoloInterface::releaseRun() { run_claimed_.store(false, std::memory_order_release); }

void CAutoTinvoloInterface::stopPlayback() {
  // Recorded before the engine is told. If initialisation then clears the engine's flag, the check
  // that follows it still finds the request; in the reverse order that check could come too early
  // and see nothing.
  stop_requested_.store(true, std::memory_order_release);
  engine_.stopPlayback();
}

void CAutoTinvoloInterface::paintInBackground(bool inBackground) { engine_.paintInBackground(inBackground); }

void CAutoTinvoloInterface::refreshEntireCanvas() { engine_.refreshEntireCanvas(); }

platform::Image CAutoTinvoloInterface::getCanvasImage() const { return engine_.getCanvasImage(); }

bool CAutoTinvoloInterface::playWithViewBounds(
    const ViewBounds& viewBounds, UpdateViewCallback updateView, ResizeViewCallback resizeView,
    CompletedPaintingCallback completedPainting, ProgressCallback progress, AllocateMemoryCallback allocateMemory,
    HideBusyIndicatorCallback hideBusyIndicator, const char* applicationPath, bool enableBatchDraw,
    const platform::Image& picture, int32_t paintStyle, PauseRunloopCallback pauseRunloop,
    const AutotinvoloStyleSettings& styleSettings) {
  // Reset ahead of the refusal below, so that a refused run does not report the delivery of an
  // earlier one.
  last_run_delivered_.store(false, std::memory_order_release);
  // Re-entered from a callback, or another thread's run in progress: the engine's globals belong to it.
  if (current_run != nullptr || engine_in_use.exchange(true, std::memory_order_acq_rel)) {
    writeLog("painting refused: the engine is painting another picture\n");
    return false;
  }

  bool result = false;
  const Rect rect = toolboxViewRect(viewBounds);
  const PaintingStyleConfig block = styleSettings.paintingStyleConfig();

  // Lives on this stack frame, so the thread-local pointer to it must be cleared before returning.
  // The parameters are moved from here on; later tests for an empty callback have to read the
  // record instead.
  RunCallbacks run;
  run.update_view = std::move(updateView);
  run.resize_view = std::move(resizeView);
  run.completed_painting = std::move(completedPainting);
  run.progress = std::move(progress);
  run.allocate_memory = std::move(allocateMemory);
  run.hide_busy_indicator = std::move(hideBusyIndicator);
  run.pause_runloop = std::move(pauseRunloop);
  run.engine = &engine_;
  run.log = [this](std::string_view line) { writeLog(line); };
  // Has to precede initialisation, as the trampolines ignore any call made while no run is
  // published.
  current_run = &run;

  try {
    // The engine clears its stop flag here; a stop asked for before is asked for again.
    engine_.initAutoTinvolo(&UpdateViewTrampoline, run.resize_view ? &ResizeViewTrampoline : nullptr,
                            run.pause_runloop ? &PauseRunloopTrampoline : nullptr, &CompletedPaintingTrampoline,
                            run.progress ? &ProgressTrampoline : nullptr,
                            run.allocate_memory ? &AllocateMemoryTrampoline : nullptr,
                            run.hide_busy_indicator ? &HideBusyIndicatorTrampoline : nullptr, applicationPath,
                            enableBatchDraw ? 1 : 0, block);
    bool stopped = stopRequested();
    if (stopped) engine_.stopPlayback();
    engine_.setViewRect(rect, rect);

    // A stop that came during the open: the painting is not started.
    if (!stopped && engine_.openImage(paintStyle, &picture) != 0) {
      // Reads the request afresh, because the local flag holds its value from before the open.
      if (stopRequested()) {
        engine_.stopPlayback();
      } else {
        const double start = clock_->absoluteTime();
        // Only the low byte of the engine's answer counts: 0x0001 is success, 0x0100 is not.
        result = (engine_.paintImage() & 0xFF) != 0;
        writeLog(paintingTimeLogLine(clock_->absoluteTime() - start));
      }
    }
  } catch (const std::exception& e) {
    // The result may already be true here, when writing the time line is what threw.
    result = false;
    writeLog(std::string("painting failed: ") + e.what() + "\n");
  }

  // The order matters: the callbacks stay reachable during cleanup, and the process-wide flag is
  // released last so that no other run can start on an engine still being cleaned up.
  engine_.cleanupLibrary();
  current_run = nullptr;
  last_run_delivered_.store(run.delivered, std::memory_order_release);
  engine_in_use.store(false, std::memory_order_release);
  return result;
}

}  // namespace lumavista
