#include "app/slideshow/canvas_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "app/shell/cache.h"
#include "app/slideshow/painting_memory_arena.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/screen_saver.h"
#include "platform/ui/bitmap.h"

namespace lumavista {

namespace {

using platform::RunLoop;
using platform::ui::Rect;

constexpr std::string_view kBusyLogLine = "User action in progress!\n";
constexpr std::string_view kWaitingLogLine = "Waiting for earlier auto-painting thread to finish.\n";

// One painting at a time in the whole process: the engine is global state.
std::atomic<bool> g_auto_paint_running{false};

std::chrono::nanoseconds Seconds(double seconds) {
  return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

std::filesystem::path WorkingPaintingPath() { return Cache::documentsPath() / "Temp.png"; }

std::filesystem::path PositionPaintingPath(int32_t position) {
  return Cache::documentsPath() / SlideShowManager::PaintingFileName(position);
}

// A picture's image data as an image; empty when there are none or they cannot be decoded.
platform::Image ImageOfData(const std::shared_ptr<const std::vector<uint8_t>>& data) {
  if (data == nullptr || data->empty()) return {};
  try {
    return platform::DecodeImage(std::span<const uint8_t>(*data));
  } catch (const std::exception& e) {
    platform::LogLine(std::string("Cannot decode the picture: ") + e.what() + "\n");
    return {};
  }
}

int32_t RepeatRateSeconds() {
  const auto& settings = Cache::cache().slideShowSettings;
  return settings != nullptr ? settings->repeatRate : 0;
}

}  // namespace

void CanvasControllerHooks::keepScreenAwake(bool awake) {
  platform::SetScreenSaverEnabled(!awake);
}

CanvasController::CanvasController(SlideShowManager& manager, std::shared_ptr<CanvasControllerHooks> hooks)
    : manager_(manager), hooks_(std::move(hooks)) {}

CanvasController::~CanvasController() {
  if (slideShowTimer != nullptr) slideShowTimer->invalidate();
  if (progressUpdateTimer != nullptr) progressUpdateTimer->invalidate();
}

bool CanvasController::autoPaintRunning() { return g_auto_paint_running.load(); }

int32_t CanvasController::selectedTransition() const {
  const auto& settings = Cache::cache().slideShowSettings;
  return settings != nullptr ? settings->GetSelectedTransitionID() : 0;
}

bool CanvasController::optionMenuVisible() const { return hooks_->optionMenuVisible(); }

bool CanvasController::paintingInView() const {
  return paintingStyleInUse.load() != 0 && selectedTransition() != Canvas::kFadeTransition;
}

// ---------------------------------------------------------------------------------------------------
// The painting worker

void CanvasController::getPictureInThread(PictureSelector selector) {
  platform::assertMainThread("CanvasController::getPictureInThread");
  if (showingFacebookLoginDialog.load() || released_.load()) return;
  current_selector_.store(selector);
  std::shared_ptr<CanvasController> self = shared_from_this();
  std::shared_ptr<Canvas> painting_canvas = canvas;
  std::shared_ptr<CAutoTinvoloInterface> bridge = autoTinvoloInterface;
  platform::startDetachedThread([self, painting_canvas, bridge]() mutable {
    self->fetchPictureInThread(self->current_selector_.load(), std::move(painting_canvas), std::move(bridge));
    // The views go on the main thread, also when the worker holds the last reference after a teardown.
    if (auto main = RunLoop::main()) main->post([keep = std::move(self)] {});
  });
}

void CanvasController::runSelector(PictureSelector selector) {
  switch (selector) {
    case PictureSelector::GetNext: manager_.GetNext(); break;
    case PictureSelector::GetCurrent: manager_.GetCurrent(); break;
    case PictureSelector::GetPrevious: manager_.GetPrevious(); break;
    case PictureSelector::jumpToIndex: manager_.jumpToIndex(); break;
  }
}

void CanvasController::fetchPictureInThread(PictureSelector, std::shared_ptr<Canvas> painting_canvas,
                                            std::shared_ptr<CAutoTinvoloInterface> bridge) {
  const std::shared_ptr<RunLoop> main = RunLoop::main();
  if (main == nullptr) return;
  RunLoop& own = *RunLoop::current();
  // Engine buffers live until the engine has cleaned up, then go all at once.
  PaintingMemoryArena arena;

  int32_t transition = 0;
  performForWorker(*main, [&] { transition = selectedTransition(); });
  bool result = true;
  bool move_on = false;  // a picture that could not be painted: the show goes on as without one
  bool none_openable = false;  // no picture of the show can be opened: the show ends

  if (g_auto_paint_running.load()) platform::LogLine(kWaitingLogLine);
  while (g_auto_paint_running.exchange(true)) own.runOnce();
  if (bridge != nullptr) {
    // The bridge's claim clears a stop left over from the painting before; it cannot fail here since
    // only the holder of autoPaintRunning claims.
    while (!bridge->claimRun()) own.runOnce();
  }
  if (painting_canvas != nullptr) painting_canvas->setAutoPaintingRunning(true);

  // The picture: the last requested move, made on the main thread; a photo on its way is waited for here,
  // off the main thread, a step at a time.
  Selection selection;
  std::shared_ptr<const std::vector<uint8_t>> data;
  int32_t index = -1;
  std::shared_ptr<AutotinvoloStyleSettings> style_settings;
  const bool tearing_down = viewCleanupInProgress.load();
  // Main thread: what the painting takes from the chosen picture.
  const auto take_chosen = [&] {
    index = manager_.slideShowIndex;
    if (selection.picture != nullptr) data = selection.picture->imageData();
    style_settings = Cache::cache().tinvoloStyleSettings;
  };
  if (!tearing_down) {
    performForWorker(*main, [&] {
      if (released_.load() || viewCleanupInProgress.load()) return;
      const PictureSelector selector = current_selector_.load();
      runSelector(selector);
      selection.picture =
          Cache::cache().slideShowSettings != nullptr ? Cache::cache().slideShowSettings->currentPicture : nullptr;
      selection.skipping = selector == PictureSelector::GetNext || selector == PictureSelector::GetCurrent;
      selection.movesLeft = manager_.pictureArrayIndex.empty() ? 0 : manager_.pictureArrayIndex.size() - 1;
      stepSelection(selection);
      if (selection.awaited == nullptr) take_chosen();
    });
    // The photo whose patience runs, and when it runs out (the loop's clock).
    std::shared_ptr<const PhotoDownload> patience_for;
    platform::ClockTime patience_end{};
    while (selection.awaited != nullptr) {
      const auto waiting = [&] {
        return !selection.awaited->finished() &&
               (!selection.photosCameBefore || manager_.photosCome() == *selection.photosCameBefore) &&
               !waitForPhotoAbandoned(bridge.get()) && !main->closed();
      };
      // A photo awaited alone for a while becomes overdue: the photos after it are asked for too. Its
      // patience runs from the first wait for it, whatever woke the waits since.
      bool overdue = false;
      if (selection.patient) {
        if (patience_for != selection.awaited) {
          patience_for = selection.awaited;
          patience_end = own.clock().now() + Seconds(kPhotoAwaitedAloneSeconds);
        }
        const auto left = patience_end - own.clock().now();
        overdue = left <= std::chrono::nanoseconds::zero() || !own.runWhile(waiting, left);
      } else {
        own.runWhile(waiting);
      }
      if (!selection.awaited->finished() && (waitForPhotoAbandoned(bridge.get()) || main->closed())) {
        selection = Selection();
        break;
      }
      selection.awaited = nullptr;
      performForWorker(*main, [&] {
        if (released_.load() || viewCleanupInProgress.load()) {
          selection = Selection();
          return;
        }
        if (overdue && selection.picture != nullptr) manager_.photoOverdue(*selection.picture);
        stepSelection(selection);
        if (selection.awaited == nullptr) take_chosen();
      });
    }
  }
  std::shared_ptr<Picture> picture = selection.picture;
  none_openable = selection.noneOpenable;
  const std::optional<double> wait_for_host = selection.waitForHostSeconds;

  platform::Image image;
  enum class Step { kPaint, kEnd } step = Step::kPaint;
  if (picture == nullptr) {
    if (tearing_down || viewCleanupInProgress.load() || none_openable) result = false;
    userActionInProgress.store(false);
    // Waiting for a photo host, the busy indicator stays.
    if (!wait_for_host) main->post([self = shared_from_this()] { self->showBusyIndicator(false); });
    step = Step::kEnd;
  }

  if (step == Step::kPaint) {
    main->post([self = shared_from_this(), index] {
      if (self->released_.load() || self->historyController == nullptr) return;
      self->historyController->selectThumbnail(index);
      self->historyController->scrollToThumbnail(index);
    });
    if (index > lastSlideShowIndexReached.load()) {
      lastSlideShowIndexReached.store(index);
    } else {
      main->post([self = shared_from_this()] {
        if (!self->released_.load() && self->progressController != nullptr)
          self->progressController->showProgressBar(false);
      });
    }
    image = ImageOfData(data);

    if (transition == Canvas::kFadeTransition) {
      performForWorker(*main, [&] {
        if (released_.load()) return;
        setCurrentPictureInFadeMode(manager_.GetPreviousImage());
      });
    }
    performForWorker(*main, [&] {
      if (released_.load()) return;
      setCurrentPictureBeforePainting(picture);
      // The canvas shows the new picture from now on: the bar leaves the last painting's "Done" unless this
      // one is painted already.
      paintingProgress.store(picture != nullptr && picture->isAutoPaintComplete ? 1.0f : 0.0f);
      setProgress();
    });
    performForWorker(*main, [&] {
      if (released_.load() || !hooks_->splashScreenVisible()) return;
      hooks_->setSplashScreenVisible(false);
      hooks_->hideActivityIndicator();
      hooks_->removeSplashScreen();
      if (hooks_->optionMenuVisible()) hooks_->showPlayControls();
    });

    // Paint, show only, or nothing (an already painted picture)?
    enum class Decision { kAlreadyPainted, kShowOnly, kShowOnlyAsNext, kShowOnlyUnpainted, kPaint } decision =
        Decision::kShowOnly;
    performForWorker(*main, [&] {
      if (released_.load()) {
        decision = Decision::kAlreadyPainted;
        return;
      }
      if (!optionMenuVisible() || playButtonEvent.load()) {
        playButtonEvent.store(false);
        if (picture->isAutoPaintComplete)
          decision = Decision::kAlreadyPainted;
        else if (transition != Canvas::kPaintTransition && transition != Canvas::kFadeTransition)
          decision = Decision::kShowOnly;
        else
          decision = Decision::kPaint;
      } else {
        decision = stopReason.load() == kStopByNext ? Decision::kShowOnlyAsNext : Decision::kShowOnlyUnpainted;
      }
    });
    if (released_.load()) result = false;

    switch (decision) {
      case Decision::kAlreadyPainted:
        step = Step::kEnd;
        break;
      case Decision::kShowOnly:
        if (painting_canvas != nullptr && !image.empty()) painting_canvas->setPaintedImageToActiveImageView(image);
        own.runOnce();
        [[fallthrough]];
      case Decision::kShowOnlyUnpainted:
        userActionInProgress.store(false);
        main->post([self = shared_from_this()] { self->showBusyIndicator(false); });
        step = Step::kEnd;
        break;
      case Decision::kShowOnlyAsNext:
        // Shown unpainted for now: not a painting Save, E-Mail or Post may give.
        if (painting_canvas != nullptr && !image.empty())
          painting_canvas->setPaintedImageToActiveImageView(image, false);
        userActionInProgress.store(false);
        main->post([self = shared_from_this()] { self->showBusyIndicator(false); });
        step = Step::kEnd;
        break;
      case Decision::kPaint:
        break;
    }
  }

  if (step == Step::kPaint) {
    // The cross-fade first; a stop asked for meanwhile ends the wait (the painting is then skipped).
    while (painting_canvas != nullptr && !painting_canvas->isAnimationCompleted() && !viewCleanupInProgress.load() &&
           !(bridge != nullptr && bridge->stopRequested()))
      own.runOnce();
    main->post([self = shared_from_this(), painting_canvas] {
      if (self->released_.load()) return;
      if (painting_canvas != nullptr) painting_canvas->cleanupImageViewMemory();
      if (self->progressController != nullptr) self->progressController->showProgressBar(true);
      self->startProgressUpdateTimer();
    });

    int32_t paint_style = 1;
    performForWorker(*main, [&] {
      if (Cache::cache().slideShowSettings == nullptr) return;
      paint_style = Cache::cache().slideShowSettings->GetSelectedPaintStyleForPaintLib();
      paintingStyleInUse.store(Cache::cache().slideShowSettings->selectedPaintStyle);
    });

    bool played = false;
    bool delivered = false;
    if (bridge != nullptr && style_settings != nullptr && !image.empty() && !viewCleanupInProgress.load()) {
      CanvasController& self = *this;
      const int32_t paint_transition = transition;
      played = bridge->playWithViewBounds(
          ViewBounds{0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())},
          // The band on screen, while the show is still up and paints in view.
          [&self, painting_canvas, paint_transition](const platform::Image& band, PaintViewRect rect, float progress) {
            self.updatingPaintingOnView.store(true);
            // Every band brings the painting's progress; the engine's own reports come a tenth at a time.
            self.raisePaintingProgress(progress);
            if (!self.viewCleanupInProgress.load() && !self.showingFacebookLoginDialog.load() &&
                !self.released_.load() && paint_transition == Canvas::kPaintTransition && painting_canvas != nullptr) {
              painting_canvas->setAutoPaintImage(band, rect);
              if (painting_canvas->environment().applicationEnteredForeground()) {
                if (auto main_loop = RunLoop::main())
                  main_loop->post([painting_canvas] { painting_canvas->adjustForOrientation(); });
              }
            }
            self.updatingPaintingOnView.store(false);
          },
          {},
          // The finished (or stopped) painting becomes the working file.
          [&self](const platform::Image& painting) {
            if (self.released_.load()) return;
            try {
              const std::vector<uint8_t> png = platform::EncodePng(painting);
              platform::WriteFileAtomically(WorkingPaintingPath(), std::span<const uint8_t>(png));
            } catch (const std::exception& e) {
              platform::LogLine(std::string("Cannot write the painting: ") + e.what() + "\n");
            }
            // Kept whether the bar is shown or not: a bar turned on later shows where the painting is.
            self.paintingProgress.store(1.0f);
            if (auto main_loop = RunLoop::main())
              main_loop->post([keep = self.shared_from_this()] {
                if (!keep->released_.load()) keep->stopProgressUpdateTimer();
              });
          },
          [&self](float progress) { self.raisePaintingProgress(progress); },
          [&arena](int32_t size) { return arena.allocate(size); },
          // The first screen refresh of a painting ends the command in progress.
          [&self] {
            if (self.userActionInProgress.exchange(false)) {
              if (auto main_loop = RunLoop::main())
                main_loop->post([keep = self.shared_from_this()] { keep->showBusyIndicator(false); });
            }
          },
          applicationPath.c_str(), false, image, paint_style, [&own] { own.runOnce(); }, *style_settings);
      delivered = bridge->lastRunDeliveredPainting();
    }
    result = played;
    const int32_t reason = stopReason.load();
    if (result) stopReason.store(kStopFinished);
    if (reason == kStopByCommand || reason == kStopByTeardown || reason == kStopByNext) result = true;
    // Nothing painted (a picture that could not be opened, or a stop before the first stroke): nothing is
    // kept, whatever the reason, so the working file of another picture never stands in for this one.
    if (!delivered) result = false;
    // Could not be opened and nobody stopped it: the show moves on as after a missing picture.
    if (!played && !delivered && reason == kStopByTimer && !viewCleanupInProgress.load()) {
      move_on = true;
      userActionInProgress.store(false);
      // The engine refused it: the next tick skips it instead of trying it again.
      main->post([self = shared_from_this(), picture] {
        picture->cannotBeOpened = true;
        self->showBusyIndicator(false);
      });
    }
    if (stopReason.load() != kStopByTeardown && !viewCleanupInProgress.load()) {
      const bool keep = result;
      performForWorker(*main, [&] {
        if (released_.load() || viewCleanupInProgress.load()) return;
        copyPaintingPostPlayback(keep);
        picture->isAutoPaintComplete = keep;
        if (keep) picture->keptUnpainted = false;
      });
    }
  }

  // The end.
  image = platform::Image();
  if (onRunEnding) onRunEnding();
  if (painting_canvas != nullptr) painting_canvas->setAutoPaintingRunning(false);
  paintingStyleInUse.store(0);
  if (bridge != nullptr) bridge->releaseRun();
  g_auto_paint_running.store(false);
  arena.release();
  main->post([keep = std::move(painting_canvas)] {});
  if (none_openable) return;
  if (!result && transition != Canvas::kSimpleTransition && !move_on) return;
  main->post([self = shared_from_this(), wait_for_host] {
    if (self->released_.load() || self->viewCleanupInProgress.load()) return;
    const int32_t reason = self->stopReason.load();
    // Controls on their way out count as gone: the end of their fade starts no tick after a command's
    // hide (a style change), so the timer carries the show on.
    const bool controls_up = self->optionMenuVisible() && !self->hooks_->optionMenuHiding();
    if (!controls_up && reason != kStopByCommand && reason != kStopByTeardown &&
        !self->showingFacebookLoginDialog.load()) {
      if (wait_for_host)
        self->WaitForAPhotoHost(*wait_for_host);
      else
        self->StartSlideShowTimer();
    }
  });
}

void CanvasController::stepSelection(Selection& selection) {
  platform::assertMainThread("CanvasController::stepSelection");
  const auto current = [] {
    const auto& settings = Cache::cache().slideShowSettings;
    return settings != nullptr ? settings->currentPicture : nullptr;
  };
  std::shared_ptr<Picture>& picture = selection.picture;
  for (;;) {
    if (picture == nullptr) return;
    selection.photosCameBefore.reset();
    selection.patient = false;
    if ((selection.awaited = manager_.downloadOf(*picture)) != nullptr) {
      // A photo on its way holds no forward move while the show has kept photos to paint: it comes in the
      // background, for a later visit.
      const bool forward = selection.skipping && selection.movesLeft > 0;
      if (!forward || !manager_.passPhotoOnItsWay(*picture)) {
        // Not passed (nothing kept to pass it for, or it is not late enough yet): another photo that comes,
        // or the photo overdue, ends the wait, and it is looked at again.
        if (forward) {
          selection.photosCameBefore = manager_.photosCome();
          selection.patient = !selection.awaited->overdue();
        }
        return;
      }
      selection.awaited = nullptr;
    }
    if (!selection.skipping || !picture->cannotBeOpened) break;
    const std::string why = picture->openFailure.empty() ? std::string() : " (" + picture->openFailure + ")";
    if (selection.movesLeft == 0 && manager_.aPictureWasOpened()) {
      if (const std::optional<double> wait = manager_.secondsUntilAHostIsAskedAgain()) {
        platform::LogLine("No picture of the slideshow can be opened now" + why + ": the show waits for its photo host.\n");
        // Nothing else to paint while the host is asked again: this worker waits for its answer, then
        // tries every picture once more.
        if ((selection.awaited = manager_.askingAHostAgain()) != nullptr) {
          selection.movesLeft = manager_.pictureArrayIndex.empty() ? 0 : manager_.pictureArrayIndex.size() - 1;
          return;
        }
        selection.waitForHostSeconds = wait;
        picture = nullptr;
        return;
      }
    }
    if (selection.movesLeft == 0) {
      platform::LogLine("No picture of the slideshow can be opened" + why + ".\n");
      hooks_->noPictureCanBeOpened(picture->openFailure);
      selection.noneOpenable = true;
      picture = nullptr;
      return;
    }
    // A photo passed while it is awaited in the background is not one that cannot be opened.
    const bool awaited = picture->openFailure == kPhotoStillOnItsWay || picture->openFailure == kHostNotAnsweredYet;
    platform::LogLine((awaited ? "Picture passed for now" : "Picture skipped, it cannot be opened") + why + ": " +
                      picture->caption.value_or(picture->URL.value_or("")) + "\n");
    --selection.movesLeft;
    restartWhenAtTheEnd();
    manager_.GetNext();
    picture = current();
  }
  // A photo dropped while it was on its way (the show was reset meanwhile) has neither data nor a failure:
  // nothing is painted now, and the next move loads it again.
  if (picture->imageData() == nullptr && !picture->cannotBeOpened && !picture->isiPadPicture &&
      !picture->isAutoPaintComplete) {
    picture = nullptr;
    return;
  }
  manager_.LoadNextInBackground();
}

bool CanvasController::waitForPhotoAbandoned(const CAutoTinvoloInterface* bridge) const {
  return viewCleanupInProgress.load() || released_.load() || showingFacebookLoginDialog.load() ||
         (bridge != nullptr && bridge->stopRequested());
}

void CanvasController::setCurrentPictureInFadeMode(const std::shared_ptr<Picture>& picture) {
  platform::assertMainThread("CanvasController::setCurrentPictureInFadeMode");
  if (selectedTransition() != Canvas::kFadeTransition || canvas == nullptr) return;
  // What the canvas shows (the last painting faded in) stays on screen while the next painting is made
  // out of sight; only a canvas that shows nothing yet takes the picture before.
  if (!canvas->prevSource().empty()) return;
  platform::Image previous = picture != nullptr ? ImageOfData(picture->imageData()) : platform::Image();
  // The move to the new picture has dropped the data of the one before it: the canvas's picture instead.
  if (previous.empty()) previous = canvas->source();
  fadeToPicture(previous);
}

void CanvasController::fadeToPicture(const platform::Image& image) {
  if (canvas == nullptr || image.empty()) return;
  const platform::Image& shown = canvas->prevSource();
  if (!shown.empty() && shown.Row(0) == image.Row(0)) return;
  canvas->setPrevSource(platform::Image());
  canvas->setPrevSource(image);
  canvas->performPrevSourceChangeTransition();
}

void CanvasController::setCurrentPictureBeforePainting(const std::shared_ptr<Picture>& picture) {
  platform::assertMainThread("CanvasController::setCurrentPictureBeforePainting");
  currentPicture = picture;
  if (canvas != nullptr) {
    platform::Image image = picture != nullptr ? ImageOfData(picture->imageData()) : platform::Image();
    // A picture painted before comes back with its painting (a photograph Next passed over is none).
    const bool painted = picture != nullptr && picture->isAutoPaintComplete && !image.empty();
    if (painted && !picture->keptUnpainted) canvas->setFinishedPicture(image);
    waitForRedraw();
    canvas->setSource(image);
    canvas->performSourceChangeTransition();
    // With the fade the screen changes to what a picture has kept, never to a photograph to be painted.
    if (painted && selectedTransition() == Canvas::kFadeTransition) fadeToPicture(image);
  }
  if (isLoginPage) {
    StartSlideShowTimer();
  } else {
    UpdatePlayView();
    hooks_->UpdateCaption();
    hooks_->ShowHideCommentViews();
  }
}

void CanvasController::addThumbnailForPosition(int32_t index, const std::string& path, const platform::Image& image,
                                               bool always_animate) {
  if (historyController == nullptr) return;
  std::shared_ptr<HistoryThumbnailView> thumbnail = historyController->addThumbnailWithDelegate(this, index, path);
  if (thumbnail == nullptr) return;
  if (!always_animate && historyController->thumbnailArray().size() > 1 && !optionMenuVisible() &&
      !paintAndShareEnabled) {
    thumbnail->setHidden(false);
    return;
  }
  flyPaintingIntoThumbnail(image, thumbnail);
}

void CanvasController::copyPaintingPostPlayback(bool keep) {
  platform::assertMainThread("CanvasController::copyPaintingPostPlayback");
  const std::filesystem::path working = WorkingPaintingPath();
  std::shared_ptr<const std::vector<uint8_t>> data;
  if (std::optional<std::string> bytes = platform::ReadWholeFile(working))
    data = std::make_shared<const std::vector<uint8_t>>(bytes->begin(), bytes->end());
  const platform::Image image = ImageOfData(data);
  // With the fade the painting was made out of sight: a kept one is faded in now over the picture before
  // it (and flies into the strip from where it is shown); one not kept was never seen.
  const bool fade = selectedTransition() == Canvas::kFadeTransition;
  if (fade && keep) fadeToPicture(image);

  if (!isLoginPage && keep && data != nullptr && !image.empty()) {
    if (currentPicture != nullptr) currentPicture->setImageData(data);
    const int32_t index = manager_.slideShowIndex;
    const std::filesystem::path kept = PositionPaintingPath(index);
    try {
      // A position painted again gets the new painting.
      platform::CopyFileReplacing(working, kept);
    } catch (const std::exception& e) {
      platform::LogLine(std::string("Cannot keep the painting: ") + e.what() + "\n");
    }
    addThumbnailForPosition(index, kept.string(), image, false);
  }
  if (canvas != nullptr && !image.empty()) canvas->setPaintedImageToActiveImageView(image, keep || !fade);
}

void CanvasController::flyPaintingIntoThumbnail(const platform::Image& image,
                                                const std::shared_ptr<HistoryThumbnailView>& thumbnail) {
  if (view == nullptr || canvas == nullptr || image.empty()) {
    animationForShowingPaintingThumbnailCompleted(thumbnail);
    return;
  }
  if (paintingAnimationImageView == nullptr) {
    paintingAnimationImageView = std::make_shared<platform::ui::ImageView>(Rect());
    view->addSubview(paintingAnimationImageView);
  }
  platform::ui::ImageView& flying = *paintingAnimationImageView;
  const float width = static_cast<float>(image.width());
  const float height = static_cast<float>(image.height());
  flying.setFrame(Rect(canvas->xoffset(), canvas->yoffset(), std::ceil(width * canvas->scaleratio()),
                       std::ceil(height * canvas->scaleratio())));
  flying.setBackgroundColor(platform::ui::Color{0, 0, 0, 0});
  flying.setContentMode(platform::ui::ContentMode::kAspectFit);
  flying.setImage(platform::ui::Bitmap::fromImage(image));
  flying.setAlpha(0.0f);
  flying.setHidden(false);
  hideUIAfterPaintingAnimation = false;
  // Not over the share panel: a post under way brings the controls back itself once it ends.
  if (!optionMenuVisible() && !hooks_->sharePanelVisible()) {
    simulatedTapEvent = true;
    hooks_->touchesEnded();
    // The tap brings the controls up at once, unless a screen over the show (About, the style editor)
    // keeps them away: then there is nothing to put away after the flight, and the show goes on by its
    // timer. Nothing is waited for here: inside a request of the painting worker no input is taken, so
    // the click that would close such a screen could never come.
    hideUIAfterPaintingAnimation = optionMenuVisible();
    if (!hideUIAfterPaintingAnimation) simulatedTapEvent = false;
  }
  Rect target = thumbnail->frame();
  target = Rect(target.origin.x + HistoryThumbnailView::kInset, target.origin.y + HistoryThumbnailView::kInset,
                target.size.width - 2 * HistoryThumbnailView::kInset, target.size.height - 2 * HistoryThumbnailView::kInset);
  Rect fly_to = target;
  if (historyController != nullptr) {
    target.origin.x -= historyController->scrollView().contentOffset().x;
    const float s = width > height ? target.size.width / width : target.size.height / height;
    const Rect in_history(target.origin.x + std::floor((target.size.width - width * s) / 2),
                          target.origin.y + std::floor((target.size.height - height * s) / 2),
                          std::floor(width * s), std::floor(height * s));
    fly_to = historyController->view().convertRect(in_history, view.get());
  }
  std::weak_ptr<CanvasController> weak = weak_from_this();
  platform::ui::View::animate(
      platform::ui::AnimationOptions{kThumbnailFlyInSeconds, platform::ui::AnimationCurve::kEaseInOut},
      [&flying, fly_to] {
        flying.setAlpha(1.0f);
        flying.setFrame(fly_to);
      },
      [weak, thumbnail](bool) {
        if (auto self = weak.lock()) self->animationForShowingPaintingThumbnailCompleted(thumbnail);
      });
}

void CanvasController::animationForShowingPaintingThumbnailCompleted(
    const std::shared_ptr<HistoryThumbnailView>& thumbnail) {
  platform::assertMainThread("CanvasController::animationForShowingPaintingThumbnailCompleted");
  if (released_.load()) return;
  if (thumbnail != nullptr) thumbnail->setHidden(false);
  if (paintingAnimationImageView != nullptr) {
    paintingAnimationImageView->setAlpha(0.0f);
    paintingAnimationImageView->setHidden(true);
    paintingAnimationImageView->setImage(platform::ui::Bitmap());
  }
  if (hideUIAfterPaintingAnimation && !paintAndShareEnabled) {
    std::weak_ptr<CanvasController> weak = weak_from_this();
    RunLoop::main()->scheduleOnce(Seconds(kSimulatedTapDelaySeconds), [weak](platform::Timer&) {
      if (auto self = weak.lock()) self->simulateTap();
    });
  }
}

void CanvasController::simulateTap() {
  platform::assertMainThread("CanvasController::simulateTap");
  if (released_.load()) return;
  // Controls the user has taken up stay, and the show holds under them as under controls the user
  // brought up: a tap of the user's puts them away and moves the show on.
  if (hooks_->controlsInUse()) return;
  dontStartSlideshowAfterUIFadeOut = true;
  hooks_->touchesEnded();
  // A one-shot tick of its own: not the slideshow timer, which the moves stop and start.
  std::weak_ptr<CanvasController> weak = weak_from_this();
  RunLoop::main()->scheduleOnce(Seconds(RepeatRateSeconds()), [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->onSlideShowTimer();
  });
}

void CanvasController::performForWorker(RunLoop& main, const std::function<void()>& request) {
  main.performAndWait([this, &request] {
    struct Serving {
      int& depth;
      ~Serving() { --depth; }
    } serving{++worker_requests_on_main_};
    request();
  });
}

bool CanvasController::servingWorker() const {
  return worker_requests_on_main_ > 0 || updatingPaintingOnView.load();
}

void CanvasController::showBusyIndicator(bool show) {
  platform::assertMainThread("CanvasController::showBusyIndicator");
  if (!show && !userActionInProgress.load() && !released_.load()) hooks_->commandLockReleased();
  if (busyIndicator == nullptr) return;
  busyIndicator->setHidden(!show);
  if (show)
    busyIndicator->startAnimating();
  else
    busyIndicator->stopAnimating();
}

// ---------------------------------------------------------------------------------------------------
// The progress panel

void CanvasController::showProgressBar() {
  platform::assertMainThread("CanvasController::showProgressBar");
  if (view == nullptr) return;
  if (progressController != nullptr) removeProgressBar();
  progressController = std::make_shared<ProgressViewController>();
  progressController->setDelegate(this);
  platform::ui::View& bar = progressController->view();
  const Rect bounds = view->bounds();
  const float height = ProgressViewController::kPanelHeight;
  bar.setFrame(Rect(0, bounds.size.height - height, bounds.size.width, height));
  bar.setAlpha(0.0f);
  view->addSubview(progressController->view().shared_from_this());
  progressController->showPaintAndShareView(!isLoginPage);
  progressController->applyPaintAndShareAppearance(Cache::getPaintAndShareStatus());
  progressController->adjustForOrientation();
  progressBarVisible.store(true);
  Cache::setProgressBarVisibility(true);
  // The painting's progress at once ("Done" after it has ended), not the bar's first value.
  setProgress();
  platform::ui::View::animate(platform::ui::kDefaultAnimation, [&bar] { bar.setAlpha(1.0f); });
}

void CanvasController::closeProgressBar() {
  platform::assertMainThread("CanvasController::closeProgressBar");
  if (!progressBarVisible.load()) return;
  removeProgressBar();
  Cache::setProgressBarVisibility(false);
}

void CanvasController::removeProgressBar() {
  platform::assertMainThread("CanvasController::removeProgressBar");
  progressBarVisible.store(false);
  if (progressController != nullptr) {
    progressController->view().setHidden(true);
    progressController->view().removeFromSuperview();
    progressController->setDelegate(nullptr);
    progressController.reset();
  }
}

void CanvasController::startProgressUpdateTimer() {
  platform::assertMainThread("CanvasController::startProgressUpdateTimer");
  paintingProgress.store(0.0f);
  if (progressUpdateTimer != nullptr) progressUpdateTimer->invalidate();
  std::weak_ptr<CanvasController> weak = weak_from_this();
  progressUpdateTimer = RunLoop::main()->scheduleRepeating(Seconds(kProgressUpdateSeconds), [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->setProgress();
  });
  setProgress();
}

void CanvasController::stopProgressUpdateTimer() {
  platform::assertMainThread("CanvasController::stopProgressUpdateTimer");
  if (progressUpdateTimer != nullptr) progressUpdateTimer->invalidate();
  progressUpdateTimer.reset();
  setProgress();
}

void CanvasController::raisePaintingProgress(float progress) {
  float shown = paintingProgress.load();
  while (progress > shown && !paintingProgress.compare_exchange_weak(shown, progress)) {}
}

void CanvasController::setProgress() {
  if (progressBarVisible.load() && progressController != nullptr)
    progressController->setPaintProgress(paintingProgress.load());
}

void CanvasController::enablePaintAndShare(bool on) {
  paintAndShareEnabled = on;
  Cache::setPaintAndShareStatus(on);
}

// ---------------------------------------------------------------------------------------------------
// The slideshow timer and navigation

void CanvasController::StartSlideShowTimer() {
  platform::assertMainThread("CanvasController::StartSlideShowTimer");
  if (released_.load()) return;
  if (slideShowTimer != nullptr) slideShowTimer->invalidate();
  std::weak_ptr<CanvasController> weak = weak_from_this();
  slideShowTimer = RunLoop::main()->scheduleRepeating(Seconds(RepeatRateSeconds()), [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->onSlideShowTimer();
  });
  if (firstTimeTimerStart) {
    firstTimeTimerStart = false;
    slideShowTimer->fire();
  }
}

void CanvasController::WaitForAPhotoHost(double seconds) {
  platform::assertMainThread("CanvasController::WaitForAPhotoHost");
  if (released_.load()) return;
  if (slideShowTimer != nullptr) slideShowTimer->invalidate();
  std::weak_ptr<CanvasController> weak = weak_from_this();
  slideShowTimer = RunLoop::main()->scheduleOnce(Seconds(std::max<double>(seconds, RepeatRateSeconds())),
                                                 [weak](platform::Timer&) {
                                                   if (auto self = weak.lock()) self->onSlideShowTimer();
                                                 });
  showBusyIndicator(true);
}

void CanvasController::StopSlideShowTimer() {
  if (slideShowTimer != nullptr) slideShowTimer->invalidate();
}

bool CanvasController::slideShowTimerRunning() const { return slideShowTimer != nullptr && slideShowTimer->isValid(); }

void CanvasController::restartWhenAtTheEnd() {
  if (manager_.CanGoToNext()) return;
  if (historyController != nullptr) historyController->removeAllThumbnails();
  manager_.restartSlideShow();
  // A new round: no position of it has been painted yet, so no picture of it counts as an older one.
  lastSlideShowIndexReached.store(-1);
}

void CanvasController::onSlideShowTimer() {
  platform::assertMainThread("CanvasController::onSlideShowTimer");
  if (released_.load() || viewCleanupInProgress.load()) return;
  hooks_->keepScreenAwake(true);
  // Nothing happens while the controls, the share panel or a painting is up; the command lock and the
  // busy indicator are taken only by a tick that moves.
  if (optionMenuVisible() && !hooks_->splashScreenVisible()) return;
  if (hooks_->sharePanelVisible()) return;
  if (autoPaintRunning() && currentPicture != nullptr) return;
  userActionInProgress.store(true);
  showBusyIndicator(true);
  const int32_t transition = selectedTransition();
  if ((transition == Canvas::kPaintTransition || transition == Canvas::kFadeTransition) &&
      !manager_.currentAutopaintingComplete()) {
    StopSlideShowTimer();
    stopReason.store(kStopByTimer);
    getPictureInThread(PictureSelector::GetCurrent);
    return;
  }
  StopSlideShowTimer();
  restartWhenAtTheEnd();
  stopReason.store(kStopByTimer);
  getPictureInThread(PictureSelector::GetNext);
}

void CanvasController::stopPaintingAndWait(int32_t reason) {
  stopReason.store(reason);
  if (autoTinvoloInterface != nullptr) autoTinvoloInterface->stopPlayback();
  RunLoop& main = *RunLoop::main();
  // Inside a request of a worker the painting cannot end before this returns: the next worker waits for
  // it instead.
  if (main.servingWaiter()) return;
  main.runWhile([this] {
    restopQueuedWorker();
    return autoPaintRunning();
  });
}

void CanvasController::restopQueuedWorker() {
  // A worker that was waiting for the run clears the stop when it takes it over: stop it again.
  if (autoPaintRunning() && autoTinvoloInterface != nullptr && !autoTinvoloInterface->stopRequested())
    autoTinvoloInterface->stopPlayback();
}

void CanvasController::waitForRedraw() {
  RunLoop& main = *RunLoop::main();
  main.runOnce();
  main.runWhile([this] { return canvas != nullptr && canvas->drawRectInProgress(); });
}

void CanvasController::playButtonClicked() {
  platform::assertMainThread("CanvasController::playButtonClicked");
  if (!playButtonClickedDueToStyleChange) {
    if (autoPaintRunning()) {
      if (optionMenuVisible()) hooks_->touchesEnded();
      return;
    }
    if (manager_.currentAutopaintingComplete() &&
        (manager_.currentImageIsLastPaintedImage() || stopReason.load() == kStopFinished)) {
      playButtonEvent.store(true);
      if (userActionInProgress.load()) {
        platform::LogLine(kBusyLogLine);
        return;
      }
      userActionInProgress.store(true);
      showBusyIndicator(true);
      StopSlideShowTimer();
      restartWhenAtTheEnd();
      getPictureInThread(PictureSelector::GetNext);
      if (optionMenuVisible()) hooks_->touchesEnded();
      return;
    }
  }
  if (userActionInProgress.load()) {
    platform::LogLine(kBusyLogLine);
    return;
  }
  userActionInProgress.store(true);
  showBusyIndicator(true);
  playButtonClickedDueToStyleChange = false;
  stopPaintingAndWait(kStopByPlay);
  if (historyController != nullptr) historyController->removeThumbnailsFromIndex(manager_.slideShowIndex);
  manager_.resetFurtherImages();
  playButtonEvent.store(true);
  if (canvas != nullptr) canvas->setPlayButtonEvent(true);
  StopSlideShowTimer();
  if (manager_.currentAutopaintingComplete()) {
    restartWhenAtTheEnd();
    getPictureInThread(PictureSelector::GetNext);
  } else {
    getPictureInThread(PictureSelector::GetCurrent);
  }
  if (optionMenuVisible()) hooks_->touchesEnded();
}

void CanvasController::previousButtonClicked() {
  platform::assertMainThread("CanvasController::previousButtonClicked");
  if (userActionInProgress.load()) {
    platform::LogLine(kBusyLogLine);
    return;
  }
  if (!manager_.CanGoToPrevious()) return;
  goBackTo(PictureSelector::GetPrevious);
}

void CanvasController::goBackTo(PictureSelector selector) {
  userActionInProgress.store(true);
  showBusyIndicator(true);
  waitForRedraw();
  stopPaintingAndWait(kStopByPlay);
  dontStartSlideshowAfterUIFadeOut = true;
  StopSlideShowTimer();
  getPictureInThread(selector);
}

void CanvasController::nextButtonClicked() {
  platform::assertMainThread("CanvasController::nextButtonClicked");
  if (userActionInProgress.load()) {
    platform::LogLine(kBusyLogLine);
    return;
  }
  // An unpainted picture skipped while nothing paints keeps the photograph as its painting.
  if (!autoPaintRunning() && !manager_.currentAutopaintingComplete() &&
      selectedTransition() != Canvas::kSimpleTransition) {
    if (std::shared_ptr<Picture> picture = manager_.GetCurrentInMainThread()) {
      const std::shared_ptr<const std::vector<uint8_t>> data = picture->imageData();
      picture->isAutoPaintComplete = true;
      picture->keptUnpainted = true;
      const int32_t index = manager_.slideShowIndex;
      const std::filesystem::path kept = PositionPaintingPath(index);
      if (data != nullptr) {
        try {
          platform::WriteFileAtomically(kept, std::span<const uint8_t>(*data));
        } catch (const std::exception& e) {
          platform::LogLine(std::string("Cannot keep the picture: ") + e.what() + "\n");
        }
      }
      picture->setImageData(nullptr);
      platform::Image image;
      try {
        if (std::filesystem::exists(kept)) image = platform::DecodeImageFile(kept);
      } catch (const std::exception& e) {
        platform::LogLine(std::string("Cannot read the kept picture: ") + e.what() + "\n");
      }
      addThumbnailForPosition(index, kept.string(), image, true);
    }
  }
  // A hide after Next starts the show on the new picture, whatever an earlier jump or Previous left set.
  dontStartSlideshowAfterUIFadeOut = false;
  userActionInProgress.store(true);
  showBusyIndicator(true);
  waitForRedraw();
  StopSlideShowTimer();
  stopPaintingAndWait(kStopByNext);
  restartWhenAtTheEnd();
  getPictureInThread(PictureSelector::GetNext);
}

void CanvasController::historyThumbnailTapped(int32_t slideShowIndex, HistoryThumbnailView& thumbnail) {
  platform::assertMainThread("CanvasController::historyThumbnailTapped");
  if (historyController != nullptr) historyController->scrollView().scrollRectToVisible(thumbnail.frame(), true);
  if (userActionInProgress.load()) {
    platform::LogLine(kBusyLogLine);
    thumbnail.setThumbnailSelected(false);
    thumbnail.setNeedsDisplay();
    return;
  }
  manager_.jumpIndex = slideShowIndex;
  goBackTo(PictureSelector::jumpToIndex);
  if (historyController != nullptr) {
    for (const auto& other : historyController->thumbnailArray()) {
      if (other->thumbnailSelected() && other->slideShowIndex() != slideShowIndex) {
        other->setThumbnailSelected(false);
        other->setNeedsDisplay();
      }
    }
  }
}

void CanvasController::UpdatePlayView() {
  if (playPanel == nullptr) return;
  playPanel->nextButton().setEnabled(manager_.CanGoToNext());
  playPanel->previousButton().setEnabled(manager_.CanGoToPrevious());
}

void CanvasController::stopPainting() {
  platform::assertMainThread("CanvasController::stopPainting");
  showingFacebookLoginDialog.store(true);
  StopSlideShowTimer();
  stopReason.store(kStopByCommand);
  if (autoTinvoloInterface != nullptr) autoTinvoloInterface->stopPlayback();
}

void CanvasController::resumePainting() {
  platform::assertMainThread("CanvasController::resumePainting");
  if (released_.load() || !showingFacebookLoginDialog.load()) return;
  showingFacebookLoginDialog.store(false);
  StartSlideShowTimer();
}

// ---------------------------------------------------------------------------------------------------
// Teardown

void CanvasController::releaseResources() {
  platform::assertMainThread("CanvasController::releaseResources");
  if (released_.load()) return;
  RunLoop& main = *RunLoop::main();
  viewCleanupInProgress.store(true);
  userActionInProgress.store(true);
  showBusyIndicator(true);

  // A screen update in progress first, then the worker; each bounded while an update is running. Called
  // inside a task the worker waits for (the display lost while a band is drawn), it waits for neither: the
  // worker goes on only once this has returned, and from then on its requests do nothing.
  const bool worker_waits_on_us = main.servingWaiter();
  const bool update_ended =
      !worker_waits_on_us &&
      main.runWhile([this] { return updatingPaintingOnView.load(); }, Seconds(kTeardownWaitSeconds));
  if (canvas != nullptr) {
    canvas->imgView1().setImage(platform::ui::Bitmap());
    canvas->imgView2().setImage(platform::ui::Bitmap());
    canvas->setSource(platform::Image());
    canvas->setPrevSource(platform::Image());
    canvas->setFinishedPicture(platform::Image());
  }
  stopReason.store(kStopByTeardown);
  if (autoTinvoloInterface != nullptr) autoTinvoloInterface->stopPlayback();
  StopSlideShowTimer();
  if (update_ended) {
    const platform::ClockTime start = main.clock().now();
    main.runWhile([&] {
      if (updatingPaintingOnView.load() && main.clock().now() - start >= Seconds(kTeardownWaitSeconds)) return false;
      restopQueuedWorker();
      return autoPaintRunning();
    });
  }

  // From here on the worker's requests and the callbacks do nothing.
  released_.store(true);
  if (auto& settings = Cache::cache().slideShowSettings) {
    settings->currentPicture = nullptr;
    settings->pictures.clear();
    settings->processPictures();
    settings->slideShowInfo = nullptr;
  }
  currentPicture = nullptr;
  if (historyController != nullptr) historyController->removeAllThumbnails();
  manager_.cleanupImageMemory();
  manager_.delete_all_temp_image_files();

  if (progressUpdateTimer != nullptr) progressUpdateTimer->invalidate();
  if (slideShowTimer != nullptr) slideShowTimer->invalidate();
  busyIndicator = nullptr;
  canvas = nullptr;
  slideShowTimer = nullptr;
  progressUpdateTimer = nullptr;
  autoTinvoloInterface = nullptr;
  paintingAnimationImageView = nullptr;
}

void CanvasController::viewWillDisappear() {
  platform::assertMainThread("CanvasController::viewWillDisappear");
  hooks_->keepScreenAwake(false);
  hooks_->stopMusic();
  releaseResources();
}

}  // namespace lumavista
