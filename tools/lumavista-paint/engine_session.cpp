#include "engine_session.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/slideshow/autotinvolo_style_settings.h"
#include "app/slideshow/painting_memory_arena.h"
#include "engine/autopaint/interface/engine_interface.h"

namespace lumavista {

namespace {

// The application's blocks of one painting: zero-filled, freed after the clean-up.
PaintingMemoryArena app_blocks;
void* AllocateForEngine(SInt32 size) { return app_blocks.allocate(size); }

void (*progress_sink)(float) = nullptr;
platform::Image finished;

void OnUpdate(const platform::Image&, PaintViewRect, float progress) {
  if (progress_sink != nullptr) progress_sink(progress);
}
void OnProgress(float progress) {
  if (progress_sink != nullptr) progress_sink(progress);
}
void OnCompleted(const platform::Image& image) {
  if (!image.empty()) finished = platform::Image(image.Copy());
}
void OnHideBusy() {}

}  // namespace

void RequestStop() { dozovStopPlayback(); }

Painting PaintPhoto(const platform::Image& photo, int engine_style, const std::string& resources,
                    void (*progress)(float)) {
  progress_sink = progress;
  finished = platform::Image();
  const auto start = std::chrono::steady_clock::now();

  struct CleanUp {
    ~CleanUp() {
      dozovCleanupAutotinvoloLibrary();
      app_blocks.release();
      progress_sink = nullptr;
    }
  } clean_up;

  if (dozovInitAutoTinvolo(&OnUpdate, nullptr, nullptr, &OnCompleted, &OnProgress, &AllocateForEngine, &OnHideBusy,
                           resources.c_str(), 0,
                           AutotinvoloStyleSettings().paintingStyleConfig()) != 0)
    throw EngineError("the painting engine could not start");
  // The view is the canvas itself, so the finished image has the photograph's own size.
  const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
  dozovSetViewRect(view, view);
  if (dozovAutoTinvoloOpenImage(engine_style, &photo) != 1)
    throw EngineError("the painting engine cannot take an image of " + std::to_string(photo.width()) + " x " +
                      std::to_string(photo.height()) + " pixels");
  Painting result;
  result.completed = dozovAutoTinvoloPaintImage() == 1;
  result.returned = std::chrono::steady_clock::now();
  result.seconds = std::chrono::duration<double>(result.returned - start).count();
  result.image = finished;
  finished = platform::Image();
  if (result.image.empty()) throw EngineError("the painting engine delivered no image");
  return result;
}

}  // namespace lumavista
