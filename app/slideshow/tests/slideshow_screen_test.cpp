// The slideshow screen over the fake engine on a virtual clock: its frames in both orientations, taps that
// show and hide the controls, the option menu's commands (style, transition, speed, save, post, mail), the
// settings popover's reactions, the caption and the comment overlays; and pictures of the screen in the
// middle of a painting with the controls up and down, landscape and portrait.
#include "app/slideshow/slideshow_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/albums/facebook_services.h"
#include "app/albums/nav_bar.h"
#include "app/albums/post_to_facebook.h"
#include "app/shell/cache.h"
#include "app/shell/tests/app_fixture.h"
#include "app/shell/window_size.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "app/slideshow/tests/slideshow_screen_fixture.h"
#include "app/slideshow/tests/timeline_test_support.h"
#include "app/testing/fake_engine.h"
#include "app/testing/screen_checks.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/fake_music_player.h"
#include "platform/services/dates.h"
#include "platform/services/fakes.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/window.h"
#include "platform/widgets/alert.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using platform::MainThreadScope;
using platform::VirtualClock;
using platform::ui::Rect;
using platform::ui::Size;
using testing::FakeEngine;

// The views of other parts of the application: plain views, and a record of what the screen asked.
class FakePeers : public SlideShowScreenPeers {
 public:
  void ShowCommentOverlays(std::shared_ptr<Comment> latest, std::vector<std::shared_ptr<Comment>> list,
                           bool showMore) override {
    shown_latest = std::move(latest);
    shown_list = std::move(list);
    show_more = showMore;
  }
  void OpenSharePanel(Rect imageFrame, const platform::Image& image) override {
    share_frame = imageFrame;
    share_image = image;
    ++shares;
  }
  void ComposeMail(MailKind kind, const platform::Image* image) override {
    mails.push_back(kind);
    if (kind == MailKind::kPicture) done.push_back("mail");
    mailed_image = image != nullptr && !image->empty();
    mailed = image != nullptr ? *image : platform::Image();
  }

  std::shared_ptr<Comment> shown_latest;
  std::vector<std::shared_ptr<Comment>> shown_list;
  bool show_more = false;
  Rect share_frame;
  platform::Image share_image;
  int shares = 0;
  std::vector<MailKind> mails;
  bool mailed_image = false;
  platform::Image mailed;  // the last picture mail's image
  std::vector<std::string> done;  // "mail" for each picture mail, and "save" for each save a RecordingAlbum made
};

// A folder album that notes each save in a list.
class RecordingAlbum : public platform::PhotoAlbum {
 public:
  RecordingAlbum(fs::path folder, std::vector<std::string>& done) : album_(std::move(folder)), done_(done) {}
  fs::path folder() const override { return album_.folder(); }
  fs::path SavePng(std::string_view base_name, std::span<const uint8_t> png) override {
    done_.push_back("save");
    return album_.SavePng(base_name, png);
  }

 private:
  platform::FolderPhotoAlbum album_;
  std::vector<std::string>& done_;
};

// The share of pure white pixels (the fake engine's bare canvas): near 1 for a painting barely begun.
double WhiteShare(const platform::Image& image) {
  if (image.empty()) return 1.0;
  int64_t white = 0;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x)
      if ((image.Pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) ++white;
  return static_cast<double>(white) / (static_cast<double>(image.width()) * image.height());
}

// Whether two images have the same size and pixels.
bool SamePixels(const platform::Image& a, const platform::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      if ((a.Pixel(x, y) & 0xFFFFFFu) != (b.Pixel(x, y) & 0xFFFFFFu)) return false;
  return true;
}

class FixedSession : public LoginSession {
 public:
  explicit FixedSession(uint64_t uid) : uid_(uid) {}
  uint64_t currentUid() const override { return uid_; }

 private:
  uint64_t uid_;
};

class FixedProbe : public platform::ConnectionProbe {
 public:
  explicit FixedProbe(bool up) : up_(up) {}
  bool IsConnectionAvailable() override { return up_; }

 private:
  bool up_;
};

class ThrowingAlbum : public platform::PhotoAlbum {
 public:
  fs::path folder() const override { return "/media/readonly"; }
  fs::path SavePng(std::string_view, std::span<const uint8_t>) override {
    throw platform::FileError("/media/readonly/x.png: cannot create a file: Read-only file system");
  }
};

class SlideShowScreenTest : public testing::SlideShowScreenFixture {
 protected:
  void SetUp() override {
    SlideShowScreenFixture::SetUp();
    Cache::cache().slideShowSettings->slideShowSources = picture_sources::kDevice;
    UsePictures(3);
    music_player = std::make_shared<platform::FakeMusicPlayer>();
  }

  // A connection and a stored login, as a post needs them.
  static void ConnectAndLogIn() {
    Cache::setConnectionProbe(std::make_shared<FixedProbe>(true));
    Cache::setLoginSession(std::make_shared<FixedSession>(42));
  }

  // The demo photographs as device pictures.
  void UsePictures(int count) {
    static const char* const kPhotos[] = {"chelsea.png", "astronaut.png", "42-24379575.png"};
    SlideShow& settings = *Cache::cache().slideShowSettings;
    settings.pictures.clear();
    for (int i = 0; i < count; ++i) {
      auto picture = std::make_shared<Picture>();
      picture->isiPadPicture = true;
      picture->pid = std::to_string(i + 1);
      picture->caption = std::string(kPhotos[i % 3]).substr(0, std::string(kPhotos[i % 3]).find('.'));
      const fs::path copy = Cache::photoLibraryPath() / (std::to_string(i + 1) + ".png");
      fs::copy_file(fs::path(TINVOLO_SOURCE_ROOT) / "resources/DemoPictures.bundle/images" / kPhotos[i % 3], copy,
                    fs::copy_options::overwrite_existing);
      picture->URL = copy.string();
      settings.pictures.push_back(picture);
    }
  }

  // Builds and shows the screen in a window of `size`, pushed onto a navigation controller when asked.
  void Show(Size size = {1024, 748}, bool login_page = false, bool with_navigation = false) {
    window.emplace(size);
    if (with_navigation) {
      navigation = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
      window->setRootViewController(navigation);
      navigation->view().setFrame(Rect(0, 0, size.width, size.height));
    }
    SlideShowScreenServices services;
    services.manager = &manager;
    services.music = MusicContext{music_player, std::make_shared<platform::MusicLibrary>(music_folder.path()),
                                  Cache::cache().appSettings};
    services.peers = peers;
    services.album = album != nullptr ? album : std::make_shared<platform::FolderPhotoAlbum>(fs::path(saved.path()) / "Saved");
    services.makeEngineBridge = [this] {
      return std::make_shared<CAutoTinvoloInterface>(FakeEngine::functions(), clock, [](std::string_view) {});
    };
    services.applicationPath = "/bundle";
    services.navigation = navigation.get();
    screen = std::make_shared<SlideShowScreen>(services);
    screen->isLoginPage = login_page;
    if (navigation != nullptr) {
      navigation->pushViewController(screen, false);
    } else {
      screen->view().setFrame(Rect(0, 0, size.width, size.height));
      window->setRootViewController(screen);
    }
    main->loop().runOnce();
  }

  CanvasController& controller() { return *screen->controller; }

  // The main loop and the virtual clock, run by the slideshow tests' one set of rules.
  bool spinUntil(const std::function<bool()>& done, double virtual_seconds = 30.0) {
    return timeline->spinUntil(done, virtual_seconds);
  }
  void spinFor(double seconds) { timeline->spinFor(seconds); }
  bool settle() { return timeline->settle(); }
  // The flight's simulated tap puts the controls away; the option menu is held up for the tick after it.
  bool finishFlyIn() {
    return timeline->finishFlyIn(
        controller(), [this] { return !screen->controlsShown(); },
        [this](bool shown) { screen->optionView->setHidden(!shown); });
  }
  // The first picture painted, its fly-in done and the controls gone again.
  void PaintFirstPicture() {
    ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 0 && !CanvasController::autoPaintRunning() &&
                                          currentPicture() != nullptr && currentPicture()->isAutoPaintComplete; }));
    ASSERT_TRUE(finishFlyIn());
    ASSERT_TRUE(spinUntil([this] { return !screen->controlsShown() && !controller().userActionInProgress.load(); }, 4.0));
  }
  // The first picture painted and the next one on its way: its painting opened in the style of the time and
  // held before its first band, the command lock taken; the controls brought up over it.
  void HoldTheNextPictureWithTheControlsUp() {
    Cache::setSlideshowControlsHintVisibility(false);
    Show();
    PaintFirstPicture();
    hold.at(0);
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
    ASSERT_TRUE(controller().userActionInProgress.load());
    ASSERT_EQ(manager.slideShowIndex, 1);
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
  }
  std::shared_ptr<Picture> currentPicture() { return screen->controller->currentPicture; }
  // With the controls brought up, a move from the play panel; the worker it starts has ended at `index`.
  void MoveWithControlsUp(const std::function<void()>& move, int32_t index) {
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
    Command(move);
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.slideShowIndex, index);
  }
  // The picture at the position is painted and no painting runs.
  bool paintedAt(int32_t index) {
    return manager.slideShowIndex == index && !CanvasController::autoPaintRunning() && currentPicture() != nullptr &&
           currentPicture()->isAutoPaintComplete;
  }
  // The share of pure black pixels in the middle quarter of the window (inside the picture, which is shown at
  // its own size), after a display pass: near 1 for a blank canvas, near 0 for a photograph or a painting.
  double BlackShare() {
    window->display();
    const platform::Image shot = window->snapshot();
    int black = 0;
    int total = 0;
    for (int32_t y = shot.height() * 3 / 8; y < shot.height() * 5 / 8; y += 4)
      for (int32_t x = shot.width() * 3 / 8; x < shot.width() * 5 / 8; x += 4, ++total)
        if ((shot.Pixel(x, y) & 0xFFFFFFu) == 0) ++black;
    const double share = static_cast<double>(black) / total;
    // A frame that looks blank is kept for a look.
    if (share > 0.2) window->writePng(testing::PanelScreen::outputPath("slideshow-blank-frame.png"));
    return share;
  }

  // How far the window is from showing `picture` where the canvas fits it: the mean difference of a
  // colour channel (0 to 255) over samples of the picture's middle half, clear of the controls. A few units
  // for the picture shown (scaled to the view), tens for another one.
  double DifferenceOnScreen(const platform::Image& picture) {
    window->display();
    const platform::Image shot = window->snapshot();
    const Canvas& canvas = *controller().canvas;
    CanvasFit fit;
    if (!ComputeCanvasFit(canvas.frame().size,
                          Size{static_cast<float>(picture.width()), static_cast<float>(picture.height())}, fit))
      return 255.0;
    double sum = 0.0;
    int samples = 0;
    for (int32_t y = picture.height() / 4; y < picture.height() * 3 / 4; y += 5) {
      for (int32_t x = picture.width() / 4; x < picture.width() * 3 / 4; x += 5) {
        const auto sx = static_cast<int32_t>(canvas.frame().origin.x + fit.xoffset + std::floor(x * fit.scaleratio));
        const auto sy = static_cast<int32_t>(canvas.frame().origin.y + fit.yoffset + std::floor(y * fit.scaleratio));
        if (sx < 0 || sy < 0 || sx >= shot.width() || sy >= shot.height()) return 255.0;
        const uint32_t a = shot.Pixel(sx, sy);
        const uint32_t b = picture.Pixel(x, y);
        for (int shift = 0; shift <= 16; shift += 8)
          sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        samples += 3;
      }
    }
    return samples > 0 ? sum / samples : 255.0;
  }

  void TapAt(platform::ui::Point p) {
    window->touchDown(p);
    window->touchUp(p);
  }
  // Taps the picture away from the panels and lets the 0.3 s animation end.
  void TapPicture() {
    TapAt({120, 200});
    spinFor(0.4);
  }
  // A command that waits for the controls to go: the virtual clock runs on by itself while it waits.
  void Command(const std::function<void()>& command) {
    clock->setMode(VirtualClock::Mode::kAutoAdvance);
    command();
    clock->setMode(VirtualClock::Mode::kManual);
  }
  void Click(int32_t id) {
    Command([this, id] { screen->menuItemClick(id); });
  }

  // The entries the option menu shows chosen in the sub-menu that main-menu entry `menu` opens (the
  // controls are up); the sub-menu is closed again.
  std::vector<int32_t> ChosenIn(int32_t menu) {
    OptionMenuButton* opener = nullptr;
    for (const auto& button : screen->optionView->menuButtons)
      if (button->item().menuID == menu) opener = button.get();
    if (opener == nullptr) return {};
    screen->ShowHideSubMenu(true, *opener);
    std::vector<int32_t> chosen;
    for (const auto& button : screen->subOptionView->menuButtons)
      if (button->isSelected()) chosen.push_back(button->item().menuID);
    screen->ShowHideSubMenu(false, *opener);
    return chosen;
  }

  size_t countLog(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    std::lock_guard<std::mutex> lock(log_mutex);
    return static_cast<size_t>(std::count(log.begin(), log.end(), std::string(line)));
  }

  // The message box over the screen (on the window's root view, in front of everything), if one shows.
  platform::ui::View* MessageBoxShown() {
    if (screen->messageBox == nullptr) return nullptr;
    const auto& box = screen->messageBox->currentView();
    return box != nullptr && box->superview() != nullptr ? box.get() : nullptr;
  }
  std::string MessageTitle() {
    auto* box = dynamic_cast<ErrorMessage*>(MessageBoxShown());
    return box != nullptr ? box->msgTitle().text() : std::string();
  }
  std::string MessageDetails() {
    auto* box = dynamic_cast<ErrorMessage*>(MessageBoxShown());
    return box != nullptr ? box->msgDetails().text() : std::string();
  }

  platform::FakeHttpClient http{[](std::function<void()> task) { task(); }};
  SlideShowManager manager{http};
  std::shared_ptr<FakePeers> peers = std::make_shared<FakePeers>();
  std::shared_ptr<platform::FakeMusicPlayer> music_player;
  std::shared_ptr<platform::PhotoAlbum> album;
};

// --- Layout ---

// The frames of the screen's elements on a 1024 x 748 landscape view and a 768 x 1004 portrait one.
TEST(SlideShowScreenLayout, FramesFollowTheViewInBothOrientations) {
  const Rect landscape(0, 0, 1024, 748);
  const Rect portrait(0, 0, 768, 1004);
  struct Case {
    ScreenElement element;
    Rect view;
    Size own;
    Rect expected;
  };
  const Size popover{300, 415};
  const Size strip{600, 46};
  const Size panel = PlayPanelController::kPanelSize;  // 560 x 160
  const Size hint = HintViewController::kBubbleSize;   // 360 x 96
  const Case cases[] = {
      {ScreenElement::kBusyIndicatorControlsHidden, landscape, {}, Rect(984, 10, 30, 30)},
      {ScreenElement::kBusyIndicatorControlsShown, landscape, {}, Rect(984, 50, 30, 30)},
      {ScreenElement::kBusyIndicatorControlsHidden, portrait, {}, Rect(728, 10, 30, 30)},
      {ScreenElement::kBusyIndicatorControlsShown, portrait, {}, Rect(728, 50, 30, 30)},
      // The comment list: (x + width − 250 − 30, height / 2 − 200, 250, 400).
      {ScreenElement::kCommentView, landscape, {}, Rect(744, 174, 250, 400)},
      {ScreenElement::kCommentView, portrait, {}, Rect(488, 302, 250, 400)},
      {ScreenElement::kCommentView, Rect(20, 0, 1024, 748), {}, Rect(764, 174, 250, 400)},
      // The settings popover: (width − popover width − 10, 64).
      {ScreenElement::kSettingView, landscape, popover, Rect(1014 - 300, 64, 300, 415)},
      {ScreenElement::kSettingView, portrait, popover, Rect(758 - 300, 64, 300, 415)},
      // The one-comment strip: centred, 50 above the bottom.
      {ScreenElement::kSingleCommentView, landscape, strip, Rect(212, 748 - 46 - 50, 600, 46)},
      {ScreenElement::kSingleCommentView, portrait, strip, Rect(84, 1004 - 46 - 50, 600, 46)},
      {ScreenElement::kPlayPanel, landscape, panel, Rect(232, 294, 560, 160)},
      {ScreenElement::kPlayPanel, portrait, panel, Rect(104, 422, 560, 160)},
      // The start panel: centred, 60 above the bottom.
      {ScreenElement::kLoginView, landscape, {400, 200}, Rect(312, 488, 400, 200)},
      // Centred with both values rounded up.
      {ScreenElement::kSharePanel, landscape, {541, 501}, Rect(242, 124, 541, 501)},
      {ScreenElement::kAboutView, portrait, {601, 301}, Rect(84, 352, 601, 301)},
      {ScreenElement::kActivityView, landscape, {121, 121}, Rect(451.5f, 313.5f, 121, 121)},
      {ScreenElement::kStyleEditor, landscape, {}, Rect(277, 244, 470, 260)},
      {ScreenElement::kStyleEditor, portrait, {}, Rect(149, 372, 470, 260)},
      {ScreenElement::kStyleEditorButton, portrait, {}, Rect(10, 50, 120, 26)},
      {ScreenElement::kProgressBar, landscape, {500, 40}, Rect(0, 708, 1024, 40)},
      {ScreenElement::kProgressBar, portrait, {500, 40}, Rect(0, 964, 768, 40)},
      {ScreenElement::kSlideshowControlsHint, landscape, hint, Rect(332, 374 - 96, 360, 96)},
      {ScreenElement::kPlayControlsHint, landscape, hint, Rect(332, 294 - 96, 360, 96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ScreenFrameRules()[static_cast<size_t>(c.element)].name) + " in " +
                 std::to_string(static_cast<int>(c.view.width())));
    const Rect got = ScreenFrame(c.element, c.view, c.own, panel);
    EXPECT_EQ(got.x(), c.expected.x());
    EXPECT_EQ(got.y(), c.expected.y());
    EXPECT_EQ(got.width(), c.expected.width());
    EXPECT_EQ(got.height(), c.expected.height());
  }
}

TEST_F(SlideShowScreenTest, TheBuiltScreenPlacesItsViewsByTheTableAndUnknownNamesGetTheZeroRectangle) {
  Show();
  EXPECT_EQ(controller().busyIndicator->frame(), Rect(984, 10, 30, 30));
  EXPECT_EQ(screen->commentView->frame(), Rect(744, 174, 250, 400));
  const Size popover = SlideShowSettingView::getSize();
  EXPECT_EQ(screen->settingView->frame(), Rect(1014 - popover.width, 64, popover.width, popover.height));
  EXPECT_EQ(screen->getRectforView("OptionView"), Rect());
  EXPECT_EQ(screen->getRectforView("Anything"), Rect());
  // The sub-views in the order they are built, canvas at the back, hidden where they start hidden.
  EXPECT_EQ(screen->view().subviews().front().get(), controller().canvas.get());
  EXPECT_TRUE(screen->optionView->hidden());
  EXPECT_TRUE(screen->subOptionView->hidden());
  EXPECT_TRUE(controller().playPanel->view().hidden());
  EXPECT_TRUE(screen->settingView->hidden());
  EXPECT_TRUE(screen->FBshareView->hidden());
  EXPECT_TRUE(screen->aboutombrix->hidden());
  EXPECT_TRUE(screen->showStyleControllerButton->hidden());
  EXPECT_EQ(controller().historyController->view().superview(), &controller().playPanel->historyView());
  ASSERT_NE(screen->pictureInfoView, nullptr);
  ASSERT_NE(NavBarHelper::settingsView(), nullptr);
  EXPECT_TRUE(NavBarHelper::settingsView()->settingsGearShown());

  // A resized window lays the screen out again: portrait.
  window->resize(Size{768, 1004});
  screen->view().setFrame(Rect(0, 0, 768, 1004));
  screen->adjustForOrientation();
  EXPECT_EQ(controller().busyIndicator->frame(), Rect(728, 10, 30, 30));
  EXPECT_EQ(screen->commentView->frame(), Rect(488, 302, 250, 400));
  EXPECT_EQ(controller().canvas->frame(), Rect(0, 0, 768, 1004));
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, TheLoginPageHasNoStyleEditorCaptionOrGearAndPlaysNoMusic) {
  Cache::cache().appSettings->MusicON = true;
  Cache::cache().appSettings->selectedSongs = {"a.ogg"};
  platform::WriteFileAtomically(fs::path(music_folder.path()) / "a.ogg", std::string_view("x"));
  Show({1024, 748}, /*login_page=*/true);
  EXPECT_EQ(screen->tinvoloStyleController, nullptr);
  EXPECT_EQ(screen->showStyleControllerButton, nullptr);
  EXPECT_EQ(screen->pictureInfoView, nullptr);
  EXPECT_EQ(NavBarHelper::settingsView(), nullptr);
  EXPECT_TRUE(music_player->queue().empty());
  EXPECT_TRUE(music_player->started.empty());
  ASSERT_NE(screen->loginView, nullptr);
  EXPECT_FALSE(screen->loginView->hidden());
  // The slideshow-controls hint never shows on the login page; a tap does nothing there.
  EXPECT_EQ(screen->slideshowControlsHintController, nullptr);
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, TheMusicPlayerGetsTheChosenSongsWithRepeatAndShuffle) {
  for (const char* name : {"a.ogg", "b.ogg"})
    platform::WriteFileAtomically(fs::path(music_folder.path()) / name, std::string_view("x"));
  AppConfig& app = *Cache::cache().appSettings;
  app.selectedSongs = {"b.ogg", "a.ogg", "missing.ogg"};
  app.repeatMusic = true;
  app.shuffleMusic = true;
  app.MusicON = true;
  Show();
  ASSERT_EQ(music_player->queue().size(), 2u);
  EXPECT_EQ(music_player->queue()[0].persistentID, "b.ogg");
  EXPECT_EQ(music_player->repeatMode(), platform::RepeatMode::kAll);
  EXPECT_EQ(music_player->shuffleMode(), platform::ShuffleMode::kSongs);
  EXPECT_EQ(music_player->playbackState(), platform::PlaybackState::kPlaying);
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, AMemoryWarningLogsTheCountWhichStartsAgainAtEachAppearance) {
  Show();
  screen->didReceiveMemoryWarning();
  screen->didReceiveMemoryWarning();
  EXPECT_EQ(countLog("CanvasController: RECEIVED MEMORY WARNING (2)!!!\n"), 1u);
  ASSERT_TRUE(settle());
  screen->viewWillDisappear(false);
  screen->viewWillAppear(false);
  screen->didReceiveMemoryWarning();
  EXPECT_EQ(countLog("CanvasController: RECEIVED MEMORY WARNING (1)!!!\n"), 2u);
  ASSERT_TRUE(settle());
}

// --- Taps ---

// A press on a control still on screen as the controls fade out by themselves (a second after a painting
// lands in the history strip) is taken, up to the fade's last frame, drawn all but transparent: the Effect
// entry opens its sub-menu, the gear the settings, the play panel's Next moves the show (and the controls
// stay), the navigation bar's back button leaves the screen.
enum class FadingControl { kEffect, kGear, kNext, kBack };
// When the press comes: a tenth of a second before the fade ends, or in its last frame.
enum class FadeMoment { kLate, kLastFrame };

class PressDuringTheFadeTest : public SlideShowScreenTest,
                               public ::testing::WithParamInterface<std::tuple<FadingControl, FadeMoment>> {};

TEST_P(PressDuringTheFadeTest, APressOnAControlAsTheControlsFadeOutIsTaken) {
  const auto [control, moment] = GetParam();
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Show({1024, 748}, false, true);
  PaintFirstPicture();
  if (HasFatalFailure()) return;
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  // Where the control is while the controls are up, in the window.
  platform::ui::View* target = nullptr;
  switch (control) {
    case FadingControl::kEffect:
      for (const auto& button : screen->optionView->menuButtons)
        if (button->item().menuID == menu_id::kEffect) target = button.get();
      break;
    case FadingControl::kGear: target = &NavBarHelper::settingsView()->settingButton(); break;
    case FadingControl::kNext: target = &controller().playPanel->nextButton(); break;
    case FadingControl::kBack: target = &navigation->navigationBar().backButton(); break;
  }
  ASSERT_NE(target, nullptr);
  ASSERT_FALSE(target->hidden());
  const Rect bounds = target->bounds();
  const platform::ui::Point at =
      target->convertPoint({bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2}, nullptr);

  // They go by themselves; the press comes late in their fade.
  Command([this] { controller().simulateTap(); });
  ASSERT_TRUE(screen->controlsHiding());
  switch (moment) {
    case FadeMoment::kLate: spinFor(platform::ui::kDefaultAnimation.duration - 0.1); break;
    case FadeMoment::kLastFrame: {
      // The frame before the fade's end draws the menu and the play panel at well under a hundredth of
      // their alpha, and the navigation bar a fraction of a pixel into the window.
      platform::ui::View& play = controller().playPanel->view();
      spinUntil([&] { return !screen->controlsHiding() || play.presentationAlpha() < 0.01f; }, 1.0);
      ASSERT_GT(play.presentationAlpha(), 0.0f);
      ASSERT_GT(screen->optionView->presentationAlpha(), 0.0f);
      break;
    }
  }
  ASSERT_TRUE(screen->controlsHiding());
  // Held as a mouse click is, until after the fade would have ended.
  window->touchDown(at);
  spinFor(0.15);
  window->touchUp(at);
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);

  if (control != FadingControl::kBack) {
    EXPECT_TRUE(screen->controlsShown());
  }
  switch (control) {
    case FadingControl::kEffect: EXPECT_FALSE(screen->subOptionView->hidden()); break;
    case FadingControl::kGear: EXPECT_FALSE(screen->settingView->hidden()); break;
    case FadingControl::kNext:
      ASSERT_TRUE(settle());
      EXPECT_EQ(manager.slideShowIndex, 1);
      break;
    case FadingControl::kBack:
      // The screen is left: the one beneath is back on top, and the screen's view out of the window.
      EXPECT_EQ(navigation->viewControllers().size(), 1u);
      EXPECT_EQ(screen->view().window(), nullptr);
      break;
  }
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(
    EffectGearNextBack, PressDuringTheFadeTest,
    ::testing::Combine(::testing::Values(FadingControl::kEffect, FadingControl::kGear, FadingControl::kNext,
                                         FadingControl::kBack),
                       ::testing::Values(FadeMoment::kLate, FadeMoment::kLastFrame)),
    [](const ::testing::TestParamInfo<std::tuple<FadingControl, FadeMoment>>& info) {
      std::string name;
      switch (std::get<0>(info.param)) {
        case FadingControl::kEffect: name = "Effect"; break;
        case FadingControl::kGear: name = "Gear"; break;
        case FadingControl::kNext: name = "Next"; break;
        case FadingControl::kBack: name = "Back"; break;
      }
      return name + (std::get<1>(info.param) == FadeMoment::kLate ? "Late" : "InTheLastFrame");
    });

TEST_F(SlideShowScreenTest, ATapTogglesTheControlsAndMovesTheBusyIndicator) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  const int32_t index = manager.slideShowIndex;
  TapPicture();
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_FLOAT_EQ(screen->optionView->alpha(), 0.8f);
  EXPECT_FALSE(controller().playPanel->view().hidden());
  EXPECT_FLOAT_EQ(controller().playPanel->view().alpha(), 1.0f);
  EXPECT_EQ(controller().busyIndicator->frame(), Rect(984, 50, 30, 30));
  // A tap on the menu leaves the controls up.
  TapAt(testing::PanelScreen::centerOf(*screen->optionView));
  spinFor(0.4);
  EXPECT_TRUE(screen->controlsShown());
  // Another tap puts them away, and the next picture starts at once.
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_TRUE(controller().playPanel->view().hidden());
  EXPECT_EQ(controller().busyIndicator->frame(), Rect(984, 10, 30, 30));
  // The worker the fade's end started makes the move; the virtual clock stands while it runs, so no tick
  // of the timer can be what moved the show.
  EXPECT_TRUE(spinUntil([&] { return manager.slideShowIndex == index + 1; }, 0.5));
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, ASimulatedTapActsAtThirtyThirtyAndNeverShowsTheHints) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  ASSERT_TRUE(screen->showPlayControlsHint);
  PaintFirstPicture();
  // A comment overlay over (30, 30) takes the simulated tap: nothing changes.
  screen->scommentView->setFrame(Rect(0, 0, 100, 100));
  screen->scommentView->setHidden(false);
  controller().simulatedTapEvent = true;
  screen->simulatedTap();
  spinFor(0.4);
  EXPECT_FALSE(screen->controlsShown());
  // Away from it the simulated tap shows the controls, without the play-controls hint.
  screen->scommentView->setFrame(Rect(200, 200, 100, 100));
  controller().simulatedTapEvent = true;
  screen->simulatedTap();
  spinFor(0.4);
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_TRUE(screen->playControlsHintController->view().hidden());
  EXPECT_FALSE(screen->playControlHintShown);
  // A finger's tap brings the hint up with the controls.
  controller().dontStartSlideshowAfterUIFadeOut = true;
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  TapPicture();
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_FALSE(screen->playControlsHintController->view().hidden());
  EXPECT_FLOAT_EQ(screen->playControlsHintController->view().alpha(), 1.0f);
  EXPECT_TRUE(screen->playControlHintShown);
  {
    // Above the history strip, not over it.
    const platform::ui::View& hint = screen->playControlsHintController->view();
    const platform::ui::View& history = controller().playPanel->historyView();
    EXPECT_FALSE(hint.convertRect(hint.bounds(), nullptr).intersects(history.convertRect(history.bounds(), nullptr)));
  }
  // The hiding tap after it was shown closes it for good.
  TapPicture();
  EXPECT_FALSE(screen->showPlayControlsHint);
  EXPECT_EQ(screen->playControlsHintController, nullptr);
  EXPECT_FALSE(Cache::getPlayControlsHintVisibility());
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, ATapInsideTheProgressBarIsIgnoredAndOneOnThePopoverClosesItAndToggles) {
  Cache::setProgressBarVisibility(true);
  Show();
  PaintFirstPicture();
  ASSERT_TRUE(controller().progressBarVisible.load());
  const Rect bar = controller().progressController->view().frame();
  EXPECT_EQ(bar.maxY(), 748);
  EXPECT_EQ(bar.width(), 1024);
  TapAt({300, bar.midY()});
  spinFor(0.4);
  EXPECT_FALSE(screen->controlsShown());
  // The popover open: a tap closes it and also shows the controls.
  screen->settingsButtonClicked();
  spinFor(0.4);
  EXPECT_FALSE(screen->settingView->hidden());
  TapAt({100, 400});
  spinFor(0.4);
  EXPECT_TRUE(screen->settingView->hidden());
  EXPECT_TRUE(screen->controlsShown());
  ASSERT_TRUE(settle());
}

// The settings popover, open with the controls up, lies in front and leaves every main-menu button
// (among them "Save & Share", right under it in landscape) uncovered, in landscape and in portrait: its
// background ends above the menu, and the buttons look the same with the popover open and closed.
TEST_F(SlideShowScreenTest, TheSettingsPopoverLiesInFrontAndLeavesTheMainMenuFree) {
  for (const Size size : {Size{1024, 748}, Size{768, 1004}}) {
    SCOPED_TRACE(size.width);
    TearDown();
    SetUp();
    Cache::setSlideshowControlsHintVisibility(false);
    Cache::setPlayControlsHintVisibility(false);
    Show(size);
    PaintFirstPicture();
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
    window->display();
    const platform::Image closed = window->snapshot();
    screen->settingsButtonClicked();
    spinFor(0.4);
    ASSERT_FALSE(screen->settingView->hidden());
    window->display();
    const platform::Image open = window->snapshot();
    const Rect popover = screen->settingView->convertRect(screen->settingView->bounds(), nullptr);
    EXPECT_EQ(popover.minY(), 64);
    EXPECT_TRUE(testing::ViewsDrawnOver(*screen->settingView).empty());
    // The background (the popover less its 15-point foot, where it draws nothing).
    const Rect drawn(popover.x(), popover.y(), popover.width(), popover.height() - 15);
    ASSERT_FALSE(screen->optionView->menuButtons.empty());
    for (auto const& button : screen->optionView->menuButtons) {
      const Rect frame = button->convertRect(button->bounds(), nullptr);
      EXPECT_FALSE(frame.intersects(drawn)) << button->item().text << " at " << frame.x() << ", " << frame.y();
      int changed = 0;
      for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); ++y)
        for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); ++x)
          if (closed.Pixel(x, y) != open.Pixel(x, y)) ++changed;
      EXPECT_EQ(changed, 0) << button->item().text;
    }
    ASSERT_TRUE(settle());
  }
}

TEST_F(SlideShowScreenTest, TheSlideshowControlsHintShowsOnceAndGoesWithTheFirstTapOrAfterFiftySeconds) {
  Show();
  ASSERT_NE(screen->slideshowControlsHintController, nullptr);
  const Rect hint = screen->slideshowControlsHintController->view().frame();
  EXPECT_EQ(hint, Rect(332, 374 - 96, 360, 96));
  spinFor(SlideShowScreen::kSlideshowControlsHintSeconds + 0.5);
  EXPECT_EQ(screen->slideshowControlsHintController, nullptr);
  EXPECT_FALSE(Cache::getSlideshowControlsHintVisibility());
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, SubMenusTakeTheirItemsByIdentifierAndKeepThemForOthers) {
  Show();
  PaintFirstPicture();
  TapPicture();
  const SlideShow& settings = *Cache::cache().slideShowSettings;
  OptionMenuButton* style_button = nullptr;
  for (const auto& button : screen->optionView->menuButtons)
    if (button->item().menuID == menu_id::kEffect) style_button = button.get();
  ASSERT_NE(style_button, nullptr);
  screen->ShowHideSubMenu(true, *style_button);
  EXPECT_FALSE(screen->subOptionView->hidden());
  EXPECT_EQ(screen->subOptionView->menuItems.size(), settings.paintStyles.size());
  EXPECT_TRUE(controller().playPanel->view().hidden());
  auto other = std::make_shared<MenuItem>();
  other->menuID = 9;
  OptionMenuButton unknown(other);
  screen->ShowHideSubMenu(true, unknown);
  EXPECT_EQ(screen->subOptionView->optionMenuButtonID, 9);
  EXPECT_EQ(screen->subOptionView->menuItems.size(), settings.paintStyles.size());
  screen->ShowHideSubMenu(false, unknown);
  EXPECT_TRUE(screen->subOptionView->hidden());
  // Save & Share offers Post only with a Facebook server.
  auto save_share = std::make_shared<MenuItem>();
  save_share->menuID = menu_id::kSaveShare;
  OptionMenuButton share_button(save_share);
  const auto ids = [this] {
    std::vector<int32_t> shown;
    for (const auto& item : screen->subOptionView->menuItems) shown.push_back(item->menuID);
    return shown;
  };
  screen->ShowHideSubMenu(true, share_button);
  EXPECT_EQ(ids(), (std::vector<int32_t>{menu_id::kPost, menu_id::kEmail, menu_id::kSave}));
  platform::FacebookSessions no_server(std::make_shared<platform::FacebookSession>("", ""),
                                       platform::FacebookSessionStore(""), false, platform::FacebookLoginSettings{});
  auto services = std::make_shared<FacebookServices>();
  services->sessions = &no_server;
  FacebookServices::install(services);
  screen->ShowHideSubMenu(true, share_button);
  EXPECT_EQ(ids(), (std::vector<int32_t>{menu_id::kEmail, menu_id::kSave}));
  FacebookServices::install(nullptr);
  ASSERT_TRUE(settle());
}

// The play-controls hint points at the play panel: a sub-menu, the settings popover or the about screen that
// opens over them hides it with the panel, so its text never shows through the translucent panels (Effect
// and Music reach down over it); it comes back with the play panel. Writes slideshow-hint-effect-menu.png.
TEST_F(SlideShowScreenTest, ThePlayControlsHintGivesWayToAMenuThatOpensOverIt) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  ASSERT_NE(screen->playControlsHintController, nullptr);
  platform::ui::View& hint = screen->playControlsHintController->view();
  ASSERT_FALSE(hint.hidden());
  const Rect hint_frame = hint.convertRect(hint.bounds(), nullptr);
  bool some_menu_reaches_the_hint = false;
  ASSERT_FALSE(screen->optionView->menuButtons.empty());
  for (size_t i = 0; i < screen->optionView->menuButtons.size(); ++i) {
    OptionMenuButton& button = *screen->optionView->menuButtons[i];
    SCOPED_TRACE(button.item().text);
    const Rect at = button.convertRect(button.bounds(), nullptr);
    TapAt({at.midX(), at.midY()});
    spinFor(0.4);
    ASSERT_FALSE(screen->subOptionView->hidden());
    const Rect menu = screen->subOptionView->convertRect(screen->subOptionView->bounds(), nullptr);
    some_menu_reaches_the_hint = some_menu_reaches_the_hint || menu.intersects(hint_frame);
    EXPECT_TRUE(hint.hidden());
    if (button.item().menuID == menu_id::kEffect) {
      window->display();
      window->writePng(testing::PanelScreen::outputPath("slideshow-hint-effect-menu.png"));
    }
    TapAt({at.midX(), at.midY()});  // the same button closes its sub-menu
    spinFor(0.4);
    ASSERT_TRUE(screen->subOptionView->hidden());
    screen->showPlayControls();
    spinFor(0.4);
    EXPECT_FALSE(hint.hidden());
    EXPECT_FLOAT_EQ(hint.alpha(), 1.0f);
  }
  EXPECT_TRUE(some_menu_reaches_the_hint);
  screen->settingsButtonClicked();
  spinFor(0.4);
  EXPECT_TRUE(hint.hidden());
  EXPECT_TRUE(screen->playControlHintShown) << "hidden, not closed";
  ASSERT_TRUE(settle());
}

// In the smallest window the application allows (landscape), the screen still lays out: with the controls
// up, the main menu, the play panel, every sub-menu (the music picker, the tallest panel, among them), the
// settings popover and the style editor lie whole inside the window below the navigation bar, the play
// panel clear of the main menu and the progress bar along the window's foot. Writes slideshow-minimum.png
// and slideshow-minimum-music.png.
TEST_F(SlideShowScreenTest, TheSmallestWindowLaysTheScreenOut) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Cache::setProgressBarVisibility(true);
  const Size size = kMinimumWindowSize;
  Show(size, false, /*with_navigation=*/true);
  PaintFirstPicture();
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  const Rect below_bar(0, platform::ui::NavigationController::kBarHeight, size.width,
                       size.height - platform::ui::NavigationController::kBarHeight);
  const auto on_screen = [](const platform::ui::View& view) { return view.convertRect(view.bounds(), nullptr); };
  const auto expect_inside = [&](const platform::ui::View& view, const std::string& what) {
    const Rect r = on_screen(view);
    EXPECT_TRUE(below_bar.contains(r)) << what << " at " << r.x() << ", " << r.y() << ", " << r.width() << " x "
                                       << r.height();
  };
  const platform::ui::View& play = controller().playPanel->view();
  expect_inside(*screen->optionView, "the main menu");
  expect_inside(play, "the play panel");
  EXPECT_FALSE(on_screen(play).intersects(on_screen(*screen->optionView)));
  ASSERT_NE(controller().progressController, nullptr);
  const Rect bar = on_screen(controller().progressController->view());
  EXPECT_EQ(bar.maxY(), size.height);
  EXPECT_EQ(bar.width(), size.width);
  EXPECT_FALSE(bar.intersects(on_screen(*screen->optionView)));
  window->display();
  window->writePng(testing::PanelScreen::outputPath("slideshow-minimum.png"));

  for (size_t i = 0; i < screen->optionView->menuButtons.size(); ++i) {
    OptionMenuButton& button = *screen->optionView->menuButtons[i];
    const Rect at = on_screen(button);
    TapAt({at.midX(), at.midY()});
    spinFor(0.4);
    ASSERT_FALSE(screen->subOptionView->hidden()) << button.item().text;
    expect_inside(*screen->subOptionView, button.item().text);
    if (button.item().menuID == menu_id::kMusic) {
      screen->subOptionView->CellClicked(0);  // the song list: the music picker's panel
      spinFor(0.4);
      expect_inside(*screen->subOptionView, "the music picker");
      window->display();
      window->writePng(testing::PanelScreen::outputPath("slideshow-minimum-music.png"));
    }
    TapAt({at.midX(), at.midY()});
    spinFor(0.4);
  }
  screen->settingsButtonClicked();
  spinFor(0.4);
  expect_inside(*screen->settingView, "the settings popover");
  screen->HideSettingView();
  spinFor(0.4);
  screen->showStyleControllerButtonClicked();
  expect_inside(*screen->tinvoloStyleController, "the style editor");
  screen->showStyleControllerButtonClicked();
  ASSERT_TRUE(settle());
}

// --- Commands ---

TEST_F(SlideShowScreenTest, AStyleChangeRepaintsTheCurrentPictureAndWithSimpleOnlyStoresIt) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  const size_t paintings = engine.calls().size();
  const int32_t index = manager.slideShowIndex;
  // The style already chosen: nothing at all, not even a tap.
  TapPicture();
  screen->menuItemClick(menu_id::kOil);
  spinFor(0.4);
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_EQ(engine.calls().size(), paintings);
  // Another style: the controls go and the same picture is painted again in it. The controls fade out
  // while the painting is held, as a painting outlasts the fade in the application: the fade's end comes
  // while the painting runs, so it starts no tick.
  hold.at(1);
  screen->menuItemClick(menu_id::kModern);
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  EXPECT_FALSE(screen->controlsShown());
  hold.letGo();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(finishFlyIn());
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, menu_id::kModern);
  EXPECT_EQ(manager.slideShowIndex, index);
  EXPECT_GT(engine.calls().size(), paintings);
  EXPECT_EQ(engine.lastPaintStyle(), 3);

  // With the simple transition the choice is stored and nothing is painted.
  Cache::cache().slideShowSettings->selectedTransition = menu_id::kSimpleTransition;
  controller().StopSlideShowTimer();
  const size_t before = engine.calls().size();
  controller().userActionInProgress.store(false);
  screen->menuItemClick(menu_id::kImpressionist);
  spinFor(0.5);
  ASSERT_TRUE(settle());
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, menu_id::kImpressionist);
  EXPECT_EQ(engine.calls().size(), before);
}

// The repaint of a style change can end before the controls have faded out (a small picture, a fast
// machine). The controls fade out once, from the menu's tap: the play path's tap finds them going. The
// fade's end then starts no tick, so the show stays on the repainted picture; the next comes a tick later,
// as after any painting.
TEST_F(SlideShowScreenTest, AStyleChangeWhoseRepaintEndsWithinTheFadeStaysOnTheRepaintedPicture) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  const int32_t index = manager.slideShowIndex;
  const std::shared_ptr<Picture> picture = currentPicture();
  auto paintings = [this] {
    const std::vector<std::string> calls = engine.calls();
    return std::count(calls.begin(), calls.end(), "paint");
  };
  // Every hide of the controls logs this line once.
  auto hides = [this] {
    std::lock_guard<std::mutex> lock(log_mutex);
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.starts_with("Value of showPlayControls: "); });
  };
  const auto before = paintings();
  const auto hides_before = hides();
  const auto start = clock->now();

  screen->menuItemClick(menu_id::kModern);
  // The virtual clock stands while the worker paints: the repaint is over within the fade.
  ASSERT_TRUE(settle());
  ASSERT_LT(clock->now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(paintings(), before + 1);
  EXPECT_EQ(engine.lastPaintStyle(), 3);
  EXPECT_EQ(hides(), hides_before + 1);
  // Still fading, not cut short by a second fade's replacing the first.
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_TRUE(screen->optionView->isAnimating());

  spinFor(platform::ui::kDefaultAnimation.duration + 0.2);
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_EQ(hides(), hides_before + 1);
  // The repainted picture stays: no move, no painting started by the fade's end.
  spinFor(1.0);
  EXPECT_EQ(manager.slideShowIndex, index);
  EXPECT_EQ(currentPicture(), picture);
  EXPECT_EQ(paintings(), before + 1);
  EXPECT_FALSE(testing::Timeline::workerRunning());
  // The busy indicator went where the hide took it.
  EXPECT_EQ(controller().busyIndicator->frame(),
            ScreenFrame(ScreenElement::kBusyIndicatorControlsHidden, screen->view().frame()));
  // The timer the repaint's end started carries the show on.
  EXPECT_TRUE(spinUntil([&] { return manager.slideShowIndex == index + 1; },
                        Cache::cache().slideShowSettings->repeatRate + 1.0));
  ASSERT_TRUE(settle());
}

// A style chosen while the next picture loads: the menu shows it at once and the controls go; once the change
// is done that picture is painted again in it, and stays the show's.
TEST_F(SlideShowScreenTest, AStyleChosenDuringAPictureChangeIsTheStyleOfTheNextPaintingAndTheMenuShowsIt) {
  HoldTheNextPictureWithTheControlsUp();
  if (HasFatalFailure()) return;
  const int32_t index = manager.slideShowIndex;
  const int oil = engine.lastPaintStyle();
  auto paintings = [this] {
    const std::vector<std::string> calls = engine.calls();
    return std::count(calls.begin(), calls.end(), "paint");
  };
  const auto held_paintings = paintings();
  screen->menuItemClick(menu_id::kModern);
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, menu_id::kModern);
  EXPECT_EQ(ChosenIn(menu_id::kEffect), std::vector<int32_t>{menu_id::kModern});
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_EQ(countLog("User action in progress!\n"), 0u);

  hold.letGo();
  ASSERT_TRUE(settle());
  // Painted again in the chosen style, once, before the show moves on.
  EXPECT_TRUE(spinUntil([&] { return paintedAt(index) && engine.lastPaintStyle() != oil; }, 2.0));
  EXPECT_EQ(engine.lastPaintStyle(), 3);
  EXPECT_EQ(paintings(), held_paintings + 1);
  EXPECT_EQ(engine.bandsPainted(), engine.bands);
  ASSERT_TRUE(finishFlyIn());
  TapPicture();
  EXPECT_EQ(ChosenIn(menu_id::kEffect), std::vector<int32_t>{menu_id::kModern});
  ASSERT_TRUE(settle());
}

// The neighbour: a transition chosen then is also kept and carried out once the change is done (simple:
// the painting under way stops and the photograph stays).
TEST_F(SlideShowScreenTest, ATransitionChosenDuringAPictureChangeIsCarriedOutAfterIt) {
  HoldTheNextPictureWithTheControlsUp();
  if (HasFatalFailure()) return;
  const int32_t index = manager.slideShowIndex;
  screen->menuItemClick(menu_id::kSimpleTransition);
  EXPECT_EQ(ChosenIn(menu_id::kStyle), std::vector<int32_t>{menu_id::kSimpleTransition});
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  EXPECT_FALSE(screen->controlsShown());
  hold.letGo();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(spinUntil([this] { return !controller().userActionInProgress.load(); }, 2.0));
  EXPECT_EQ(manager.slideShowIndex, index);
  ASSERT_NE(currentPicture(), nullptr);
  EXPECT_FALSE(currentPicture()->isAutoPaintComplete);
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedTransition, menu_id::kSimpleTransition);
  EXPECT_EQ(countLog("User action in progress!\n"), 0u);
}

// Save, E-Mail and Post clicked during a picture change are held as a style is: the controls go at once,
// and the command is carried out once the change is done.
class HeldCommandTest : public SlideShowScreenTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HeldCommandTest, ACommandClickedDuringAPictureChangeIsCarriedOutAfterIt) {
  const int32_t id = GetParam();
  ConnectAndLogIn();
  HoldTheNextPictureWithTheControlsUp();
  if (HasFatalFailure()) return;
  Click(id);
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_FALSE(fs::exists(fs::path(saved.path()) / "Saved"));
  EXPECT_TRUE(peers->mails.empty());
  EXPECT_EQ(peers->shares, 0);

  // The clock runs on by itself meanwhile: bounded in real time only, as the painting is slow or fast.
  clock->setMode(VirtualClock::Mode::kAutoAdvance);
  hold.letGo();
  const bool carried_out = spinUntil([&] {
    switch (id) {
      case menu_id::kSave: return MessageTitle() == "Photo saved!";
      case menu_id::kEmail: return !peers->mails.empty();
      default: return peers->shares == 1;
    }
  }, 0.0);
  clock->setMode(VirtualClock::Mode::kManual);
  ASSERT_TRUE(carried_out);
  EXPECT_EQ(manager.slideShowIndex, 1);
  switch (id) {
    case menu_id::kSave:
      EXPECT_EQ(platform::ListFolder(fs::path(saved.path()) / "Saved").size(), 1u);
      break;
    case menu_id::kEmail:
      EXPECT_EQ(peers->mails, std::vector<MailKind>{MailKind::kPicture});
      EXPECT_TRUE(peers->mailed_image);
      break;
    default:
      EXPECT_FALSE(screen->FBshareView->hidden());
      screen->FBshareView->setHidden(true);
      Command([this] { screen->FBErrorImagePost(); });
      break;
  }
  EXPECT_EQ(countLog("User action in progress!\n"), 0u);
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(SaveEmailPost, HeldCommandTest,
                         ::testing::Values(menu_id::kSave, menu_id::kEmail, menu_id::kPost),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == menu_id::kSave    ? std::string("Save")
                                  : info.param == menu_id::kEmail ? std::string("EMail")
                                                                  : std::string("Post");
                         });

// What Save, E-Mail and Post clicked during a picture change give: the finished painting on screen at the
// click, the one the change leaves (not the new picture's canvas, barely begun when the command is carried
// out), wherever in the change the click lands; and the new picture's painting is not cut short by the
// command: it reaches its own end.
enum class ChangeMoment { kStart, kMiddle, kLastFrame };

// What Save, E-Mail and Post give, and whether a painting was cut short.
class CommandOutcomeTest : public SlideShowScreenTest {
 protected:
  // The picture the command gave: the saved file, the mail's image or the share panel's.
  platform::Image Produced(int32_t id) {
    switch (id) {
      case menu_id::kSave: {
        const auto files = platform::ListFolder(fs::path(saved.path()) / "Saved");
        if (files.size() != 1) return {};
        return platform::DecodeImageFile(fs::path(saved.path()) / "Saved" / files.front().name);
      }
      case menu_id::kEmail: return peers->mailed;
      default: return peers->share_image;
    }
  }
  bool CarriedOut(int32_t id) {
    switch (id) {
      case menu_id::kSave: return MessageTitle() == "Photo saved!";
      case menu_id::kEmail: return !peers->mails.empty();
      default: return peers->shares == 1;
    }
  }
  bool PaintedWhole(int32_t position) {
    return Cache::cache().slideShowSettings->pictures[static_cast<size_t>(position)]->isAutoPaintComplete &&
           !CanvasController::autoPaintRunning();
  }
  static platform::Image KeptPainting(int32_t position) {
    return platform::DecodeImageFile(Cache::documentsPath() / SlideShowManager::PaintingFileName(position));
  }
  // The show after its first painting, logged in (a Post needs it), the controls' hint put away.
  void ShowTheFirstPaintingLoggedIn() {
    ConnectAndLogIn();
    Cache::setSlideshowControlsHintVisibility(false);
    Show();
    PaintFirstPicture();
  }
  // Whether the command is carried out, the clock running on by itself meanwhile (`then` runs once it does):
  // bounded in real time only, as the painting is slow or fast.
  bool CarriedOutWithTheClockRunning(int32_t id, const std::function<void()>& then = nullptr) {
    clock->setMode(VirtualClock::Mode::kAutoAdvance);
    if (then) then();
    const bool carried_out = spinUntil([&] { return CarriedOut(id); }, 0.0);
    clock->setMode(VirtualClock::Mode::kManual);
    return carried_out;
  }
  // A Post's share panel closed and the post given up, as the user would.
  void GiveUpThePost(int32_t id) {
    if (id != menu_id::kPost) return;
    screen->FBshareView->setHidden(true);
    Command([this] { screen->FBErrorImagePost(); });
  }
};

class HeldCommandPaintingTest : public CommandOutcomeTest,
                                public ::testing::WithParamInterface<std::tuple<int32_t, ChangeMoment>> {};

TEST_P(HeldCommandPaintingTest, TheCommandGivesTheFinishedPaintingAndTheNewOneIsPaintedWhole) {
  const int32_t id = std::get<0>(GetParam());
  const ChangeMoment moment = std::get<1>(GetParam());
  ShowTheFirstPaintingLoggedIn();
  if (HasFatalFailure()) return;
  const platform::Image outgoing = KeptPainting(0);
  ASSERT_LT(WhiteShare(outgoing), 0.2);

  // The next tick takes the lock and starts the change; the click lands at its start (the first picture
  // still on screen), half way through the cross-fade to the new photograph, or at its last frame (the
  // new painting about to lay its first band).
  if (moment == ChangeMoment::kLastFrame) hold.at(0);
  ASSERT_TRUE(spinUntil([this] { return controller().userActionInProgress.load(); }));
  const Canvas& canvas = *controller().canvas;
  if (moment == ChangeMoment::kMiddle) {
    ASSERT_TRUE(spinUntil([&] { return !canvas.isAnimationCompleted(); }));
    spinFor(platform::ui::kCrossFadeAnimation.duration / 2);
    ASSERT_FALSE(canvas.isAnimationCompleted());
  }
  if (moment == ChangeMoment::kLastFrame) {
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  }
  ASSERT_TRUE(controller().userActionInProgress.load());
  TapAt({120, 200});
  ASSERT_TRUE(screen->controlsShown());
  Click(id);

  // The command waits for the controls' fade on the clock.
  ASSERT_TRUE(CarriedOutWithTheClockRunning(id, [this] { hold.letGo(); }));
  const platform::Image produced = Produced(id);
  EXPECT_LT(WhiteShare(produced), 0.2);
  EXPECT_TRUE(SamePixels(produced, outgoing)) << "the command gave a " << produced.width() << " x "
                                              << produced.height() << " picture, " << WhiteShare(produced) * 100
                                              << " % white, not the finished painting on screen at the click";
  GiveUpThePost(id);

  // The new picture is painted to its own end: every band of it, none stopped. Controls brought back over
  // a picture that waits for them to go are put away as the user would.
  const bool painted = spinUntil([&] {
    if (PaintedWhole(1)) return true;
    if (screen->controlsShown() && !screen->controlsHiding() && !CanvasController::autoPaintRunning())
      screen->simulatedTap();
    return false;
  });
  ASSERT_TRUE(painted);
  EXPECT_EQ(engine.bandsPainted(), engine.bands);
  EXPECT_EQ(controller().stopReason.load(), kStopFinished);
  EXPECT_LT(WhiteShare(KeptPainting(1)), 0.2);
  EXPECT_EQ(countLog("User action in progress!\n"), 0u);
  ASSERT_TRUE(settle());
}

// A command's name in a test's name.
std::string CommandName(int32_t id) {
  return id == menu_id::kSave ? "Save" : id == menu_id::kEmail ? "EMail" : "Post";
}

INSTANTIATE_TEST_SUITE_P(
    SaveEmailPostThroughAChange, HeldCommandPaintingTest,
    ::testing::Combine(::testing::Values(menu_id::kSave, menu_id::kEmail, menu_id::kPost),
                       ::testing::Values(ChangeMoment::kStart, ChangeMoment::kMiddle, ChangeMoment::kLastFrame)),
    [](const ::testing::TestParamInfo<std::tuple<int32_t, ChangeMoment>>& info) {
      const int32_t id = std::get<0>(info.param);
      const ChangeMoment moment = std::get<1>(info.param);
      return CommandName(id) +
             (moment == ChangeMoment::kStart ? "AtItsStart" : moment == ChangeMoment::kMiddle ? "InItsMiddle" : "AtItsLastFrame");
    });

// After Next stops a painting, the photograph of the picture it brings stands unpainted under the controls:
// Save, E-Mail and Post give the painting Next stopped, which was on screen at the click (at the change's
// start, while the cross-fade leaves it, and after it), never that photograph.
enum class AfterNext { kChangeStart, kChangeMiddle, kChangeOver };

class CommandAfterNextTest : public CommandOutcomeTest,
                             public ::testing::WithParamInterface<std::tuple<int32_t, AfterNext>> {};

TEST_P(CommandAfterNextTest, TheCommandGivesThePaintingNextStoppedNotTheNewPhotograph) {
  const int32_t id = std::get<0>(GetParam());
  const AfterNext moment = std::get<1>(GetParam());
  Cache::setPlayControlsHintVisibility(false);
  ShowTheFirstPaintingLoggedIn();
  if (HasFatalFailure()) return;
  // The second picture's painting under way, three of its bands on screen.
  hold.at(3);
  ASSERT_TRUE(spinUntil([this] { return hold.held() && !controller().userActionInProgress.load(); }));
  ASSERT_EQ(manager.slideShowIndex, 1);
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());

  screen->nextButtonClicked();
  // The change holds the lock until its worker has shown the new photograph (it waits for the main loop).
  ASSERT_TRUE(controller().userActionInProgress.load());
  const Canvas& canvas = *controller().canvas;
  if (moment != AfterNext::kChangeStart) {
    ASSERT_TRUE(spinUntil([this] { return !controller().userActionInProgress.load(); }));
    ASSERT_EQ(manager.slideShowIndex, 2);
    ASSERT_FALSE(canvas.isAnimationCompleted());
    if (moment == AfterNext::kChangeMiddle) spinFor(platform::ui::kCrossFadeAnimation.duration / 2);
    if (moment == AfterNext::kChangeOver) {
      ASSERT_TRUE(spinUntil([&] { return canvas.isAnimationCompleted(); }));
    }
    ASSERT_TRUE(screen->controlsShown());
  }
  const platform::Image stopped = KeptPainting(1);
  ASSERT_GT(WhiteShare(stopped), 0.3);  // stopped part way: its lower bands are bare

  Click(id);
  ASSERT_TRUE(CarriedOutWithTheClockRunning(id));
  ASSERT_EQ(manager.slideShowIndex, 2);
  const platform::Image photograph = controller().canvas->source();
  ASSERT_FALSE(currentPicture()->isAutoPaintComplete);
  const platform::Image produced = Produced(id);
  EXPECT_FALSE(SamePixels(produced, photograph)) << "the command gave the new photograph, unpainted";
  EXPECT_TRUE(SamePixels(produced, stopped)) << "the command gave a " << produced.width() << " x "
                                             << produced.height() << " picture, not the painting Next stopped";
  GiveUpThePost(id);
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(
    SaveEmailPost, CommandAfterNextTest,
    ::testing::Combine(::testing::Values(menu_id::kSave, menu_id::kEmail, menu_id::kPost),
                       ::testing::Values(AfterNext::kChangeStart, AfterNext::kChangeMiddle, AfterNext::kChangeOver)),
    [](const ::testing::TestParamInfo<std::tuple<int32_t, AfterNext>>& info) {
      const int32_t id = std::get<0>(info.param);
      const AfterNext moment = std::get<1>(info.param);
      return CommandName(id) +
             (moment == AfterNext::kChangeStart    ? "AtTheChangesStart"
              : moment == AfterNext::kChangeMiddle ? "InItsMiddle"
                                                   : "AfterIt");
    });

// A photograph Next passed over before any painting of it began is kept as that position's picture (and
// thumbnail), but it is no painting: shown again by Previous or from the history strip, Save gives the last
// painting instead.
TEST_F(CommandOutcomeTest, APhotographNextPassedOverIsNoPaintingWhenShownAgain) {
  enum class Back { kPrevious, kHistoryStrip };
  for (const Back back : {Back::kPrevious, Back::kHistoryStrip}) {
    SCOPED_TRACE(back == Back::kPrevious ? "Previous" : "history strip");
    TearDown();
    SetUp();
    fs::remove_all(fs::path(saved.path()) / "Saved");
    UsePictures(4);
    Cache::setSlideshowControlsHintVisibility(false);
    Cache::setPlayControlsHintVisibility(false);
    Show();
    PaintFirstPicture();
    if (HasFatalFailure()) return;
    hold.at(3);
    ASSERT_TRUE(spinUntil([this] { return hold.held() && !controller().userActionInProgress.load(); }));
    // Next stops the second painting; Next again passes the third picture over, unpainted.
    MoveWithControlsUp([this] { screen->nextButtonClicked(); }, 2);
    const platform::Image stopped = KeptPainting(1);
    Command([this] { screen->nextButtonClicked(); });
    ASSERT_TRUE(settle());
    ASSERT_EQ(manager.slideShowIndex, 3);
    ASSERT_TRUE(Cache::cache().slideShowSettings->pictures[2]->isAutoPaintComplete);
    const platform::Image passed_over = KeptPainting(2);

    if (back == Back::kPrevious) {
      Command([this] { screen->previousButtonClicked(); });
    } else {
      std::shared_ptr<HistoryThumbnailView> thumbnail;
      for (const auto& each : controller().historyController->thumbnailArray())
        if (each->slideShowIndex() == 2) thumbnail = each;
      ASSERT_NE(thumbnail, nullptr);
      Command([&] { controller().historyThumbnailTapped(2, *thumbnail); });
    }
    ASSERT_TRUE(settle());
    ASSERT_EQ(manager.slideShowIndex, 2);
    ASSERT_TRUE(SamePixels(controller().canvas->source(), passed_over));
    if (!screen->controlsShown()) TapPicture();
    Click(menu_id::kSave);
    ASSERT_EQ(MessageTitle(), "Photo saved!");
    const platform::Image produced = Produced(menu_id::kSave);
    EXPECT_FALSE(SamePixels(produced, passed_over)) << "Save gave the photograph Next passed over";
    EXPECT_TRUE(SamePixels(produced, stopped));
    ASSERT_TRUE(settle());
  }
}

// The simple transition shows the photographs as they are: Save gives the one on screen.
TEST_F(CommandOutcomeTest, WithTheSimpleTransitionSaveGivesThePhotographShown) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::cache().slideShowSettings->selectedTransition = menu_id::kSimpleTransition;
  Show();
  ASSERT_TRUE(spinUntil([this] {
    return manager.slideShowIndex == 0 && !controller().userActionInProgress.load() &&
           !controller().canvas->source().empty();
  }));
  const platform::Image shown = controller().canvas->source();
  TapPicture();
  Click(menu_id::kSave);
  ASSERT_EQ(MessageTitle(), "Photo saved!");
  EXPECT_TRUE(SamePixels(Produced(menu_id::kSave), shown));
  ASSERT_TRUE(settle());
}

// Two commands held in one picture change are both carried out, in the order clicked, each with the
// painting on screen at its click.
TEST_F(CommandOutcomeTest, TwoCommandsHeldInOneChangeAreBothCarriedOutInOrder) {
  const std::vector<int32_t> orders[] = {{menu_id::kSave, menu_id::kEmail}, {menu_id::kEmail, menu_id::kSave}};
  for (const std::vector<int32_t>& order : orders) {
    SCOPED_TRACE(order.front() == menu_id::kSave ? "Save, E-Mail" : "E-Mail, Save");
    TearDown();
    SetUp();
    fs::remove_all(fs::path(saved.path()) / "Saved");
    peers = std::make_shared<FakePeers>();
    album = std::make_shared<RecordingAlbum>(fs::path(saved.path()) / "Saved", peers->done);
    Cache::setSlideshowControlsHintVisibility(false);
    Show();
    PaintFirstPicture();
    if (HasFatalFailure()) return;
    const platform::Image outgoing = KeptPainting(0);
    hold.at(0);
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
    ASSERT_TRUE(controller().userActionInProgress.load());
    for (const int32_t id : order) {
      TapPicture();
      ASSERT_TRUE(screen->controlsShown());
      Click(id);
      spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
      ASSERT_FALSE(screen->controlsShown());
    }
    clock->setMode(VirtualClock::Mode::kAutoAdvance);
    hold.letGo();
    // Both are carried out as the change ends, long before the new painting does.
    const bool carried_out = spinUntil([&] { return peers->done.size() == 2 || PaintedWhole(1); }, 0.0) &&
                             peers->done.size() == 2;
    clock->setMode(VirtualClock::Mode::kManual);
    ASSERT_TRUE(carried_out) << peers->done.size() << " of the two commands carried out";
    const std::vector<std::string> expected = order.front() == menu_id::kSave
                                                  ? std::vector<std::string>{"save", "mail"}
                                                  : std::vector<std::string>{"mail", "save"};
    EXPECT_EQ(peers->done, expected);
    EXPECT_TRUE(SamePixels(Produced(menu_id::kSave), outgoing));
    EXPECT_TRUE(SamePixels(Produced(menu_id::kEmail), outgoing));
    EXPECT_EQ(countLog("User action in progress!\n"), 0u);
    ASSERT_TRUE(settle());
  }
}

// A command held in a picture change when the user leaves ("Back to Albums") before the change ends: Save and
// E-Mail are carried out as the screen is left, with the painting taken at the click; a Post, whose panel
// is the screen's, is not, and a message says so. The program's end drops them with one log line.
struct LeftCase {
  const char* name;
  int32_t id;
  bool program_ends;
  friend void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }
};

class HeldCommandLeftTest : public CommandOutcomeTest, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(HeldCommandLeftTest, AHeldCommandIsCarriedOutOrSaidToBeDropped) {
  const LeftCase& c = GetParam();
  ConnectAndLogIn();
  HoldTheNextPictureWithTheControlsUp();
  if (HasFatalFailure()) return;
  const platform::Image outgoing = KeptPainting(0);
  Click(c.id);
  ASSERT_TRUE(controller().userActionInProgress.load());
  // Left with the clock standing: the message of a command carried out is seen before it closes itself.
  if (c.program_ends) {
    screen->dropHeldCommands();
    controller().releaseResources();
  } else {
    screen->SlideShowSettingViewShowAlbumClicked();
  }
  const fs::path folder = fs::path(saved.path()) / "Saved";
  if (c.program_ends) {
    const std::string name = c.id == menu_id::kSave ? "Save" : c.id == menu_id::kEmail ? "E-Mail" : "Post";
    EXPECT_EQ(countLog("Not carried out, the program ended during the picture change they waited for: " + name), 1u);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(peers->mails.empty());
  } else {
    switch (c.id) {
      case menu_id::kSave:
        EXPECT_EQ(MessageTitle(), "Photo saved!");
        EXPECT_TRUE(SamePixels(Produced(c.id), outgoing));
        break;
      case menu_id::kEmail:
        EXPECT_EQ(peers->mails, std::vector<MailKind>{MailKind::kPicture});
        EXPECT_TRUE(SamePixels(Produced(c.id), outgoing));
        break;
      default:
        EXPECT_EQ(peers->shares, 0);
        EXPECT_EQ(MessageTitle(), SlideShowScreen::kNotPostedTitle);
        EXPECT_EQ(MessageDetails(), SlideShowScreen::kLeftBeforePostDetails);
        break;
    }
  }
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(
    EachCommand, HeldCommandLeftTest,
    ::testing::Values(LeftCase{"SaveBackToAlbums", menu_id::kSave, false},
                      LeftCase{"EMailBackToAlbums", menu_id::kEmail, false},
                      LeftCase{"PostBackToAlbums", menu_id::kPost, false},
                      LeftCase{"SaveProgramEnds", menu_id::kSave, true}),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

// A painting that ends under the open share panel brings no controls over it. With the fade transition a
// post leaves the painting under way out of sight, and with Paint & Share on every painting flies into
// the strip, which brings the controls up when no panel is there.
TEST_F(CommandOutcomeTest, APaintingEndingUnderTheSharePanelBringsNoControls) {
  ConnectAndLogIn();
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Cache::cache().slideShowSettings->selectedTransition = menu_id::kFadeTransition;
  Show();
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0); }));
  hold.at(2);
  ASSERT_TRUE(finishFlyIn());
  ASSERT_TRUE(spinUntil([this] { return hold.held() && !controller().userActionInProgress.load(); }));
  controller().enablePaintAndShare(true);  // the progress bar's Paint & Share
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  Click(menu_id::kPost);
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  ASSERT_EQ(peers->shares, 1);
  ASSERT_FALSE(screen->FBshareView->hidden());
  ASSERT_FALSE(screen->controlsShown());

  hold.letGo();
  ASSERT_TRUE(spinUntil([this] { return PaintedWhole(1); }));
  // The flight into the strip and the controls' fade-in, had they come.
  spinFor(CanvasController::kThumbnailFlyInSeconds + platform::ui::kDefaultAnimation.duration + 0.2);
  EXPECT_FALSE(screen->controlsShown()) << "the controls came up over the open share panel";
  GiveUpThePost(menu_id::kPost);
  ASSERT_TRUE(settle());
}

// The fade transition, which a settings file may hold (no menu offers it): each painting is made out of
// sight while the picture before stays on screen, then faded in, and the show goes on.
TEST_F(CommandOutcomeTest, TheFadeTransitionPaintsOutOfSightThenShowsThePainting) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::cache().slideShowSettings->selectedTransition = menu_id::kFadeTransition;
  const double interval = Cache::cache().slideShowSettings->repeatRate;
  Show();
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0); })) << "the first picture was never painted";
  EXPECT_EQ(engine.bandsPainted(), engine.bands);
  EXPECT_TRUE(engine.inBackground());  // no screen refresh asked while it paints
  const platform::Image first = KeptPainting(0);

  hold.at(2);
  ASSERT_TRUE(finishFlyIn());
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  ASSERT_EQ(manager.slideShowIndex, 1);
  const platform::Image photograph =
      platform::DecodeImageFile(*Cache::cache().slideShowSettings->pictures[1]->URL);
  // The second is made out of sight: the first painting stays.
  EXPECT_LT(DifferenceOnScreen(first), 8.0);
  EXPECT_GT(DifferenceOnScreen(photograph), 30.0);

  hold.letGo();
  ASSERT_TRUE(spinUntil([this] { return paintedAt(1); }));
  const platform::Image second = KeptPainting(1);
  // Faded in once made, before the next picture's turn.
  spinFor(platform::ui::kCrossFadeAnimation.duration + 0.2);
  ASSERT_LT(platform::ui::kCrossFadeAnimation.duration + 0.2, interval);
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_LT(DifferenceOnScreen(second), 8.0) << "the painting made out of sight was not shown";
  ASSERT_TRUE(finishFlyIn());
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, interval + 10)) << "the show stood still";
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, SpeedEntriesSetTheRepeatRate) {
  Show();
  struct Case {
    int32_t id;
    int32_t speed;
    int32_t seconds;
  };
  for (const Case& c : {Case{menu_id::kHighSpeed, 2, 3}, Case{menu_id::kLowSpeed, 0, 10}, Case{menu_id::kMediumSpeed, 1, 5}}) {
    screen->menuItemClick(c.id);
    EXPECT_EQ(Cache::cache().slideShowSettings->speed, c.speed);
    EXPECT_EQ(Cache::cache().slideShowSettings->repeatRate, c.seconds);
  }
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, SaveWritesThePaintingAsANewPngEveryTimeAndBringsTheControlsBack) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  TapPicture();
  // Two saves in the same second: from the start of one.
  const double now = clock->absoluteTime();
  clock->advance(std::chrono::nanoseconds(static_cast<int64_t>((std::ceil(now) - now + 0.01) * 1e9)));
  Click(menu_id::kSave);
  EXPECT_EQ(MessageTitle(), "Photo saved!");
  const fs::path folder = fs::path(saved.path()) / "Saved";
  EXPECT_EQ(MessageDetails(), "Photo saved to " + folder.string() + " successfully..");
  spinUntil([this] { return screen->controlsShown(); }, 1.0);
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_FALSE(controller().userActionInProgress.load());
  Click(menu_id::kSave);
  std::vector<std::string> names;
  for (const auto& entry : platform::ListFolder(folder)) names.push_back(entry.name);
  ASSERT_EQ(names.size(), 2u);
  const std::string stamp = platform::FormatFileNameDateTime(platform::UnixTimeFromAbsolute(clock->absoluteTime()));
  EXPECT_EQ(names[0], "Lumavista Show " + stamp + " (2).png");
  EXPECT_EQ(names[1], "Lumavista Show " + stamp + ".png");
  // The file is the painting.
  const platform::Image written = platform::DecodeImageFile(folder / names[1]);
  const platform::Image painting = platform::DecodeImage(std::span<const uint8_t>(*currentPicture()->imageData()));
  EXPECT_EQ(written.width(), painting.width());
  EXPECT_EQ(written.height(), painting.height());
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, SaveMidPaintingKeepsTheHalfPaintingAndMarksThePicturePainted) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  hold.at(3);
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  controller().userActionInProgress.store(false);
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  Click(menu_id::kSave);
  EXPECT_EQ(MessageTitle(), "Photo saved!");
  ASSERT_NE(currentPicture(), nullptr);
  EXPECT_TRUE(currentPicture()->isAutoPaintComplete);
  EXPECT_EQ(platform::ListFolder(fs::path(saved.path()) / "Saved").size(), 1u);
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, ASaveThatCannotWriteShowsPhotoNotSavedWithTheReason) {
  Cache::setSlideshowControlsHintVisibility(false);
  struct Case {
    const char* name;
    std::function<std::shared_ptr<platform::PhotoAlbum>()> album;
    std::string reason;  // a part of the details
  };
  const fs::path blocked = fs::path(saved.path()) / "file";
  platform::WriteFileAtomically(blocked, std::string_view("not a folder"));
  const Case cases[] = {
      {"read-only file system", [] { return std::make_shared<ThrowingAlbum>(); }, "Read-only file system"},
      {"a file in the way", [&] { return std::make_shared<platform::FolderPhotoAlbum>(blocked / "Saved"); }, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    album = c.album();
    Cache::setSlideshowControlsHintVisibility(false);
    Show();
    PaintFirstPicture();
    TapPicture();
    Click(menu_id::kSave);
    EXPECT_EQ(MessageTitle(), "Photo not saved");
    EXPECT_NE(MessageDetails().find(c.reason), std::string::npos) << MessageDetails();
    EXPECT_FALSE(controller().userActionInProgress.load());
    ASSERT_TRUE(settle());
  }
}

TEST_F(SlideShowScreenTest, MailHandsThePaintingToTheMailHelperAndTheSettingsLinksTheirKinds) {
  Show();
  PaintFirstPicture();
  Click(menu_id::kEmail);
  ASSERT_EQ(peers->mails.size(), 1u);
  EXPECT_EQ(peers->mails[0], MailKind::kPicture);
  EXPECT_TRUE(peers->mailed_image);
  screen->SlideShowSettingViewEmailClicked("Feedback");
  screen->SlideShowSettingViewEmailClicked("Friend");
  screen->SlideShowSettingViewEmailClicked("Other");
  ASSERT_EQ(peers->mails.size(), 3u);
  EXPECT_EQ(peers->mails[1], MailKind::kFeedback);
  EXPECT_EQ(peers->mails[2], MailKind::kTellAFriend);
  ASSERT_TRUE(settle());
}

TEST(SlideShowScreenShare, ThePaintingIsFittedIntoThePanelsInnerArea) {
  struct Case {
    Size image;
    Rect expected;
  };
  const Size inner{400, 300};
  for (const Case& c : {Case{{600, 800}, Rect(87, 0, 225, 300)}, Case{{800, 600}, Rect(0, 0, 400, 300)},
                        Case{{200, 100}, Rect(100, 100, 200, 100)}, Case{{1000, 200}, Rect(0, 110, 400, 80)}}) {
    SCOPED_TRACE(std::to_string(c.image.width) + " x " + std::to_string(c.image.height));
    EXPECT_EQ(SlideShowScreen::SharePanelImageFrame(c.image, inner), c.expected);
  }
}

TEST_F(SlideShowScreenTest, PostingNeedsANetworkAndALoginAndThenOpensTheSharePanel) {
  Show();
  PaintFirstPicture();
  TapPicture();
  Cache::setConnectionProbe(std::make_shared<FixedProbe>(false));
  Click(menu_id::kPost);
  EXPECT_EQ(MessageTitle(), "Network is not available");
  EXPECT_FALSE(controller().userActionInProgress.load());
  Cache::setConnectionProbe(std::make_shared<FixedProbe>(true));
  Click(menu_id::kPost);
  EXPECT_EQ(MessageTitle(), "Facebook login required");
  EXPECT_EQ(peers->shares, 0);
  Cache::setLoginSession(std::make_shared<FixedSession>(42));
  Click(menu_id::kPost);
  EXPECT_EQ(peers->shares, 1);
  EXPECT_FALSE(screen->FBshareView->hidden());
  EXPECT_TRUE(controller().userActionInProgress.load());
  // The painting (1024 wide or less, landscape) fills the inner area's width.
  EXPECT_EQ(peers->share_frame.x(), 0);
  EXPECT_EQ(peers->share_frame.width(), 400);
  // While the panel is up another post does nothing; the outcome ends the command.
  Click(menu_id::kPost);
  EXPECT_EQ(peers->shares, 1);
  screen->FBshareView->setHidden(true);
  Command([this] { screen->FBImageHasPost(); });
  EXPECT_NE(dynamic_cast<MessageImageUploadView*>(MessageBoxShown()), nullptr);
  EXPECT_FALSE(controller().userActionInProgress.load());
  ASSERT_TRUE(settle());
}

// The application's share panel in the screen, with no Facebook server behind it.
class SharePanelPeers : public FakePeers {
 public:
  std::shared_ptr<platform::ui::View> makeSharePanel(SlideShowScreen&) override {
    panel = std::make_shared<FBShareViewController>(services);
    return panel;
  }
  Size sharePanelInnerSize() const override { return FBShareViewController::kPictureArea.size; }
  void OpenSharePanel(Rect imageFrame, const platform::Image& image) override {
    FakePeers::OpenSharePanel(imageFrame, image);
    panel->showPainting(imageFrame, image);
  }

  std::shared_ptr<FacebookServices> services = std::make_shared<FacebookServices>();
  std::shared_ptr<FBShareViewController> panel;
};

// A notice that closes by itself keeps clear of the open share panel's caption field and buttons: one still up
// when the panel opens again (the "Photo already sent" of the post just given up) moves aside as it opens, and
// one that comes while it is open is placed aside; both stay inside the window. In the largest window of the
// usual layout and in the smallest window allowed.
class NoticesBesideTheSharePanel : public SlideShowScreenTest, public ::testing::WithParamInterface<Size> {};

TEST_P(NoticesBesideTheSharePanel, KeepClearOfItsCaptionFieldAndButtons) {
  auto share = std::make_shared<SharePanelPeers>();
  peers = share;
  share->services->window = [this] { return &*window; };
  FacebookServices::install(share->services);
  Show(GetParam());
  PaintFirstPicture();
  TapPicture();
  ConnectAndLogIn();
  Click(menu_id::kPost);
  ASSERT_FALSE(screen->FBshareView->hidden());
  FBShareViewController& panel = *share->panel;
  const auto notice = [this](std::string_view title) -> ErrorMessage* {
    for (const auto& view : window->rootView()->subviews())
      if (auto* box = dynamic_cast<ErrorMessage*>(view.get()); box != nullptr && box->msgTitle().text() == title)
        return box;
    return nullptr;
  };
  const auto in_window = [](platform::ui::View& view) { return view.convertRect(view.bounds(), nullptr); };
  const auto check_clear = [&](ErrorMessage& box) {
    const Rect frame = in_window(box);
    EXPECT_FALSE(frame.intersects(in_window(panel.userText()))) << "over the caption field";
    EXPECT_FALSE(frame.intersects(in_window(panel.post()))) << "over Post";
    EXPECT_FALSE(frame.intersects(in_window(panel.cancel()))) << "over Cancel";
    EXPECT_TRUE(Rect(platform::ui::Point{}, window->size()).contains(frame)) << "outside the window";
  };

  // Cancel after the photo went out: the panel hides and the notice comes; the user opens the panel again.
  panel.CancelShare();
  Command([this] { screen->FBErrorImagePost(); });
  ShowFacebookNotice(FBShareViewController::kAlreadySentTitle, FBShareViewController::kAlreadySentMessage);
  ErrorMessage* sent = notice(FBShareViewController::kAlreadySentTitle);
  ASSERT_NE(sent, nullptr);
  Click(menu_id::kPost);
  ASSERT_FALSE(screen->FBshareView->hidden());
  check_clear(*sent);

  // Another notice while the panel is open.
  ShowFacebookNotice(FBShareViewController::kPostedTitle, "An earlier photo had already reached Facebook.");
  ErrorMessage* posted = notice(FBShareViewController::kPostedTitle);
  ASSERT_NE(posted, nullptr);
  check_clear(*posted);
  window->display();
  const std::string shot = "share-panel-with-notices-" + std::to_string(static_cast<int>(GetParam().width)) + ".png";
  window->writePng(testing::PanelScreen::outputPath(shot.c_str()));
  screen->FBshareView->setHidden(true);
  Command([this] { screen->FBErrorImagePost(); });
  FacebookServices::install(nullptr);
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(Windows, NoticesBesideTheSharePanel, ::testing::Values(Size{1024, 748}, Size{860, 680}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                  std::to_string(static_cast<int>(info.param.height));
                         });

// --- Settings popover ---

TEST_F(SlideShowScreenTest, TheShuffleSwitchEmptiesTheStripAndTheProgressSwitchShowsAndClosesTheBar) {
  Show();
  PaintFirstPicture();
  ASSERT_FALSE(controller().historyController->thumbnailArray().empty());
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kShuffleImagesSwitch, true);
  EXPECT_TRUE(controller().historyController->thumbnailArray().empty());
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, true);
  EXPECT_TRUE(controller().progressBarVisible.load());
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, false);
  EXPECT_FALSE(controller().progressBarVisible.load());
  EXPECT_EQ(controller().progressController, nullptr);
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, ShowAlbumReleasesTheScreenAndTheAboutScreenHidesTheControls) {
  Show();
  PaintFirstPicture();
  TapPicture();
  screen->ShowAboutview();
  EXPECT_FALSE(screen->aboutombrix->hidden());
  EXPECT_FALSE(screen->controlsShown());
  // Taps do nothing while it is up.
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  screen->SlideShowSettingViewShowAlbumClicked();
  EXPECT_TRUE(controller().released());
  ASSERT_TRUE(settle());
}

// Closing the about panel gives the screen back whole: the controls it hid come back and go as after a
// tap, the bar with them, and the show moves on from the painting that ended under the panel.
TEST_F(SlideShowScreenTest, ClosingTheAboutPanelOverAFinishedPaintingCarriesTheShowOn) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  UsePictures(3);
  Show({1024, 748}, false, true);
  PaintFirstPicture();
  const double interval = Cache::cache().slideShowSettings->repeatRate;
  // The second painting ends with the controls up: nothing moves the show on but their going.
  ASSERT_TRUE(
      spinUntil([this] { return manager.slideShowIndex == 1 && CanvasController::autoPaintRunning(); }, interval + 10));
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  ASSERT_TRUE(spinUntil([] { return !CanvasController::autoPaintRunning(); }, 120));
  ASSERT_EQ(manager.slideShowIndex, 1);
  ASSERT_TRUE(screen->controlsShown());
  screen->ShowAboutview();
  spinFor(interval + 2);
  EXPECT_EQ(manager.slideShowIndex, 1);
  // The panel's OK hides it, then tells the screen.
  screen->aboutombrix->setHidden(true);
  screen->AboutviewClosed();
  spinFor(0.4);
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_TRUE(navigation->navigationBarHidden());
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, interval + 10));
  ASSERT_TRUE(settle());
}

// --- Caption and comments ---

TEST_F(SlideShowScreenTest, TheCaptionNamesThePhotoLibraryOrTheAlbum) {
  Show();
  PaintFirstPicture();
  EXPECT_EQ(screen->pictureInfoView->albumName(), std::optional<std::string>("Photo Library"));
  EXPECT_EQ(screen->pictureInfoView->pictureName(), currentPicture()->caption);
  // A Facebook picture: its album's shortened name, or none.
  auto album = std::make_shared<Album>();
  album->aid = "77";
  album->ellipsisName = "Holidays...";
  Cache::cache().appSettings->albums = {album};
  auto picture = std::make_shared<Picture>();
  picture->aid = "77";
  picture->caption = "Beach";
  controller().currentPicture = picture;
  screen->UpdateCaption();
  EXPECT_EQ(screen->pictureInfoView->albumName(), std::optional<std::string>("Holidays..."));
  EXPECT_EQ(screen->pictureInfoView->shownText(), "Beach");
  picture->aid = "78";
  screen->UpdateCaption();
  EXPECT_EQ(screen->pictureInfoView->albumName(), std::nullopt);
  ASSERT_TRUE(settle());
}

// The last glyph of the text drawn in `area` of `shot` (window coordinates): its ink is where the shot
// differs from `blank`, the same window without the text; the glyph is the ink right of the last gap of
// three clear columns or more. `frame` is the share of its bounding box's edge pixels that are inked: near
// 1 for the box pango draws for a character no font has, well below for a real glyph.
struct LastGlyph {
  int width = 0, height = 0, ink = 0;
  double frame = 0.0;
};
LastGlyph FindLastGlyph(const platform::Image& shot, const platform::Image& blank, Rect area) {
  const int left = std::max(0, static_cast<int>(area.minX())), top = std::max(0, static_cast<int>(area.minY()));
  const int right = std::min(shot.width(), static_cast<int>(area.maxX()));
  const int bottom = std::min(shot.height(), static_cast<int>(area.maxY()));
  const auto inked = [&](int x, int y) { return shot.Pixel(x, y) != blank.Pixel(x, y); };
  const auto column_inked = [&](int x) {
    for (int y = top; y < bottom; ++y)
      if (inked(x, y)) return true;
    return false;
  };
  int x1 = right - 1;
  while (x1 >= left && !column_inked(x1)) --x1;
  if (x1 < left) return {};
  int x0 = x1;
  for (int gap = 0; x0 - gap - 1 >= left && gap < 3;) gap = column_inked(x0 - gap - 1) ? (x0 -= gap + 1, 0) : gap + 1;
  int y0 = bottom, y1 = top - 1;
  LastGlyph glyph;
  for (int y = top; y < bottom; ++y)
    for (int x = x0; x <= x1; ++x)
      if (inked(x, y)) y0 = std::min(y0, y), y1 = std::max(y1, y), ++glyph.ink;
  glyph.width = x1 - x0 + 1;
  glyph.height = y1 - y0 + 1;
  int edge = 0, edge_inked = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (x == x0 || x == x1 || y == y0 || y == y1) ++edge, edge_inked += inked(x, y) ? 1 : 0;
  glyph.frame = static_cast<double>(edge_inked) / edge;
  return glyph;
}

// A file name with a CJK character in the bar's caption, with the controls up: its last glyph is drawn
// from the CJK font pango falls back to, a full-width glyph with ink inside, unlike the box drawn in its
// place for a character that no font has. Writes slideshow-caption-cjk.png.
TEST_F(SlideShowScreenTest, PictureOfACaptionWithACjkCharacter) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Cache::cache().slideShowSettings->pictures[0]->caption = "Chélsea Ünïcode 猫";
  Show({1024, 748}, false, /*with_navigation=*/true);
  PaintFirstPicture();
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  PictureInfoView& caption = *screen->pictureInfoView;
  const auto shot = [&](std::optional<std::string> text) {
    caption.setAlbumName(std::nullopt, std::move(text));
    window->display();
    return window->snapshot();
  };
  const platform::Image cjk = shot("Chélsea Ünïcode 猫");
  window->writePng(testing::PanelScreen::outputPath("slideshow-caption-cjk.png"));
  const platform::Image missing = shot("Chélsea Ünïcode \u0378");
  const platform::Image blank = shot(std::nullopt);
  const Rect area = caption.convertRect(caption.bounds(), nullptr);
  const LastGlyph cat = FindLastGlyph(cjk, blank, area), box = FindLastGlyph(missing, blank, area);
  // The box of the missing character is seen as one (its edge all ink); the CJK glyph is as wide as the
  // font is high (15 points) and leaves most of its edge clear.
  EXPECT_GT(box.frame, 0.9);
  EXPECT_GE(cat.width, 12);
  EXPECT_LT(cat.frame, 0.6) << "the CJK character is drawn as a box";
  ASSERT_TRUE(settle());
}

TEST_F(SlideShowScreenTest, CommentOverlaysShowTheLatestCommentAndClosingOneShowsTheTurnOffBox) {
  Show();
  PaintFirstPicture();
  controller().StopSlideShowTimer();
  // A Facebook picture with two comments.
  auto picture = std::make_shared<Picture>();
  picture->pid = "p1";
  picture->object_Id = "o1";
  auto info = std::make_shared<SlideShowInfo>();
  for (const char* text : {"Lovely", "Wow"}) {
    auto comment = std::make_shared<Comment>();
    comment->text = text;
    info->comments["o1"].push_back(comment);
  }
  Cache::cache().slideShowSettings->slideShowInfo = info;
  Cache::cache().appSettings->showFacebookComments = true;
  controller().currentPicture = picture;
  screen->ShowHideCommentViews();
  EXPECT_EQ(screen->commentViewDisplayType, 1);
  ASSERT_NE(peers->shown_latest, nullptr);
  EXPECT_EQ(peers->shown_list.size(), 2u);
  EXPECT_TRUE(peers->show_more);
  spinFor(0.4);
  EXPECT_FALSE(screen->scommentView->hidden());
  EXPECT_FLOAT_EQ(screen->scommentView->alpha(), 1.0f);

  // More opens the list and stops the timer; minimise goes back.
  controller().StartSlideShowTimer();
  screen->SingleCommentViewMoreClicked();
  spinFor(0.4);
  EXPECT_EQ(screen->commentViewDisplayType, 2);
  EXPECT_TRUE(screen->scommentView->hidden());
  EXPECT_FALSE(screen->commentView->hidden());
  EXPECT_FALSE(controller().slideShowTimer->isValid());
  screen->CommentViewMinimized();
  spinFor(0.4);
  EXPECT_EQ(screen->commentViewDisplayType, 1);
  EXPECT_TRUE(screen->commentView->hidden());

  // Closing the strip: both hidden, and box kind 2 for 3 seconds.
  screen->SingleCommentViewClosed();
  spinFor(0.4);
  EXPECT_EQ(screen->commentViewDisplayType, 0);
  EXPECT_TRUE(screen->scommentView->hidden());
  EXPECT_NE(dynamic_cast<TurnOffFacebookCommentsDialog*>(MessageBoxShown()), nullptr);
  spinFor(2.5);
  EXPECT_NE(MessageBoxShown(), nullptr);
  spinFor(1.0);
  EXPECT_EQ(MessageBoxShown(), nullptr);

  // The comments switch turned off hides the overlays and shows none.
  Cache::cache().appSettings->showFacebookComments = false;
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kFacebookCommentsSwitch, false);
  EXPECT_EQ(screen->commentViewDisplayType, 0);
  EXPECT_TRUE(screen->scommentView->hidden());
  ASSERT_TRUE(settle());
}

// --- Pictures ---

// The screen in the middle of a painting, the controls down and up, landscape and portrait: written to the
// test output folder (the copies in docs/ come from here).
TEST_F(SlideShowScreenTest, PicturesOfTheScreenMidPainting) {
  struct Case {
    Size size;
    const char* hidden_name;
    const char* shown_name;
  };
  for (const Case& c : {Case{{1024, 748}, "slideshow-landscape.png", "slideshow-landscape-controls.png"},
                        Case{{768, 1004}, "slideshow-portrait.png", "slideshow-portrait-controls.png"}}) {
    SCOPED_TRACE(c.hidden_name);
    TearDown();
    SetUp();
    Cache::setSlideshowControlsHintVisibility(false);
    Cache::setPlayControlsHintVisibility(false);
    Cache::setProgressBarVisibility(true);
    engine.bands = 10;
    Show(c.size, false, /*with_navigation=*/true);
    EXPECT_EQ(screen->view().frame(), Rect(0, 0, c.size.width, c.size.height));
    // The first painting done, then the second one, which the next tick starts, held half way.
    PaintFirstPicture();
    hold.at(6);
    controller().onSlideShowTimer();
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }, 12.0));
    controller().setProgress();
    spinFor(0.4);
    window->display();
    window->writePng(testing::PanelScreen::outputPath(c.hidden_name));
    controller().paintingProgress.store(0.6f);
    controller().setProgress();
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
    EXPECT_FALSE(navigation->navigationBarHidden());
    EXPECT_EQ(screen->view().frame(), Rect(0, 0, c.size.width, c.size.height));
    window->display();
    window->writePng(testing::PanelScreen::outputPath(c.shown_name));
    hold.letGo();
    ASSERT_TRUE(settle());
  }
}

// --- A show left to run ---

// After the show has gone round once, Next with the controls up and a tap to hide them paints the new
// picture at once, and a Save followed by a hide carries the show on: the wrap-around leaves no position of
// the new round counted as an older picture.
TEST_F(SlideShowScreenTest, AfterAWrapAroundNextThenAHideAndASaveThenAHidePaintOn) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  const double interval = Cache::cache().slideShowSettings->repeatRate;
  ASSERT_TRUE(spinUntil([this] { return paintedAt(2); }, 3 * interval + 10));
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0); }, interval + 10));
  ASSERT_TRUE(finishFlyIn());
  EXPECT_EQ(controller().lastSlideShowIndexReached.load(), 0);

  MoveWithControlsUp([this] { screen->nextButtonClicked(); }, 1);
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_TRUE(spinUntil([this] { return paintedAt(1); }, interval + 5)) << "the show stood still after Next";

  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  Click(menu_id::kSave);
  EXPECT_EQ(MessageTitle(), "Photo saved!");
  ASSERT_TRUE(spinUntil([this] { return screen->controlsShown(); }, 2.0));
  TapPicture();
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, interval + 5)) << "the show stood still after Save";
  EXPECT_LT(BlackShare(), 0.2);
  ASSERT_TRUE(settle());
}

// Previous and a thumbnail jump leave the show on an older picture: hiding the controls starts no picture
// at once, but the show goes on an interval later instead of standing still for good.
TEST_F(SlideShowScreenTest, HidingTheControlsOnAnOlderPictureCarriesTheShowOnAnIntervalLater) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  UsePictures(3);
  Show();
  PaintFirstPicture();
  const double interval = Cache::cache().slideShowSettings->repeatRate;
  ASSERT_TRUE(spinUntil([this] { return paintedAt(1); }, interval + 10));
  MoveWithControlsUp([this] { screen->previousButtonClicked(); }, 0);
  TapPicture();
  EXPECT_FALSE(screen->controlsShown());
  spinFor(1.0);
  EXPECT_EQ(manager.slideShowIndex, 0);  // not at once
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, 2 * interval + 5));
  ASSERT_TRUE(settle());
}

// A picture whose file has gone is skipped with one log line and the show goes on with the next one; when
// no picture of the show can be opened, a message says so and the chooser opens.
TEST_F(SlideShowScreenTest, APictureThatCannotBeOpenedIsSkippedAndAShowOfNoneEnds) {
  Cache::setSlideshowControlsHintVisibility(false);
  SlideShow& settings = *Cache::cache().slideShowSettings;
  fs::remove(*settings.pictures[1]->URL);
  Show();
  PaintFirstPicture();
  const double interval = settings.repeatRate;
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, interval + 10)) << "the show stalled on the missing file";
  EXPECT_TRUE(settings.pictures[1]->cannotBeOpened);
  EXPECT_EQ(countLog("Picture skipped, it cannot be opened: astronaut"), 1u);
  EXPECT_FALSE(controller().userActionInProgress.load());
  ASSERT_TRUE(settle());

  TearDown();
  SetUp();
  for (const auto& picture : Cache::cache().slideShowSettings->pictures) fs::remove(*picture->URL);
  navigation.reset();
  Show({1024, 748}, false, /*with_navigation=*/true);
  ASSERT_TRUE(spinUntil([this] { return controller().released(); }, 10.0));
  ASSERT_TRUE(settle());
  EXPECT_EQ(countLog("No picture of the slideshow can be opened."), 1u);
  EXPECT_NE(navigation->topViewController(), screen.get());
  EXPECT_TRUE(NoPictureMessageShown());
}

// The message of a show none of whose pictures opens names the cause when it is known; on the login page it
// lies clear of the start panel and its heading.
TEST_F(SlideShowScreenTest, TheNoPictureMessageNamesItsCauseAndKeepsClearOfTheStartPanel) {
  EXPECT_EQ(SlideShowScreen::NoPictureDetails(""), SlideShowScreen::kNoPictureDetails);
  Show({1024, 748}, /*login_page=*/true);
  ASSERT_NE(screen->loginView, nullptr);
  ASSERT_FALSE(screen->loginView->hidden());
  screen->loginView->setBackgroundColor(platform::ui::Color::rgb255(60, 90, 150));  // the stand-in, seen in the picture
  screen->noPictureCanBeOpened("HTTP 500");
  std::function<ErrorMessage*(platform::ui::View&)> find = [&](platform::ui::View& in) -> ErrorMessage* {
    for (const auto& sub : in.subviews()) {
      if (auto* box = dynamic_cast<ErrorMessage*>(sub.get())) return box;
      if (ErrorMessage* box = find(*sub)) return box;
    }
    return nullptr;
  };
  ErrorMessage* box = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (box = find(*window->rootView())) != nullptr; }, 5.0));
  EXPECT_EQ(box->msgTitle().text(), SlideShowScreen::kNoPictureTitle);
  EXPECT_EQ(box->msgDetails().text(), "None of the pictures of this slideshow can be opened (HTTP 500).");
  const Rect panel = screen->loginView->convertRect(screen->loginView->bounds(), nullptr);
  EXPECT_FALSE(box->convertRect(box->bounds(), nullptr).intersects(panel)) << "the notice covers the start panel";
  window->display();
  window->writePng(testing::PanelScreen::outputPath("no-picture-message-and-start-panel.png"));
  ASSERT_TRUE(settle());
}

// A first run: the slideshow-controls hint is up until the first painting ends and the controls fly in,
// which closes it; the layout that follows can come after the painting was handed over and before the
// worker has said that no painting runs. That order is made here: the worker waits at the end of its run
// until the main thread has been through a pass and laid the screen out. The painting stays on the canvas
// with the controls up and after they have gone.
TEST_F(SlideShowScreenTest, TheFirstRunHintClosedAsTheFirstPaintingEndsLeavesThePaintingOnTheCanvas) {
  Cache::cache().firstAppRun = true;
  Cache::setSlideshowControlsHintVisibility(true);
  Cache::setPlayControlsHintVisibility(true);
  Show();
  ASSERT_NE(screen->slideshowControlsHintController, nullptr);
  // Shared with the hook, which a later worker may still call while the fixture is torn down.
  auto runs = std::make_shared<std::atomic<int>>(0);
  auto laid_out = std::make_shared<bool>(false);
  controller().onRunEnding = [this, runs, laid_out] {
    if (runs->fetch_add(1) != 0) return;
    platform::RunLoop::main()->performAndWait([this, laid_out] {
      // The painting is handed over, the hint closed, and the canvas still hears a painting run.
      if (!currentPicture()->isAutoPaintComplete || screen->slideshowControlsHintController != nullptr ||
          !controller().canvas->autoPaintingRunning())
        return;
      window->display();  // the layout the hint's close asked for, if the last pass has not made it
      *laid_out = true;
    });
  };
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0); }));
  ASSERT_TRUE(*laid_out) << "the layout did not come between the hand-over and the run's end";
  ASSERT_TRUE(spinUntil([this] { return screen->controlsShown(); }));
  spinFor(0.5);
  EXPECT_LT(BlackShare(), 0.2) << "controls up";
  ASSERT_TRUE(spinUntil([this] { return !screen->controlsShown(); }, 4.0));
  EXPECT_LT(BlackShare(), 0.2) << "controls gone";
}

// Save, Email and Post during a painting, closing the play-controls hint, and a resize after a painting has
// ended all leave the painting (or the photograph) on the canvas, never a black one.
TEST_F(SlideShowScreenTest, NoCommandHintOrResizeLeavesTheCanvasBlack) {
  struct Case {
    const char* name;
    bool mid_painting;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"save", true, [this] { Click(menu_id::kSave); }},
      {"email", true, [this] { Click(menu_id::kEmail); }},
      {"post", true,
       [this] {
         Cache::setConnectionProbe(std::make_shared<FixedProbe>(true));
         Cache::setLoginSession(std::make_shared<FixedSession>(42));
         Click(menu_id::kPost);
         screen->FBshareView->setHidden(true);
         Command([this] { screen->FBErrorImagePost(); });
       }},
      {"closing the play-controls hint", false, [this] { screen->playControlsHintClosed(); }},
      {"resize to portrait and back", false,
       [this] {
         window->resize(Size{768, 1004});
         spinFor(0.1);
         EXPECT_LT(BlackShare(), 0.2) << "portrait";
         window->resize(Size{1024, 748});
         spinFor(0.1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Cache::setSlideshowControlsHintVisibility(false);
    Cache::setPlayControlsHintVisibility(true);
    Show();
    if (c.mid_painting) {
      hold.at(4);
      ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
      controller().userActionInProgress.store(false);
    } else {
      PaintFirstPicture();
    }
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
    c.act();
    ASSERT_TRUE(settle());
    spinFor(0.5);
    EXPECT_LT(BlackShare(), 0.2);
    if (screen->controlsShown()) {
      screen->optionView->setHidden(true);  // held away, so that no tick moves the show meanwhile
      spinFor(0.5);
      EXPECT_LT(BlackShare(), 0.2) << "controls away";
    }
  }
}

// The Progress Bar choice is the user's: leaving the screen (Show album) or closing the window keeps the
// stored YES; only the bar's close button and the popover's switch change it.
TEST_F(SlideShowScreenTest, TheStoredProgressBarChoiceSurvivesLeavingTheScreen) {
  Cache::setProgressBarVisibility(true);
  Show({1024, 748}, false, /*with_navigation=*/true);
  PaintFirstPicture();
  ASSERT_TRUE(controller().progressBarVisible.load());
  screen->SlideShowSettingViewShowAlbumClicked();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(Cache::getProgressBarVisibility()) << "Show album";

  // The window closing tears the screen down.
  TearDown();
  SetUp();
  Cache::setProgressBarVisibility(true);
  Show({1024, 748}, false, /*with_navigation=*/true);
  ASSERT_TRUE(controller().progressBarVisible.load());
  screen->viewWillDisappear(false);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(Cache::getProgressBarVisibility()) << "closing";

  // The bar's own close button stores NO.
  TearDown();
  SetUp();
  Cache::setProgressBarVisibility(true);
  Show();
  ASSERT_NE(controller().progressController, nullptr);
  controller().progressController->closeButtonClicked();
  EXPECT_FALSE(Cache::getProgressBarVisibility());
  ASSERT_TRUE(settle());
}

// "Show album" lets the show go before the screen leaves: the music stops all the same.
TEST_F(SlideShowScreenTest, ShowAlbumStopsTheMusic) {
  platform::WriteFileAtomically(fs::path(music_folder.path()) / "a.ogg", std::string_view("x"));
  Cache::cache().appSettings->selectedSongs = {"a.ogg"};
  Cache::cache().appSettings->MusicON = true;
  Show({1024, 748}, false, /*with_navigation=*/true);
  ASSERT_EQ(music_player->playbackState(), platform::PlaybackState::kPlaying);
  PaintFirstPicture();
  screen->SlideShowSettingViewShowAlbumClicked();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(controller().released());
  EXPECT_EQ(music_player->playbackState(), platform::PlaybackState::kStopped);
}

// The progress label reads the painting's progress whenever the bar is turned on: the engine's last report
// mid-painting, "Done" once the painting has ended.
TEST_F(SlideShowScreenTest, TheProgressLabelFollowsThePaintingWhenTurnedOnLate) {
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  hold.at(4);
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  const float reported = controller().paintingProgress.load();
  ASSERT_GT(reported, 0.3f);
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, true);
  ASSERT_NE(controller().progressController, nullptr);
  EXPECT_EQ(controller().progressController->progressLabel().text(),
            ProgressViewController::percentText(static_cast<int>(reported * 100)));
  hold.letGo();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(finishFlyIn());
  EXPECT_EQ(controller().progressController->progressLabel().text(), ProgressViewController::kDoneText);
  // Off and on again after the end.
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, false);
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, true);
  EXPECT_EQ(controller().progressController->progressLabel().text(), ProgressViewController::kDoneText);
  ASSERT_TRUE(settle());
}

// Starting the slideshow timer again replaces the running one: two would move the show on twice as fast.
TEST_F(SlideShowScreenTest, StartingTheTimerAgainStopsTheOneBefore) {
  Show();
  PaintFirstPicture();
  controller().StartSlideShowTimer();
  const std::shared_ptr<platform::Timer> first = controller().slideShowTimer;
  controller().StartSlideShowTimer();
  EXPECT_FALSE(first->isValid());
  EXPECT_TRUE(controller().slideShowTimerRunning());
  controller().StopSlideShowTimer();
  EXPECT_FALSE(controller().slideShowTimerRunning());
  ASSERT_TRUE(settle());
}

// The controls' fade cut short by another fade of the same view ends unfinished; the second one finishes.
// Also when the first fade moved another view too, whose part runs to its end.
TEST_F(SlideShowScreenTest, AControlsFadeReplacedByAnotherEndsUnfinished) {
  Show();
  platform::ui::View& menu = *screen->optionView;
  platform::ui::View& play = controller().playPanel->view();
  for (const bool with_play_panel : {false, true}) {
    SCOPED_TRACE(with_play_panel ? "menu and play panel, then the menu again" : "the menu, then the menu again");
    std::vector<bool> ends;
    platform::ui::View::animate(
        platform::ui::kDefaultAnimation,
        [&] {
          menu.setAlpha(0.8f);
          if (with_play_panel) play.setAlpha(0.5f);
        },
        [&ends](bool finished) { ends.push_back(finished); });
    spinFor(0.1);
    platform::ui::View::animate(platform::ui::kDefaultAnimation, [&menu] { menu.setAlpha(0.0f); },
                                [&ends](bool finished) { ends.push_back(finished); });
    spinFor(0.5);
    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
  }
  ASSERT_TRUE(settle());
}

// --- The long show ---

// Five pictures, three full rounds, with a user's hand now and then: Next then a hide, Previous, a thumbnail
// jump, Save, Mail, a style change, a resize to portrait and back, the window minimised and restored, and a
// picture whose file disappears in the middle of the show. Every picture that can be opened is painted once
// per round, in the show's order; once the controls are hidden the show never stands still for more than an
// interval and one painting; no frame after the first painting shows a black canvas; the stores on disk hold
// the user's choices at the end.
TEST_F(SlideShowScreenTest, ALongShowPaintsEveryPictureOncePerRoundAndNeverStandsStillOrGoesBlack) {
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  UsePictures(5);
  SlideShow& settings = *Cache::cache().slideShowSettings;
  settings.shuffleImages = true;
  engine.bands = 6;
  Show({1024, 748}, false, /*with_navigation=*/true);
  const double interval = settings.repeatRate;
  // One painting of the fake engine in virtual time: the cross-fade before it, and the flight into the strip
  // with the tap that puts the controls away after it.
  const double kOnePainting = 4.0;
  screen->SlideShowSettingViewSettingChange(SlideShowSettingView::kProgressBarSwitch, true);

  // What the show does, watched between the main loop's passes.
  auto positionPainted = [&](int32_t position) {
    const auto& pictures = settings.pictures;
    return pictures[static_cast<size_t>(manager.pictureArrayIndex[static_cast<size_t>(position)])]->isAutoPaintComplete;
  };
  std::vector<std::vector<int32_t>> rounds(1);  // the positions painted in each round, in order
  std::vector<bool> painted(5, false);
  auto state = [&] {
    return std::make_tuple(manager.slideShowIndex, CanvasController::autoPaintRunning(), screen->controlsShown(),
                           std::count(painted.begin(), painted.end(), true));
  };
  auto last_state = state();
  const double start = clock->absoluteTime();
  double last_change = start;
  std::string story;  // the show's changes, for a failure's message
  double longest_stand = 0.0;
  double next_frame_check = 0.0;
  int black_frames = 0;
  int frames_checked = 0;
  bool watching_frames = false;
  bool held = false;  // a hold or the user's hand keeps the show: standing still is then not the show's doing
  auto observe = [&] {
    const bool any_before = std::count(painted.begin(), painted.end(), true) > 0;
    bool any_now = false;
    for (int32_t position = 0; position < 5; ++position) {
      const bool now = positionPainted(position);
      any_now = any_now || now;
      if (now && !painted[static_cast<size_t>(position)]) {
        std::vector<int32_t>& round = rounds.back();
        if (std::find(round.begin(), round.end(), position) == round.end()) round.push_back(position);
      }
      painted[static_cast<size_t>(position)] = now;
    }
    if (any_before && !any_now) rounds.emplace_back();
    const double now = clock->absoluteTime();
    const auto current = state();
    if (current != last_state) {
      char line[96];
      std::snprintf(line, sizeof line, "%.1f: at %d%s%s, %d painted\n", now - start, std::get<0>(current),
                    std::get<1>(current) ? " painting" : "", std::get<2>(current) ? " controls" : "",
                    static_cast<int>(std::get<3>(current)));
      story += line;
    }
    if (current != last_state || held || screen->controlsShown()) {
      last_state = current;
      last_change = now;
    }
    longest_stand = std::max(longest_stand, now - last_change);
    if (watching_frames && now >= next_frame_check) {
      next_frame_check = now + 0.5;
      ++frames_checked;
      if (BlackShare() > 0.5) ++black_frames;
    }
  };
  auto runUntil = [&](const std::function<bool()>& done, double seconds) {
    return spinUntil(
        [&] {
          observe();
          return done();
        },
        seconds);
  };
  // The user's hand: the controls brought up by a tap, a command, the controls put away by a tap.
  auto withControls = [&](const std::function<void()>& act) {
    held = true;
    TapPicture();
    ASSERT_TRUE(screen->controlsShown());
    act();
    observe();
    if (screen->controlsShown()) TapPicture();
    held = false;
    observe();
  };
  // Holds the next painting at `band`; the show stands still by the test's hand until `release`.
  auto holdNextPainting = [&](int band) {
    hold.at(band);
    ASSERT_TRUE(runUntil([&] { return hold.held(); }, 2 * interval + kOnePainting));
    held = true;
    controller().userActionInProgress.store(false);
  };
  auto release = [&] {
    hold.letGo();
    held = false;
  };
  // A menu command while the held painting runs; the controls come back at its end and are put away.
  auto commandDuringThePainting = [&](int32_t id) {
    withControls([&] {
      Click(id);
      release();
      ASSERT_TRUE(settle());
      ASSERT_TRUE(spinUntil([this] { return screen->controlsShown(); }, 2.0));
    });
  };
  auto paintedAndAway = [&](int32_t position) {
    return [&, position] { return paintedAt(position) && !screen->controlsShown(); };
  };

  // Round 1: the first painting flies into the strip and the controls go again by themselves.
  ASSERT_TRUE(runUntil(paintedAndAway(0), 20.0));
  watching_frames = true;
  // Next during the painting at position 1 (kept as painted) shows position 2, which the hide paints.
  holdNextPainting(2);
  withControls([&] {
    Command([&] { screen->nextButtonClicked(); });
    release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.slideShowIndex, 2);
  });
  ASSERT_TRUE(runUntil(paintedAndAway(2), kOnePainting));
  // Previous to position 1: the show goes on an interval after the hide.
  withControls([&] {
    Command([&] { screen->previousButtonClicked(); });
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.slideShowIndex, 1);
  });
  // The file of the picture at position 4 goes while the show runs.
  const size_t gone = static_cast<size_t>(manager.pictureArrayIndex[4]);
  fs::remove(*settings.pictures[gone]->URL);
  // Save during the painting at position 3.
  holdNextPainting(3);
  EXPECT_EQ(manager.slideShowIndex, 3);
  commandDuringThePainting(menu_id::kSave);
  EXPECT_EQ(MessageTitle(), "Photo saved!");

  // Round 2: the missing picture is skipped and the show starts over by itself.
  ASSERT_TRUE(runUntil([&] { return rounds.size() == 2 && paintedAt(0) && !screen->controlsShown(); },
                       interval + 2 * kOnePainting));
  ASSERT_TRUE(runUntil(paintedAndAway(1), interval + kOnePainting));
  // A jump back to position 0 through its thumbnail.
  withControls([&] {
    const auto thumbnails = controller().historyController->thumbnailArray();
    ASSERT_FALSE(thumbnails.empty());
    Command([&] { controller().historyThumbnailTapped(thumbnails.front()->slideShowIndex(), *thumbnails.front()); });
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.slideShowIndex, 0);
  });
  // Mail during the painting at position 2, then a style change paints it again.
  holdNextPainting(2);
  EXPECT_EQ(manager.slideShowIndex, 2);
  commandDuringThePainting(menu_id::kEmail);
  ASSERT_EQ(peers->mails.size(), 1u);
  // The mail's command ends with the first screen refresh of the painting after it, on the painting thread:
  // a style chosen before then is refused as a user's would be.
  ASSERT_TRUE(runUntil([&] { return !controller().userActionInProgress.load(); }, interval + kOnePainting));
  withControls([&] {
    Click(menu_id::kModern);
    EXPECT_EQ(settings.selectedPaintStyle, menu_id::kModern);
    ASSERT_TRUE(settle());
  });
  // A resize to portrait during the next painting (after the last position that can be opened: the first of
  // round 3), and back once it has ended. The fake engine redraws only its next band after a resize, where
  // the engine redraws the whole canvas: the frames are looked at again once the painting has ended.
  holdNextPainting(2);
  const int32_t resized_at = manager.slideShowIndex;
  watching_frames = false;
  window->resize(Size{768, 1004});
  spinFor(0.2);
  release();
  ASSERT_TRUE(runUntil(paintedAndAway(resized_at), kOnePainting + 2));
  EXPECT_LT(BlackShare(), 0.5) << "portrait after the painting";
  watching_frames = true;
  window->resize(Size{1024, 748});
  spinFor(0.2);
  EXPECT_LT(BlackShare(), 0.5) << "landscape after the painting";

  // Round 3, with the window minimised (the settings are written) and restored during a painting.
  ASSERT_TRUE(runUntil([&] { return rounds.size() == 3; }, 2 * interval + 2 * kOnePainting));
  holdNextPainting(2);
  ConfigManager::SaveConfigs();
  controller().canvas->environment().setApplicationEnteredForeground(true);
  release();
  ASSERT_TRUE(runUntil([&] { return rounds.size() == 3 && rounds.back().size() == 4 && !CanvasController::autoPaintRunning(); },
                       4 * interval + 4 * kOnePainting));
  watching_frames = false;

  // Every picture that can be opened, once per round, in the show's order.
  const std::vector<int32_t> order{0, 1, 2, 3};
  ASSERT_EQ(rounds.size(), 3u);
  for (size_t round = 0; round < rounds.size(); ++round)
    EXPECT_EQ(rounds[round], order) << "round " << round + 1 << "\n" << story;
  EXPECT_TRUE(settings.pictures[gone]->cannotBeOpened);
  EXPECT_LE(longest_stand, interval + kOnePainting) << story;
  EXPECT_GT(frames_checked, 50);
  EXPECT_EQ(black_frames, 0);

  // The stores on disk hold the user's choices.
  EXPECT_TRUE(Cache::getProgressBarVisibility());
  ConfigManager::SaveConfigs();
  const std::shared_ptr<SlideShow> shown = Cache::cache().slideShowSettings;
  const std::shared_ptr<AppConfig> app = Cache::cache().appSettings;
  ConfigManager::ReadConfig();
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, menu_id::kModern);
  EXPECT_TRUE(Cache::cache().slideShowSettings->shuffleImages);
  EXPECT_EQ(Cache::cache().slideShowSettings->speed, shown->speed);
  Cache::cache().slideShowSettings = shown;
  Cache::cache().appSettings = app;
  ASSERT_TRUE(settle());
}

// --- Input while the main thread serves the painting worker ---

// The commands a click or a call of the screen's carries out in the middle of a painting.
enum class MidPaintingCommand { kNext, kPrevious, kPlay, kSave, kEmail, kStyle, kSimpleTransition, kChooser, kAbout };

struct MidPaintingCase {
  const char* name;
  MidPaintingCommand command;
};
void PrintTo(const MidPaintingCase& c, std::ostream* out) { *out << c.name; }

// A click that comes while the main thread draws a band of the painting, the worker waiting for it, is
// carried out once the band is on screen, in a pass of its own: a command that waits for the painting
// (Next, Previous, Save, E-Mail, a style, the simple transition, the chooser) would otherwise wait for a
// worker that waits for it. The click comes from an event source on the main loop, as the window's do,
// in the first pass that polls it once the worker has begun handing its band over.
class MidPaintingInputTest : public SlideShowScreenTest, public ::testing::WithParamInterface<MidPaintingCase> {
 protected:
  void SetUp() override {
    SlideShowScreenTest::SetUp();
    // The band the painting has reached, seen before the hold's own look at it.
    engine.beforeBand = [this, held = engine.beforeBand](int band) {
      reached_band.store(band);
      held(band);
    };
  }
  void TearDown() override {
    main->loop().setEventSource({});
    SlideShowScreenTest::TearDown();
  }

  void TapButton(const platform::ui::View& button) { TapAt(testing::PanelScreen::centerOf(button)); }

  void carryOut(MidPaintingCommand command) {
    switch (command) {
      case MidPaintingCommand::kNext: return TapButton(controller().playPanel->nextButton());
      case MidPaintingCommand::kPrevious: return TapButton(controller().playPanel->previousButton());
      case MidPaintingCommand::kPlay: return TapButton(controller().playPanel->playButton());
      case MidPaintingCommand::kSave: return Click(menu_id::kSave);
      case MidPaintingCommand::kEmail: return Click(menu_id::kEmail);
      case MidPaintingCommand::kStyle: return screen->menuItemClick(menu_id::kModern);
      case MidPaintingCommand::kSimpleTransition: return screen->menuItemClick(menu_id::kSimpleTransition);
      case MidPaintingCommand::kChooser: return screen->SlideShowSettingViewShowAlbumClicked();
      case MidPaintingCommand::kAbout: return screen->ShowAboutview();
    }
  }

  // What the command did, once no worker is left.
  void expectCarriedOut(MidPaintingCommand command) {
    switch (command) {
      case MidPaintingCommand::kNext:
        EXPECT_EQ(manager.slideShowIndex, 2);
        break;
      case MidPaintingCommand::kPrevious:
        EXPECT_EQ(manager.slideShowIndex, 0);
        break;
      case MidPaintingCommand::kPlay:
      case MidPaintingCommand::kAbout:
        // Nothing to wait for: the painting goes on to its end.
        EXPECT_TRUE(paintedAt(1));
        EXPECT_EQ(engine.bandsPainted(), engine.bands);
        if (command == MidPaintingCommand::kAbout) {
          EXPECT_FALSE(screen->aboutombrix->hidden());
        }
        break;
      case MidPaintingCommand::kSave:
        EXPECT_EQ(MessageTitle(), "Photo saved!");
        EXPECT_EQ(platform::ListFolder(fs::path(saved.path()) / "Saved").size(), 1u);
        break;
      case MidPaintingCommand::kEmail:
        EXPECT_EQ(peers->mails, std::vector<MailKind>{MailKind::kPicture});
        EXPECT_TRUE(peers->mailed_image);
        break;
      case MidPaintingCommand::kStyle:
        EXPECT_TRUE(spinUntil([this] { return paintedAt(1) && engine.lastPaintStyle() == 3; }, 2.0));
        break;
      case MidPaintingCommand::kSimpleTransition:
        EXPECT_EQ(manager.slideShowIndex, 1);
        ASSERT_NE(currentPicture(), nullptr);
        EXPECT_FALSE(currentPicture()->isAutoPaintComplete);
        break;
      case MidPaintingCommand::kChooser:
        EXPECT_TRUE(controller().released());
        break;
    }
  }

  std::atomic<int> reached_band{-1};
};

TEST_P(MidPaintingInputTest, ACommandClickedWhileABandIsDrawnIsCarriedOutAfterIt) {
  const MidPaintingCase& c = GetParam();
  testing::HangWatchdog watchdog(std::string(c.name) + " clicked while a band is drawn did not finish");
  Cache::setSlideshowControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  // The second picture in mid-painting, the command lock let go by its first band, the controls up.
  hold.at(2);
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  ASSERT_EQ(manager.slideShowIndex, 1);
  ASSERT_FALSE(controller().userActionInProgress.load());
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());

  platform::RunLoop& loop = main->loop();
  bool delivered = false;
  bool delivered_inside = false;
  loop.setEventSource([&] {
    if (delivered) return false;
    const bool inside = loop.servingWaiter();
    // Held back until band 2 has been handed over: polled inside its drawing, or once it is on screen.
    if (!inside && reached_band.load() < 3 && CanvasController::autoPaintRunning()) return false;
    delivered = true;
    delivered_inside = inside;
    carryOut(c.command);
    return true;
  });
  hold.letGo();
  ASSERT_TRUE(spinUntil([&] { return delivered; }));
  EXPECT_FALSE(delivered_inside);
  ASSERT_TRUE(settle());
  expectCarriedOut(c.command);
  EXPECT_TRUE(engine.protocolErrors().empty());
  watchdog.finished();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, MidPaintingInputTest,
    ::testing::Values(MidPaintingCase{"Next", MidPaintingCommand::kNext},
                      MidPaintingCase{"Previous", MidPaintingCommand::kPrevious},
                      MidPaintingCase{"Play", MidPaintingCommand::kPlay},
                      MidPaintingCase{"Save", MidPaintingCommand::kSave},
                      MidPaintingCase{"EMail", MidPaintingCommand::kEmail},
                      MidPaintingCase{"Style", MidPaintingCommand::kStyle},
                      MidPaintingCase{"SimpleTransition", MidPaintingCommand::kSimpleTransition},
                      MidPaintingCase{"Chooser", MidPaintingCommand::kChooser},
                      MidPaintingCase{"About", MidPaintingCommand::kAbout}),
    [](const ::testing::TestParamInfo<MidPaintingCase>& info) { return std::string(info.param.name); });

// --- Screens over the show ---

// A screen a user may have up over the show while a painting ends: About, the settings popover, an alert,
// the style editor; over a painting held under the controls, and over a painting under way. The painting's
// end (its flight into the emptied strip brings the controls up by a tap of its own) never waits for what
// such a screen holds back: the run never hangs, and once the screen is closed the show goes on. A
// watchdog turns a hang into a failure naming the case.
enum class OverTheShow { kAbout, kSettings, kAlert, kStyleEditor };
enum class ShowMoment { kHeldPainting, kPaintingUnderWay };
struct OverTheShowCase {
  const char* name;
  OverTheShow screen;
  ShowMoment moment;
};

class ScreenOverTheShowTest : public SlideShowScreenTest, public ::testing::WithParamInterface<OverTheShowCase> {
 protected:
  void open(OverTheShow which) {
    switch (which) {
      case OverTheShow::kAbout: return screen->ShowAboutview();
      case OverTheShow::kSettings:
        screen->settingsButtonClicked();
        return spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
      case OverTheShow::kAlert:
        alert = std::make_shared<platform::ui::AlertView>("Enjoying Lumavista Show?", "A word",
                                                          std::vector<std::string>{"OK"});
        return alert->show(*window);
      case OverTheShow::kStyleEditor: return screen->showStyleControllerButtonClicked();
    }
  }
  bool isUp(OverTheShow which) {
    switch (which) {
      case OverTheShow::kAbout: return !screen->aboutombrix->hidden();
      case OverTheShow::kSettings: return !screen->settingView->hidden();
      case OverTheShow::kAlert: return alert->isVisible();
      case OverTheShow::kStyleEditor: return !screen->tinvoloStyleController->hidden();
    }
    return false;
  }
  // Closed as its own button closes it.
  void close(OverTheShow which) {
    switch (which) {
      case OverTheShow::kAbout:
        screen->aboutombrix->setHidden(true);
        screen->AboutviewClosed();
        break;
      case OverTheShow::kSettings: screen->settingsButtonClicked(); break;
      case OverTheShow::kAlert: {
        const Rect button = alert->buttonRect(0);
        TapAt({button.x() + button.width() / 2, button.y() + button.height() / 2});
        break;
      }
      case OverTheShow::kStyleEditor: screen->showStyleControllerButtonClicked(); break;
    }
    spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  }

  std::shared_ptr<platform::ui::AlertView> alert;
};

TEST_P(ScreenOverTheShowTest, APaintingEndingUnderItNeverHangsTheShowWhichGoesOnOnceItIsClosed) {
  const OverTheShowCase& c = GetParam();
  // Several paintings long: bounded as the timeline's waits are, far beyond a slow sanitizer run's need.
  testing::HangWatchdog watchdog(std::string(c.name) + ": a painting ending under a screen over the show",
                                 std::chrono::seconds(180));
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Show();
  PaintFirstPicture();
  if (c.moment == ShowMoment::kPaintingUnderWay) {
    hold.at(2);
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  }
  // The controls brought up: over the finished painting the show holds.
  TapPicture();
  ASSERT_TRUE(screen->controlsShown());
  open(c.screen);
  ASSERT_TRUE(isUp(c.screen));
  // The strip emptied (as the shuffle switch does): the next painting to end flies into it.
  controller().historyController->removeAllThumbnails();
  hold.letGo();
  // About puts the controls away and the show goes on behind it; under the others the controls stay and
  // the show holds once the painting under way has ended.
  if (c.screen == OverTheShow::kAbout) {
    ASSERT_TRUE(spinUntil([this] { return paintedAt(1) && !controller().userActionInProgress.load(); }));
    EXPECT_TRUE(spinUntil([this] { return manager.slideShowIndex == 2; }));
  } else {
    if (c.moment == ShowMoment::kPaintingUnderWay) {
      ASSERT_TRUE(spinUntil([this] { return paintedAt(1); }));
    }
    spinFor(2 * Cache::cache().slideShowSettings->repeatRate);
    EXPECT_EQ(manager.slideShowIndex, c.moment == ShowMoment::kPaintingUnderWay ? 1 : 0);
  }
  EXPECT_TRUE(isUp(c.screen));

  ASSERT_TRUE(settle());
  const int32_t index = manager.slideShowIndex;
  close(c.screen);
  EXPECT_FALSE(isUp(c.screen));
  // Controls left up are put away by a tap, and the show moves on.
  if (screen->controlsShown() && !screen->controlsHiding()) TapPicture();
  EXPECT_TRUE(spinUntil([&] { return manager.slideShowIndex != index && !CanvasController::autoPaintRunning() &&
                                     currentPicture() != nullptr && currentPicture()->isAutoPaintComplete; },
                        4 * Cache::cache().slideShowSettings->repeatRate));
  EXPECT_TRUE(engine.protocolErrors().empty());
  ASSERT_TRUE(settle());
  watchdog.finished();
}

INSTANTIATE_TEST_SUITE_P(
    EachScreen, ScreenOverTheShowTest,
    ::testing::Values(OverTheShowCase{"AboutOverAHeldPainting", OverTheShow::kAbout, ShowMoment::kHeldPainting},
                      OverTheShowCase{"AboutOverAPaintingUnderWay", OverTheShow::kAbout, ShowMoment::kPaintingUnderWay},
                      OverTheShowCase{"SettingsOverAHeldPainting", OverTheShow::kSettings, ShowMoment::kHeldPainting},
                      OverTheShowCase{"SettingsOverAPaintingUnderWay", OverTheShow::kSettings,
                                      ShowMoment::kPaintingUnderWay},
                      OverTheShowCase{"AlertOverAHeldPainting", OverTheShow::kAlert, ShowMoment::kHeldPainting},
                      OverTheShowCase{"AlertOverAPaintingUnderWay", OverTheShow::kAlert, ShowMoment::kPaintingUnderWay},
                      OverTheShowCase{"StyleEditorOverAHeldPainting", OverTheShow::kStyleEditor,
                                      ShowMoment::kHeldPainting},
                      OverTheShowCase{"StyleEditorOverAPaintingUnderWay", OverTheShow::kStyleEditor,
                                      ShowMoment::kPaintingUnderWay}),
    [](const ::testing::TestParamInfo<OverTheShowCase>& info) { return std::string(info.param.name); });

// The controls a painting's flight brought up stay while the user uses them: a sub-menu opened, the
// settings opened, a control pressed, a touch held down before the flight's tap is due. The show then
// holds under them until the user puts them away. Untouched, they go a second after the flight (the
// neighbour, as finishFlyIn expects).
enum class ControlsUse { kSubMenu, kSubMenuOpenedAndClosed, kSettings, kTouchDown };
struct ControlsUseCase {
  const char* name;
  ControlsUse use;
};

class ControlsInUseTest : public SlideShowScreenTest, public ::testing::WithParamInterface<ControlsUseCase> {};

TEST_P(ControlsInUseTest, ControlsThePaintingsEndBroughtUpStayWhileTheUserUsesThem) {
  const ControlsUseCase& c = GetParam();
  Cache::setSlideshowControlsHintVisibility(false);
  Cache::setPlayControlsHintVisibility(false);
  Show();
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0) && screen->controlsShown(); }));
  ASSERT_TRUE(controller().hideUIAfterPaintingAnimation);
  OptionMenuButton* opener = nullptr;
  for (const auto& button : screen->optionView->menuButtons)
    if (button->item().menuID == menu_id::kEffect) opener = button.get();
  ASSERT_NE(opener, nullptr);
  const platform::ui::Point painting{120, 200};
  switch (c.use) {
    case ControlsUse::kSubMenu:
    case ControlsUse::kSubMenuOpenedAndClosed:
      screen->ShowHideSubMenu(true, *opener);
      if (c.use == ControlsUse::kSubMenuOpenedAndClosed) screen->ShowHideSubMenu(false, *opener);
      break;
    case ControlsUse::kSettings: screen->settingsButtonClicked(); break;
    case ControlsUse::kTouchDown: window->touchDown(painting); break;
  }
  spinFor(CanvasController::kThumbnailFlyInSeconds + CanvasController::kSimulatedTapDelaySeconds +
          platform::ui::kDefaultAnimation.duration + 0.2);
  EXPECT_TRUE(screen->controlsShown());
  EXPECT_FALSE(screen->controlsHiding());
  if (c.use == ControlsUse::kSubMenu) {
    EXPECT_FALSE(screen->subOptionView->hidden());
  }
  if (c.use == ControlsUse::kSettings) {
    EXPECT_FALSE(screen->settingView->hidden());
  }
  // The show holds under them.
  spinFor(2 * Cache::cache().slideShowSettings->repeatRate);
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_TRUE(screen->controlsShown());
  // Put away by the user (the touch held down ends as that tap), they let the show move on.
  if (c.use == ControlsUse::kSubMenu) screen->ShowHideSubMenu(false, *opener);
  if (c.use == ControlsUse::kSettings) screen->settingsButtonClicked();
  spinFor(platform::ui::kDefaultAnimation.duration + 0.1);
  if (c.use == ControlsUse::kTouchDown) {
    window->touchUp(painting);
    spinFor(0.4);
  } else {
    TapPicture();
  }
  EXPECT_FALSE(screen->controlsShown());
  EXPECT_TRUE(
      spinUntil([this] { return manager.slideShowIndex == 1; }, 2 * Cache::cache().slideShowSettings->repeatRate));
  ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(
    EachUse, ControlsInUseTest,
    ::testing::Values(ControlsUseCase{"SubMenu", ControlsUse::kSubMenu},
                      ControlsUseCase{"SubMenuOpenedAndClosed", ControlsUse::kSubMenuOpenedAndClosed},
                      ControlsUseCase{"Settings", ControlsUse::kSettings},
                      ControlsUseCase{"TouchDown", ControlsUse::kTouchDown}),
    [](const ::testing::TestParamInfo<ControlsUseCase>& info) { return std::string(info.param.name); });

// Choices held during a picture change (a style, a Save) belong to the show they were made in: the screen
// left before the change ends, the next show on it carries none of them out.
TEST_F(SlideShowScreenTest, ChoicesHeldDuringAPictureChangeDoNotOutliveTheShow) {
  HoldTheNextPictureWithTheControlsUp();
  if (HasFatalFailure()) return;
  screen->menuItemClick(menu_id::kModern);
  Click(menu_id::kSave);
  EXPECT_EQ(countLog("The choice " + std::to_string(menu_id::kSave) + " waits for the picture change under way.\n"),
            1u);
  const fs::path folder = fs::path(saved.path()) / "Saved";
  // The Save took its painting at the click: it is carried out as the screen is left.
  Command([this] { screen->viewWillDisappear(false); });
  ASSERT_TRUE(settle());
  ASSERT_TRUE(fs::exists(folder));
  EXPECT_EQ(platform::ListFolder(folder).size(), 1u);

  auto paintings = [this] {
    const std::vector<std::string> calls = engine.calls();
    return std::count(calls.begin(), calls.end(), "paint");
  };
  const auto before = paintings();
  // The next show (its pictures chosen again, as the chooser does), its first painting held past the
  // moment the lock goes.
  UsePictures(3);
  hold.at(2);
  screen->viewWillAppear(false);
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  // The clock runs on by itself while a command carried out would wait for the painting.
  clock->setMode(VirtualClock::Mode::kAutoAdvance);
  const bool let_go = spinUntil([this] { return !controller().userActionInProgress.load(); }, 2.0);
  spinFor(0.5);
  // The painting let go, the clock stands while it runs: the wait is for the painting, however long it takes
  // (on a clock that ran by itself, 30 s went by in some 20 ms of a release build, before the painting ended).
  clock->setMode(VirtualClock::Mode::kManual);
  hold.letGo();
  const bool painted = spinUntil([this] { return paintedAt(0); }, 0.0);
  const auto painted_count = paintings();
  ASSERT_TRUE(let_go);
  ASSERT_TRUE(painted);
  ASSERT_TRUE(settle());
  EXPECT_EQ(painted_count, before + 1);
  EXPECT_EQ(platform::ListFolder(folder).size(), 1u) << "the next show saved again";
}

}  // namespace
}  // namespace lumavista
