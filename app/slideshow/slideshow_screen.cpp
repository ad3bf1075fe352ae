/*
 * Drives the slideshow's views around a CanvasController that is made anew at every appearance.
 * viewWillAppear sets up the controller and its engine bridge, then the views, then starts the
 * show; the controller calls back through Hooks until the screen detaches them. A tap brings the
 * controls up or fades them out, and the end of a fade-out is what moves the show on or restarts
 * its timer. Menu choices run at once while the command lock, userActionInProgress, is free;
 * otherwise they are held and carried out after its release. Leaving settles the held commands
 * first, then ends the controller's work and takes views down.
 */
#include "app/slideshow/slideshow_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <utility>

#include "app/albums/facebook_services.h"
#include "app/albums/nav_bar.h"
#include "app/shell/cache.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/app_folders.h"
#include "platform/services/dates.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"

namespace lumavista {

namespace {

using platform::RunLoop;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::View;

constexpr std::string_view kBusyLogLine = "User action in progress!\n";
// All six autoresizing bits: flexible margins, width and height.
constexpr uint32_t kAllFlexible = 63;

// Keeps fractions of a second and cuts below a nanosecond: 0.5 becomes 500,000,000 ns.
std::chrono::nanoseconds Seconds(double seconds) {
  return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

// A plain view of `frame` that stands in for a view another part of the application provides.
std::shared_ptr<View> StandInView(Rect frame) {
  auto view = std::make_shared<View>(frame);
  view->setBackgroundColor(platform::ui::Color::clear());
  return view;
}

// A bare pointer into the shared settings, null when there are none. paintInChosenStyle and
// showInChosenTransition use it unchecked, so their callers test it first.
SlideShow* SlideShowSettings() { return Cache::cache().slideShowSettings.get(); }

void HideAndRemove(const std::shared_ptr<View>& view) {
  if (view == nullptr) return;
  view->setHidden(true);
  view->removeFromSuperview();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The peers' stand-ins

std::shared_ptr<View> SlideShowScreenPeers::makeSingleCommentView(Rect frame, SlideShowScreen&) {
  return StandInView(frame);
}
std::shared_ptr<View> SlideShowScreenPeers::makeCommentView(Rect frame, SlideShowScreen&) {
  return StandInView(frame);
}
std::shared_ptr<View> SlideShowScreenPeers::makeLoginView(SlideShowScreen&) { return StandInView(Rect(0, 0, 400, 200)); }
std::shared_ptr<View> SlideShowScreenPeers::makeSharePanel(SlideShowScreen&) { return StandInView(Rect(0, 0, 540, 500)); }
std::shared_ptr<View> SlideShowScreenPeers::makeAboutView() { return StandInView(Rect(0, 0, 600, 500)); }
std::shared_ptr<View> SlideShowScreenPeers::makeAboutLegalView() { return StandInView(Rect(0, 0, 600, 500)); }
std::shared_ptr<View> SlideShowScreenPeers::makeStyleEditor(Rect frame) { return StandInView(frame); }

// ---------------------------------------------------------------------------------------------------
// The controller's hooks, answered by the screen while it exists

class SlideShowScreen::Hooks final : public CanvasControllerHooks {
 public:
  // The pointer to the screen is bare and the hooks are shared with the controllers, so they can
  // outlive the screen. After detach() the questions answer false and the other calls do nothing.
  explicit Hooks(SlideShowScreen* screen) : screen_(screen) {}
  void detach() { screen_ = nullptr; }

  bool optionMenuVisible() const override { return screen_ != nullptr && screen_->controlsShown(); }
  bool optionMenuHiding() const override { return screen_ != nullptr && screen_->controlsHiding(); }
  bool sharePanelVisible() const override {
    return screen_ != nullptr && screen_->FBshareView != nullptr && !screen_->FBshareView->hidden();
  }
  void touchesEnded() override {
    if (screen_ != nullptr) screen_->simulatedTap();
  }
  bool controlsInUse() const override { return screen_ != nullptr && screen_->controlsInUse(); }
  void showPlayControls() override {
    if (screen_ != nullptr) screen_->showPlayControls();
  }
  void UpdateCaption() override {
    if (screen_ != nullptr) screen_->UpdateCaption();
  }
  void ShowHideCommentViews() override {
    if (screen_ != nullptr) screen_->ShowHideCommentViews();
  }
  void stopMusic() override {
    // The player is optional; a screen without music has none to stop.
    if (screen_ != nullptr && screen_->services_.music.player != nullptr) screen_->services_.music.player->stop();
  }
  // The screen's own flag (each screen's first picture ends its splash); the delegate's follows it.
  bool splashScreenVisible() const override { return screen_ != nullptr && screen_->splashScreenVisible; }
  void setSplashScreenVisible(bool visible) override {
    if (screen_ != nullptr) screen_->splashScreenVisible = visible;
    if (ApplicationState* app = application()) app->setSplashScreenVisible(visible);
  }
  void hideActivityIndicator() override {
    if (screen_ != nullptr && screen_->activityViewController != nullptr)
      screen_->activityViewController->hideActivityIndicator();
    if (ApplicationState* app = application()) app->hideActivityIndicator();
  }
  void noPictureCanBeOpened(const std::string& cause) override {
    if (screen_ != nullptr) screen_->noPictureCanBeOpened(cause);
  }
  // Carried out on a pass of its own: the lock is let go in the middle of other work (a worker's hand-over,
  // the end of a command).
  void commandLockReleased() override {
    // A pass is posted only when something waits; 0 in heldStyle_ or heldTransition_ means that no
    // choice is held.
    if (screen_ != nullptr &&
        (screen_->heldStyle_ != 0 || screen_->heldTransition_ != 0 || !screen_->heldCommands_.empty()))
      screen_->carryOutHeldChoicesLater();
  }
  void removeSplashScreen() override {
    if (screen_ != nullptr && screen_->activityViewController != nullptr)
      screen_->activityViewController->activityIndicator().stopAnimating();
    if (ApplicationState* app = application()) app->removeSplashScreen();
  }

 private:
  // Null after detach() as well as when the services name no application, so one test at the
  // callers covers both.
  ApplicationState* application() const { return screen_ != nullptr ? screen_->services_.application : nullptr; }

  SlideShowScreen* screen_;
};

// ---------------------------------------------------------------------------------------------------
// The root view

class SlideShowScreen::RootView final : public View {
 public:
  // The screen owns this view, so the way back is a weak pointer; a shared one would keep both
  // alive for good.
  RootView(Rect frame, std::weak_ptr<platform::ui::ViewController> screen) : View(frame), screen_(std::move(screen)) {}

  // A point on a control still on screen as the controls fade out is this view's: the press that lands
  // there (touchesBegan) brings them back.
  View* hitTest(Point point) override {
    auto screen = std::static_pointer_cast<SlideShowScreen>(screen_.lock());
    // onFadingControl expects window coordinates, hence the conversion. The test runs before the
    // normal search, so a button that is fading does not get the press itself.
    if (screen != nullptr && screen->onFadingControl(convertPoint(point, nullptr))) return this;
    return View::hitTest(point);
  }

  // The controls are shown whole again and the press is made anew, from the window down (the gear is in
  // the navigation bar, outside this view), so the control under it takes it.
  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override {
    auto screen = std::static_pointer_cast<SlideShowScreen>(screen_.lock());
    platform::ui::Window* shown_in = window();
    if (screen != nullptr && shown_in != nullptr && !touches.empty()) {
      const Point at = touches.front()->locationInWindow();
      // Asked again because ordinary taps on the root view arrive here too, and because the fade
      // may have ended since hitTest.
      if (screen->onFadingControl(at)) {
        // Has to come before the new press: it ends the hide, so the hit test that touchDown sets
        // off finds the control itself. Were the fade still on, that test would return this view
        // again and the press would go round in circles.
        screen->keepControlsForPress();
        shown_in->cancelTouch();
        shown_in->touchDown(at);
        return;
      }
    }
    View::touchesBegan(touches, event);
  }

 private:
  std::weak_ptr<platform::ui::ViewController> screen_;
};

// ---------------------------------------------------------------------------------------------------
// Set-up and layout

void SlideShowScreen::loadView() {
  // The size is only a start; viewWillAppear fits the view to the navigation controller before the
  // contents are built.
  auto root = std::make_shared<RootView>(Rect(0, 0, 1024, 768), weak_from_this());
  root->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
  setView(std::move(root));
}

SlideShowScreen::SlideShowScreen(SlideShowScreenServices services)
    : services_(std::move(services)), hooks_(std::make_shared<Hooks>(this)) {
  // From here on peers is not null, and the rest of the screen uses it without a check.
  if (services_.peers == nullptr) services_.peers = std::make_shared<SlideShowScreenPeers>();
}

SlideShowScreen::~SlideShowScreen() {
  // Comes first, so that what releaseResources() sets off below cannot call into a screen being
  // destroyed.
  hooks_->detach();
  if (slideShowHintTimer != nullptr) slideShowHintTimer->invalidate();
  // Only for a screen that goes while its controller is still at work: a released one is left
  // alone, and without a main run loop nothing is released here.
  if (controller != nullptr && !controller->released() && RunLoop::main() != nullptr) controller->releaseResources();
}

std::filesystem::path SlideShowScreen::SavedPaintingsFolder(const std::string& configured) {
  // A configured folder is taken as it stands; the default name under the user's pictures is used
  // only when the setting is empty.
  if (!configured.empty()) return configured;
  return platform::UserPicturesFolder() / kSavedFolderName;
}

Rect SlideShowScreen::viewFrame() { return view().frame(); }

void SlideShowScreen::setNavigationBarHidden(bool hidden) {
  if (services_.navigation != nullptr) services_.navigation->setNavigationBarHidden(hidden, true);
}

void SlideShowScreen::showBusyIndicator(bool show) {
  if (controller != nullptr) controller->showBusyIndicator(show);
}

// Sets up one run of the show. The order matters: controller, bridge, views, then the resets of
// state, and last the loop, the timer and the music, which need the rest in place.
void SlideShowScreen::viewWillAppear(bool animated) {
  platform::assertMainThread("SlideShowScreen::viewWillAppear");
  setNavigationBarHidden(true);
  if (services_.navigation != nullptr) {
    services_.navigation->setNavigationBarOverlaysContent(true);
    services_.navigation->navigationBar().setNeedsDisplay();
    // The screen fills the navigation controller's view, under its bar; it is sized before it is built.
    if (services_.navigation->isViewLoaded()) view().setFrame(services_.navigation->view().bounds());
  }

  // A new controller for each appearance: the last one was released when the screen was left.
  controller = std::make_shared<CanvasController>(*services_.manager, hooks_);
  controller->view = sharedView();
  controller->applicationPath = services_.applicationPath;
  controller->isLoginPage = isLoginPage;
  memoryWarningCount = 0;
  controller->viewCleanupInProgress.store(false);
  controller->updatingPaintingOnView.store(false);
  controller->showingFacebookLoginDialog.store(false);
  controller->paintAndShareEnabled = Cache::getPaintAndShareStatus();
  // The canvas asks the bridge for its refreshes, so the bridge is made before the views.
  controller->autoTinvoloInterface =
      services_.makeEngineBridge ? services_.makeEngineBridge() : std::make_shared<CAutoTinvoloInterface>();

  // Needs the controller and its bridge, since it hands the bridge to the canvas and stores the
  // canvas, play panel, busy indicator and history on the controller.
  initViews();

  if (services_.navigation != nullptr) NavBarHelper::SetNavigationBar(services_.navigation->navigationBar());
  ViewController::viewWillAppear(animated);
  NavBar::SetBackgroundImageForPage(kSlideShowPage);
  setNavigationBarHidden(true);
  NavBarHelper::ClearAlbumSelectionResources();
  Cache::cache().isAlbumView = false;

  // touchesEnded reads a hidden optionView as "controls down", so starting hidden means that the
  // first tap brings the controls up.
  optionView->setHidden(true);
  subOptionView->setHidden(true);
  controller->playPanel->view().setHidden(true);
  scommentView->setHidden(true);
  commentView->setHidden(true);

  // The login page shows only its panel; the caption view and the settings button belong to a real
  // show.
  if (isLoginPage) {
    loginView->setAlpha(1.0f);
    loginView->setHidden(false);
  } else {
    pictureInfoView = NavBarHelper::AddPictureInfoView();
    if (pictureInfoView != nullptr) pictureInfoView->setAlbumName(std::string(), std::string());
    NavBarHelper::AddSettingsView(
        std::weak_ptr<SettingsViewDelegate>(std::static_pointer_cast<SlideShowScreen>(shared_from_this())), true);
  }
  services_.manager->isLoginPage = isLoginPage;

  activityViewController = std::make_shared<ActivityViewController>();
  view().addSubview(activityViewController->sharedView());
  // The overlay's indicator turns until the first picture is shown (a slow photo host can take a while).
  activityViewController->activityIndicator().startAnimating();
  // While this is set, touchesEnded and AboutviewClosed leave the play panel hidden. The
  // controller ends it through the hooks.
  splashScreenVisible = true;

  adjustForOrientation();

  // The fade (a settings file may hold it) paints out of sight: no screen refresh while it paints.
  const SlideShow* show_settings = SlideShowSettings();
  controller->autoTinvoloInterface->paintInBackground(
      show_settings != nullptr && show_settings->GetSelectedTransitionID() == menu_id::kFadeTransition);
  controller->playButtonEvent.store(false);
  controller->playButtonClickedDueToStyleChange = false;
  // The show begins with the command lock taken, so a choice made before it is let go is held and
  // not run at once.
  controller->userActionInProgress.store(true);
  showBusyIndicator(true);
  controller->dontStartSlideshowAfterUIFadeOut = false;
  // Nothing of an earlier appearance may carry over: a hide left unfinished would make
  // touchesEnded ignore taps, and an old held choice would run in the new show.
  hidingControls_ = false;
  controlsPressed_ = false;
  heldStyle_ = 0;
  heldTransition_ = 0;
  heldCommands_.clear();
  // With -1 no index from 0 up counts as older than the last one reached, so touchesEnded does not
  // hold the show back at the first fade-out.
  controller->lastSlideShowIndexReached.store(-1);
  controller->firstTimeTimerStart = true;

  showSlideshowControlsHint = Cache::getSlideshowControlsHintVisibility();
  // Shown at most once for each screen object, and not after it was closed for good, which the
  // Cache remembers.
  if (showSlideshowControlsHint && !slideshowControlsHintShown && !isLoginPage) {
    slideshowControlsHintController = std::make_shared<SlideshowControlsHintViewController>();
    View& hint = slideshowControlsHintController->view();
    hint.setFrame(ScreenFrame(ScreenElement::kSlideshowControlsHint, viewFrame(), HintViewController::kBubbleSize));
    hint.setHidden(false);
    slideshowControlsHintController->setDelegate(this);
    view().addSubview(slideshowControlsHintController->sharedView());
    slideshowControlsHintShown = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The timer is kept in a member so that closing the hint or leaving the screen can stop it;
    // the weak pointer covers a screen that is already gone.
    slideShowHintTimer = RunLoop::main()->scheduleOnce(Seconds(kSlideshowControlsHintSeconds), [weak](platform::Timer&) {
      if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock())) self->slideshowControlsHintClosed();
    });
  }

  controller->simulatedTapEvent = false;
  services_.manager->StartSlideShowLoop();
  controller->StartSlideShowTimer();
  initMusicPlayer();
}

// Builds the view tree. Views added later lie over earlier ones, apart from the canvas, which is
// sent to the back, so the order of the addSubview calls decides what covers what. Much of it
// starts hidden and is brought up by taps, menus or the controller.
void SlideShowScreen::initViews() {
  View& root = view();
  const Rect frame = root.frame();
  const std::shared_ptr<SlideShow> settings = Cache::cache().slideShowSettings;
  const std::shared_ptr<AppConfig> app_settings = Cache::cache().appSettings;
  SlideShowScreenPeers& peers = *services_.peers;

  root.setAutoresizingMask(kAllFlexible);
  if (isLoginPage) {
    loginView = peers.makeLoginView(*this);
    // Hidden while the rest is built; viewWillAppear shows it on the login page.
    loginView->setHidden(true);
    root.addSubview(loginView);
    MessageBoxHelper::KeepClearOf(loginView);  // a notice never covers the panel's text
    Cache::cache().isloginpage = true;
  }
  aboutombrix = peers.makeAboutView();
  root.addSubview(aboutombrix);
  root.bringSubviewToFront(aboutombrix.get());
  aboutombrix->setHidden(true);
  aboutLegalView = peers.makeAboutLegalView();
  root.addSubview(aboutLegalView);
  root.bringSubviewToFront(aboutLegalView.get());
  aboutLegalView->setHidden(true);

  settingView = std::make_shared<SlideShowSettingView>(getRectforView("SettingView"), Cache::cache());
  settingView->delegate = this;
  settingView->feedbackOffered = services_.peers->mailOffered(MailKind::kFeedback);
  // The constructor has already loaded the table with feedbackOffered at its default of true, so
  // the change needs a reload.
  settingView->tView().reloadData();
  root.addSubview(settingView);
  settingView->setHidden(true);

  FBshareView = peers.makeSharePanel(*this);
  root.addSubview(FBshareView);
  root.bringSubviewToFront(FBshareView.get());
  FBshareView->setHidden(true);

  auto canvas = std::make_shared<Canvas>(Rect(0, 0, frame.width(), frame.height()),
                                         std::make_shared<AppCanvasEnvironment>(controller->autoTinvoloInterface,
                                                                                services_.application));
  root.addSubview(canvas);
  // The canvas fills the whole screen; anywhere but at the back it would cover the panels added
  // before it.
  root.sendSubviewToBack(canvas.get());
  canvas->adjustForOrientation();
  controller->canvas = canvas;

  optionView = std::make_shared<OptionView>(getRectforView("OptionView"), settings, services_.music);
  optionView->isMainMenu = true;
  // The items go in before configure() below, the same order ShowHideSubMenu keeps for the second
  // menu.
  if (settings != nullptr) optionView->menuItems = settings->optionMenuItems;
  optionView->delegate = this;
  optionView->setHidden(true);
  root.addSubview(optionView);
  optionView->configure();

  // Starts with an empty frame and no items: ShowHideSubMenu fills, configures and places it each
  // time it is opened.
  subOptionView = std::make_shared<OptionView>(Rect(), settings, services_.music);
  subOptionView->isMainMenu = false;
  subOptionView->delegate = this;
  subOptionView->setHidden(true);
  root.addSubview(subOptionView);

  controller->playPanel = std::make_shared<PlayPanelController>();
  controller->playPanel->setDelegate(this);
  View& panel = controller->playPanel->view();
  panel.setFrame(ScreenFrame(ScreenElement::kPlayPanel, frame, PlayPanelController::kPanelSize));
  root.addSubview(controller->playPanel->sharedView());

  scommentView = peers.makeSingleCommentView(getRectforView("SingleCommentView"), *this);
  scommentView->setOpaque(false);
  scommentView->setAlpha(1.0f);
  // viewWillAppear hides the overlay again once the views are built; ShowHideCommentViews later
  // brings it up with a comment.
  scommentView->setHidden(Cache::cache().isAppUsingiPadLibrary || app_settings == nullptr ||
                          !app_settings->showFacebookComments);
  root.addSubview(scommentView);

  commentView = peers.makeCommentView(getRectforView("CommentView"), *this);
  commentView->setOpaque(false);
  commentView->setAlpha(1.0f);
  root.addSubview(commentView);
  commentView->setHidden(true);

  if (!isLoginPage && app_settings != nullptr && app_settings->startSildshow) {
    // The flag is a single request. It is cleared as it is taken, so the next appearance does not
    // bring up the login panel again unless the flag is set anew.
    app_settings->startSildshow = false;
    loginView = peers.makeLoginView(*this);
    root.addSubview(loginView);
    MessageBoxHelper::KeepClearOf(loginView);
    scommentView->setHidden(true);
    peers.showLoginSplash();
    // While isSplash is set, the places that would bring up the single-comment overlay keep it
    // hidden.
    Cache::cache().isSplash = true;
  }

  controller->busyIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::kWhiteLarge);
  controller->busyIndicator->setFrame(ScreenFrame(ScreenElement::kBusyIndicatorControlsHidden, frame));
  root.addSubview(controller->busyIndicator);
  // Has to follow the lines above, as the controller now has an indicator to show.
  showBusyIndicator(true);

  messageBox = std::make_shared<MessageBoxHelper>();

  if (!isLoginPage) {
    tinvoloStyleController = peers.makeStyleEditor(ScreenFrame(ScreenElement::kStyleEditor, frame));
    tinvoloStyleController->setHidden(true);
    root.addSubview(tinvoloStyleController);
    showStyleControllerButton = std::make_shared<platform::ui::Button>(
        platform::ui::ButtonType::kRoundedRect, ScreenFrame(ScreenElement::kStyleEditorButton, frame));
    for (auto state : {platform::ui::ControlState::kNormal, platform::ui::ControlState::kHighlighted,
                       platform::ui::ControlState::kSelected, platform::ui::ControlState::kDisabled})
      showStyleControllerButton->setTitle("Effect Settings", state);
    showStyleControllerButton->setAlpha(0.8f);
    showStyleControllerButton->setHidden(true);
    // The screen owns the button and the button owns the action, so a strong pointer here would
    // keep the screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    showStyleControllerButton->addAction(platform::ui::kControlEventTouchUpInside, [weak](platform::ui::Control&) {
      if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock())) self->showStyleControllerButtonClicked();
    });
    root.addSubview(showStyleControllerButton);
  }

  controller->progressBarVisible.store(Cache::getProgressBarVisibility());
  if (controller->progressBarVisible.load()) {
    controller->progressBarVisible.store(false);  // showProgressBar sets it once the bar is up
    controller->showProgressBar();
  }

  controller->historyController = std::make_shared<HistoryViewController>();
  View& history_container = controller->playPanel->historyView();
  // Laid over the whole history area of the play panel, in that container's own coordinates, hence
  // the origin of 0, 0.
  controller->historyController->view().setFrame(
      Rect(0, 0, history_container.frame().width(), history_container.frame().height()));

  showPlayControlsHint = Cache::getPlayControlsHintVisibility();
  showSlideshowControlsHint = Cache::getSlideshowControlsHintVisibility();
  if (showPlayControlsHint) {
    playControlsHintController = std::make_shared<PlayControlsHintViewController>();
    View& hint = playControlsHintController->view();
    hint.setFrame(ScreenFrame(ScreenElement::kPlayControlsHint, frame, HintViewController::kBubbleSize,
                              PlayPanelController::kPanelSize));
    // Stays out of sight until a real tap, not a simulated one, brings the controls up.
    hint.setHidden(true);
    playControlsHintController->setDelegate(this);
    root.addSubview(playControlsHintController->sharedView());
  }

  history_container.addSubview(controller->historyController->sharedView());

  // Added last and thus on top, but transparent and hidden, so it covers nothing until it is
  // shown.
  controller->paintingAnimationImageView = std::make_shared<platform::ui::ImageView>(Rect());
  controller->paintingAnimationImageView->setAlpha(0.0f);
  controller->paintingAnimationImageView->setHidden(true);
  root.addSubview(controller->paintingAnimationImageView);
}

void SlideShowScreen::viewDidLayoutSubviews() {
  // A resized window lays the screen out again, as a rotation does.
  if (controller != nullptr && !controller->released() && optionView != nullptr) adjustForOrientation();
}

// Places the views anew from the root view's present frame. It starts from that frame alone, not
// from earlier positions, so it may run as often as needed.
void SlideShowScreen::adjustForOrientation() {
  if (controller == nullptr || controller->released()) return;
  const Rect frame = viewFrame();
  if (controller->canvas != nullptr) {
    // The canvas gets its new frame before it adjusts itself to it.
    controller->canvas->setFrame(Rect(0, 0, frame.width(), frame.height()));
    controller->canvas->adjustForOrientation();
  }
  NavBarHelper::adjustForOrientation();
  // Panels with a size of their own pass it along, so that ScreenFrame can work from the size they
  // have now.
  if (loginView != nullptr) loginView->setFrame(ScreenFrame(ScreenElement::kLoginView, frame, loginView->frame().size));
  optionView->adjustForOrientation();
  subOptionView->adjustForOrientation();
  controller->playPanel->view().setFrame(ScreenFrame(ScreenElement::kPlayPanel, frame, PlayPanelController::kPanelSize));
  scommentView->setFrame(getRectforView("SingleCommentView"));
  commentView->setFrame(getRectforView("CommentView"));
  settingView->setFrame(getRectforView("SettingView"));
  services_.peers->adjustCommentListForOrientation();
  FBshareView->setFrame(ScreenFrame(ScreenElement::kSharePanel, frame, FBshareView->frame().size));
  aboutombrix->setFrame(ScreenFrame(ScreenElement::kAboutView, frame, aboutombrix->frame().size));
  aboutLegalView->setFrame(ScreenFrame(ScreenElement::kAboutView, frame, aboutLegalView->frame().size));
  if (messageBox != nullptr) messageBox->ChangeOrientation(view());
  services_.peers->mailChangeOrientation(view());
  if (activityViewController != nullptr) {
    View& busy_screen = activityViewController->view();
    busy_screen.setFrame(ScreenFrame(ScreenElement::kActivityView, frame, busy_screen.frame().size));
  }
  // During a fade-out the controls still count as shown, but the indicator already belongs in its
  // place for hidden controls, hence the extra test. Setting the frame here without animation can
  // cut that fade short, which its completion allows for.
  if (controller->busyIndicator != nullptr)
    controller->busyIndicator->setFrame(ScreenFrame(
        controlsShown() && !hidingControls_ ? ScreenElement::kBusyIndicatorControlsShown
                                            : ScreenElement::kBusyIndicatorControlsHidden,
        frame));
  if (!isLoginPage) {
    if (tinvoloStyleController != nullptr) tinvoloStyleController->setFrame(ScreenFrame(ScreenElement::kStyleEditor, frame));
    if (showStyleControllerButton != nullptr)
      showStyleControllerButton->setFrame(ScreenFrame(ScreenElement::kStyleEditorButton, frame));
  }
  // The bar exists only while it is switched on, so both the flag and the pointer are tested.
  if (controller->progressBarVisible.load() && controller->progressController != nullptr) {
    View& bar = controller->progressController->view();
    bar.setFrame(ScreenFrame(ScreenElement::kProgressBar, frame, bar.frame().size));
    controller->progressController->adjustForOrientation();
  }
  if (showPlayControlsHint && playControlsHintController != nullptr)
    playControlsHintController->view().setFrame(ScreenFrame(ScreenElement::kPlayControlsHint, frame,
                                                            HintViewController::kBubbleSize, PlayPanelController::kPanelSize));
  if (showSlideshowControlsHint && slideshowControlsHintController != nullptr)
    slideshowControlsHintController->view().setFrame(
        ScreenFrame(ScreenElement::kSlideshowControlsHint, frame, HintViewController::kBubbleSize));
}

// Names must match to the letter. The cast is there only because view() cannot be called on a
// const screen.
Rect SlideShowScreen::getRectforView(std::string_view name) const {
  const Rect frame = const_cast<SlideShowScreen*>(this)->view().frame();
  if (name == "SingleCommentView")
    return ScreenFrame(ScreenElement::kSingleCommentView, frame, services_.peers->singleCommentViewSize());
  if (name == "CommentView") return ScreenFrame(ScreenElement::kCommentView, frame);
  if (name == "SettingView") return ScreenFrame(ScreenElement::kSettingView, frame, SlideShowSettingView::getSize());
  // Other names, "OptionView" from initViews among them, get an empty Rect.
  return Rect();
}

void SlideShowScreen::initMusicPlayer() {
  // The login page leaves the player as it is.
  if (isLoginPage) return;
  const MusicContext& music = services_.music;
  if (music.player == nullptr || music.settings == nullptr) return;
  // Without a library the queue stays empty and is still set, so songs queued earlier are dropped.
  std::vector<platform::MusicItem> queue;
  if (music.library != nullptr) queue = music.library->itemsForIdentifiers(music.settings->selectedSongs);
  music.player->setQueue(std::move(queue));
  music.player->setRepeatMode(music.settings->repeatMusic ? platform::RepeatMode::kAll : platform::RepeatMode::kNone);
  music.player->setShuffleMode(music.settings->shuffleMusic ? platform::ShuffleMode::kSongs : platform::ShuffleMode::kOff);
  // Last, so that playing begins with the new queue and its repeat and shuffle modes in place.
  if (music.settings->MusicON) music.player->play();
}

void SlideShowScreen::didReceiveMemoryWarning() {
  // Counts the warnings of this appearance, since viewWillAppear sets it back to 0. The count is
  // only written to the log.
  ++memoryWarningCount;
  char line[96];
  std::snprintf(line, sizeof line, "CanvasController: RECEIVED MEMORY WARNING (%i)!!!\n", memoryWarningCount);
  platform::LogLine(line);
}

void SlideShowScreen::viewWillDisappear(bool animated) {
  platform::assertMainThread("SlideShowScreen::viewWillDisappear");
  ViewController::viewWillDisappear(animated);
  // Stopped first: a hint timer that fires after the screen is left would close a hint the user
  // may not have seen, and store it as closed.
  if (slideShowHintTimer != nullptr) slideShowHintTimer->invalidate();
  if (services_.navigation != nullptr) services_.navigation->setNavigationBarOverlaysContent(false);
  // Every way off the screen stops the music and gives the screen saver back, also one that let the show
  // go first ("Show album", the start panel's move to the chooser); what waited for a picture change is
  // done first, with the painting it took at its click.
  carryOutHeldCommandsOnLeaving();
  if (controller != nullptr) controller->viewWillDisappear();
  services_.peers->slideShowLeft();
  // Comes last, because the steps before it may still use the views, for example to show a notice
  // or to finish a held command.
  releaseViews();
}

void SlideShowScreen::releaseViews() {
  NavBarHelper::ClearSlideShowResources();
  pictureInfoView = nullptr;
  // The two hint controllers have different types, so both are cast to their common base to be
  // handled in one loop. Either may be null, as a closed hint is dropped.
  for (auto* hint : {static_cast<platform::ui::ViewController*>(playControlsHintController.get()),
                     static_cast<platform::ui::ViewController*>(slideshowControlsHintController.get())})
    if (hint != nullptr) HideAndRemove(hint->sharedView());
  playControlsHintController = nullptr;
  slideshowControlsHintController = nullptr;
  slideShowHintTimer = nullptr;
  if (controller != nullptr) {
    // The delegates are cleared because these views may be held elsewhere a little longer and must
    // not call a screen that was left.
    if (controller->playPanel != nullptr) controller->playPanel->setDelegate(nullptr);
    if (controller->progressController != nullptr) controller->removeProgressBar();
  }
  if (settingView != nullptr) settingView->delegate = nullptr;
  if (optionView != nullptr) optionView->delegate = nullptr;
  if (subOptionView != nullptr) subOptionView->delegate = nullptr;
  // The views only leave the tree; the members keep their pointers. A late callback therefore
  // cannot tell from a null pointer that the screen was left and has to ask
  // controller->released().
  for (auto* slot : {&loginView, &scommentView, &commentView, &FBshareView, &aboutombrix, &aboutLegalView,
                     &tinvoloStyleController})
    if (*slot != nullptr) (*slot)->removeFromSuperview();
  if (showStyleControllerButton != nullptr) showStyleControllerButton->removeFromSuperview();
  if (activityViewController != nullptr) activityViewController->sharedView()->removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------------
// Taps and controls

bool SlideShowScreen::hitTest(View const* view, Point point) {
  // The point is in the root view's coordinates, so this fits only direct subviews of the root,
  // whose frames are in the same coordinates.
  return view != nullptr && !view->hidden() && view->frame().contains(point);
}

// With still_to_show set, hints the user has closed for good are left out. The pointers are
// borrowed and end with their hint controller, so collect them after a call that may close a hint,
// as touchesEnded does.
std::vector<View*> SlideShowScreen::hintViews(bool still_to_show) const {
  std::vector<View*> views;
  if ((!still_to_show || showPlayControlsHint) && playControlsHintController != nullptr)
    views.push_back(&playControlsHintController->view());
  if ((!still_to_show || showSlideshowControlsHint) && slideshowControlsHintController != nullptr)
    views.push_back(&slideshowControlsHintController->view());
  return views;
}

// Handles real and simulated taps alike and works as a toggle: with the option menu hidden it
// fades the controls in, otherwise it fades them out. An empty touch set stands for a simulated
// tap and is taken at kSimulatedTapPoint.
void SlideShowScreen::touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const*) {
  platform::assertMainThread("SlideShowScreen::touchesEnded");
  if (controller == nullptr || controller->released() || optionView == nullptr) return;
  // While the about page or the style editor is open, and on the login page, a tap does not touch
  // the controls.
  if ((aboutombrix != nullptr && !aboutombrix->hidden()) || isLoginPage ||
      (tinvoloStyleController != nullptr && !tinvoloStyleController->hidden()))
    return;
  if (loginView != nullptr && !loginView->hidden()) loginView->setHidden(true);
  const Point point = touches.empty() ? kSimulatedTapPoint : touches.front()->locationInView(&view());
  // A tap on the progress bar belongs to the bar and does not toggle the controls.
  if (controller->progressBarVisible.load() && controller->progressController != nullptr &&
      controller->progressController->view().frame().contains(point))
    return;
  if (!settingView->hidden()) HideSettingView();

  // Simulated taps leave the hints alone: they are neither faded in or out nor counted as seen.
  const bool simulated = controller->simulatedTapEvent;
  const Rect frame = viewFrame();
  std::weak_ptr<ViewController> weak = weak_from_this();
  View& play = controller->playPanel->view();

  if (optionView->hidden()) {
    // A tap on a comment overlay is meant for the overlay, so the controls stay down.
    if (hitTest(scommentView.get(), point) || hitTest(commentView.get(), point)) return;
    // Presses count from the moment the controls come up; one made on an earlier showing no longer
    // keeps them in use.
    controlsPressed_ = false;
    setNavigationBarHidden(false);
    optionView->setAlpha(0.0f);
    optionView->setHidden(false);
    // Under the splash there is no picture to play or go back from, so the play panel stays
    // hidden.
    if (!splashScreenVisible) {
      play.setAlpha(0.0f);
      play.setHidden(false);
    }
    if (controller->historyController != nullptr) controller->historyController->desselectAllThumbnails();
    if (showSlideshowControlsHint) slideshowControlsHintClosed();
    if (showPlayControlsHint && !simulated && playControlsHintController != nullptr) {
      playControlsHintController->view().setAlpha(0.0f);
      playControlsHintController->view().setHidden(false);
      // Remembers that the hint was really on screen: the next fade-out then closes it for good,
      // and showPlayControls may bring it back after a menu hid it.
      playControlHintShown = true;
    }
    const std::vector<View*> hints = simulated ? std::vector<View*>{} : hintViews(true);
    const bool splash = splashScreenVisible;
    // The first block borrows locals such as frame and play, so it relies on animate() running it
    // before this method returns. The completion comes later and holds nothing but a weak pointer.
    View::animate(
        platform::ui::kDefaultAnimation,
        [&, hints, splash] {
          optionView->setAlpha(kOptionMenuAlpha);
          if (!splash) play.setAlpha(1.0f);
          scommentView->setAlpha(0.0f);
          commentView->setAlpha(0.0f);
          controller->busyIndicator->setFrame(ScreenFrame(ScreenElement::kBusyIndicatorControlsShown, frame));
          for (View* hint : hints) hint->setAlpha(1.0f);
        },
        [weak](bool) {
          if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock())) self->animationForShowingOptionViewCompleted();
        });
    return;
  }

  // A tap on one of the two menus is for the menu and does not hide the controls.
  if (hitTest(subOptionView.get(), point) || hitTest(optionView.get(), point)) return;
  // The controls are already fading out: a second fade would replace the first, whose completion would
  // then end the hide at once and drop the flag the command set for it.
  if (hidingControls_) return;
  char line[64];
  std::snprintf(line, sizeof line, "Value of showPlayControls: %d", showPlayControlsHint ? 1 : 0);
  platform::LogLine(line);
  // The hint has been seen with the controls, so it is closed here and stored as closed. This
  // precedes the call to hintViews below, which would otherwise return a view about to be dropped.
  if (showPlayControlsHint && playControlHintShown) playControlsHintClosed();
  const std::shared_ptr<Picture>& picture = controller->currentPicture;
  // Comments exist only for Facebook pictures and only while their switch is on; a device picture
  // gets no overlay back.
  const bool comments = picture != nullptr && !picture->isiPadPicture && Cache::cache().appSettings != nullptr &&
                        Cache::cache().appSettings->showFacebookComments;
  if (comments) {
    scommentView->setAlpha(0.0f);
    commentView->setAlpha(0.0f);
    // commentViewDisplayType is 1 for the single comment, 2 for the whole list and 0 for neither.
    // It remembers what to bring back, since the overlays are hidden while the controls are up.
    if (commentViewDisplayType == 1) scommentView->setHidden(Cache::cache().isSplash);
    if (commentViewDisplayType == 2) {
      commentView->setHidden(false);
      controller->StopSlideShowTimer();
    }
  }
  // The user has gone back to an older picture, for example index 3 when 5 was reached, so the end
  // of the fade must not replace it at once.
  if (services_.manager->slideShowIndex < controller->lastSlideShowIndexReached.load())
    controller->dontStartSlideshowAfterUIFadeOut = true;
  const std::vector<View*> hints = simulated ? std::vector<View*>{} : hintViews(true);
  const int32_t display_type = commentViewDisplayType;
  hidingControls_ = true;
  // Each fade-out gets its own number and its completion acts only if the number is still current.
  // If fade 4 is given up by keepControlsForPress, the count goes to 5 and the completion of 4
  // does nothing.
  const int32_t fade = ++controlsFadeOut_;
  View::animate(
      platform::ui::kDefaultAnimation,
      [&, hints, comments, display_type] {
        if (comments && display_type == 1) scommentView->setAlpha(1.0f);
        if (comments && display_type == 2) commentView->setAlpha(1.0f);
        optionView->setAlpha(0.0f);
        play.setAlpha(0.0f);
        subOptionView->setAlpha(0.0f);
        controller->busyIndicator->setFrame(ScreenFrame(ScreenElement::kBusyIndicatorControlsHidden, frame));
        for (View* hint : hints) hint->setAlpha(0.0f);
      },
      [weak, fade](bool) {
        auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock());
        if (self != nullptr && fade == self->controlsFadeOut_) self->animationForHidingOptionViewCompleted();
      });
  if (controller->historyController != nullptr) controller->historyController->desselectAllThumbnails();
  setNavigationBarHidden(true);
}

void SlideShowScreen::animationForShowingOptionViewCompleted() {
  if (controller == nullptr || controller->released()) return;
  // The overlays were only made transparent by the fade; hidden, they no longer take taps or count
  // as shown.
  scommentView->setHidden(true);
  commentView->setHidden(true);
  // Cleared at the end of the fade, or the next real tap would be treated as simulated and leave
  // the hints out.
  controller->simulatedTapEvent = false;
}

// Runs also when the fade was cut short (a layout pass sets the busy indicator's frame without animation):
// it is what hides the controls and ends the hide.
void SlideShowScreen::animationForHidingOptionViewCompleted() {
  // Cleared before the check below, so that a controller released during the fade does not leave
  // the hide marked as running.
  hidingControls_ = false;
  if (controller == nullptr || controller->released()) return;
  if (showStyleControllerButton != nullptr) showStyleControllerButton->setHidden(true);
  optionView->setHidden(true);
  controller->playPanel->view().setHidden(true);
  subOptionView->setHidden(true);
  // A simulated tap did not fade the hints, so it must not hide them either.
  if (!controller->simulatedTapEvent)
    for (View* hint : hintViews(true)) hint->setHidden(true);
  // The timer tick takes the command lock and shows the busy indicator itself, once it moves the show on.
  if (!controller->dontStartSlideshowAfterUIFadeOut && !CanvasController::autoPaintRunning()) {
    controller->onSlideShowTimer();
  } else if (!CanvasController::autoPaintRunning() && !controller->userActionInProgress.load() &&
             !controller->slideShowTimerRunning()) {
    // No picture starts now (an older picture is on screen, or a command hid the controls), but the show
    // is left with no timer (Previous, a jump, Next and the commands stop it): it goes on an interval from
    // now, so an unattended show never stands still.
    controller->StartSlideShowTimer();
  }
  // Both flags hold for one hide only. Left set, the first would keep the next fade-out from
  // moving the show on.
  controller->dontStartSlideshowAfterUIFadeOut = false;
  controller->simulatedTapEvent = false;
}

// Takes a point in window coordinates. Outside a fade-out it answers false, which is what lets a
// press made anew reach the control itself.
bool SlideShowScreen::onFadingControl(Point window_point) const {
  if (!hidingControls_ || controller == nullptr || controller->released() || optionView == nullptr) return false;
  // On screen: shown, still drawn (however faint: the fade's last frames draw the controls at well under a
  // hundredth of their alpha, beside a navigation bar still in sight), and its frame on screen under the point.
  const auto under = [window_point](View* control) {
    if (control == nullptr || control->hidden() || control->presentationAlpha() <= 0.0f) return false;
    const View* parent = control->superview();
    // A frame is given in the coordinates of the superview, so the point is converted to those and
    // not to the control's own.
    return parent != nullptr && control->presentationFrame().contains(parent->convertPointFrom(window_point, nullptr));
  };
  // The navigation bar slides up: while a part of it is still in the window, a press where it stands when
  // shown is on it (the gear is aimed at where it was).
  const auto under_bar = [window_point](View& bar) {
    const Rect moving = bar.presentationFrame();
    // A bottom edge at or above 0 means that the bar has left the window. A bar 44 high at y = -30
    // still shows 14, so a press within its full place, 0 to 44, counts.
    if (bar.hidden() || bar.superview() == nullptr || moving.y() + moving.height() <= 0) return false;
    return Rect(moving.x(), 0, moving.width(), moving.height())
        .contains(bar.superview()->convertPointFrom(window_point, nullptr));
  };
  return under(optionView.get()) || under(subOptionView.get()) || under(&controller->playPanel->view()) ||
         (services_.navigation != nullptr && under_bar(services_.navigation->navigationBar()));
}

void SlideShowScreen::keepControlsForPress() {
  if (!hidingControls_ || controller == nullptr || controller->released()) return;
  View& play = controller->playPanel->view();
  // The fade is given up (its completion does nothing) and the controls stand as when they came up.
  hidingControls_ = false;
  ++controlsFadeOut_;
  // Makes controlsInUse() answer true until the controls next come up from hidden.
  controlsPressed_ = true;
  controller->simulatedTapEvent = false;
  // Without animation: the new press follows at once and must find the bar in its place.
  if (services_.navigation != nullptr) services_.navigation->setNavigationBarHidden(false, false);
  optionView->setAlpha(kOptionMenuAlpha);
  // Only what was still shown gets its alpha back; a submenu or play panel that was hidden before
  // the fade stays hidden.
  if (!subOptionView->hidden()) subOptionView->setAlpha(1.0f);
  if (!play.hidden()) play.setAlpha(1.0f);
  scommentView->setAlpha(0.0f);
  commentView->setAlpha(0.0f);
  controller->busyIndicator->setFrame(ScreenFrame(ScreenElement::kBusyIndicatorControlsShown, viewFrame()));
  for (View* hint : hintViews(true))
    if (!hint->hidden()) hint->setAlpha(1.0f);
  platform::LogLine("A press on the controls as they faded out keeps them.\n");
}

// Tells the controller whether the user is busy with the controls: a press since they came up, an
// open menu or panel, or a finger still down in the window. The last one covers a press that has
// not yet become a click.
bool SlideShowScreen::controlsInUse() const {
  const auto up = [](const std::shared_ptr<View>& view) { return view != nullptr && !view->hidden(); };
  const platform::ui::Window* window = const_cast<SlideShowScreen*>(this)->view().window();
  return controlsPressed_ || up(subOptionView) || up(settingView) || up(aboutombrix) || up(aboutLegalView) ||
         up(FBshareView) || up(tinvoloStyleController) || (window != nullptr && window->touchIsDown());
}

void SlideShowScreen::ShowHideSubMenu(bool show, OptionMenuButton& button) {
  controlsPressed_ = true;
  if (!show) {
    subOptionView->setHidden(true);
    return;
  }
  const int32_t id = button.item().menuID;
  // The id is kept on the submenu so that it knows which main entry it belongs to; the same id
  // picks the items below.
  subOptionView->optionMenuButtonID = id;
  if (SlideShow* settings = SlideShowSettings()) {
    switch (id) {
      case 1:
        subOptionView->menuItems.assign(settings->paintStyles.begin(), settings->paintStyles.end());
        break;
      case 2: subOptionView->menuItems = settings->transitions; break;
      case 3: subOptionView->menuItems = settings->speedItemArray; break;
      case 4:
        subOptionView->showMusicPlayController = false;
        subOptionView->menuItems = settings->soundItemArray;
        break;
      case 5:
        // The menu takes its own copy, so leaving out Post below does not change the shared list,
        // and Post is back once Facebook is offered.
        subOptionView->menuItems = settings->saveShareItemArray;
        // Without a Facebook server there is nowhere to post to.
        if (!FacebookOffered())
          std::erase_if(subOptionView->menuItems,
                        [](const auto& item) { return item && item->menuID == menu_id::kPost; });
        break;
      default: break;  // the items it had
    }
  }
  // The play panel is hidden along with its hint; showPlayControls, called by the controller,
  // brings both back.
  hidePlayPanelUnderMenu();
  // Configured and placed while still hidden, so that the menu does not appear with its old items
  // or frame.
  subOptionView->configure();
  subOptionView->adjustForOrientation();
  subOptionView->setHidden(false);
  view().bringSubviewToFront(subOptionView.get());
}

void SlideShowScreen::showPlayControls() {
  View& play = controller->playPanel->view();
  play.setAlpha(0.0f);
  // Made transparent first and then shown, so the panel does not flash at full strength before the
  // fade begins.
  play.setHidden(false);
  // The hint that was up with the panel before a menu hid them comes back with it.
  View* hint = showPlayControlsHint && playControlHintShown && playControlsHintController != nullptr
                   ? &playControlsHintController->view()
                   : nullptr;
  if (hint != nullptr) {
    hint->setAlpha(0.0f);
    hint->setHidden(false);
  }
  View::animate(platform::ui::kDefaultAnimation, [&play, hint] {
    play.setAlpha(1.0f);
    if (hint != nullptr) hint->setAlpha(1.0f);
  });
}

void SlideShowScreen::hidePlayPanelUnderMenu() {
  controller->playPanel->view().setHidden(true);
  // playControlHintShown is left as it is, which is how showPlayControls knows that the hint
  // should return.
  if (playControlsHintController != nullptr) playControlsHintController->view().setHidden(true);
}

void SlideShowScreen::settingsButtonClicked() {
  controlsPressed_ = true;
  // The button works as a switch: a second click closes the popover.
  if (!settingView->hidden()) {
    HideSettingView();
    return;
  }
  // The rows take their state from the settings when they are built, so a reload is needed to show
  // what changed since the popover was last open.
  settingView->tView().reloadData();
  settingView->setAlpha(0.0f);
  settingView->setHidden(false);
  view().bringSubviewToFront(settingView.get());
  View& popover = *settingView;
  View::animate(platform::ui::kDefaultAnimation, [&popover] { popover.setAlpha(1.0f); });
  hidePlayPanelUnderMenu();
}

// The popover is hidden only when the fade ends. Until then it still counts as open, for
// controlsInUse() as well.
void SlideShowScreen::HideSettingView() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  View& popover = *settingView;
  View::animate(platform::ui::kDefaultAnimation, [&popover] { popover.setAlpha(0.0f); },
                [weak](bool) {
                  if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock()))
                    self->animationForHidingSettingViewCompleted();
                });
}

void SlideShowScreen::animationForHidingSettingViewCompleted() {
  if (settingView != nullptr) settingView->setHidden(true);
}

void SlideShowScreen::slideshowControlsHintClosed() {
  // The timer, a tap and the hint itself can all lead here; the flag makes the work happen once.
  if (!showSlideshowControlsHint) return;
  showSlideshowControlsHint = false;
  if (slideshowControlsHintController != nullptr) HideAndRemove(slideshowControlsHintController->sharedView());
  slideshowControlsHintController = nullptr;
  // Stored in the Cache, so the hint stays away in later appearances too, not just in this one.
  Cache::setSlideshowControlsHintVisibility(false);
  if (slideShowHintTimer != nullptr) slideShowHintTimer->invalidate();
}

void SlideShowScreen::playControlsHintClosed() {
  if (!showPlayControlsHint) return;
  // Cleared before the removal; from then on hintViews(true) and the layout code leave this hint
  // out.
  showPlayControlsHint = false;
  if (playControlsHintController != nullptr) HideAndRemove(playControlsHintController->sharedView());
  playControlsHintController = nullptr;
  Cache::setPlayControlsHintVisibility(false);
}

void SlideShowScreen::showStyleControllerButtonClicked() {
  if (isLoginPage || tinvoloStyleController == nullptr) return;
  tinvoloStyleController->setHidden(!tinvoloStyleController->hidden());
}

// ---------------------------------------------------------------------------------------------------
// Commands

void SlideShowScreen::holdChoice(int32_t& held, int32_t id) {
  held = id;
  choiceHeld(id);
}

void SlideShowScreen::choiceHeld(int32_t id) {
  platform::LogLine("The choice " + std::to_string(id) + " waits for the picture change under way.\n");
  // The controls go now, as they would for a choice carried out at once, though the work itself is
  // still to come.
  simulatedTap();
}

// Goes through the main run loop, so the caller can finish its own work first. The weak pointer
// lets the post come to nothing when the screen is gone by then.
void SlideShowScreen::carryOutHeldChoicesLater() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  RunLoop::main()->post([weak] {
    if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock())) self->carryOutHeldChoices();
  });
}

// Works off what was held, in a fixed order: transition, style, then the commands. The lock is
// tested anew before each step, because the step before may have taken it; what is left waits for
// the next release.
void SlideShowScreen::carryOutHeldChoices() {
  SlideShow* settings = SlideShowSettings();
  if (settings == nullptr || controller == nullptr || controller->released()) return;
  CanvasController& c = worker();
  // A choice may wait for the worker; from inside one of its requests that wait would never end. The
  // request is short: the next pass tries again.
  if (c.servingWorker()) return carryOutHeldChoicesLater();
  // One at a time: a transition that starts a painting takes the lock again, and the style waits for it.
  if (heldTransition_ != 0 && !c.userActionInProgress.load()) {
    // The slot is emptied before the work starts. That work can run the main loop and lead back
    // here, and a slot still full would be carried out twice.
    const int32_t id = std::exchange(heldTransition_, 0);
    // A choice that is no longer the one in the settings is dropped.
    if (id == settings->selectedTransition) showInChosenTransition(false);
  }
  if (heldStyle_ != 0 && !c.userActionInProgress.load()) {
    const int32_t id = std::exchange(heldStyle_, 0);
    // A painting that started after the choice is in the chosen style already.
    const bool painted_in_it = CanvasController::autoPaintRunning() && c.paintingStyleInUse.load() == id;
    if (id == settings->selectedPaintStyle && !painted_in_it) paintInChosenStyle(false);
  }
  // Save, E-Mail and Post last, in the order clicked, each with the painting that was on screen at its
  // click; the new picture's painting goes on. Each ends before the next begins: a Post with its outcome,
  // whose end of the lock brings the rest here again.
  if (carryingOutHeld_) return;
  // The commands below run the main loop while they wait, so another posted pass can arrive in the
  // middle. The flag sends it away and leaves the list to this loop.
  carryingOutHeld_ = true;
  while (!heldCommands_.empty() && controller != nullptr && !controller->released() &&
         !controller->userActionInProgress.load()) {
    // Taken out of the list before it runs, as the list may grow or be emptied meanwhile; a
    // reference to its front would not survive that.
    const HeldCommand command = std::move(heldCommands_.front());
    heldCommands_.erase(heldCommands_.begin());
    shareCurrentPainting(command.id, false, &command.painting);
  }
  carryingOutHeld_ = false;
}

void SlideShowScreen::carryOutHeldCommandsOnLeaving() {
  // Emptied in one step, so the second call on the way out, from viewWillDisappear after "Show
  // album", finds nothing and does not save or mail twice.
  const std::vector<HeldCommand> held = std::exchange(heldCommands_, {});
  if (held.empty()) return;
  // This screen's view is about to go, so notices are shown over the navigation controller's view
  // when there is one.
  View& over = services_.navigation != nullptr ? services_.navigation->view() : view();
  for (const HeldCommand& command : held) {
    switch (command.id) {
      case menu_id::kSave:
        saveCurrentPainting(command.painting, &over);
        break;
      case menu_id::kEmail:
        mailCurrentPainting(command.painting);
        break;
      // What is left is a Post. It needs the share panel on this screen, so it is given up and the
      // user is told.
      default:
        platform::LogLine("The post that waited for the picture change was not made: the slideshow was left.\n");
        showMessage(kNotPostedTitle, kLeftBeforePostDetails, &over);
        break;
    }
  }
}

// Only writes the names of the lost commands to the log, for example "Save, Post"; nothing is
// saved, mailed or shown.
void SlideShowScreen::dropHeldCommands() {
  const std::vector<HeldCommand> held = std::exchange(heldCommands_, {});
  if (held.empty()) return;
  std::string names;
  for (const HeldCommand& command : held) {
    if (!names.empty()) names += ", ";
    names += command.id == menu_id::kSave ? "Save" : command.id == menu_id::kEmail ? "E-Mail" : "Post";
  }
  platform::LogLine("Not carried out, the program ended during the picture change they waited for: " + names + "\n");
}

void SlideShowScreen::tapForChoice(bool from_menu, bool start_no_picture) {
  // A choice carried out later finds the controls gone, or brought up again for something else.
  if (!from_menu && (!controlsShown() || controlsHiding())) return;
  // Set only when a tap really follows. The end of the fade-out clears the flag, so setting it
  // without a fade would hold back the show at some later one.
  if (start_no_picture) worker().dontStartSlideshowAfterUIFadeOut = true;
  simulatedTap();
}

// The settings must exist; both callers check them. from_menu tells a click just made, whose
// controls are up, from a choice that was held.
void SlideShowScreen::paintInChosenStyle(bool from_menu) {
  CanvasController& c = worker();
  // The simple transition starts no painting for a new style, so the choice is only stored and the
  // controls go.
  if (SlideShowSettings()->selectedTransition == menu_id::kSimpleTransition) {
    if (from_menu) simulatedTap();
    return;
  }
  // Set before the playButtonClicked() calls made for a choice; the real Play button leaves it
  // alone, so the two can be told apart.
  c.playButtonClickedDueToStyleChange = true;
  tapForChoice(from_menu, true);
  c.playButtonClicked();
}

// Switches the show over to the transition just stored. Fade and paint also tell the bridge
// whether to paint in the background, which has to agree with the way the canvas shows the
// picture.
void SlideShowScreen::showInChosenTransition(bool from_menu) {
  CanvasController& c = worker();
  switch (SlideShowSettings()->selectedTransition) {
    case menu_id::kFadeTransition:
      tapForChoice(from_menu, true);
      if (c.autoTinvoloInterface != nullptr) c.autoTinvoloInterface->paintInBackground(true);
      // What the canvas showed in an earlier fade is gone from the screen.
      if (c.canvas != nullptr) c.canvas->setPrevSource(platform::Image());
      // The fade begins from the picture before the current one, set after the canvas has dropped
      // its old source.
      c.setCurrentPictureInFadeMode(services_.manager->GetPreviousImage());
      if (c.canvas != nullptr) c.canvas->setNeedsDisplay();
      // Gives the main loop one pass before returning, so that the redraw just asked for has a
      // chance to happen.
      RunLoop::main()->runOnce();
      return;
    case menu_id::kSimpleTransition:
      // The thumbnails go before the manager resets its images, so none is left that stands for a
      // dropped image.
      if (c.historyController != nullptr) c.historyController->removeAllThumbnails();
      services_.manager->resetAllImages();
      c.playButtonClickedDueToStyleChange = true;
      tapForChoice(from_menu, false);
      c.playButtonClicked();
      return;
    case menu_id::kPaintTransition:
      tapForChoice(from_menu, true);
      if (c.autoTinvoloInterface != nullptr) c.autoTinvoloInterface->paintInBackground(false);
      // With no painting under way, one is started as if by Play. A painting already running goes
      // on and is only brought into view: the canvas is cleared and then refreshed whole.
      if (!CanvasController::autoPaintRunning()) {
        c.playButtonClickedDueToStyleChange = true;
        c.playButtonClicked();
      } else if (c.canvas != nullptr) {
        c.canvas->setClearCanvas(true);
        c.canvas->setNeedsDisplay();
        Canvas& canvas = *c.canvas;
        // Waits until the canvas has taken the clear, so that the refresh comes after it. The time
        // limit keeps a canvas that is not drawn from blocking the screen.
        RunLoop::main()->runWhile([&canvas] { return canvas.clearCanvas(); }, Seconds(kControlsWaitSeconds));
        if (c.autoTinvoloInterface != nullptr) c.autoTinvoloInterface->refreshEntireCanvas();
      }
      return;
    default:
      tapForChoice(from_menu, false);
      return;
  }
}

// Runs the main loop until the controls are hidden, the controller is released or the time is up.
// Other work goes on meanwhile, so callers cannot count on state they read before the call.
void SlideShowScreen::waitForControlsToGo() {
  RunLoop& main = *RunLoop::main();
  const bool gone = main.runWhile([this] { return controlsShown() && controller != nullptr && !controller->released(); },
                                  Seconds(kControlsWaitSeconds));
  if (!gone) platform::LogLine("The controls did not go away; the command goes on.\n");
}

// Ends a command in a fixed order. The lock goes first, because the end of the fade-out restarts
// the timer only when it is free. Then the fade must finish: a tap toggles, so with the controls
// still shown it would hide them where it should bring them back.
void SlideShowScreen::endCommandWithControlsBack() {
  controller->userActionInProgress.store(false);
  showBusyIndicator(false);
  waitForControlsToGo();
  simulatedTap();
}

void SlideShowScreen::showMessage(const std::string& title, const std::string& details, View* over) {
  // Each notice gets a box of its own; the member holds on to the latest one only.
  messageBox = std::make_shared<MessageBoxHelper>();
  messageBox->ErrorMessageDilog(title, details, kMessageSeconds, over != nullptr ? *over : view());
}

// An empty image means that there is no canvas or nothing finished on it; callers test it with
// empty().
platform::Image SlideShowScreen::finishedPicture() const {
  const CanvasController& c = worker();
  return c.canvas != nullptr ? c.canvas->finishedPicture() : platform::Image();
}

platform::Image SlideShowScreen::paintingForCommandNow() {
  CanvasController& c = worker();
  // A painting still under way in the view is ended first, so the picture taken next does not
  // change while the command uses it.
  if (c.paintingInView()) c.waitForPainting(kStopByCommand);
  return finishedPicture();
}

// Sorts a click by its id: styles from kOil to 20, transitions to 30, speeds to 40, then the share
// commands and the rest. The lower bounds are the menu_id constants, so an id in a gap falls
// through to the switch.
void SlideShowScreen::menuItemClick(int32_t id) {
  platform::assertMainThread("SlideShowScreen::menuItemClick");
  SlideShow* settings = SlideShowSettings();
  if (settings == nullptr || controller == nullptr || controller->released()) return;
  CanvasController& c = worker();
  controlsPressed_ = true;

  // A style or transition chosen while a move or command holds the lock is stored at once (the menu shows
  // it) and carried out once the lock goes; the controls go as for any choice.
  if (id >= menu_id::kOil && id <= 20) {
    // Choosing the current style again does nothing and leaves the controls up, whereas the
    // current transition, further down, at least hides them.
    if (id == settings->selectedPaintStyle) return;
    settings->selectedPaintStyle = id;
    if (c.userActionInProgress.load()) return holdChoice(heldStyle_, id);
    // This choice runs now, so an older one still waiting must not run after it and repeat the
    // work.
    heldStyle_ = 0;
    paintInChosenStyle(true);
    return;
  }

  if (id >= menu_id::kPaintTransition && id <= 30) {
    if (id == settings->selectedTransition) return simulatedTap();
    settings->selectedTransition = id;
    if (c.userActionInProgress.load()) return holdChoice(heldTransition_, id);
    heldTransition_ = 0;
    showInChosenTransition(true);
    return;
  }

  if (id >= menu_id::kHighSpeed && id <= 40) {
    if (id == menu_id::kHighSpeed) settings->speed = 2;
    if (id == menu_id::kMediumSpeed) settings->speed = 1;
    if (id == menu_id::kLowSpeed) settings->speed = 0;
    // An id above kLowSpeed but within the range changes no speed; the click then only hides the
    // controls.
    if (id <= menu_id::kLowSpeed) settings->updateOnSpeedChange();
    // A new speed should not bring the next picture at once. The end of the fade-out starts the
    // timer if none is running.
    c.dontStartSlideshowAfterUIFadeOut = true;
    simulatedTap();
    return;
  }

  switch (id) {
    case menu_id::kSave:
    case menu_id::kEmail:
    case menu_id::kPost:
      // The share panel is already open for a post; a second click is dropped and not held.
      if (id == menu_id::kPost && !FBshareView->hidden()) return;
      // Clicked during a move or another command: carried out once the lock goes, as a held style is,
      // with the painting on screen now (a picture change shows the finished painting it leaves).
      if (c.userActionInProgress.load()) {
        heldCommands_.push_back(HeldCommand{id, finishedPicture()});
        return choiceHeld(id);
      }
      shareCurrentPainting(id, true, nullptr);
      return;
    default:
      // Ids 54 to 60 are left without effect here, and the controls stay up; other unknown ids
      // hide them.
      if (id >= 54 && id <= 60) return;
      simulatedTap();
      return;
  }
}

// A null held means the painting is taken now, ending one under way; otherwise it points to the
// painting kept at the click, and the painting on screen goes on undisturbed.
void SlideShowScreen::shareCurrentPainting(int32_t id, bool from_menu, const platform::Image* held) {
  CanvasController& c = worker();
  if (id == menu_id::kPost) {
    if (!FBshareView->hidden()) return;
    // Set here and not left to tapForChoice, which skips it for a held post when the controls are
    // already down.
    c.dontStartSlideshowAfterUIFadeOut = true;
    // Post keeps the lock after this method returns; it is let go by the outcome of the post or by
    // a failed check in PosttoFacebookView. Save and mail let it go before they return.
    c.userActionInProgress.store(true);
    showBusyIndicator(true);
    tapForChoice(from_menu, true);
    PosttoFacebookView(held);
    return;
  }
  tapForChoice(from_menu, true);
  c.userActionInProgress.store(true);
  showBusyIndicator(true);
  // Without this the timer could move the show on while the painting is being taken and written.
  c.StopSlideShowTimer();
  const platform::Image painting = held != nullptr ? *held : paintingForCommandNow();
  if (id == menu_id::kSave)
    saveCurrentPainting(painting);
  else
    mailCurrentPainting(painting);
  endCommandWithControlsBack();
}

// The outcome is always told by a notice, over message_over when it is given, otherwise over this
// screen. The painting is only read, so a held copy can be passed in after its picture has gone.
void SlideShowScreen::saveCurrentPainting(const platform::Image& painting, View* message_over) {
  if (painting.empty()) {
    showMessage("Photo not saved", "There is no painting to save yet.", message_over);
    return;
  }
  if (services_.album == nullptr) {
    showMessage("Photo not saved", "No folder for saved paintings is set.", message_over);
    return;
  }
  // Encoding and writing can both fail, by a full disk for instance. The exception ends here as a
  // notice, so the caller still gets to release the lock.
  try {
    const std::vector<uint8_t> png = platform::EncodePng(painting);
    const std::string stamp = platform::FormatFileNameDateTime(
        platform::UnixTimeFromAbsolute(RunLoop::main()->clock().absoluteTime()));
    // The name is the fixed prefix followed by the time of saving, taken from the run loop's clock
    // and converted to Unix time first.
    const std::filesystem::path saved =
        services_.album->SavePng(std::string(kSavedPaintingPrefix) + stamp, std::span<const uint8_t>(png));
    platform::LogLine("Saved the painting as " + saved.string() + "\n");
    showMessage("Photo saved!", "Photo saved to " + services_.album->folder().string() + " successfully..",
                message_over);
  } catch (const std::exception& e) {
    platform::LogLine(std::string("Cannot save the painting: ") + e.what() + "\n");
    showMessage("Photo not saved", e.what(), message_over);
  }
}

void SlideShowScreen::mailCurrentPainting(const platform::Image& painting) {
  // An empty painting is passed as null, the same value the feedback and tell-a-friend mails use
  // for "no picture". Otherwise the pointer is to the caller's image.
  services_.peers->ComposeMail(MailKind::kPicture, painting.empty() ? nullptr : &painting);
}

// Centres the image in the panel's inner area and scales it down only if it is too large; small
// images keep their size. An image of 100 by 50 in 400 by 300 stays as it is, at (150, 125).
Rect SlideShowScreen::SharePanelImageFrame(Size image, Size inner) {
  const float iw = image.width, ih = image.height, bw = inner.width, bh = inner.height;
  if (iw > bw || ih > bh) {
    if (iw > ih) {
      // A wide image takes the full width: 800 by 400 in 400 by 300 has ratio 2, so the height is
      // 200 and y is (300 - 200) / 2 = 50.
      const float height = std::ceil(bw / (iw / ih));
      return Rect(0, std::floor((bh - height) / 2), bw, height);
    }
    // A tall or square image takes the full height: 300 by 600 in 400 by 300 has ratio 0.5, so the
    // width is 150 and x is 125.
    const float width = std::ceil(bh * (iw / ih));
    return Rect(std::floor((bw - width) / 2), 0, width, bh);
  }
  return Rect(std::floor((bw - iw) / 2), std::floor((bh - ih) / 2), iw, ih);
}

// Entered with the lock held. A failed check shows its notice and ends the command; otherwise the
// panel opens and the lock stays with it until the post has an outcome.
void SlideShowScreen::PosttoFacebookView(const platform::Image* held) {
  CanvasController& c = worker();
  c.StopSlideShowTimer();
  if (!Cache::isConnectionAvailable()) {
    showMessage("Network is not available", "Please connect to your network and try again.");
    endCommandWithControlsBack();
    return;
  }
  // A user id of 0 stands for nobody logged in.
  if (Cache::loginSession().currentUid() == 0) {
    showMessage("Facebook login required", "Please login to Facebook from Album View for posting paintings.");
    endCommandWithControlsBack();
    return;
  }
  // Taken only after both checks, so a painting under way is not stopped for a post that cannot be
  // made.
  const platform::Image painting = held != nullptr ? *held : paintingForCommandNow();
  FBshareView->setFrame(ScreenFrame(ScreenElement::kSharePanel, viewFrame(), FBshareView->frame().size));
  const Size inner = services_.peers->sharePanelInnerSize();
  // An empty painting has no sides to work out a ratio from, so it gets an empty frame.
  const Rect image_frame =
      painting.empty() ? Rect() : SharePanelImageFrame(Size{static_cast<float>(painting.width()),
                                                            static_cast<float>(painting.height())}, inner);
  services_.peers->OpenSharePanel(image_frame, painting);
  FBshareView->setHidden(false);
  view().bringSubviewToFront(FBshareView.get());
  // A notice still up (the "Photo already sent" of a post just given up, say) moves clear of the panel's controls.
  MessageBoxHelper::PlaceShownBoxesAgain();
}

void SlideShowScreen::FBImageHasPost() {
  messageBox = std::make_shared<MessageBoxHelper>();
  messageBox->ShowMessageBox(0, kMessageSeconds, view());
  // Success and failure end the command in the same way; only the notice before it differs.
  FBErrorImagePost();
}

void SlideShowScreen::FBErrorImagePost() {
  // The outcome may arrive after the screen was left, when there is no lock to release and there
  // are no controls to bring back.
  if (controller == nullptr || controller->released()) return;
  endCommandWithControlsBack();
}

void SlideShowScreen::FBLoginExpired() {
  // The command is ended before the screen is left, so the lock and the busy indicator are cleared
  // while the controller is still there.
  FBErrorImagePost();
  // Over the window's screens: the notice stays while the chooser comes back.
  ShowFacebookNotice(facebook_notice::kLoginExpiredTitle, facebook_notice::kLoginExpiredDetails);
  SlideShowSettingViewShowAlbumClicked();
}

void SlideShowScreen::SlideShowSettingViewSettingChange(int32_t identifier, bool on) {
  switch (identifier) {
    case SlideShowSettingView::kFacebookCommentsSwitch:
      // Switched off, the overlays vanish at once. ShowHideCommentViews then finds them hidden,
      // has nothing to fade and only clears the display type.
      if (!on) {
        scommentView->setHidden(true);
        commentView->setHidden(true);
      }
      ShowHideCommentViews();
      break;
    case SlideShowSettingView::kShuffleImagesSwitch:
      // The history shows pictures in the order played so far, which the new order no longer
      // matches.
      if (controller->historyController != nullptr) controller->historyController->removeAllThumbnails();
      services_.manager->shufflePictures(on);
      break;
    case SlideShowSettingView::kProgressBarSwitch:
      if (on)
        controller->showProgressBar();
      else
        controller->closeProgressBar();
      break;
    default: break;
  }
}

void SlideShowScreen::SlideShowSettingViewShowAlbumClicked() {
  // Comes before the release, since saving or mailing what was held still belongs to this show.
  // viewWillDisappear repeats the call and finds the list empty.
  carryOutHeldCommandsOnLeaving();
  if (controller != nullptr) controller->releaseResources();
  if (services_.navigation != nullptr) services_.navigation->popViewController(true);
}

std::string SlideShowScreen::NoPictureDetails(const std::string& cause) {
  std::string details = kNoPictureDetails;
  // The cause goes in front of the last character, which is taken to be the full stop: "No
  // picture." with the cause "timeout" would give "No picture (timeout)." The base text must not
  // be empty, or size() - 1 would wrap round.
  if (!cause.empty()) details.insert(details.size() - 1, " (" + cause + ")");
  return details;
}

void SlideShowScreen::noPictureCanBeOpened(const std::string& cause) {
  // After the worker that found it has ended: leaving the screen waits for it.
  std::weak_ptr<ViewController> weak = weak_from_this();
  RunLoop::main()->post([weak, details = NoPictureDetails(cause)] {
    auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock());
    // Checked when the post runs, not when it is made: the user may have left the screen in
    // between.
    if (self == nullptr || self->controller == nullptr || self->controller->released()) return;
    self->showBusyIndicator(false);
    platform::ui::NavigationController* navigation = self->services_.navigation;
    // The login page stays where it is, and without a navigation controller there is no chooser to
    // go back to, so the notice appears here.
    if (self->isLoginPage || navigation == nullptr) {
      self->showMessage(kNoPictureTitle, details);
      return;
    }
    // The chooser opens, with the message over it.
    self->SlideShowSettingViewShowAlbumClicked();
    // Placed over the navigation controller's view, because this screen has just been popped and
    // would take its own notice with it.
    std::make_shared<MessageBoxHelper>()->ErrorMessageDilog(kNoPictureTitle, details, kMessageSeconds,
                                                            navigation->view());
  });
}

void SlideShowScreen::SlideShowSettingViewEmailClicked(const std::string& kind) {
  if (!settingView->hidden()) HideSettingView();
  // The two strings are the ones the settings popover sends; another kind only closes the popover.
  if (kind == "Feedback") services_.peers->ComposeMail(MailKind::kFeedback, nullptr);
  else if (kind == "Friend") services_.peers->ComposeMail(MailKind::kTellAFriend, nullptr);
}

void SlideShowScreen::ShowAboutview() {
  if (!aboutombrix->hidden()) return;
  aboutombrix->setHidden(false);
  view().bringSubviewToFront(aboutombrix.get());
  // Hidden without a fade, so no completion runs and the show is not moved on while the about page
  // is open. AboutviewClosed makes up for that.
  optionView->setHidden(true);
  hidePlayPanelUnderMenu();
}

void SlideShowScreen::AboutviewClosed() {
  // A menu that is already shown means that the controls were brought back some other way, and
  // there is nothing to restore.
  if (controller == nullptr || controller->released() || optionView == nullptr || !optionView->hidden()) return;
  optionView->setAlpha(kOptionMenuAlpha);
  optionView->setHidden(false);
  if (!splashScreenVisible) {
    controller->playPanel->view().setAlpha(1.0f);
    controller->playPanel->view().setHidden(false);
  }
  // The controls were put back only for this tap to find them shown: it fades them out, and the
  // end of that fade sets the show going again.
  simulatedTap();
}

void SlideShowScreen::UpdateCaption() {
  // The conditional gives a temporary shared pointer, which the reference keeps alive to the end
  // of the method, so the picture stays valid even if the controller moves on.
  const std::shared_ptr<Picture>& picture = controller != nullptr ? controller->currentPicture : nullptr;
  if (picture == nullptr || pictureInfoView == nullptr) return;
  // Stays without a value when no album matches, and is passed on like that, so the caption can
  // still be set.
  std::optional<std::string> album;
  if (picture->isiPadPicture) {
    album = "Photo Library";
  } else if (const auto& settings = Cache::cache().appSettings) {
    for (const auto& candidate : settings->albums) {
      // An album without an aid is passed over, so it cannot be taken for the album of a picture.
      if (candidate != nullptr && candidate->aid.has_value() && candidate->aid == picture->aid) {
        album = candidate->ellipsisName;
        break;
      }
    }
  }
  pictureInfoView->setAlbumName(album, picture->caption);
}

void SlideShowScreen::fadeCommentOverlaysOut() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  View& single = *scommentView;
  View& list = *commentView;
  View::animate(platform::ui::kDefaultAnimation,
                [&single, &list] {
                  single.setAlpha(0.0f);
                  list.setAlpha(0.0f);
                },
                [weak](bool) {
                  auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock());
                  // The screen may have gone while the fade ran; the views are looked up again
                  // through it and not through the references above.
                  if (self == nullptr || self->scommentView == nullptr) return;
                  self->scommentView->setHidden(true);
                  self->commentView->setHidden(true);
                });
}

// Brings the overlays in line with the current picture: a latest comment puts up the single
// overlay, none fades both out. The comment data goes to the peers first, so the text is in place
// before the overlay appears.
void SlideShowScreen::ShowHideCommentViews() {
  if (controller == nullptr || scommentView == nullptr) return;
  const std::shared_ptr<Picture>& picture = controller->currentPicture;
  const auto& app_settings = Cache::cache().appSettings;
  SlideShow* settings = SlideShowSettings();
  std::shared_ptr<Comment> latest;
  if (picture != nullptr && !picture->isiPadPicture && app_settings != nullptr && app_settings->showFacebookComments &&
      settings != nullptr && settings->slideShowInfo != nullptr) {
    latest = settings->slideShowInfo->getLatestCommentForPicture(*picture);
    std::vector<std::shared_ptr<Comment>> list;
    // Null means that no comments are known for the picture; the list then stays empty.
    if (const auto* comments = settings->slideShowInfo->getCommentsForPicture(*picture)) list = *comments;
    const bool more = list.size() > 1;
    services_.peers->ShowCommentOverlays(latest, std::move(list), more);
  }
  if (latest != nullptr) {
    // Recorded even while the controls are up and the overlay may not be shown, as the next
    // fade-out reads it to decide what to bring back.
    commentViewDisplayType = 1;
    // If an overlay is already up, it keeps its place and only its contents change, so the list is
    // not closed over the reader's head.
    if (!controlsShown() && scommentView->hidden() && commentView->hidden()) {
      scommentView->setAlpha(0.0f);
      commentView->setAlpha(0.0f);
      scommentView->setHidden(Cache::cache().isSplash);
      commentView->setHidden(true);
      View& single = *scommentView;
      View::animate(platform::ui::kDefaultAnimation, [&single] { single.setAlpha(1.0f); });
    }
    return;
  }
  commentViewDisplayType = 0;
  if (!scommentView->hidden() || !commentView->hidden()) fadeCommentOverlaysOut();
}

void SlideShowScreen::SingleCommentViewClosed() { closeCommentOverlay(*scommentView); }

void SlideShowScreen::closeCommentOverlay(View& overlay) {
  // With 0 recorded, hiding the controls later does not bring the overlay back for this picture.
  commentViewDisplayType = 0;
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animate(platform::ui::kDefaultAnimation, [&overlay] { overlay.setAlpha(0.0f); },
                [weak](bool) {
                  if (auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock())) self->commentOverlaysClosed();
                });
}

void SlideShowScreen::commentOverlaysClosed() {
  if (scommentView == nullptr) return;
  scommentView->setHidden(true);
  commentView->setHidden(true);
  // The turn-off-comments box.
  messageBox = std::make_shared<MessageBoxHelper>();
  messageBox->ShowMessageBox(2, kMessageSeconds, view());
}

void SlideShowScreen::SingleCommentViewMoreClicked() {
  // From now on a fade-out of the controls brings back the list, not the single comment.
  commentViewDisplayType = 2;
  commentView->setAlpha(0.0f);
  commentView->setHidden(false);
  services_.peers->reloadCommentList();
  // The show stands still while the list is open; otherwise the picture would change under its
  // comments.
  controller->StopSlideShowTimer();
  swapCommentOverlays(&SlideShowScreen::scommentView, &SlideShowScreen::commentView);
}

void SlideShowScreen::CommentViewClosed() { closeCommentOverlay(*commentView); }

void SlideShowScreen::CommentViewMinimized() {
  commentViewDisplayType = 1;
  // Made transparent and shown before the swap, because the animation only moves the alpha and
  // would not reveal a hidden view.
  scommentView->setAlpha(0.0f);
  scommentView->setHidden(false);
  swapCommentOverlays(&SlideShowScreen::commentView, &SlideShowScreen::scommentView);
}

// Takes pointers to members and not to views, so that the completion looks up the view again
// through a screen that still exists. Both overlays must be set when it is called.
void SlideShowScreen::swapCommentOverlays(std::shared_ptr<View> SlideShowScreen::*from,
                                          std::shared_ptr<View> SlideShowScreen::*to) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  View& leaving = *(this->*from);
  View& coming = *(this->*to);
  View::animate(platform::ui::kDefaultAnimation,
                [&leaving, &coming] {
                  leaving.setAlpha(0.0f);
                  coming.setAlpha(1.0f);
                },
                [weak, from](bool) {
                  auto self = std::static_pointer_cast<SlideShowScreen>(weak.lock());
                  // Hidden only after it has faded, and only the view that left; the one that came
                  // in stays up.
                  if (self != nullptr && self.get()->*from != nullptr) (self.get()->*from)->setHidden(true);
                });
}

// Comments that had to wait behind the splash get their chance now.
void SlideShowScreen::SplashScreenDismiss() { ShowHideCommentViews(); }

void SlideShowScreen::stopPainting() {
  if (controller != nullptr) controller->stopPainting();
}

void SlideShowScreen::resumePainting() {
  if (controller != nullptr) controller->resumePainting();
}

void SlideShowScreen::previousButtonClicked() {
  // Counts as use of the controls until they next come up, which controlsInUse() reports to the
  // controller. It is set first, so the answer is already right while the controller handles the
  // click.
  controlsPressed_ = true;
  worker().previousButtonClicked();
}
void SlideShowScreen::playButtonClicked() {
  controlsPressed_ = true;
  worker().playButtonClicked();
}
void SlideShowScreen::nextButtonClicked() {
  controlsPressed_ = true;
  worker().nextButtonClicked();
}

}  // namespace lumavista
