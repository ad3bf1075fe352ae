// The album and photo chooser: the grid's rows per orientation, the selection count and the picture
// sources, starting the slideshow (with the Facebook reply and without), the 20-second connection check
// and its 10-second fallback on a virtual clock, the remembered selection, and the device import: file
// numbering, pictures that cannot be read or stored, removal confined to the imported-pictures folder.
// Also writes the chooser with its picker open (album-chooser-picker.png).
#include "app/albums/album_view_controller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/albums/nav_bar.h"
#include "app/shell/window_size.h"
#include "app/shell/bundle_bitmaps.h"
#include "app/shell/tests/app_fixture.h"
#include "app/testing/screen_checks.h"
#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

struct ChooserLogin : LoginSession {
  uint64_t currentUid() const override { return uid; }
  uint64_t uid = 0;
};

struct ChooserScreens : ScreenFactory {
  struct Push {
    bool login_page;
    bool animated;
    std::vector<std::string> pids;  // the slideshow's pictures when it was pushed
  };
  void PushAlbumChooser(std::vector<std::shared_ptr<Picture>>) override {}
  void PushSlideShowScreen(bool login_page, bool animated) override {
    std::vector<std::string> pids;
    for (const auto& picture : Cache::cache().slideShowSettings->pictures) pids.push_back(picture->pid.value_or("?"));
    pushes.push_back(Push{login_page, animated, std::move(pids)});
  }
  std::vector<Push> pushes;
};

struct ChooserApplication : ApplicationState {
  bool splashScreenVisible() const override { return splash; }
  void BeginStartUpScreenCleanup() override {}
  void ReleaseStartUpScreen() override {}
  bool splash = false;
};

struct FakeQueries : AlbumQueries {
  void fetchAlbums(std::shared_ptr<FacebookHelperDelegate>) override { ++album_requests; }
  std::shared_ptr<platform::FacebookRequest> getPictureListofAlbums(
      AlbumList const& albums, std::shared_ptr<FacebookHelperDelegate> delegate) override {
    std::vector<std::string> ids;
    for (const auto& album : albums) ids.push_back(album->aid.value_or("?"));
    picture_requests.push_back(std::move(ids));
    picture_delegates.push_back(std::move(delegate));
    picture_sent.push_back(std::make_shared<platform::FacebookRequest>());
    return picture_sent.back();
  }
  int album_requests = 0;
  std::vector<std::vector<std::string>> picture_requests;
  std::vector<std::shared_ptr<FacebookHelperDelegate>> picture_delegates;  // as the requests were given
  std::vector<std::shared_ptr<platform::FacebookRequest>> picture_sent;     // the requests returned
};

std::shared_ptr<Album> MakeAlbum(std::string aid, std::string name, bool selected) {
  auto album = std::make_shared<Album>();
  album->aid = std::move(aid);
  album->name = name;
  album->ellipsisName = std::move(name);
  album->pictureCount = 4;
  album->isSelected = selected;
  return album;
}

// "a<i>", joined by appending (GCC 12 at -O3 takes a concatenation with a literal for an overlapping copy).
std::string AlbumId(int i) {
  std::string id = "a";
  id.append(std::to_string(i));
  return id;
}

std::shared_ptr<Picture> DevicePicture(std::string pid, std::string url = {}) {
  auto picture = std::make_shared<Picture>();
  picture->isiPadPicture = true;
  picture->pid = std::move(pid);
  if (!url.empty()) picture->URL = std::move(url);
  return picture;
}

// A photograph-like picture: a diagonal colour ramp with a darker disc.
platform::Image Photo(int32_t width, int32_t height, uint8_t tint) {
  platform::PixelBuffer pixels(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int dx = x - width / 2, dy = y - height / 2;
      const bool disc = dx * dx + dy * dy < (height / 3) * (height / 3);
      const auto r = static_cast<uint8_t>((disc ? 90 : 160) + 60 * x / width);
      pixels.Row(y)[x] = platform::MakePixel(r, static_cast<uint8_t>(80 + 120 * y / height), tint);
    }
  return platform::Image(std::move(pixels));
}

class ChooserTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    ResetBundleBitmaps();
    NavBarHelper::Reset();
    AlbumViewController::selectionAlbum().reset();
    Cache::setConnectionProbe(probe);
    Cache::setLoginSession(session);
    ConfigManager::ReadConfig();
    Cache::setFacebookAlbumsHintVisibility(false);
    Cache::setFacebookErrorHintVisibility(false);
    fs::create_directories(pictures());
  }
  void TearDown() override {
    if (chooser) chooser->view().removeFromSuperview();
    chooser.reset();
    nav.reset();
    window.reset();
    // Let the loaders' last posts run before the fixture's folders go.
    for (int i = 0; i < 50 && platform::runningDetachedThreads() > 0; ++i) main.loop().runOnce();
    main.loop().runOnce();
    NavBarHelper::Reset();
    ResetBundleBitmaps();
    AlbumViewController::selectionAlbum().reset();
    AppDataTest::TearDown();
  }

  fs::path pictures() const { return fs::path(picture_dir.path()) / "Pictures"; }
  AppConfig& settings() { return *Cache::cache().appSettings; }
  SlideShow& show() { return *Cache::cache().slideShowSettings; }

  // A window of `size` with a navigation controller, and the chooser pushed onto it.
  void Open(Size size = {1024, 768}) {
    window = std::make_unique<Window>(size);
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    window->display();
    AlbumViewServices services;
    services.screens = &screens;
    services.application = &application;
    services.queries = queries;
    services.picturesFolder = pictures();
    chooser = std::make_shared<AlbumViewController>(services);
    nav->pushViewController(chooser, false);
    window->display();
  }
  // Runs the main loop for `seconds` of virtual time.
  void Advance(double seconds) {
    const auto end = clock->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    while (clock->now() < end) {
      clock->advanceTo(std::min(end, clock->now() + std::chrono::milliseconds(100)));
      main.loop().runOnce();
    }
  }
  // Visible tiles per row of the grid.
  std::vector<int> TilesPerRow() {
    std::vector<int> shown;
    TableView& table = chooser->tView();
    for (int row = 0; row < table.numberOfRows(0); ++row) {
      int count = 0;
      if (auto* cell = dynamic_cast<AlbumViewCell*>(table.cellForRow(IndexPath{0, row})))
        for (const auto& tile : cell->albumViewArray()) count += tile->hidden() ? 0 : 1;
      if (auto* cell = dynamic_cast<PictureViewCell*>(table.cellForRow(IndexPath{0, row})))
        for (const auto& tile : cell->picsViewArray()) count += tile->hidden() ? 0 : 1;
      shown.push_back(count);
    }
    return shown;
  }
  // The message box on the window's root view, in front of the popover.
  ErrorMessage const* ShownErrorBox() {
    for (const auto& sub : window->rootView()->subviews())
      if (auto const* box = dynamic_cast<ErrorMessage const*>(sub.get())) return box;
    return nullptr;
  }
  void WritePicture(std::string const& name, platform::Image const& image) {
    if (name.ends_with(".png"))
      platform::WritePngFile(image, pictures() / name);
    else
      platform::WriteJpegFile(image, pictures() / name, 90);
  }
  // Picks the picture file `name` as the picker's tap would.
  void Pick(std::string const& name) {
    ImagePickerController& picker = *chooser->ipadPicker();
    const auto& files = picker.files();
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i].filename() == name) return picker.pick(i);
    ADD_FAILURE() << "the picker does not offer " << name;
  }
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const auto& entry : platform::ListFolder(Cache::photoLibraryPath())) names.push_back(entry.name);
    return names;
  }
  std::vector<std::string> Pids() {
    std::vector<std::string> pids;
    for (const auto& picture : settings().iPadPictures) pids.push_back(picture->pid.value_or("?"));
    return pids;
  }
  // The pids stored in "ipadimages.plist".
  std::vector<std::string> SavedPids() {
    const std::vector<std::shared_ptr<Picture>> memory = settings().iPadPictures;
    Cache::LoadIPadPicturesFromPList();
    std::vector<std::string> pids = Pids();
    settings().iPadPictures = memory;
    return pids;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::MainThreadScope main{clock};
  std::shared_ptr<platform::FakeConnectionProbe> probe = std::make_shared<platform::FakeConnectionProbe>();
  std::shared_ptr<ChooserLogin> session = std::make_shared<ChooserLogin>();
  std::shared_ptr<FakeQueries> queries = std::make_shared<FakeQueries>();
  ChooserScreens screens;
  ChooserApplication application;
  fixture::TempDir picture_dir;
  std::unique_ptr<Window> window;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<AlbumViewController> chooser;
};

// --- The grid ---

TEST_F(ChooserTest, ElevenAlbumsMakeRowsOfFiveFiveOneInPortraitAndSixFiveInLandscape) {
  session->uid = 42;
  probe->available = true;
  for (int i = 0; i < 11; ++i) settings().albums.push_back(MakeAlbum(AlbumId(i), "Album", false));
  Open(Size{768, 1024});
  ASSERT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_EQ(chooser->numberOfViewsinRow, 5);
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{5, 5, 1}));
  EXPECT_EQ(chooser->tView().rectForRow(IndexPath{0, 1}).height(), 160.0f);

  window->resize(Size{1024, 768});
  window->display();
  EXPECT_EQ(chooser->numberOfViewsinRow, 6);
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{6, 5}));

  // After an explicit log-out the Facebook grid has no rows, as it has none without albums.
  chooser->logoutFlag = true;
  chooser->tView().reloadData();
  EXPECT_EQ(chooser->tView().numberOfRows(0), 0);
  chooser->logoutFlag = false;
  settings().albums.clear();
  chooser->tView().reloadData();
  EXPECT_EQ(chooser->tView().numberOfRows(0), 0);
}

TEST_F(ChooserTest, DevicePhotosMakeRowsOfThreeOrFourAndPlaceTheAddButtonByOrientation) {
  for (int i = 1; i <= 5; ++i) settings().iPadPictures.push_back(DevicePicture(std::to_string(i)));
  Open(Size{768, 1024});
  ASSERT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{3, 2}));
  EXPECT_EQ(chooser->ipadLib().frame(), Rect(480, 70, 203, 52));
  EXPECT_EQ(chooser->getPopupOverFrame(), Rect(580, 168, 0, 0));
  EXPECT_FALSE(chooser->ipadLib().hidden());
  EXPECT_EQ(chooser->tView().rectForRow(IndexPath{0, 0}).height(), 140.0f);
  window->resize(Size{1024, 768});
  window->display();
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{4, 1}));
  EXPECT_EQ(chooser->ipadLib().frame(), Rect(680, 70, 203, 52));
  EXPECT_EQ(chooser->getPopupOverFrame(), Rect(780, 168, 0, 0));
  // The rotation presents the picker again, hanging from the new anchor.
  ASSERT_TRUE(chooser->popover());
  EXPECT_FLOAT_EQ(chooser->popover()->panelRect().midX(), 780.0f);
  // Wider windows keep the button and the anchor at their distance from the right edge.
  window->resize(Size{1280, 800});
  window->display();
  EXPECT_EQ(chooser->ipadLib().frame(), Rect(936, 70, 203, 52));
  EXPECT_EQ(chooser->getPopupOverFrame(), Rect(1036, 168, 0, 0));
  // The picker's popover follows the anchor, below the button it hangs from.
  ASSERT_TRUE(chooser->popover());
  EXPECT_TRUE(chooser->popover()->isVisible());
  window->display();
  const Rect button = chooser->ipadLib().convertRect(chooser->ipadLib().bounds(), nullptr);
  EXPECT_LE(button.maxY(), chooser->popover()->panelRect().minY() - PopoverController::kArrowHeight);
  EXPECT_EQ(chooser->popover()->contentSize(), (Size{300, 400}));
}

// In the smallest window the application allows (landscape), the chooser still lays out: on the device
// source its buttons stay clear of the selection count and the hint, and the picker's popover lies inside
// the window; on the Facebook source every album tile shown is whole inside the window (a row takes fewer
// tiles than the landscape layout's six). Writes album-chooser-minimum.png and album-chooser-minimum-albums.png.
TEST_F(ChooserTest, TheSmallestWindowLaysTheChooserOut) {
  WritePicture("a.png", Photo(90, 60, 40));
  WritePicture("b.png", Photo(60, 90, 200));
  Open(kMinimumWindowSize);
  Pick("a.png");
  Pick("b.png");
  const Rect screen(Point{}, kMinimumWindowSize);
  const auto on_screen = [](View const& view) { return view.convertRect(view.bounds(), nullptr); };
  for (Button* button : {&chooser->startSlideShow(), &chooser->ipadLib()}) {
    SCOPED_TRACE(button->title(ControlState::kNormal));
    EXPECT_TRUE(screen.contains(on_screen(*button)));
    for (Label* label : {&chooser->selectionInfoLabel(), &chooser->selecturImage()})
      EXPECT_FALSE(on_screen(*button).intersects(on_screen(*label))) << label->text();
  }
  ASSERT_TRUE(chooser->popover()->isVisible());
  const Rect margins = screen.insetBy(PopoverController::kMargin, PopoverController::kMargin);
  EXPECT_TRUE(margins.contains(chooser->popover()->panelRect()));
  EXPECT_FALSE(on_screen(chooser->startSlideShow()).intersects(chooser->popover()->panelRect()));
  Advance(1);
  widget_test::Screen::saveWindow(*window, "album-chooser-minimum.png");

  TearDown();
  SetUp();
  session->uid = 42;
  probe->available = true;
  for (int i = 0; i < 11; ++i) settings().albums.push_back(MakeAlbum(AlbumId(i), "Album " + std::to_string(i), false));
  Open(kMinimumWindowSize);
  ASSERT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{5, 5, 1}));
  TableView& table = chooser->tView();
  for (int row = 0; row < table.numberOfRows(0); ++row) {
    auto* cell = dynamic_cast<AlbumViewCell*>(table.cellForRow(IndexPath{0, row}));
    if (cell == nullptr) continue;  // below the window
    for (const auto& tile : cell->albumViewArray()) {
      if (tile->hidden()) continue;
      const Rect drawn = tile->convertRect(Rect(0, 0, 110, 155), nullptr);
      EXPECT_LE(drawn.maxX(), screen.maxX()) << "row " << row;
    }
  }
  const std::vector<View*> controls{&chooser->startSlideShow(), &chooser->select_All(), &chooser->deselect_All(),
                                    &chooser->selectionInfoLabel()};
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(screen.contains(on_screen(*controls[i]))) << i;
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(on_screen(*controls[i]).intersects(on_screen(*controls[j]))) << i << " and " << j;
  }
  Advance(1);
  widget_test::Screen::saveWindow(*window, "album-chooser-minimum-albums.png");
}

// --- Selection and sources ---

TEST_F(ChooserTest, TheSelectionCountDecidesTheLabelTheButtonAndTheSources) {
  struct Case {
    char const* what;
    bool network;
    int selected_albums;
    int device_pictures;
    char const* label;  // on the Facebook source
    bool enabled;
    int32_t sources;
  };
  const Case cases[] = {
      {"albums and device pictures", true, 1, 2, "Albums Selected: 1", true, 3},
      {"albums only", true, 2, 0, "Albums Selected: 2", true, 2},
      {"device pictures only", true, 0, 2, "Albums Selected: 0", true, 1},
      {"nothing", true, 0, 0, "Albums Selected: 0", false, 0},
      {"no network: the albums count as none", false, 2, 0, "Albums Selected: 0", false, 0},
      {"no network with device pictures", false, 2, 1, "Albums Selected: 0", true, 1},
  };
  session->uid = 7;
  probe->available = true;
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings().albums.clear();
    for (int i = 0; i < 3; ++i) settings().albums.push_back(MakeAlbum(AlbumId(i), "A", i < c.selected_albums));
    settings().iPadPictures.clear();
    for (int i = 0; i < c.device_pictures; ++i) settings().iPadPictures.push_back(DevicePicture(std::to_string(i + 1)));
    Cache::cache().isAppUsingiPadLibrary = false;
    probe->available = c.network;
    chooser->updateSelectionInfoLabel();
    EXPECT_EQ(chooser->selectionInfoLabel().text(), c.label);
    EXPECT_EQ(chooser->startSlideShow().enabled(), c.enabled);
    EXPECT_EQ(show().slideShowSources, c.sources);
    EXPECT_EQ(AlbumViewController::selectionAlbum()->size(), c.network ? static_cast<size_t>(c.selected_albums) : 0u);
  }
  // The device source counts the photos.
  Cache::cache().isAppUsingiPadLibrary = true;
  chooser->updateSelectionInfoLabel();
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 1");
}

TEST_F(ChooserTest, SelectAllLeavesTheOwnUploadAlbumOutAndDeselectAllClearsEveryAlbum) {
  session->uid = 7;
  probe->available = true;
  settings().albums = {MakeAlbum("1", "Summer", false), MakeAlbum("2", std::string(AppConfig::kOwnAlbumName), true),
                       MakeAlbum("3", "Winter", false)};
  Open();
  chooser->SelectAll();
  EXPECT_TRUE(settings().albums[0]->isSelected);
  EXPECT_FALSE(settings().albums[1]->isSelected);
  EXPECT_TRUE(settings().albums[2]->isSelected);
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Albums Selected: 2");
  EXPECT_EQ(*AlbumViewController::selectionAlbum(), (std::vector<std::string>{"1", "3"}));
  chooser->DeselectAll();
  for (const auto& album : settings().albums) EXPECT_FALSE(album->isSelected);
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Albums Selected: 0");
}

TEST_F(ChooserTest, StartingPlaysTheDevicePicturesFirstThenThePhotosOfTheSelectedAlbums) {
  session->uid = 7;
  probe->available = true;
  settings().loginUser = User{7, "Ann"};
  settings().albums = {MakeAlbum("10", "Summer", false), MakeAlbum("11", "Winter", true)};
  settings().iPadPictures = {DevicePicture("1"), DevicePicture("2")};
  Open();
  chooser->slideShowButtonClicked();
  EXPECT_FALSE(chooser->startSlideShow().enabled());
  EXPECT_EQ(show().slideShowSources, 3);
  EXPECT_EQ(show().selectedPaintStyle, 16);
  ASSERT_EQ(queries->picture_requests, (std::vector<std::vector<std::string>>{{"11"}}));
  EXPECT_TRUE(screens.pushes.empty());  // not before the album's photos arrive

  auto info = std::make_shared<SlideShowInfo>();
  for (char const* pid : {"f1", "f2"}) {
    auto photo = std::make_shared<Picture>();
    photo->pid = pid;
    info->pictures.push_back(photo);
  }
  chooser->FacebookHelperDidReceivedData(FacebookData(info), kFacebookAlbumPictures);
  ASSERT_EQ(screens.pushes.size(), 1u);
  EXPECT_FALSE(screens.pushes[0].login_page);
  EXPECT_TRUE(screens.pushes[0].animated);
  EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1", "2", "f1", "f2"}));
  EXPECT_EQ(show().slideShowInfo, info);
  EXPECT_TRUE(show().containsFacebookPictures);
  EXPECT_TRUE(show().containsiPadPictures);
  EXPECT_TRUE(chooser->combinedPictureArray.empty());
  EXPECT_EQ(chooser->title(), "Back to Albums");
}

TEST_F(ChooserTest, StartingWithoutALoggedInUserPlaysTheDevicePicturesAtOnce) {
  probe->available = true;
  settings().albums = {MakeAlbum("11", "Winter", true)};
  settings().iPadPictures = {DevicePicture("1"), DevicePicture("2")};
  application.splash = true;
  Open();
  chooser->slideShowButtonClicked();
  EXPECT_EQ(show().slideShowSources, 1);
  EXPECT_TRUE(queries->picture_requests.empty());
  ASSERT_EQ(screens.pushes.size(), 1u);
  EXPECT_FALSE(screens.pushes[0].animated);  // the splash screen still shows
  EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1", "2"}));
}

TEST_F(ChooserTest, AFailedPictureRequestPlaysExactlyTheDevicePictures) {
  session->uid = 7;
  probe->available = true;
  settings().loginUser = User{7, "Ann"};
  settings().albums = {MakeAlbum("11", "Winter", true)};
  settings().iPadPictures = {DevicePicture("1"), DevicePicture("2")};
  Open();
  chooser->slideShowButtonClicked();
  chooser->FacebookHelperDidFailWithError(platform::FacebookError::NoConnection(), kFacebookAlbumPictures);
  ASSERT_EQ(screens.pushes.size(), 1u);
  EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(show().slideShowSources, 3);
}

// Start's picture request is given up when the state it was asked in changes: it is cancelled (so its
// transfer ends at once), its reply, if one crossed the cancel, opens no show, and the busy sign stops at
// once.
TEST_F(ChooserTest, APictureReplyAfterTheChooserMovedOnIsDropped) {
  struct Case {
    const char* name;
    std::function<void(AlbumViewController&, ChooserLogin&)> leave;
  };
  const std::vector<Case> cases = {
      {"log out",
       [](AlbumViewController& chooser, ChooserLogin& login) {
         login.uid = 0;
         chooser.NavLoginViewLogout();
       }},
      {"the device tab", [](AlbumViewController& chooser, ChooserLogin&) { chooser.iPadLibrarySelected(); }},
      {"the Facebook tab", [](AlbumViewController& chooser, ChooserLogin&) { chooser.FacebookLibrarySelected(); }},
      {"another Start",
       [](AlbumViewController& chooser, ChooserLogin&) {
         chooser.iPadLibrarySelected();
         chooser.FacebookLibrarySelected();
         chooser.slideShowButtonClicked();
       }},
  };
  auto photos = std::make_shared<SlideShowInfo>();
  photos->pictures.push_back(std::make_shared<Picture>());
  photos->pictures.back()->pid = "f1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->uid = 7;
    probe->available = true;
    settings().loginUser = User{7, "Ann"};
    settings().albums = {MakeAlbum("11", "Winter", true)};
    settings().iPadPictures = {DevicePicture("1")};
    screens.pushes.clear();
    *queries = FakeQueries();
    Open();
    chooser->FacebookLibrarySelected();
    chooser->slideShowButtonClicked();
    ASSERT_EQ(queries->picture_delegates.size(), 1u);
    EXPECT_TRUE(chooser->busyIndicator().isAnimating());
    c.leave(*chooser, *session);
    EXPECT_TRUE(queries->picture_sent[0]->isCancelled()) << "the query given up still runs";
    const bool asked_again = queries->picture_delegates.size() == 2;
    EXPECT_EQ(chooser->busyIndicator().isAnimating(), asked_again);
    // The late reply, and a late failure: neither opens a show nor stops the request asked since.
    queries->picture_delegates[0]->FacebookHelperDidReceivedData(FacebookData(photos), kFacebookAlbumPictures);
    queries->picture_delegates[0]->FacebookHelperDidFailWithError(platform::FacebookError::NoConnection(),
                                                                  kFacebookAlbumPictures);
    EXPECT_TRUE(screens.pushes.empty());
    EXPECT_EQ(chooser->busyIndicator().isAnimating(), asked_again);
    if (asked_again) {
      // The request asked since is answered as ever.
      queries->picture_delegates[1]->FacebookHelperDidReceivedData(FacebookData(photos), kFacebookAlbumPictures);
      ASSERT_EQ(screens.pushes.size(), 1u);
      EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1", "f1"}));
    } else {
      EXPECT_TRUE(chooser->startSlideShow().enabled());
    }
    chooser->view().removeFromSuperview();
    chooser.reset();
  }
}

TEST_F(ChooserTest, NothingToPlayPushesNothingAndLeavesTheButtonDisabled) {
  session->uid = 7;
  probe->available = true;
  settings().loginUser = User{7, "Ann"};
  settings().albums = {MakeAlbum("11", "Winter", false)};
  Open();
  EXPECT_FALSE(chooser->startSlideShow().enabled());
  EXPECT_EQ(show().slideShowSources, 0);
  chooser->slideShowButtonClicked();
  EXPECT_TRUE(screens.pushes.empty());
  EXPECT_TRUE(queries->picture_requests.empty());
  EXPECT_FALSE(chooser->startSlideShow().enabled());
  EXPECT_EQ(show().slideShowSources, 0);
}

TEST_F(ChooserTest, TheAlbumListArrivesOnlyWhileSomeoneIsLoggedIn) {
  session->uid = 7;
  probe->available = true;
  Open();
  EXPECT_EQ(queries->album_requests, 1);  // no albums yet and a session: they are asked for
  AlbumList albums = {MakeAlbum("1", "Summer", false), MakeAlbum("2", "Winter", false)};
  chooser->FacebookHelperDidReceivedData(FacebookData(albums), kFacebookAlbums);
  EXPECT_EQ(settings().albums.size(), 2u);
  // No remembered selection for this user: every album is selected.
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Albums Selected: 2");
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{2}));

  session->uid = 0;
  chooser->FacebookHelperDidReceivedData(FacebookData(AlbumList{MakeAlbum("3", "X", true)}), kFacebookAlbums);
  EXPECT_EQ(settings().albums.size(), 2u);
}

// --- The connection check ---

TEST_F(ChooserTest, TheConnectionCheckShowsItsMessageAndFallsBackToTheDeviceTenSecondsLater) {
  struct Case {
    char const* what;
    bool network;
    bool logged_out;
    char const* title;  // null: no message
    char const* details;
  };
  const Case cases[] = {
      {"no network after a log-out", false, true, "Network is not available!",
       "You can't login to facebook due to no network connection"},
      {"no network", false, false, "Network is not available", "Please check your internet connection"},
      {"logged out", true, true, "Not logged in ", "To use photos from Facebook you need login to facebook"},
      {"all well", true, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    session->uid = 7;
    probe->available = true;
    Open();
    ASSERT_FALSE(Cache::cache().isAppUsingiPadLibrary);
    ASSERT_TRUE(chooser->Timer());
    EXPECT_TRUE(chooser->Timer()->repeats());
    EXPECT_EQ(chooser->Timer()->interval(), std::chrono::seconds(20));
    chooser->logoutFlag = c.logged_out;
    probe->available = c.network;

    Advance(19.9);
    EXPECT_EQ(ShownErrorBox(), nullptr);
    Advance(0.2);  // the check at 20 s
    ErrorMessage const* box = ShownErrorBox();
    if (c.title == nullptr) {
      EXPECT_EQ(box, nullptr);
      EXPECT_FALSE(chooser->messagedialog());
      Advance(15);
      EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
      continue;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->msgTitle().text(), c.title);
    EXPECT_EQ(box->msgDetails().text(), c.details);
    EXPECT_TRUE(chooser->messagedialog());
    EXPECT_TRUE(Cache::cache().iserrorMsg);
    EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
    Advance(9.5);  // the box closes after 8 s; the source stays until 10 s
    EXPECT_FALSE(Cache::cache().iserrorMsg);
    EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
    Advance(0.6);
    EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
    EXPECT_EQ(ShownErrorBox(), nullptr);
  }
}

TEST_F(ChooserTest, OnTheDeviceSourceTheCheckOnlyRecountsAndTheFacebookTabNeedsTheNetwork) {
  Open();
  ASSERT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_FALSE(chooser->Timer());  // the check starts with the first Facebook-source update
  chooser->FacebookLibrarySelected();  // no network: back to the device source at once
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  probe->available = true;
  chooser->FacebookLibrarySelected();
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  ASSERT_TRUE(chooser->Timer());
  chooser->iPadLibrarySelected();
  settings().iPadPictures = {DevicePicture("1")};
  const int asked = probe->calls;
  Advance(20.1);
  EXPECT_GT(probe->calls, asked);
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 1");
  EXPECT_EQ(ShownErrorBox(), nullptr);
}

TEST_F(ChooserTest, LoggingOutClearsTheAlbumsAndTheNextCheckOnFacebookSaysNotLoggedIn) {
  session->uid = 7;
  probe->available = true;
  settings().albums = {MakeAlbum("1", "Summer", true)};
  settings().lumavistashowAlbumId = "99";
  settings().startSildshow = false;
  settings().hasPermissions = true;
  Open();
  session->uid = 0;
  chooser->NavLoginViewLogout();
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_TRUE(chooser->logoutFlag);
  EXPECT_TRUE(settings().albums.empty());
  EXPECT_FALSE(settings().lumavistashowAlbumId);
  EXPECT_FALSE(settings().hasPermissions);
  chooser->FacebookLibrarySelected();
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_EQ(chooser->tView().numberOfRows(0), 0);
  Advance(20.1);
  ASSERT_NE(ShownErrorBox(), nullptr);
  EXPECT_EQ(ShownErrorBox()->msgTitle().text(), "Not logged in ");
  Advance(10);
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  // A login clears the flag; the first login notice after an appearance is ignored once.
  chooser->isCanvasFlag = true;
  chooser->NavLoginViewLogin();
  EXPECT_FALSE(chooser->logoutFlag);
  EXPECT_FALSE(chooser->isCanvasFlag);
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  session->uid = 7;
  chooser->NavLoginViewLogin();
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
}

TEST_F(ChooserTest, ALoginAfterALogOutOnTheChooserFetchesTheAlbums) {
  session->uid = 7;
  probe->available = true;
  settings().albums = {MakeAlbum("1", "Summer", true)};
  settings().hasPermissions = true;
  Open();
  EXPECT_EQ(queries->album_requests, 0) << "the albums are there";
  session->uid = 0;
  chooser->NavLoginViewLogout();
  session->uid = 7;
  ASSERT_TRUE(chooser->isCanvasFlag) << "set at the appearance";
  chooser->NavLoginViewLogin();
  EXPECT_EQ(queries->album_requests, 1) << "logged in without an album list: the albums are asked for";
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  chooser->NavLoginViewLogin();  // the same login's second notice, before the answer: asked once
  EXPECT_EQ(queries->album_requests, 1);
  chooser->FacebookHelperDidReceivedData(FacebookData(AlbumList{MakeAlbum("2", "Winter", false)}), kFacebookAlbums);
  EXPECT_EQ(settings().albums.size(), 1u);
  EXPECT_EQ(chooser->tView().numberOfRows(0), 1);
}

TEST_F(ChooserTest, AStartUpWithNothingToPlayShowsTheChooserWithItsControls) {
  settings().startSildshow = true;  // the start-up asked for the show, but its picture list is empty
  Open();
  EXPECT_TRUE(screens.pushes.empty());
  EXPECT_FALSE(settings().startSildshow);
  EXPECT_TRUE(chooser->tabView()) << "the bar's tabs are installed";
  EXPECT_FALSE(chooser->ipadLib().hidden()) << "on the device source";
}

TEST_F(ChooserTest, FirstRunHintsCloseOnTheDeviceSourceAndTheErrorHintShowsOnTheFacebookTab) {
  Cache::setFacebookAlbumsHintVisibility(true);
  Cache::setFacebookErrorHintVisibility(true);
  ASSERT_TRUE(Cache::getFacebookAlbumsHintVisibility());
  session->uid = 7;
  probe->available = true;
  Open();
  // On the Facebook source the albums hint hangs below the top of the grid, centred; the error hint waits.
  ASSERT_TRUE(chooser->facebookAlbumsHintController());
  View& albums_hint = chooser->facebookAlbumsHintController()->view();
  EXPECT_FALSE(albums_hint.hidden());
  EXPECT_EQ(albums_hint.frame().minY(), AlbumViewController::kGridTop + 60.0f);
  EXPECT_FLOAT_EQ(albums_hint.frame().midX(), chooser->view().bounds().midX());
  ASSERT_TRUE(chooser->facebookErrorHintController());
  EXPECT_TRUE(chooser->facebookErrorHintController()->view().hidden());
  widget_test::Screen::saveWindow(*window, "album-chooser-albums-hint.png");

  // Logged out, the Facebook tab shows the error hint in place of the albums hint.
  session->uid = 0;
  chooser->FacebookLibrarySelected();
  EXPECT_FALSE(chooser->facebookErrorHintController()->view().hidden());
  EXPECT_TRUE(albums_hint.hidden());
  chooser->facebookErrorHintController()->closeButtonClicked();
  EXPECT_FALSE(chooser->facebookErrorHintController());
  EXPECT_FALSE(Cache::getFacebookErrorHintVisibility());
  EXPECT_FALSE(albums_hint.hidden());

  // The device source closes the albums hint and opens the picker.
  chooser->iPadLibrarySelected();
  EXPECT_FALSE(chooser->facebookAlbumsHintController());
  EXPECT_FALSE(chooser->showFacebookAlbumsHint);
  EXPECT_TRUE(chooser->popover()->isVisible());
}

// A hint never lies under the picker's popover: with the picker open on the device source (no network), the
// Facebook tab while logged out shows the error hint clear of the popover, close button included, in
// landscape, in portrait and at another width, and after the popover is presented again.
TEST_F(ChooserTest, TheFacebookHintsAreNeverCoveredByThePickersPopover) {
  Cache::setFacebookAlbumsHintVisibility(true);
  Cache::setFacebookErrorHintVisibility(true);
  session->uid = 0;
  probe->available = false;
  Open();
  ASSERT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  ASSERT_TRUE(chooser->popover() && chooser->popover()->isVisible());
  chooser->FacebookLibrarySelected();  // no network: the device source stays, the error hint shows
  ASSERT_TRUE(chooser->facebookErrorHintController());
  View& hint = chooser->facebookErrorHintController()->view();
  ASSERT_FALSE(hint.hidden());
  auto expect_clear = [&](char const* when) {
    window->display();
    ASSERT_TRUE(chooser->popover() && chooser->popover()->isVisible()) << when;
    const Rect panel = chooser->popover()->panelRect().insetBy(-PopoverController::kArrowHeight, -PopoverController::kArrowHeight);
    const Rect shown = hint.convertRect(hint.bounds(), nullptr);
    EXPECT_FALSE(shown.intersects(panel)) << when << ": hint at " << shown.x() << ", " << shown.y();
    EXPECT_TRUE(Rect(Point{}, window->size()).contains(shown)) << when;
    Button& close = chooser->facebookErrorHintController()->closeButton();
    EXPECT_FALSE(close.convertRect(close.bounds(), nullptr).intersects(panel)) << when;
  };
  expect_clear("landscape");
  chooser->ipadphotoLib();  // the picker presented anew
  expect_clear("presented again");
  for (const Size size : {Size{768, 1024}, Size{1280, 800}, Size{1024, 768}}) {
    window->resize(size);
    expect_clear(size.width == 768 ? "portrait" : "resized");
  }
  Advance(0.5);
  expect_clear("settled");
  widget_test::Screen::saveWindow(*window, "album-chooser-hint-and-picker.png");
  std::function<void(View&)> expect_legible = [&](View& v) {
    if (auto* label = dynamic_cast<Label*>(&v); label != nullptr && !label->text().empty()) {
      const std::string text = label->text();
      const testing::TextContrast contrast = testing::MeasureTextContrast(
          *window, label->convertRect(label->bounds(), nullptr), [&](bool shown) { label->setText(shown ? text : std::string()); });
      EXPECT_GE(contrast.ratio, 4.5) << text << ": " << contrast.describe();
    }
    for (auto const& child : v.subviews()) expect_legible(*child);
  };
  expect_legible(hint);
  // Its close button stays in reach: a click beside the popover puts the popover away (the hint goes back
  // to its own place), the next one on the button closes the hint.
  for (int click = 0; click < 2 && chooser->facebookErrorHintController(); ++click) {
    Button& close = chooser->facebookErrorHintController()->closeButton();
    const Rect at = close.convertRect(close.bounds(), nullptr);
    window->touchDown(Point{at.midX(), at.midY()});
    window->touchUp(Point{at.midX(), at.midY()});
    Advance(0.5);
  }
  EXPECT_FALSE(chooser->popover()->isVisible());
  EXPECT_FALSE(chooser->facebookErrorHintController());
}

// With the picker open, the bar stays in reach: the first tap on the Facebook tab switches the source
// (the popover goes with the device source), where it used to be spent on putting the popover away.
TEST_F(ChooserTest, ThePickerLeavesTheBarInReachOfTheFirstTap) {
  session->uid = 0;  // logged out: the chooser opens on the device pictures
  probe->available = true;
  Open();
  ASSERT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  ASSERT_TRUE(chooser->popover() && chooser->popover()->isVisible());
  ASSERT_TRUE(chooser->tabView());
  NavTabItem& tab = *chooser->tabView()->FBTab();
  const Rect at = tab.convertRect(tab.bounds(), nullptr);
  window->touchDown(Point{at.midX(), at.midY()});
  window->touchUp(Point{at.midX(), at.midY()});
  Advance(0.5);
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary) << "the first tap on the tab acts";
  EXPECT_FALSE(chooser->popover()->isVisible());
}

// With the picker up over the chooser, as after "Select Images" and after "Back to Albums", the first tap
// on "Start Slideshow" starts the show, closing the picker on the way; and after "Back to Albums" again.
// A tap on the button while it is disabled only closes the picker.
TEST_F(ChooserTest, OneTapOnStartSlideshowWithThePickerUpStartsTheShow) {
  WritePicture("a.png", Photo(40, 30, 10));
  Open();
  ASSERT_TRUE(chooser->popover() && chooser->popover()->isVisible());
  Button& start = chooser->startSlideShow();
  const auto tap_start = [&] {
    const Rect at = start.convertRect(start.bounds(), nullptr);
    ASSERT_FALSE(chooser->popover()->panelRect().intersects(at));
    window->touchDown(Point{at.midX(), at.midY()});
    window->touchUp(Point{at.midX(), at.midY()});
  };
  ASSERT_FALSE(start.enabled());
  tap_start();
  EXPECT_FALSE(chooser->popover()->isVisible()) << "a tap on the disabled button closes the picker";
  EXPECT_TRUE(screens.pushes.empty());

  chooser->ipadphotoLib();
  ASSERT_TRUE(chooser->popover()->isVisible());
  Pick("a.png");
  ASSERT_TRUE(start.enabled());
  tap_start();
  EXPECT_FALSE(chooser->popover()->isVisible());
  ASSERT_EQ(screens.pushes.size(), 1u) << "the first tap starts the show";
  EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1"}));

  // Back to Albums: the chooser appears again with the picker up.
  chooser->viewWillAppear(false);
  window->display();
  ASSERT_TRUE(chooser->popover()->isVisible());
  ASSERT_TRUE(start.enabled());
  tap_start();
  EXPECT_EQ(screens.pushes.size(), 2u) << "the first tap after Back to Albums starts the show again";
  EXPECT_FALSE(chooser->popover()->isVisible());
}

// --- The remembered selection ---

TEST_F(ChooserTest, TheSelectionIsRememberedOnlyWhileLoggedInWithTheWholeUserId) {
  const fs::path file = documents() / "rememberData.plist";
  AlbumViewController::selectionAlbum() = std::vector<std::string>{"11", "12"};
  AlbumViewController::RememberAlbumSelection();
  EXPECT_FALSE(fs::exists(file));

  session->uid = (uint64_t{1} << 32) + 5;
  AlbumViewController::RememberAlbumSelection();
  auto saved = platform::plist::ReadDictionaryFile(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved->Find("UserId")->As<std::string>(), "4294967301");
  const auto* ids = saved->Find("arrayofalbum")->As<platform::plist::Array>();
  ASSERT_NE(ids, nullptr);
  ASSERT_EQ(ids->size(), 2u);
  EXPECT_EQ(*(*ids)[1].As<std::string>(), "12");

  AlbumViewController::selectionAlbum().reset();
  AlbumViewController::RememberAlbumSelection();
  saved = platform::plist::ReadDictionaryFile(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Find("arrayofalbum"), nullptr);
}

// --- Device import ---

TEST_F(ChooserTest, ImportsAreNumberedOnAndStoredAsJpegWhateverThePickedName) {
  WritePicture("beach.png", Photo(64, 48, 200));
  WritePicture("dog.jpeg", Photo(48, 64, 40));
  Open();
  ASSERT_TRUE(chooser->ipadPicker());
  Pick("beach.png");
  Pick("dog.jpeg");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"1.jpg", "2.jpg"}));
  EXPECT_EQ(Pids(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(SavedPids(), (std::vector<std::string>{"1", "2"}));
  const Picture& beach = *settings().iPadPictures[0];
  EXPECT_EQ(beach.caption, "beach");
  EXPECT_EQ(beach.URL, (Cache::photoLibraryPath() / "1.jpg").string());
  EXPECT_TRUE(beach.isiPadPicture);
  EXPECT_TRUE(beach.isSelected);
  ASSERT_TRUE(beach.imageData());
  const platform::Image thumbnail = platform::DecodeImage(*beach.imageData());
  EXPECT_EQ(thumbnail.width(), 110);
  EXPECT_EQ(thumbnail.height(), 82);
  // The stored file is a JPEG of the picked picture (".png" was only its name).
  const platform::Image stored = platform::DecodeImageFile(Cache::photoLibraryPath() / "1.jpg");
  EXPECT_EQ(stored.width(), 64);
  EXPECT_EQ(stored.height(), 48);
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 2");
  EXPECT_TRUE(chooser->popover()->isVisible());  // more can be picked
}

TEST_F(ChooserTest, NumberingGoesOnFromTheHighestFileAndNeverGivesANumberTwice) {
  fs::create_directories(Cache::photoLibraryPath());
  platform::WriteFileAtomically(Cache::photoLibraryPath() / "1.png", std::string_view("x"));
  platform::WriteFileAtomically(Cache::photoLibraryPath() / "7.jpeg", std::string_view("x"));
  WritePicture("cat.jpg", Photo(40, 40, 90));
  Open();
  Pick("cat.jpg");
  EXPECT_EQ(Pids(), (std::vector<std::string>{"8"}));
  EXPECT_TRUE(fs::exists(Cache::photoLibraryPath() / "8.jpg"));
  chooser->PictureViewCellPictureRemoved("8");
  EXPECT_FALSE(fs::exists(Cache::photoLibraryPath() / "8.jpg"));
  EXPECT_TRUE(Pids().empty());
  Pick("cat.jpg");
  EXPECT_EQ(Pids(), (std::vector<std::string>{"9"}));
  EXPECT_EQ(SavedPids(), (std::vector<std::string>{"9"}));
}

TEST_F(ChooserTest, APictureThatCannotBeReadOrStoredShowsAnErrorAndAddsNothing) {
  platform::WriteFileAtomically(pictures() / "broken.jpg", std::string_view("not a picture at all"));
  WritePicture("gone.png", Photo(30, 30, 10));
  WritePicture("fine.jpg", Photo(30, 30, 120));
  Open();
  fs::remove(pictures() / "gone.png");  // listed, then gone before it was picked

  for (char const* name : {"broken.jpg", "gone.png"}) {
    SCOPED_TRACE(name);
    Pick(name);
    ErrorMessage const* box = ShownErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->msgTitle().text(), "The picture was not imported");
    EXPECT_NE(box->msgDetails().text().find(fs::path(name).stem().string()), std::string::npos);
    EXPECT_TRUE(Pids().empty());
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_FALSE(fs::exists(Cache::photoLibraryXMLPath()));
    Advance(9);
    EXPECT_EQ(ShownErrorBox(), nullptr);
  }

  // A file that cannot be written: its number stays free for the next picture.
  Cache::SetMaxiPadFileNumber(4);
  fs::create_directories(Cache::photoLibraryPath() / "5.jpg");
  Pick("fine.jpg");
  ASSERT_NE(ShownErrorBox(), nullptr);
  EXPECT_TRUE(Pids().empty());
  EXPECT_EQ(Cache::GetMaxiPadFileNumber(), 4);
  fs::remove(Cache::photoLibraryPath() / "5.jpg");
  Pick("fine.jpg");
  EXPECT_EQ(Pids(), (std::vector<std::string>{"5"}));
}

TEST_F(ChooserTest, RemovalDeletesOnlyARegularFileDirectlyInsideTheImportedPicturesFolder) {
  const fs::path folder = Cache::photoLibraryPath();
  fixture::TempDir elsewhere_dir;
  const fs::path elsewhere(elsewhere_dir.path());
  const fs::path outside = elsewhere / "precious.jpg";
  platform::WriteJpegFile(Photo(20, 20, 5), outside, 90);
  fs::create_directories(folder / "sub");
  platform::WriteFileAtomically(folder / "sub" / "3.jpg", std::string_view("keep me"));
  fs::create_symlink(outside, folder / "4.jpg");
  platform::WriteFileAtomically(folder / "5.jpg", std::string_view("an imported picture"));
  settings().iPadPictures = {
      DevicePicture("1", outside.string()),
      DevicePicture("2", (folder / ".." / ".." / fs::relative(outside, folder.parent_path().parent_path())).string()),
      DevicePicture("3", (folder / "sub" / "3.jpg").string()),
      DevicePicture("4", (folder / "4.jpg").string()),
      DevicePicture("5", (folder / "5.jpg").string()),
      DevicePicture("6", "relative/6.jpg"),
  };
  Cache::SaveIPadPicturesIntoPList();
  Open();
  // Their thumbnails are read only from inside the folder: the outside file was not asked for, and the
  // tiles of the pictures that are not stored there say they are missing, not unreadable.
  for (int i = 0; i < 200 && platform::runningDetachedThreads() > 0; ++i) main.loop().runOnce();
  main.loop().runOnce();
  EXPECT_FALSE(settings().iPadPictures[0]->imageData());
  for (const auto& picture : settings().iPadPictures) {
    const std::string pid = picture->pid.value_or("");
    EXPECT_EQ(PictureView::cannotBeOpenedText(*picture), pid == "5" ? "Can't read" : "Missing") << pid;
  }
  for (char const* pid : {"1", "2", "3", "4", "6", "77"}) chooser->PictureViewCellPictureRemoved(pid);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(folder / "sub" / "3.jpg"));
  EXPECT_TRUE(fs::is_symlink(folder / "4.jpg"));
  EXPECT_EQ(Pids(), (std::vector<std::string>{"5"}));
  EXPECT_EQ(SavedPids(), (std::vector<std::string>{"5"}));
  chooser->PictureViewCellPictureRemoved("5");
  EXPECT_FALSE(fs::exists(folder / "5.jpg"));
  EXPECT_TRUE(Pids().empty());
  EXPECT_FALSE(chooser->removeiPadLibraryPictureInProgress);
}

TEST_F(ChooserTest, TappingAPhotoTileRemovesItAtOnce) {
  WritePicture("a.png", Photo(40, 30, 10));
  WritePicture("b.png", Photo(40, 30, 200));
  Open();
  Pick("a.png");
  Pick("b.png");
  chooser->popover()->dismiss(false);
  auto* row = dynamic_cast<PictureViewCell*>(chooser->tView().cellForRow(IndexPath{0, 0}));
  ASSERT_NE(row, nullptr);
  const Rect tile = row->picsViewArray()[0]->convertRect(row->picsViewArray()[0]->bounds(), nullptr);
  const Point middle{tile.midX(), tile.midY()};
  window->touchDown(middle);
  window->touchUp(middle);
  EXPECT_EQ(Pids(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 1");
  main.loop().runOnce();  // the former rows are let go
  EXPECT_EQ(TilesPerRow(), (std::vector<int>{1}));
}

TEST_F(ChooserTest, ThePickerStaysShutWhileAMessageShowsAndReopensFromTheBackground) {
  Open();
  ASSERT_TRUE(chooser->popover());
  chooser->popover()->dismiss(false);
  Cache::cache().iserrorMsg = true;
  const auto before = chooser->ipadPicker();
  chooser->ipadphotoLib();
  EXPECT_EQ(chooser->ipadPicker(), before);
  EXPECT_FALSE(chooser->popover()->isVisible());
  Cache::cache().iserrorMsg = false;
  chooser->BackgroundImageViewTouchEnded(chooser->backgroundView());
  EXPECT_TRUE(chooser->popover()->isVisible());
  // The Facebook source closes it, and the background then does nothing.
  probe->available = true;
  chooser->FacebookLibrarySelected();
  Advance(1);
  EXPECT_FALSE(chooser->popover()->isVisible());
  EXPECT_TRUE(chooser->ipadLib().hidden());
  chooser->BackgroundImageViewTouchEnded(chooser->backgroundView());
  EXPECT_FALSE(chooser->popover()->isVisible());
}

// --- The picture ---

TEST_F(ChooserTest, PictureOfTheChooserWithThePickerOpen) {
  const fs::path photos = fs::path(TINVOLO_SOURCE_ROOT) / "resources" / "demo";
  for (const auto& entry : fs::directory_iterator(photos))
    if (entry.path().extension() == ".png" || entry.path().extension() == ".jpg")
      fs::copy_file(entry.path(), pictures() / entry.path().filename());
  WritePicture("harbour.jpg", Photo(900, 600, 150));
  WritePicture("portrait.png", Photo(300, 450, 60));
  Open();
  ASSERT_TRUE(chooser->ipadPicker());
  ImagePickerController& picker = *chooser->ipadPicker();
  ASSERT_GE(picker.files().size(), 3u);
  Pick("harbour.jpg");
  Pick("portrait.png");
  Pick(picker.files()[0].filename().string());
  chooser->retrievePictureThumbnails();
  auto waited = std::chrono::steady_clock::now();
  while ((picker.thumbnailsDelivered() < picker.files().size() || platform::runningDetachedThreads() > 0) &&
         std::chrono::steady_clock::now() - waited < std::chrono::seconds(60))
    main.loop().runOnce();
  EXPECT_EQ(picker.thumbnailsDelivered(), picker.files().size());
  for (size_t i = 0; i < picker.files().size(); ++i) EXPECT_FALSE(picker.thumbnail(i).empty()) << i;
  EXPECT_TRUE(nav->navigationBar().backButton().hidden());
  // Each tile has its file's name below it; the three picked ones are marked as imported.
  size_t marked = 0;
  for (size_t i = 0; i < picker.files().size(); ++i) {
    ASSERT_NE(picker.nameLabel(i), nullptr);
    EXPECT_EQ(picker.nameLabel(i)->text(), picker.files()[i].filename().string());
    EXPECT_EQ(picker.imported(i), !picker.importedBand(i)->hidden()) << i;
    marked += picker.imported(i) ? 1 : 0;
    EXPECT_FALSE(picker.unreadable(i)) << i;
  }
  EXPECT_EQ(marked, 3u);
  Advance(1);  // the bar's login area comes to rest
  // The chooser's texts and every tile's name read at least 4.5 : 1 against the pixels around them.
  std::vector<Label*> labels{&chooser->selectionInfoLabel(), &chooser->selecturImage()};
  for (size_t i = 0; i < picker.files().size(); ++i) labels.push_back(picker.nameLabel(i));
  for (Label* label : labels) {
    const std::string text = label->text();
    const testing::TextContrast contrast = testing::MeasureTextContrast(
        *window, label->convertRect(label->bounds(), nullptr), [&](bool shown) { label->setText(shown ? text : std::string()); });
    EXPECT_GE(contrast.ratio, 4.5) << text << ": " << contrast.describe();
  }
  widget_test::Screen::saveWindow(*window, "album-chooser-picker.png");
}

// Three pictures imported, then one's stored copy deleted and another's damaged: on the chooser's next
// appearance their tiles say "Missing" and "Can't read", the count and the show take only the picture that
// can be shown, and the picker offers the two originals as not imported. Writes album-chooser-unreadable.png.
TEST_F(ChooserTest, PicturesThatCannotBeOpenedSayWhyAndAreNotCounted) {
  WritePicture("good.png", Photo(90, 60, 40));
  WritePicture("gone.png", Photo(90, 60, 140));
  WritePicture("broken.png", Photo(90, 60, 240));
  Open();
  for (char const* name : {"good.png", "gone.png", "broken.png"}) Pick(name);
  ASSERT_EQ(Pids(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 3");
  fs::remove(Cache::photoLibraryPath() / "2.jpg");
  platform::WriteFileAtomically(Cache::photoLibraryPath() / "3.jpg", std::string_view("damaged"));

  chooser->viewWillAppear(false);  // back to the albums
  ImagePickerController& picker = *chooser->ipadPicker();
  auto waited = std::chrono::steady_clock::now();
  while ((picker.thumbnailsDelivered() < picker.files().size() || platform::runningDetachedThreads() > 0) &&
         std::chrono::steady_clock::now() - waited < std::chrono::seconds(60))
    main.loop().runOnce();
  main.loop().runOnce();
  const auto& pictures = settings().iPadPictures;
  EXPECT_FALSE(pictures[0]->cannotBeOpened);
  EXPECT_EQ(PictureView::cannotBeOpenedText(*pictures[1]), "Missing");
  EXPECT_EQ(PictureView::cannotBeOpenedText(*pictures[2]), "Can't read");
  EXPECT_EQ(pictures[1]->imageData(), nullptr) << "no thumbnail of a picture that is gone";
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 1");
  EXPECT_TRUE(chooser->startSlideShow().enabled());
  for (size_t i = 0; i < picker.files().size(); ++i) {
    const std::string name = picker.files()[i].filename().string();
    EXPECT_EQ(picker.imported(i), name == "good.png") << name;
    EXPECT_EQ(picker.importedBand(i)->hidden(), name != "good.png") << name;
  }
  Advance(1);
  widget_test::Screen::saveWindow(*window, "album-chooser-unreadable.png");

  chooser->slideShowButtonClicked();
  ASSERT_EQ(screens.pushes.size(), 1u);
  EXPECT_EQ(screens.pushes[0].pids, (std::vector<std::string>{"1"}));
  // With none that can be shown, nothing is counted and the button stays off.
  fs::remove(Cache::photoLibraryPath() / "1.jpg");
  chooser->viewWillAppear(false);
  waited = std::chrono::steady_clock::now();
  while (platform::runningDetachedThreads() > 0 && std::chrono::steady_clock::now() - waited < std::chrono::seconds(60))
    main.loop().runOnce();
  main.loop().runOnce();
  EXPECT_EQ(chooser->selectionInfoLabel().text(), "Photos Selected: 0");
  EXPECT_FALSE(chooser->startSlideShow().enabled());
}

TEST_F(ChooserTest, PickerTilesMarkUnreadableFilesAndTheErrorBoxLiesInFrontOfThePopover) {
  platform::WriteFileAtomically(pictures() / "a holiday picture with a very long name.jpg", std::string_view("not a picture"));
  WritePicture("fine.png", Photo(60, 40, 120));
  Open();
  ImagePickerController& picker = *chooser->ipadPicker();
  auto waited = std::chrono::steady_clock::now();
  while ((picker.thumbnailsDelivered() < picker.files().size() || platform::runningDetachedThreads() > 0) &&
         std::chrono::steady_clock::now() - waited < std::chrono::seconds(60))
    main.loop().runOnce();
  ASSERT_EQ(picker.files().size(), 2u);
  EXPECT_TRUE(picker.unreadable(0));
  EXPECT_FALSE(picker.unreadableMark(0)->hidden());
  EXPECT_FALSE(picker.unreadable(1));
  EXPECT_TRUE(picker.unreadableMark(1)->hidden());
  EXPECT_FALSE(picker.imported(1));
  Pick("fine.png");
  EXPECT_TRUE(picker.imported(1));
  EXPECT_FALSE(picker.importedBand(1)->hidden());
  // The long name is cut with an ellipsis in its place.
  window->display();
  const Label& name = *picker.nameLabel(0);
  EXPECT_GT(measureText(name.text(), name.font()).width, name.bounds().width());
  EXPECT_LE(name.sizeThatFits(Size{name.bounds().width(), kUnbounded}).width, name.bounds().width());

  Pick("a holiday picture with a very long name.jpg");
  Advance(1);  // the grid and the popover settle; the box stays 8 seconds
  ErrorMessage const* box = ShownErrorBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(chooser->popover()->isVisible());
  // Clear of the popover's text, and in front of everything.
  EXPECT_FALSE(chooser->popover()->panelRect().intersects(box->frame()));
  EXPECT_TRUE(testing::ViewsDrawnOver(*box).empty());
  for (Label* label : {&box->msgTitle(), &box->msgDetails()}) {
    const std::string text = label->text();
    const testing::TextContrast contrast = testing::MeasureTextContrast(
        *window, label->convertRect(label->bounds(), nullptr), [&](bool shown) { label->setText(shown ? text : std::string()); });
    EXPECT_GE(contrast.ratio, 4.5) << text << ": " << contrast.describe();
  }
  widget_test::Screen::saveWindow(*window, "album-chooser-error.png");
}

}  // namespace
}  // namespace lumavista
