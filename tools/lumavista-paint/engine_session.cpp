#include "engine_session.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/autopaint/app_callbacks.h"
#include "engine/autopaint/interface/engine_interface.h"

namespace lumavista {

namespace {

// The application's blocks of one painting: zero-filled, freed after the clean-up.
std::vector<void*> app_blocks;
void* AllocateForEngine(SInt32 size) {
  if (size < 0) return nullptr;
  void* p = std::calloc(1, static_cast<size_t>(size) > 0 ? static_cast<size_t>(size) : 1);
  if (p != nullptr) app_blocks.push_back(p);
  return p;
}
void FreeAppBlocks() {
  for (void* p : app_blocks) std::free(p);
  app_blocks.clear();
}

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

Fixed Loops(int n) { return static_cast<Fixed>(n) << 16; }

// The application's style settings: the loop counts of every pass and the refresh pairs.
PaintingStyleConfig ApplicationStyleConfig() {
  PaintingStyleConfig c{};
  const int oil[8] = {1, 1, 1, 2, 4, 7, 11, 16};
  const int modern[6] = {1, 1, 1, 2, 4, 7};
  const int illustration[8] = {2, 1, 1, 2, 4, 7, 11, 16};
  const int impressionist[6] = {4, 2, 1, 2, 4, 7};
  const int pen_and_ink[3] = {6, 12, 24};
  for (int i = 0; i < 8; ++i) c.oilPaintingLoop[i] = Loops(oil[i]), c.illustrationPaintingLoop[i] = Loops(illustration[i]);
  for (int i = 0; i < 6; ++i) c.modernPaintingLoop[i] = Loops(modern[i]), c.impressionistPaintingLoop[i] = Loops(impressionist[i]);
  for (int i = 0; i < 3; ++i) c.penAndInkPaintingLoop[i] = Loops(pen_and_ink[i]);
  for (float* pair : {&c.oilPaintingBatchStart, &c.modernPaintingBatchStart, &c.illustrationPaintingBatchStart,
                      &c.impressionistPaintingBatchStart, &c.penAndInkPaintingBatchStart}) {
    pair[0] = 0.3f;
    pair[1] = 0.01f;
  }
  return c;
}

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
      FreeAppBlocks();
      progress_sink = nullptr;
    }
  } clean_up;

  if (dozovInitAutoTinvolo(&OnUpdate, nullptr, nullptr, &OnCompleted, &OnProgress, &AllocateForEngine, &OnHideBusy,
                           resources.c_str(), 0, ApplicationStyleConfig()) != 0)
    throw EngineError("the painting engine could not start");
  // The view is the canvas itself, so the finished image has the photograph's own size.
  const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
  dozovSetViewRect(view, view);
  platform::Image image = photo;
  if (dozovAutoTinvoloOpenImage(engine_style, &image) != 1)
    throw EngineError("the painting engine cannot take an image of " + std::to_string(photo.width()) + " x " +
                      std::to_string(photo.height()) + " pixels");
  Painting result;
  result.completed = dozovAutoTinvoloPaintImage() == 1;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.image = finished;
  finished = platform::Image();
  if (result.image.empty()) throw EngineError("the painting engine delivered no image");
  return result;
}

}  // namespace lumavista
