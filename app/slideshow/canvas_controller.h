// The slideshow screen's controller: the painting worker that fetches and paints one picture at a time,
// the engine's callbacks, the painting-progress panel, the slideshow timer and the navigation (Play,
// Previous, Next, history taps), and the screen's teardown.
//
// Threading contract (enforced with assertMainThread() on every main-thread entry):
//  - Main thread: every view, the settings (Cache), the play order (SlideShowManager), every timer and
//    every public operation below unless marked otherwise.
//  - Painting worker: one detached thread per picture, started by getPictureInThread(). Only one worker
//    paints at a time: a process-wide atomic test-and-set (autoPaintRunning()); a second worker spins its
//    own run loop until the first is done, then reads the selector, so the last request wins.
//  - The worker waits for the main thread (performAndWait) for: the picture selection, the decision to
//    paint, the fade and source hand-overs, the splash screen, and keeping the painting. It does not wait
//    for the thumbnail selection, the progress panel, timers, the busy indicator or orientation changes.
//  - Engine callbacks run on the worker, inside the painting. A band is drawn by the canvas, which has
//    the main thread draw it and returns once it is on screen.
//  - A Facebook photo is downloaded on a loader thread (SlideShowManager); the worker waits for it on its
//    own loop, holding the run, and gives up at once when the screen goes or the painting is stopped. The
//    main thread goes on meanwhile: the busy indicator turns, taps and the navigation answer.
//  - The main thread never blocks on the worker: its waits (stop-and-wait, redraw waits, teardown) spin the
//    main loop, so the worker's waiting requests are served inside them. The reverse never happens: no
//    input is delivered inside a worker's request or band (the main loop keeps it for the next pass outside),
//    and a teardown begun there anyway (the display lost) does not wait for the worker.
//  - Every flag shared by the worker and the main thread is atomic. The worker holds shared ownership of
//    the controller, the canvas, the bridge and the style settings for its whole life; once teardown has
//    finished, its main-thread requests and the callbacks do nothing.
//
// Screens built elsewhere (the option menu and controls, captions and comments, music, the splash and
// activity screens, the screen saver) are reached through CanvasControllerHooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/picture.h"
#include "app/shell/slide_show_manager.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/engine_bridge.h"
#include "app/slideshow/history_view_controller.h"
#include "app/slideshow/play_controls.h"
#include "app/slideshow/progress_view_controller.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/ui/view.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/image_view.h"

namespace lumavista {

// What the controller asks of the screens around it. Main thread only.
class CanvasControllerHooks {
 public:
  virtual ~CanvasControllerHooks() = default;
  // The option menu (the controls over the slideshow) is on screen.
  virtual bool optionMenuVisible() const = 0;
  // The option menu is on screen but fading out: a hide has begun and not ended.
  virtual bool optionMenuHiding() const { return false; }
  // The Facebook share panel is on screen.
  virtual bool sharePanelVisible() const = 0;
  // A tap on the screen with no touches: shows the controls when hidden, hides them when shown.
  virtual void touchesEnded() = 0;
  // The user has taken the controls up: pressed one of them, or opened what they open (a sub-menu, the
  // settings, About, the share panel, the style editor), or holds a touch down.
  virtual bool controlsInUse() const { return false; }
  virtual void showPlayControls() = 0;
  virtual void UpdateCaption() = 0;
  virtual void ShowHideCommentViews() = 0;
  // Stops the application's music player (leaving the screen).
  virtual void stopMusic() = 0;
  // The application delegate's splash state and the busy screen shown at launch.
  virtual bool splashScreenVisible() const = 0;
  virtual void setSplashScreenVisible(bool visible) = 0;
  virtual void hideActivityIndicator() = 0;
  virtual void removeSplashScreen() = 0;
  // No picture of the show can be opened (each was tried once); `cause` says why the last one failed
  // (empty when unknown). Called on the main thread while a worker waits for it: what it does to the
  // screen must come later.
  virtual void noPictureCanBeOpened(const std::string& /*cause*/) {}
  // Keeps the display awake while the show runs (false lets the screen saver come back). The default
  // switches the desktop's screen saver.
  virtual void keepScreenAwake(bool awake);
  // The command lock has been let go (the busy indicator goes): a choice held back while it was taken
  // may be carried out.
  virtual void commandLockReleased() {}
};

// The SlideShowManager move a worker makes to pick its picture.
enum class PictureSelector : int32_t { GetNext, GetCurrent, GetPrevious, jumpToIndex };

// Why the last painting ended or was stopped.
enum StopReason : int32_t {
  kStopByTimer = 0,
  kStopByCommand = 1,     // a Facebook post or login dialog, save, e-mail
  kStopByPlay = 2,        // Play, Previous, a history thumbnail
  kStopByNext = 3,
  kStopFinished = 4,      // the painting ran to its end
  kStopByTeardown = 5,
};

class CanvasController : public std::enable_shared_from_this<CanvasController>,
                         public HistoryThumbnailViewDelegate,
                         public ProgressViewControllerDelegate {
 public:
  // How long teardown waits for a screen update of the painting, and for the worker while one runs.
  static constexpr double kTeardownWaitSeconds = 4.0;
  // The thumbnail fly-in and the pause before the controls go away again.
  static constexpr double kThumbnailFlyInSeconds = 0.3;
  static constexpr double kSimulatedTapDelaySeconds = 1.0;
  static constexpr double kProgressUpdateSeconds = 1.0;

  // Made with std::make_shared on the main thread. `manager` must outlive the controller.
  CanvasController(SlideShowManager& manager, std::shared_ptr<CanvasControllerHooks> hooks);
  ~CanvasController() override;

  // 1 while a worker is past its waiting step and has not reached its end. Process-wide; any thread.
  static bool autoPaintRunning();

  // --- Views and helpers (main thread; set when the screen is built, released at teardown) ---
  std::shared_ptr<platform::ui::View> view;  // the screen's root view
  std::shared_ptr<Canvas> canvas;
  std::shared_ptr<HistoryViewController> historyController;
  std::shared_ptr<PlayPanelController> playPanel;
  std::shared_ptr<ProgressViewController> progressController;
  std::shared_ptr<platform::ui::ActivityIndicator> busyIndicator;
  std::shared_ptr<platform::ui::ImageView> paintingAnimationImageView;
  std::shared_ptr<CAutoTinvoloInterface> autoTinvoloInterface;
  std::shared_ptr<platform::Timer> slideShowTimer;
  std::shared_ptr<platform::Timer> progressUpdateTimer;
  std::shared_ptr<Picture> currentPicture;
  std::string applicationPath;  // the bundle folder handed to the engine

  // --- State (main thread unless atomic) ---
  bool isLoginPage = false;
  bool firstTimeTimerStart = true;
  bool playButtonClickedDueToStyleChange = false;
  bool hideUIAfterPaintingAnimation = false;
  bool simulatedTapEvent = false;
  bool dontStartSlideshowAfterUIFadeOut = false;
  bool paintAndShareEnabled = false;
  std::atomic<int32_t> stopReason{kStopByTimer};
  std::atomic<bool> userActionInProgress{false};
  std::atomic<bool> updatingPaintingOnView{false};
  std::atomic<bool> viewCleanupInProgress{false};
  std::atomic<bool> showingFacebookLoginDialog{false};
  std::atomic<bool> progressBarVisible{false};
  std::atomic<float> paintingProgress{0.0f};
  std::atomic<int32_t> lastSlideShowIndexReached{-1};
  std::atomic<bool> playButtonEvent{false};
  // The paint-style menu identifier the running painting was started in; 0 while none paints.
  std::atomic<int32_t> paintingStyleInUse{0};

  // Called on the painting thread at the end of a worker's run, after its painting has been handed over
  // to the canvas and before the canvas is told that no painting runs; empty unless a test sets it (before
  // the worker starts) to put a step of its own in that gap.
  std::function<void()> onRunEnding;

  // --- Painting worker ---
  // Starts a worker that picks its picture with `selector`; nothing while the login dialog is up.
  void getPictureInThread(PictureSelector selector);
  // Main-thread steps the worker asks for.
  void setCurrentPictureInFadeMode(const std::shared_ptr<Picture>& picture);
  void setCurrentPictureBeforePainting(const std::shared_ptr<Picture>& picture);
  // Fade mode: the canvas shows `image` with the cross-fade, unless it shows it already.
  void fadeToPicture(const platform::Image& image);
  void copyPaintingPostPlayback(bool keep);
  void animationForShowingPaintingThumbnailCompleted(const std::shared_ptr<HistoryThumbnailView>& thumbnail);
  void simulateTap();
  // Shows or hides the busy indicator; hiding it with the command lock free tells the hooks.
  void showBusyIndicator(bool show);

  // --- Progress panel ---
  void showProgressBar();
  // The user's close (the bar's button, the popover's switch): the bar goes and the choice is stored.
  void closeProgressBar() override;
  // The bar goes with the screen; the stored choice stays as the user left it.
  void removeProgressBar();
  void startProgressUpdateTimer();
  void stopProgressUpdateTimer();
  void setProgress();
  // Raises paintingProgress to `progress` (a late or repeated report never lowers it); any thread.
  void raisePaintingProgress(float progress);
  void enablePaintAndShare(bool on) override;

  // --- Timer and navigation ---
  void StartSlideShowTimer();
  // The show waits for a photo host with the busy indicator up: one tick when the host may be asked again,
  // not before the slideshow's interval.
  void WaitForAPhotoHost(double seconds);
  void StopSlideShowTimer();
  bool slideShowTimerRunning() const;
  void onSlideShowTimer();
  void playButtonClicked();
  void previousButtonClicked();
  void nextButtonClicked();
  void historyThumbnailTapped(int32_t slideShowIndex, HistoryThumbnailView& thumbnail) override;
  void UpdatePlayView();
  // The start panel opens the login dialog: no worker starts from now on; the painting is stopped
  // without waiting.
  void stopPainting();
  // The start panel's flow ended on the panel: workers may start again and the slideshow timer runs.
  void resumePainting();
  // A command that needs the painting (save, mail, post): stops it with `reason` and spins the main loop
  // until no worker paints.
  void waitForPainting(int32_t reason) { stopPaintingAndWait(reason); }
  // A painting is under way in view: it grows on screen (the paint transition). With the fade transition
  // a painting is made out of sight while the one before it is shown.
  bool paintingInView() const;

  // --- Teardown ---
  void releaseResources();
  // Leaving the screen: the screen saver comes back, the music stops, the resources go (when they have
  // not gone already).
  void viewWillDisappear();
  // True once releaseResources() has finished. Any thread.
  bool released() const { return released_.load(); }
  // Whether the main thread may be inside a worker's request (a band on its way to the screen included):
  // a wait for the worker begun now would never end. Main thread.
  bool servingWorker() const;

  SlideShowManager& manager() const { return manager_; }
  CanvasControllerHooks& hooks() const { return *hooks_; }

 private:
  struct WorkerRun;

  void fetchPictureInThread(PictureSelector selector, std::shared_ptr<Canvas> canvas,
                            std::shared_ptr<CAutoTinvoloInterface> bridge);
  // The transition's menu identifier (0 when none is chosen). Main thread.
  int32_t selectedTransition() const;
  bool optionMenuVisible() const;
  // Stops the painting with `reason` and spins the main loop until no worker paints.
  void stopPaintingAndWait(int32_t reason);
  // During a stop-and-wait: a worker that took the run after the stop is stopped too.
  void restopQueuedWorker();
  // Previous and history taps: drops the running painting (reason 2) and shows the picture `selector`
  // picks, with the controls' fade-out not starting the show.
  void goBackTo(PictureSelector selector);
  // Spins the main loop while the canvas is redrawing.
  void waitForRedraw();
  // At the end of a move: a show at its last picture starts over.
  void restartWhenAtTheEnd();
  // The picture a worker's move reached. It is settled on the main thread in steps; between two steps the
  // worker waits, off the main thread, for the download of the picture's photo.
  struct Selection {
    bool skipping = false;  // a forward move (GetNext, GetCurrent): pictures that cannot be opened are passed
    size_t movesLeft = 0;   // further moves the skipping may make: each position is tried once
    std::shared_ptr<Picture> picture;
    // The picture's photo is on its way, or the host given up is asked again with nothing else to paint:
    // wait, then step again.
    std::shared_ptr<const PhotoDownload> awaited;
    // Awaiting the picture's own photo on a forward move: the wait ends too once another photo of the show
    // has come (the manager's photosCome() is no longer this), and, until the photo is overdue, after
    // kPhotoAwaitedAloneSeconds (`patient`), when it becomes overdue.
    std::optional<uint64_t> photosCameBefore;
    bool patient = false;
    bool noneOpenable = false;  // no picture of the show can be opened (the hooks were told)
    // None can be opened now, but the show has shown pictures and a photo host given up is asked again in
    // this many seconds: the show waits for it.
    std::optional<double> waitForHostSeconds;
  };
  // One step: the picture when its data are there or cannot come; with `skipping`, a picture that cannot
  // be opened is passed with one log line naming why, for the next one; when none can be, the picture is
  // null and either the show waits for a photo host given up (when it has shown pictures before: for the
  // answer of the retry asking it again, when one runs, else for its pause) or the hooks are told. The
  // photo after a chosen picture is fetched ahead. Main thread.
  void stepSelection(Selection& selection);
  // A worker's wait for a photo ends early: the screen goes, the painting was stopped or the login is up.
  bool waitForPhotoAbandoned(const CAutoTinvoloInterface* bridge) const;
  void runSelector(PictureSelector selector);
  // Runs a worker's request on the main thread and returns once it has run; servingWorker() answers true
  // meanwhile. On the worker.
  void performForWorker(platform::RunLoop& main, const std::function<void()>& request);
  void flyPaintingIntoThumbnail(const platform::Image& image, const std::shared_ptr<HistoryThumbnailView>& thumbnail);
  void addThumbnailForPosition(int32_t index, const std::string& path, const platform::Image& image,
                               bool always_animate);

  SlideShowManager& manager_;
  std::shared_ptr<CanvasControllerHooks> hooks_;
  std::atomic<PictureSelector> current_selector_{PictureSelector::GetNext};
  std::atomic<bool> released_{false};
  int worker_requests_on_main_ = 0;  // main thread only
};

}  // namespace lumavista
