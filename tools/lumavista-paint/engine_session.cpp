#include "engine_session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/slideshow/autotinvolo_style_settings.h"
#include "app/slideshow/painting_memory_arena.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "engine/foundation/diagnostics/alerts.h"

namespace lumavista {

namespace {

// The application's blocks of one painting: zero-filled, freed after the clean-up.
PaintingMemoryArena app_blocks;
void* AllocateForEngine(SInt32 size) { return app_blocks.allocate(size); }
// The tile pool's pixel blocks, which the engine writes whole before it reads them.
void* AllocateUnclearedForEngine(SInt32 size) { return app_blocks.allocateUncleared(size); }

void (*progress_sink)(float) = nullptr;
platform::Image finished;
std::atomic<bool> stop_asked{false};

// The engine's alert and error lines of one painting, held back so that a painting the engine gave up on
// is reported in one line; the lines of any other painting are passed on as the engine would print them.
std::vector<std::string> engine_lines;
void CollectLine(const char* line) { engine_lines.emplace_back(line); }
void PassLinesOn() {
  for (const std::string& line : engine_lines) std::fprintf(stderr, "tinvolo: %s\n", line.c_str());
  engine_lines.clear();
}

// Why the engine gave up: its first error line, else its first alert's text.
std::string EngineFailure() {
  for (const std::string& line : engine_lines)
    if (line.rfind("error: ", 0) == 0) return line.substr(7);
  for (const std::string& line : engine_lines)
    if (const size_t colon = line.find(": "); colon != std::string::npos) return line.substr(colon + 2);
  return "the painting engine gave up";
}

// The painter shows no view of the canvas: it takes no bands (so the engine draws none and holds no window
// buffer of the whole canvas), only the progress.
void OnProgress(float progress) {
  if (progress_sink != nullptr) progress_sink(progress);
}
// The engine hands over the finished painting as an image of its own (shared, never written again): kept as
// it is, not copied, which would hold another whole-canvas picture beside the engine's at the painting's
// end. A borrowed view is copied.
void OnCompleted(const platform::Image& image) {
  if (image.empty()) return;
  finished = image.borrowed() ? platform::Image(image.Copy()) : image;
}
void OnHideBusy() {}

}  // namespace

void RequestStop() {
  stop_asked = true;
  dozovStopPlayback();
}

void ForgetStopRequest() { stop_asked = false; }

Painting PaintPhoto(const platform::Image& photo, int engine_style, const std::string& resources,
                    void (*progress)(float)) {
  progress_sink = progress;
  finished = platform::Image();
  // stop_asked is not cleared: a Ctrl-C that came before this painting began still stops it.
  engine_lines.clear();
  set_diagnostic_sink(&CollectLine);
  const auto start = std::chrono::steady_clock::now();

  struct CleanUp {
    ~CleanUp() {
      dozovCleanupAutotinvoloLibrary();
      // The service points into this painting's arena: no later engine run may reach it.
      dozovAllocateUnclearedMemoryFromApp = nullptr;
      app_blocks.release();
      progress_sink = nullptr;
      set_diagnostic_sink(nullptr);
      PassLinesOn();
    }
  } clean_up;

  dozovAllocateUnclearedMemoryFromApp = &AllocateUnclearedForEngine;
  if (dozovInitAutoTinvolo(nullptr, nullptr, nullptr, &OnCompleted, &OnProgress, &AllocateForEngine, &OnHideBusy,
                           resources.c_str(), 0,
                           AutotinvoloStyleSettings().paintingStyleConfig()) != kEngineStarted)
    throw EngineError("the painting engine could not start");
  // Start-up clears the engine's stop flag: a stop asked for before it is asked for again.
  if (stop_asked) dozovStopPlayback();
  // The view is the canvas itself, so the finished image has the photograph's own size.
  const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
  dozovSetViewRect(view, view);
  if (dozovAutoTinvoloOpenImage(engine_style, &photo) != kImageOpened)
    throw EngineError("the painting engine cannot take an image of " + std::to_string(photo.width()) + " x " +
                      std::to_string(photo.height()) + " pixels");
  Painting result;
  result.completed = dozovAutoTinvoloPaintImage() == kPaintingFinished;
  // A painting that stopped without being asked to was given up by the engine (an alert stopped it).
  if (!result.completed && !stop_asked) {
    const std::string why = EngineFailure();
    engine_lines.clear();
    throw EngineError("the painting stopped: " + why);
  }
  result.returned = std::chrono::steady_clock::now();
  result.seconds = std::chrono::duration<double>(result.returned - start).count();
  result.image = finished;
  finished = platform::Image();
  if (result.image.empty()) throw EngineError("the painting engine delivered no image");
  return result;
}

}  // namespace lumavista
