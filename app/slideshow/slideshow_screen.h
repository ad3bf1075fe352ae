// The slideshow screen: the view controller that builds the screen's sub-views when it is about to be
// shown (the canvas, the option menu and its sub-menu, the comment overlays, the settings popover, the
// share panel, the about screens, the play panel with the history strip, the progress bar, the hints, the
// busy indicator, the style editor), lays them out for the window (slideshow_screen_layout.h), starts the
// show, the timer and the music; shows and hides the controls on a tap; and carries out the option menu's
// commands, the settings popover's reactions, the caption and the comment overlays' display.
//
// The painting worker, timer and navigation are the CanvasController's (canvas_controller.h); this screen
// owns it and answers its hooks. Views that other parts of the application provide (the comment overlays,
// the start panel, the share panel, the about screens, the style editor, mail) are reached through
// SlideShowScreenPeers, whose defaults stand in with plain views until the real ones are plugged in.
//
// Main thread only. Waits (for the painting, for the controls to go) spin the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/comment.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/slide_show_manager.h"
#include "app/albums/picture_info_view.h"
#include "app/albums/settings_view.h"
#include "app/slideshow/canvas_controller.h"
#include "app/slideshow/music_controllers.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/play_controls.h"
#include "app/slideshow/slide_show_setting_view.h"
#include "app/slideshow/slideshow_screen_layout.h"
#include "platform/services/photo_album.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/navigation_controller.h"

namespace lumavista {

class SlideShowScreen;

// What the mail helper is asked to compose.
enum class MailKind : int32_t { kPicture, kFeedback, kTellAFriend };

// The views and helpers of other parts of the application that the screen places and drives. Each
// default is the least the screen needs to run without them: a plain hidden view of the view's size, no
// comments, no mail. The real views report their buttons to the screen's public callbacks
// (SingleCommentViewClosed, FBImageHasPost, SplashScreenDismiss, ...). Main thread only.
class SlideShowScreenPeers {
 public:
  virtual ~SlideShowScreenPeers() = default;

  // The one-comment strip and the comment list. Their frames come from the screen.
  virtual platform::ui::Size singleCommentViewSize() const { return {600, 46}; }
  virtual std::shared_ptr<platform::ui::View> makeSingleCommentView(platform::ui::Rect frame, SlideShowScreen& screen);
  virtual std::shared_ptr<platform::ui::View> makeCommentView(platform::ui::Rect frame, SlideShowScreen& screen);
  // The comments of the picture on screen: the strip's current comment (then its redraw), the list's
  // rows, and whether the strip offers "More".
  virtual void ShowCommentOverlays(std::shared_ptr<Comment> latest, std::vector<std::shared_ptr<Comment>> list,
                                   bool showMore) {
    (void)latest;
    (void)list;
    (void)showMore;
  }
  virtual void reloadCommentList() {}
  virtual void adjustCommentListForOrientation() {}

  // The start panel: on the login page, and as the splash over the first show after a login.
  virtual std::shared_ptr<platform::ui::View> makeLoginView(SlideShowScreen& screen);
  virtual void showLoginSplash() {}

  // The Facebook share panel; its inner area holds the painting, sized and placed by the screen.
  virtual std::shared_ptr<platform::ui::View> makeSharePanel(SlideShowScreen& screen);
  virtual platform::ui::Size sharePanelInnerSize() const { return {400, 300}; }
  virtual void OpenSharePanel(platform::ui::Rect imageFrame, const platform::Image& image) {
    (void)imageFrame;
    (void)image;
  }
  // The screen is left (every way off it): a post under way on the share panel is given up.
  virtual void slideShowLeft() {}

  // The about and legal screens (the about screen is given the legal one).
  virtual std::shared_ptr<platform::ui::View> makeAboutView();
  virtual std::shared_ptr<platform::ui::View> makeAboutLegalView();

  // The painting-style editor's view, 470 x 260.
  virtual std::shared_ptr<platform::ui::View> makeStyleEditor(platform::ui::Rect frame);

  // The mail helper: a picture mail with the image, the feedback mail or the tell-a-friend mail; and its
  // screens placed again after a resize.
  virtual void ComposeMail(MailKind kind, const platform::Image* image) {
    (void)kind;
    (void)image;
  }
  // Whether a mail of `kind` has somewhere to go (the feedback mail needs its configured address); the
  // settings popover offers only those.
  virtual bool mailOffered(MailKind kind) const {
    (void)kind;
    return true;
  }
  virtual void mailChangeOrientation(platform::ui::View& parent) { (void)parent; }
};

// What the screen is given.
struct SlideShowScreenServices {
  SlideShowManager* manager = nullptr;  // must outlive the screen
  // The navigation controller the screen is pushed onto (its bar is hidden and shown with the controls);
  // none in tests that show the screen alone.
  platform::ui::NavigationController* navigation = nullptr;
  MusicContext music;
  std::shared_ptr<SlideShowScreenPeers> peers;
  // Where Save puts the paintings.
  std::shared_ptr<platform::PhotoAlbum> album;
  // A new engine bridge for each appearance.
  std::function<std::shared_ptr<CAutoTinvoloInterface>()> makeEngineBridge;
  std::string applicationPath;
  // The application delegate: its splash flag, busy screen and foreground flag. None: the screen keeps a
  // splash flag of its own (tests that show the screen alone).
  ApplicationState* application = nullptr;
};

// The screen's elements in the order initViews builds them (for tests and the pictures in docs/).
class SlideShowScreen : public platform::ui::ViewController,
                        public OptionViewDelegate,
                        public SlideShowSettingViewDelegate,
                        public PlayControlsDelegate,
                        public PlayControlsHintDelegate,
                        public SlideshowControlsHintDelegate,
                        public SettingsViewDelegate {
 public:
  static constexpr double kSlideshowControlsHintSeconds = 50.0;
  static constexpr int32_t kMessageSeconds = 3;
  static constexpr float kOptionMenuAlpha = 0.8f;
  // The point a simulated tap acts at.
  static constexpr platform::ui::Point kSimulatedTapPoint{30, 30};
  // How long "wait for the controls to go" spins before it gives up with a log line.
  static constexpr double kControlsWaitSeconds = 10.0;
  // Save's file names: "Lumavista Show 2024-03-07 14.05.09.png".
  static constexpr std::string_view kSavedPaintingPrefix = "Lumavista Show ";
  static constexpr std::string_view kSavedFolderName = "Lumavista Show";

  // Made with std::make_shared.
  explicit SlideShowScreen(SlideShowScreenServices services);
  ~SlideShowScreen() override;

  // The folder Save writes into: the configured one, else "Lumavista Show" in the user's pictures folder.
  static std::filesystem::path SavedPaintingsFolder(const std::string& configured);

  // --- Platform view-controller messages ---
  // The screen's root view, which keeps the controls for a press that lands on them as they fade out.
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void didReceiveMemoryWarning();
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

  // --- Set-up and layout ---
  void initViews();
  void adjustForOrientation();
  // The rectangle of "SingleCommentView", "CommentView" or "SettingView"; the zero rectangle otherwise.
  platform::ui::Rect getRectforView(std::string_view name) const;
  void initMusicPlayer();

  // --- Taps and controls ---
  // A tap with no touches (a simulated tap): acts at (30, 30).
  void simulatedTap() { touchesEnded({}, nullptr); }
  static bool hitTest(platform::ui::View const* view, platform::ui::Point point);
  void ShowHideSubMenu(bool show, OptionMenuButton& button) override;
  void showPlayControls();
  void settingsButtonClicked() override;
  void HideSettingView();
  void showStyleControllerButtonClicked();
  void playControlsHintClosed() override;
  void slideshowControlsHintClosed() override;
  void animationForShowingOptionViewCompleted();
  void animationForHidingOptionViewCompleted();
  void animationForHidingSettingViewCompleted();
  // The controls are shown exactly while the option menu is visible.
  bool controlsShown() const { return optionView != nullptr && !optionView->hidden(); }
  // The controls are fading out: a hide has begun and its completion has not run yet.
  bool controlsHiding() const { return hidingControls_; }
  // Since the controls last came up the user has pressed one of them, or something they open is up, or a
  // touch is down: a simulated tap leaves them.
  bool controlsInUse() const;
  // Whether `window_point` lies on a control still on screen while the controls fade out (the option
  // menu, its sub-menu, the play panel, the navigation bar with the gear). Their fade changes the values
  // touches are tested against at its start, so a press there would otherwise reach the picture.
  bool onFadingControl(platform::ui::Point window_point) const;
  // A press on a fading control: the fade is given up and the controls are shown whole again.
  void keepControlsForPress();

  // --- Commands ---
  void menuItemClick(int32_t menu_id) override;
  // The share panel with the painting: `held`, else the one a click now takes (paintingForCommandNow).
  void PosttoFacebookView(const platform::Image* held = nullptr);
  void FBImageHasPost();
  void FBErrorImagePost();
  // A post found the login expired (the poster dropped it): a notice says so and the chooser opens,
  // on the device pictures.
  void FBLoginExpired();
  void SlideShowSettingViewSettingChange(int32_t identifier, bool on) override;
  void SlideShowSettingViewShowAlbumClicked() override;
  // The program ends: held Save, E-Mail and Post are dropped, and one log line names them.
  void dropHeldCommands();
  static constexpr const char* kNotPostedTitle = "Photo not posted";
  static constexpr const char* kLeftBeforePostDetails = "The slideshow was left before the painting was posted.";
  // No picture of the show can be opened: a message naming the cause, when known, says so and the chooser
  // opens (on the login page the message only).
  void noPictureCanBeOpened(const std::string& cause = std::string());
  static constexpr const char* kNoPictureTitle = "No picture to show";
  static constexpr const char* kNoPictureDetails = "None of the pictures of this slideshow can be opened.";
  // kNoPictureDetails with the cause: "None of the pictures of this slideshow can be opened (HTTP 500).".
  static std::string NoPictureDetails(const std::string& cause);
  void SlideShowSettingViewEmailClicked(const std::string& kind) override;
  void ShowAboutview() override;
  // The about panel was closed: the controls it hid come back and then go as after a tap, so the screen
  // is whole again and a show that was playing plays on (the end of their fade moves it on).
  void AboutviewClosed();
  void UpdateCaption();
  void ShowHideCommentViews();
  void SingleCommentViewClosed();
  void SingleCommentViewMoreClicked();
  void CommentViewClosed();
  void CommentViewMinimized();
  // The start panel's splash ended.
  void SplashScreenDismiss();
  // The start panel opens the login dialog.
  void stopPainting();
  // The start panel's flow ended on the panel: the demo plays on.
  void resumePainting();

  // --- Play panel (passed on to the controller) ---
  void previousButtonClicked() override;
  void playButtonClicked() override;
  void nextButtonClicked() override;

  // The share panel's image frame for an image of `image` size in an inner area of `inner` size.
  static platform::ui::Rect SharePanelImageFrame(platform::ui::Size image, platform::ui::Size inner);

  // --- Properties ---
  std::shared_ptr<CanvasController> controller;  // the painting worker, timer and navigation
  std::shared_ptr<platform::ui::View> loginView;
  std::shared_ptr<SlideShowSettingView> settingView;
  std::shared_ptr<OptionView> optionView;
  std::shared_ptr<OptionView> subOptionView;
  std::shared_ptr<platform::ui::View> scommentView;
  std::shared_ptr<platform::ui::View> commentView;
  std::shared_ptr<platform::ui::View> FBshareView;
  std::shared_ptr<platform::ui::View> aboutombrix;
  std::shared_ptr<platform::ui::View> aboutLegalView;
  int32_t commentViewDisplayType = 0;  // 0 no overlay, 1 one comment, 2 comment list
  std::shared_ptr<platform::Timer> slideShowHintTimer;
  std::shared_ptr<PictureInfoView> pictureInfoView;
  bool isLoginPage = false;
  std::shared_ptr<MessageBoxHelper> messageBox;
  std::shared_ptr<ActivityViewController> activityViewController;
  int32_t memoryWarningCount = 0;
  std::shared_ptr<platform::ui::View> tinvoloStyleController;
  std::shared_ptr<platform::ui::Button> showStyleControllerButton;
  bool showPlayControlsHint = false;
  bool showSlideshowControlsHint = false;
  bool playControlHintShown = false;
  bool slideshowControlsHintShown = false;
  std::shared_ptr<PlayControlsHintViewController> playControlsHintController;
  std::shared_ptr<SlideshowControlsHintViewController> slideshowControlsHintController;
  // The application delegate's flag: the busy screen shows until the first picture is on screen.
  bool splashScreenVisible = false;

  const SlideShowScreenServices& services() const { return services_; }

 private:
  class Hooks;
  class RootView;

  CanvasController& worker() const { return *controller; }
  platform::ui::Rect viewFrame();
  void setNavigationBarHidden(bool hidden);
  void showBusyIndicator(bool show);
  // A style, transition or Save/E-Mail/Post chosen while the lock is taken: kept in `held` (a setting
  // already holds the style or transition) and carried out by carryOutHeldChoices once the lock goes; the
  // controls go.
  void holdChoice(int32_t& held, int32_t id);
  // The log line of a choice held and the tap that puts the controls away.
  void choiceHeld(int32_t id);
  // Leaving the screen: held Save and E-Mail are carried out with their paintings, their messages over the
  // screen that comes next; a held Post cannot be (its panel is this screen's), and a message says so.
  void carryOutHeldCommandsOnLeaving();
  // The held choices, on a later pass of the main loop: each one the lock lets through; outside the
  // worker's requests only.
  void carryOutHeldChoicesLater();
  void carryOutHeldChoices();
  // The tap of a choice carried out: from the menu it puts the controls away; later only when they are up
  // again. `start_no_picture`: their fade-out starts no picture.
  void tapForChoice(bool from_menu, bool start_no_picture);
  // The current picture painted again in the chosen style (stored only with the simple transition).
  void paintInChosenStyle(bool from_menu);
  // What the chosen transition asks of the show on screen.
  void showInChosenTransition(bool from_menu);
  // Spins the main loop until the option menu is hidden (bounded; a log line when it gives up).
  void waitForControlsToGo();
  // The canvas's newest whole picture (Canvas::finishedPicture); empty when there is none.
  platform::Image finishedPicture() const;
  // The painting Save, E-Mail or Post clicked now acts on: a painting growing on screen is stopped and kept
  // first (it becomes the picture's painting, as the user saw it); otherwise no painting is stopped and the
  // newest finished picture is taken (with the fade transition the one on screen while the next is made
  // out of sight).
  platform::Image paintingForCommandNow();
  // Save, E-Mail or Post; the controls go first and, but for Post, come back at the end. From the menu
  // (`held` null: paintingForCommandNow), or held back and carried out later with `held`, the painting on
  // screen at the click (see tapForChoice).
  void shareCurrentPainting(int32_t id, bool from_menu, const platform::Image* held);
  // The message goes over `message_over` when given, else over the screen's view.
  void saveCurrentPainting(const platform::Image& painting, platform::ui::View* message_over = nullptr);
  void mailCurrentPainting(const platform::Image& painting);
  void endCommandWithControlsBack();
  void showMessage(const std::string& title, const std::string& details, platform::ui::View* over = nullptr);
  std::vector<platform::ui::View*> hintViews(bool still_to_show) const;
  // A menu opening over the play panel (a sub-menu, the settings popover, the about screen) hides the panel
  // and the play-controls hint that points at it; showPlayControls brings both back.
  void hidePlayPanelUnderMenu();
  void fadeCommentOverlaysOut();
  // Fades a comment overlay out, then closes both.
  void closeCommentOverlay(platform::ui::View& overlay);
  // Fades one comment overlay out and the other in; the one that left is hidden at the end.
  void swapCommentOverlays(std::shared_ptr<platform::ui::View> SlideShowScreen::*from,
                           std::shared_ptr<platform::ui::View> SlideShowScreen::*to);
  // After an overlay's close button: both overlays hidden and the turn-off-comments box for 3 s.
  void commentOverlaysClosed();
  void releaseViews();

  SlideShowScreenServices services_;
  std::shared_ptr<Hooks> hooks_;
  // Set when the controls start fading out, cleared by the fade's completion: one fade per hide.
  bool hidingControls_ = false;
  // Counts the controls' fades out: the completion of one given up for a press does nothing.
  int32_t controlsFadeOut_ = 0;
  // A control was pressed since the controls last came up.
  bool controlsPressed_ = false;
  // The style and transition menu identifiers held back by the lock; 0 when none is.
  int32_t heldStyle_ = 0;
  int32_t heldTransition_ = 0;
  // Save, E-Mail and Post held back by the lock, in the order clicked, each with the painting on screen at
  // its click, which it acts on: the picture the change brings is not painted yet.
  struct HeldCommand {
    int32_t id = 0;
    platform::Image painting;
  };
  std::vector<HeldCommand> heldCommands_;
  // carryOutHeldChoices is carrying held commands out: a pass begun inside one of them leaves them to it.
  bool carryingOutHeld_ = false;
};

}  // namespace lumavista
