/*
 * Runs the chooser screen, where the user picks Facebook albums or imported device pictures and
 * starts a slideshow from them. One flag in the shared cache says which source is shown; whatever
 * changes it then calls UpdateForImageSource, which sets up the controls, reloads the grid and
 * recounts the selection. Starting gathers the device pictures first, then asks for the pictures
 * of the selected albums, and the reply or its failure leads to the push of the show. Timers,
 * button actions and loader callbacks hold the screen weakly, and replies to an abandoned picture
 * request are filtered out by number.
 */
#include "app/albums/album_view_controller.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "app/albums/facebook_helper.h"
#include "app/albums/facebook_services.h"
#include "app/albums/facebook_session_helper.h"
#include "app/albums/image_scaling_extras.h"
#include "app/albums/nav_bar.h"
#include "app/shell/app_config.h"
#include "app/shell/bundle_bitmaps.h"
#include "app/shell/cache.h"
#include "app/shell/slide_show.h"
#include "app/shell/slide_show_manager.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/property_list.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/theme.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using std::chrono::duration_cast;
using std::chrono::nanoseconds;

constexpr Color kScreenBackground = Color::rgb255(232, 228, 221);

// Keeps fractions of a second: 0.5 becomes 500,000,000 nanoseconds.
nanoseconds Seconds(double seconds) { return duration_cast<nanoseconds>(std::chrono::duration<double>(seconds)); }

// The answers of a request that cannot be sent: the albums are not asked for, the pictures fail.
class SharedHelperQueries : public AlbumQueries {
 public:
  void fetchAlbums(std::shared_ptr<FacebookHelperDelegate> delegate) override {
    if (auto helper = FacebookHelper::helper()) helper->fetchAlbums(std::move(delegate));
  }
  std::shared_ptr<platform::FacebookRequest> getPictureListofAlbums(
      AlbumList const& albums, std::shared_ptr<FacebookHelperDelegate> delegate) override {
    // Without a helper the delegate is told of the failure before this call returns, so a caller
    // has to have its own state ready beforehand.
    if (auto helper = FacebookHelper::helper()) return helper->getPictureListofAlbums(albums, std::move(delegate));
    platform::FacebookError error = platform::FacebookError::NoConnection();
    error.description = "Facebook is not configured";
    if (delegate) delegate->FacebookHelperDidFailWithError(error, kFacebookAlbumPictures);
    return nullptr;
  }
};

// Makes the settings on first use, so callers get a reference without a null check. The cache owns
// the object; the reference holds as long as the cache keeps it.
AppConfig& Settings() {
  Cache& cache = Cache::cache();
  if (!cache.appSettings) cache.appSettings = std::make_shared<AppConfig>();
  return *cache.appSettings;
}

SlideShow& Show() {
  Cache& cache = Cache::cache();
  if (!cache.slideShowSettings) cache.slideShowSettings = std::make_shared<SlideShow>();
  return *cache.slideShowSettings;
}

uint64_t SessionUid() { return Cache::loginSession().currentUid(); }

// The session holds its key exactly while a user is logged in (platform::FacebookSession::setLogin).
bool SessionHasKey() { return SessionUid() != 0; }

// Compares the path text after resolving "..", without looking at the disk. For the folder
// /docs/lib, /docs/lib/3.jpg passes, while /docs/lib/sub/3.jpg and /docs/lib/../3.jpg have other
// parents and are refused, as is a relative path. The folder must come without a trailing slash,
// or nothing would match.
bool DirectlyInside(const fs::path& folder, const fs::path& path) {
  return path.is_absolute() && path.lexically_normal().parent_path() == folder.lexically_normal();
}

// The format may take one string argument and no other. The first pass measures and the second
// writes: "%s!" with "ab" measures 3, gets 4 characters for the terminating zero and is cut back
// to 3. If measuring fails, the bare format is returned.
std::string Formatted(char const* format, std::string const& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  if (size < 0) return format;
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, text.c_str());
  out.resize(static_cast<size_t>(size));
  return out;
}

std::shared_ptr<Button> MakeButton(std::string title) {
  auto button = std::make_shared<Button>(ButtonType::kRoundedRect);
  button->setTitle(std::move(title), ControlState::kNormal);
  button->setTitleFont(Font::boldSystem(17.0f));
  return button;
}

}  // namespace

// --- The layout table ---

AnchoredFrame const& AlbumViewController::LayoutOf(ChooserControl control) {
  // The right-anchored controls have two rectangles 200 points apart (x 480 and 680); the
  // left-anchored ones repeat the same rectangle. The tables are static because the method hands
  // out references.
  static const AnchoredFrame kStart{Rect(480, 10, 203, 52), Rect(680, 10, 203, 52), HorizontalAnchor::kRight};
  static const AnchoredFrame kLib{Rect(480, 70, 203, 52), Rect(680, 70, 203, 52), HorizontalAnchor::kRight};
  static const AnchoredFrame kInfo{Rect(20, 14, 440, 36), Rect(20, 14, 440, 36), HorizontalAnchor::kLeft};
  static const AnchoredFrame kBackdrop{Rect(20, 64, 430, 64), Rect(20, 64, 430, 64), HorizontalAnchor::kLeft};
  static const AnchoredFrame kAll{Rect(32, 74, 196, 44), Rect(32, 74, 196, 44), HorizontalAnchor::kLeft};
  static const AnchoredFrame kNone{Rect(242, 74, 196, 44), Rect(242, 74, 196, 44), HorizontalAnchor::kLeft};
  static const AnchoredFrame kHint{Rect(20, 64, 440, 64), Rect(20, 64, 440, 64), HorizontalAnchor::kLeft};
  switch (control) {
    case ChooserControl::kStartSlideShow: return kStart;
    case ChooserControl::kIPadLib: return kLib;
    case ChooserControl::kSelectionInfo: return kInfo;
    case ChooserControl::kSelectAllBackground: return kBackdrop;
    case ChooserControl::kSelectAll: return kAll;
    case ChooserControl::kDeselectAll: return kNone;
    case ChooserControl::kSelectYourImage: return kHint;
  }
  // Reached by a value outside the enumerators, for which the switch has no case.
  return kInfo;
}

AnchoredFrame const& AlbumViewController::PopoverAnchor() {
  // Just below the "Add Pictures" button (its foot is at 44 + 70 + 52 = 166 in the navigation view), so
  // the popover's arrow points at the button without covering its lower part.
  static const AnchoredFrame kAnchor{Rect(580, 168, 0, 0), Rect(780, 168, 0, 0), HorizontalAnchor::kRight};
  // The rectangle has no size: it is a point near the middle of the button, 480 + 100 = 580 and
  // 680 + 100 = 780.
  return kAnchor;
}

std::shared_ptr<AlbumQueries> AlbumQueries::sharedHelper() { return std::make_shared<SharedHelperQueries>(); }

// --- Life ---

AlbumViewController::AlbumViewController(AlbumViewServices services) : services_(std::move(services)) {
  // Either the given queries or these defaults exist from here on, which is what lets queries()
  // dereference without a check.
  if (!services_.queries) default_queries_ = AlbumQueries::sharedHelper();
  if (!services_.random) services_.random = RandomSource::system();
}

AlbumViewController::~AlbumViewController() {
  // The table, the picker and the popover were given plain pointers to this screen. Whatever of
  // them outlives it must not call back, so the links to the table and picker are cut here, and
  // the timer is stopped.
  if (timer_) timer_->invalidate();
  if (popover_) popover_->dismiss(false);
  if (picker_) picker_->setDelegate(nullptr);
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setTableDelegate(nullptr);
  }
  // The selection is static and would otherwise stay set after the screen is gone.
  selectionAlbum().reset();
}

// Two empty states differ: no value means no chooser has set a selection, and
// RememberAlbumSelection then leaves the albums key out; an empty list means nothing is selected
// and is written as an empty array.
std::optional<std::vector<std::string>>& AlbumViewController::selectionAlbum() {
  static std::optional<std::vector<std::string>> selection;
  return selection;
}

void AlbumViewController::RememberAlbumSelection() {
  const uint64_t uid = SessionUid();
  // With nobody logged in the file is left as it is, so an earlier user's remembered choice is not
  // overwritten.
  if (uid == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(uid));
  platform::plist::Dictionary remembered;
  remembered.Set(std::string(AppConfig::kRememberUserIdKey), platform::plist::Value(std::string(text)));
  if (const auto& selection = selectionAlbum()) {
    platform::plist::Array ids;
    for (const std::string& id : *selection) ids.emplace_back(id);
    remembered.Set(std::string(AppConfig::kRememberAlbumsKey), platform::plist::Value(std::move(ids)));
  }
  // A failed write costs the remembered choice and nothing else: it is logged and the caller goes
  // on.
  try {
    platform::plist::WriteFile(Cache::documentsPath() / AppConfig::kRememberFileName,
                               platform::plist::Value(std::move(remembered)));
  } catch (const std::exception& e) {
    platform::LogLine(std::string("could not remember the album selection: ") + e.what());
  }
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used in the constructor or
// the destructor.
std::shared_ptr<AlbumViewController> AlbumViewController::self() {
  return std::static_pointer_cast<AlbumViewController>(shared_from_this());
}

AlbumQueries& AlbumViewController::queries() {
  return services_.queries ? *services_.queries : *default_queries_;
}

NavigationController* AlbumViewController::navigation() const { return NavigationController::of(*this); }

// Asks the screen's own window, then the navigation controller's, then falls back to the landscape
// size. The test for a loaded view comes first because view() would load it, and layoutControls,
// which loadView calls, comes back here.
Size AlbumViewController::screenSize() const {
  auto& self = const_cast<AlbumViewController&>(*this);
  if (isViewLoaded()) {
    if (Window* window = self.view().window()) return window->size();
  }
  // While the screen is being pushed its view is not in the window yet; its navigation controller's is.
  if (NavigationController* nav = navigation()) {
    if (Window* window = nav->view().window()) return window->size();
  }
  return kLandscapeScreen;
}

InterfaceOrientation AlbumViewController::interfaceOrientation() const { return orientationForSize(screenSize()); }

// The source is kept in the cache, not in the screen, so code elsewhere can change it. The grid,
// labels and buttons follow when UpdateForImageSource runs.
bool AlbumViewController::deviceSource() const { return Cache::cache().isAppUsingiPadLibrary; }

// --- The view ---

TableView& AlbumViewController::tView() { return view(), *table_; }
// These accessors call view() first for its side effect: it loads the view, and loadView fills the
// member that is then dereferenced. Without it the pointer would be null before the first display.
Button& AlbumViewController::startSlideShow() { return view(), *start_; }
Button& AlbumViewController::select_All() { return view(), *select_all_; }
Button& AlbumViewController::deselect_All() { return view(), *deselect_all_; }
Button& AlbumViewController::ipadLib() { return view(), *ipad_lib_; }
Label& AlbumViewController::selectionInfoLabel() { return view(), *selection_info_; }
Label& AlbumViewController::selecturImage() { return view(), *select_your_image_; }
ImageView& AlbumViewController::selectUnselectAllBackgroundView() { return view(), *select_background_; }
ActivityIndicator& AlbumViewController::busyIndicator() { return view(), *busy_; }
BackgroundImageView& AlbumViewController::backgroundView() { return view(), *background_; }

void AlbumViewController::loadView() {
  const Rect screen(Point{}, Size{kLandscapeScreen.width, kLandscapeScreen.height - NavigationController::kBarHeight});
  auto root = std::make_shared<View>(screen);
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  root->setBackgroundColor(kScreenBackground);

  // Added first so that it lies beneath the other controls and gets the taps that land on none of
  // them.
  background_ = std::make_shared<BackgroundImageView>(screen);
  background_->setBackgroundColor(kScreenBackground);
  background_->setUserInteractionEnabled(true);
  root->addSubview(background_);

  // Goes in before the two select buttons, which are drawn on top of it.
  select_background_ = std::make_shared<ImageView>();
  root->addSubview(select_background_);

  selection_info_ = std::make_shared<Label>();
  selection_info_->setFont(Font::boldSystem(22.0f));
  selection_info_->setTextColor(theme::kText);
  root->addSubview(selection_info_);

  select_your_image_ = std::make_shared<Label>(
      Rect(), "Add pictures from your Pictures folder. Tap a photo below to take it out of the slideshow.");
  select_your_image_->setFont(Font::system(16.0f));
  select_your_image_->setTextColor(theme::kSecondaryText);
  select_your_image_->setNumberOfLines(0);
  root->addSubview(select_your_image_);

  start_ = MakeButton("Start Slideshow");
  busy_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray);
  select_all_ = MakeButton("Select All");
  deselect_all_ = MakeButton("Deselect All");
  ipad_lib_ = MakeButton("Add Pictures");
  for (auto const& button : {start_, select_all_, deselect_all_, ipad_lib_}) root->addSubview(button);
  root->addSubview(busy_);

  table_ = std::make_shared<TableView>(Rect(0, kGridTop, screen.width(), screen.height() - kGridTop));
  table_->setBackgroundColor(Color::clear());
  root->addSubview(table_);
  // The view has to be set before layoutControls, which asks for view() and would otherwise start
  // loading again.
  setView(root);
  layoutControls();

  // The actions hold the screen weakly: the buttons live in its view.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto act = [weak](void (AlbumViewController::*method)()) {
    return [weak, method](Control&) {
      if (auto screen = std::static_pointer_cast<AlbumViewController>(weak.lock())) ((*screen).*method)();
    };
  };
  start_->addAction(kControlEventTouchUpInside, act(&AlbumViewController::slideShowButtonClicked));
  select_all_->addAction(kControlEventTouchUpInside, act(&AlbumViewController::SelectAll));
  deselect_all_->addAction(kControlEventTouchUpInside, act(&AlbumViewController::DeselectAll));
  ipad_lib_->addAction(kControlEventTouchUpInside, act(&AlbumViewController::ipadphotoLib));
}

// Recomputes the frames from the current window size, so it can be run again at will. It moves
// controls but neither reloads the grid nor moves the hints;
// willAnimateRotationToInterfaceOrientation does those as well.
void AlbumViewController::layoutControls() {
  const Size screen = screenSize();
  const Rect bounds = view().bounds();
  background_->setFrame(bounds);
  start_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kStartSlideShow), screen));
  // The busy sign turns just left of the Start button, clear of the selection label.
  const Size spinner = busy_->frame().size;
  // Worked out from the Start button's new frame, so that one has to be set first. With the button
  // from y 10 to 62 the middle is 36, and a sign 20 points high sits at y 26.
  busy_->setFrame(Rect(start_->frame().minX() - kBusyGap - spinner.width,
                       start_->frame().midY() - spinner.height / 2, spinner.width, spinner.height));
  ipad_lib_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kIPadLib), screen));
  selection_info_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kSelectionInfo), screen));
  select_background_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kSelectAllBackground), screen));
  select_all_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kSelectAll), screen));
  deselect_all_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kDeselectAll), screen));
  select_your_image_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kSelectYourImage), screen));
  // A window lower than the grid's top gives a height of 0 instead of a negative one.
  table_->setFrame(Rect(0, kGridTop, bounds.width(), std::max(0.0f, bounds.height() - kGridTop)));
}

namespace {

// `wanted` moved clear of `obstacle` within `bounds`: beside it at the same height, else below or above it
// at the same x; as it is when it does not overlap or fits nowhere else.
Rect ClearOf(Rect wanted, Rect obstacle, Rect bounds) {
  // With no popover up the obstacle is an empty rectangle, and the wanted place is used unchanged.
  if (obstacle.isEmpty() || !wanted.intersects(obstacle)) return wanted;
  constexpr float kGap = 10.0f;
  const float w = wanted.width(), h = wanted.height();
  // Tries left, right, below, above, and takes the first place wholly inside the bounds. Wanted
  // (100, 100) sized 200 x 50 against an obstacle from x 150 to 450: the left gives x = 150 - 10 -
  // 200 = -60, which is outside, so the right is tried at x = 450 + 10 = 460.
  for (const Rect& place : {Rect(obstacle.minX() - kGap - w, wanted.y(), w, h), Rect(obstacle.maxX() + kGap, wanted.y(), w, h),
                            Rect(wanted.x(), obstacle.maxY() + kGap, w, h), Rect(wanted.x(), obstacle.minY() - kGap - h, w, h)})
    if (bounds.contains(place)) return place;
  return wanted;
}

}  // namespace

void AlbumViewController::placeHints() {
  const Rect bounds = view().bounds();
  // A hint never lies under the picker's popover (which hangs on the window, over this view).
  Rect popover;
  if (popover_ && popover_->isVisible()) {
    // The panel's rectangle is in window coordinates and is converted to this view's. The negative
    // inset then widens it by the arrow's height on all sides, so that the arrow is kept clear
    // too.
    popover = view().convertRectFrom(popover_->panelRect(), nullptr)
                  .insetBy(-PopoverController::kArrowHeight, -PopoverController::kArrowHeight);
  }
  if (albums_hint_) {
    const Size size = albums_hint_->view().frame().size;
    // Centred across the view, starting from the table's top; layoutControls therefore has to have
    // placed the table before. A hint 400 wide in a view of 1024 goes to x 312 unless the popover
    // is in the way.
    albums_hint_->view().setFrame(ClearOf(Rect((bounds.width() - size.width) / 2,
                                               table_->frame().minY() + albumHintViewControllerYOffset, size.width,
                                               size.height),
                                          popover, bounds));
  }
  if (error_hint_) {
    const Size size = error_hint_->view().frame().size;
    error_hint_->view().setFrame(ClearOf(
        Rect((bounds.width() - size.width) / 2, (bounds.height() - size.height) / 2, size.width, size.height), popover,
        bounds));
  }
}

// Runs once the view exists. The table gets plain pointers to this screen, which the destructor
// takes back.
void AlbumViewController::viewDidLoad() {
  table_->setDataSource(this);
  table_->setTableDelegate(this);
  table_->setAllowsSelection(false);
  background_->delegate = self();
  if (NavigationController* nav = navigation()) {
    nav->setNavigationBarHidden(false, true);
    nav->navigationBar().setNeedsDisplay();
  }
  removeiPadLibraryPictureInProgress = false;

  showFacebookAlbumsHint = Cache::getFacebookAlbumsHintVisibility();
  showFacebookErrorHint = Cache::getFacebookErrorHintVisibility();
  // The hints are made just when the cache says they are still wanted; elsewhere their pointers
  // are tested before use because they may be null.
  if (showFacebookAlbumsHint) {
    albums_hint_ = std::make_shared<FacebookAlbumsHintViewController>();
    albums_hint_->delegate = self();
    view().addSubview(albums_hint_->sharedView());
    albums_hint_->view().setHidden(false);
  }
  if (showFacebookErrorHint) {
    error_hint_ = std::make_shared<FacebookErrorHintViewController>();
    error_hint_->delegate = self();
    view().addSubview(error_hint_->sharedView());
    // Starts hidden: FacebookLibrarySelected shows it when the Facebook tab is chosen with nobody
    // logged in.
    error_hint_->view().setHidden(true);
  }
  placeHints();
}

void AlbumViewController::viewWillAppear(bool animated) {
  Cache& cache = Cache::cache();
  AppConfig& settings = Settings();
  setTitle("");
  NavigationController* nav = navigation();
  if (nav != nullptr) {
    NavBarHelper::SetNavigationBar(nav->navigationBar());
    NavBar::SetBackgroundImageForPage(kAlbumPage);
    nav->navigationBar().backButton().setHidden(true);
  }
  // Makes NavLoginViewLogin skip the first notice, which this appearance itself brings about. It
  // is cleared below when there are neither albums nor a session, so that a real login then
  // counts.
  isCanvasFlag = true;
  if (nav != nullptr) {
    nav->setNavigationBarHidden(false, animated);
    nav->navigationBar().setNeedsDisplay();
  }

  const bool network = Cache::isConnectionAvailable();
  // Matters mostly for the path below that starts the show at once and returns early; otherwise
  // the source is decided again further down.
  if (!cache.isCanvas) cache.isAppUsingiPadLibrary = !network;

  // A start-up that found nothing to play opens the chooser with its controls, not an empty show.
  if (settings.startSildshow && combinedPictureArray.empty()) settings.startSildshow = false;
  // Goes straight to the show with the pictures already gathered. The return skips the login view,
  // the tabs and the fetching of albums.
  if (settings.startSildshow) {
    UpdateForImageSource();
    ShowSlideShowController(Show().slideShowInfo);
    return;
  }

  if (services_.manager != nullptr) services_.manager->cleanupImageMemory();
  cache.isAlbumView = true;
  cache.isloginpage = false;
  NavBarHelper::AddNavLoginView(self());
  tab_view_ = NavBarHelper::AddNavTabView(self());
  NavBarHelper::AddSettingsView(self(), false);
  NavBarHelper::ClearSlideShowResources();

  // This flag keeps the source as it was instead of deciding it anew. It is used up here, so the
  // next appearance decides normally.
  if (cache.isCanvas) {
    cache.isCanvas = false;
    isCanvasFlag = true;
    // The popover's Facebook row cannot lead to Facebook without a server.
    if (!FacebookOffered()) cache.isAppUsingiPadLibrary = true;
  } else {
    // Facebook is shown when a user is logged in, the network is there and Facebook is offered; if
    // one of the three is lacking, the device pictures are.
    cache.isAppUsingiPadLibrary = !(SessionUid() != 0 && network && FacebookOffered());
  }

  // A known album list is kept and just its covers are asked for; the list itself is fetched when
  // it is empty and somebody is logged in.
  if (!settings.albums.empty()) {
    retrieveFacebookAlbumThumbnails();
  } else if (SessionHasKey()) {
    fetchAlbums();
  } else {
    isCanvasFlag = false;
  }

  if (settings.iPadPictures.empty()) Cache::LoadIPadPicturesFromPList();
  // Comes before UpdateForImageSource, because it marks pictures with a refused path at once and
  // the count made there leaves those out.
  retrievePictureThumbnails();
  UpdateForImageSource();
}

void AlbumViewController::viewDidAppear(bool animated) {
  (void)animated;
  // The navigation controller shows the bar for the new top screen after viewWillAppear: the chooser's
  // bar keeps no back button.
  if (NavigationController* nav = navigation()) nav->navigationBar().backButton().setHidden(true);
}

void AlbumViewController::viewWillDisappear(bool animated) {
  (void)animated;
  // A reply that came later would push a slideshow from a screen the user has left. When the show
  // itself is being pushed the request is already marked as done, so nothing is cancelled.
  dropPictureRequest();
  // The popover lies over the whole window: it goes with the screen.
  if (popover_) popover_->dismiss(false);
}

void AlbumViewController::viewDidLayoutSubviews() {
  const Size screen = screenSize();
  const bool first = !laid_out_for_;
  // Layout can run many times at one size; returning here avoids reloading the grid and presenting
  // the picker again each time.
  if (!first && laid_out_for_->width == screen.width && laid_out_for_->height == screen.height) return;
  laid_out_for_ = screen;
  layoutControls();
  // The first pass just places the controls, as viewWillAppear sets up the grid; a later change of
  // size is treated as a rotation.
  if (!first) willAnimateRotationToInterfaceOrientation(orientationForSize(screen), 0.0);
}

// --- Sources ---

void AlbumViewController::UpdateForImageSource() {
  Cache& cache = Cache::cache();
  // Loads the view if need be, since the controls below are used through their pointers.
  view();
  if (tab_view_) tab_view_->UpdateSelection();
  // Hides the controls that belong to one source and enables Start; the branches below then show
  // what the current source needs.
  select_all_->setHidden(true);
  deselect_all_->setHidden(true);
  select_your_image_->setHidden(true);
  start_->setEnabled(true);
  // Has to come before reloadGrid, since the number of rows is worked out from the tiles in a row.
  configureCellForOrientation();

  if (!Settings().startSildshow) {
    if (cache.isAppUsingiPadLibrary) {
      showiPadImagePicker();
      select_background_->setImage(Bitmap());
      select_your_image_->setHidden(false);
    } else {
      select_all_->setHidden(false);
      deselect_all_->setHidden(false);
      if (popover_) popover_->dismiss(true);
      placeHints();
      select_background_->setImage(BundleBitmap(kSelectAllBackground));
      select_background_->setAlpha(0.5f);
      // Just a starting value: updateSelectionInfoLabel at the end fills it from the selected
      // albums.
      selectionAlbum() = std::vector<std::string>{};
      // One timer is enough for the screen's life. It is made the first time the albums are shown
      // and keeps running when the source changes, which is why CheckConnectionORLogin tests the
      // source itself.
      if (!timer_) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        timer_ = platform::RunLoop::current()->scheduleRepeating(Seconds(kConnectionCheckSeconds), [weak](platform::Timer&) {
          if (auto screen = std::static_pointer_cast<AlbumViewController>(weak.lock())) screen->CheckConnectionORLogin();
        });
      }
    }
    ipad_lib_->setHidden(!cache.isAppUsingiPadLibrary);
  }
  reloadGrid();
  updateSelectionInfoLabel();
}

// The count is stored twice, here for numberOfRows and in the cell class for filling the cells.
// Both must agree, or pictures would be left out or shown twice. Device rows take 3 or 4 by
// orientation; album rows depend on the width as well.
void AlbumViewController::configureCellForOrientation() {
  const InterfaceOrientation orientation = interfaceOrientation();
  const bool portrait = isPortrait(orientation);
  if (deviceSource()) {
    numberOfViewsinRow = portrait ? 3 : 4;
    PictureViewCell::NumberOfViews(numberOfViewsinRow);
    if (isViewLoaded()) ipad_lib_->setFrame(frameOnScreen(LayoutOf(ChooserControl::kIPadLib), screenSize()));
  } else {
    numberOfViewsinRow = AlbumViewCell::TilesThatFit(screenSize().width, orientation);
    AlbumViewCell::NumberOfViews(numberOfViewsinRow);
    AlbumViewCell::SetInterfaceOrientation(orientation);
  }
  if (message_dialog_) message_dialog_->ChangeOrientation(view());
}

void AlbumViewController::reloadGrid() {
  view();
  std::vector<std::shared_ptr<View>> former;
  // Collects the cells now shown and keeps them until the next turn of the run loop. A reload can
  // start inside a cell's own handler, as when a picture is removed, and freeing that cell at once
  // would destroy an object whose method is still running.
  for (int row = 0; row < table_->numberOfRows(0); ++row)
    if (TableViewCell* cell = table_->cellForRow(IndexPath{0, row})) former.push_back(cell->shared_from_this());
  table_->reloadData();
  // The posted function does nothing; its capture owns the old cells and lets them go when the run
  // loop has run it.
  if (!former.empty()) platform::RunLoop::current()->post([former = std::move(former)] {});
}

// Rounds up: 13 pictures at 4 in a row give 13 / 4 = 3 and a remainder, so 4 rows. After a logout
// the albums count as none even if a list is present. The test for less than one tile guards the
// division.
int AlbumViewController::numberOfRows(TableView&, int) {
  const AppConfig& settings = Settings();
  int count = 0;
  if (deviceSource())
    count = static_cast<int>(settings.iPadPictures.size());
  else
    count = logoutFlag ? 0 : static_cast<int>(settings.albums.size());
  if (count < 1 || numberOfViewsinRow < 1) return 0;
  return count / numberOfViewsinRow + (count % numberOfViewsinRow != 0 ? 1 : 0);
}

float AlbumViewController::heightForRow(TableView&, IndexPath) {
  return deviceSource() ? kDeviceRowHeight : kFacebookRowHeight;
}

// Makes a new cell for each call instead of reusing one. AlbumViewCell::setAlbums depends on that,
// as it shows tiles but does not hide those left over from another row.
std::shared_ptr<TableViewCell> AlbumViewController::cellForRow(TableView& table, IndexPath path) {
  const float width = table.bounds().width();
  if (deviceSource()) {
    auto cell = std::make_shared<PictureViewCell>(Rect(0, 0, width, kDeviceRowHeight));
    cell->delegate = self();
    cell->setPictures(Settings().iPadPictures, path.row);
    return cell;
  }
  auto cell = std::make_shared<AlbumViewCell>(Rect(0, 0, width, kFacebookRowHeight), services_.random);
  cell->delegate = self();
  cell->setAlbums(Settings().albums, path.row);
  return cell;
}

// --- Selection ---

void AlbumViewController::updateSelectionInfoLabel() {
  // This is the one place where the label, the Start button, the remembered ids and the
  // slideshow's sources are brought in line. Call it after a change to albums, pictures or their
  // selected state.
  view();
  const AppConfig& settings = Settings();
  std::vector<std::string> ids;
  // Without a connection no album counts, whatever is marked in the grid, so the stored selection
  // becomes empty too.
  if (Cache::isConnectionAvailable()) {
    for (const auto& album : settings.albums)
      if (album && album->isSelected && album->aid) ids.push_back(*album->aid);
  }
  // Taken before the list is moved away on the next line.
  const auto count = static_cast<int32_t>(ids.size());
  selectionAlbum() = std::move(ids);

  // Only the pictures that can be shown count: one whose file has gone or cannot be read is crossed out.
  const auto devices = static_cast<int32_t>(std::count_if(
      settings.iPadPictures.begin(), settings.iPadPictures.end(),
      [](const std::shared_ptr<Picture>& picture) { return picture && !picture->cannotBeOpened; }));
  char text[64];
  if (deviceSource())
    std::snprintf(text, sizeof text, "Photos Selected: %d", devices);
  else
    std::snprintf(text, sizeof text, "Albums Selected: %d", count);
  selection_info_->setText(text);
  // Both sources count, not just the one on display: with 2 pictures imported Start is enabled on
  // the album grid even when no album is selected.
  start_->setEnabled(count > 0 || devices > 0);

  // 2 albums and 3 pictures give kBoth, albums alone kFacebook, pictures alone kDevice, neither
  // kNone.
  int32_t sources = picture_sources::kNone;
  if (count > 0) sources = devices > 0 ? picture_sources::kBoth : picture_sources::kFacebook;
  else if (devices > 0) sources = picture_sources::kDevice;
  Show().slideShowSources = sources;
}

void AlbumViewController::SelectAll() {
  for (const auto& album : Settings().albums) {
    if (!album) continue;
    // The app's own album is deselected here, not merely passed over, even if the user had tapped
    // it before.
    album->isSelected = album->name != AppConfig::kOwnAlbumName;
    album->updateOnSelectChange();
  }
  updateSelectionInfoLabel();
}

void AlbumViewController::DeselectAll() {
  for (const auto& album : Settings().albums) {
    if (!album) continue;
    album->isSelected = false;
    album->updateOnSelectChange();
  }
  updateSelectionInfoLabel();
}

// The id is not needed: the selection is counted afresh from the albums themselves.
void AlbumViewController::AlbumViewCellSelectionChange(std::string const&) { updateSelectionInfoLabel(); }

void AlbumViewController::settingsButtonClicked() {}

// --- Starting the slideshow ---

class AlbumViewController::PictureRequestReply : public FacebookHelperDelegate {
 public:
  // Stands between the helper and the screen and carries the number of one request. Holding the
  // screen weakly, it does not keep it alive while the answer is under way.
  PictureRequestReply(const std::shared_ptr<AlbumViewController>& screen, uint64_t number)
      : screen_(screen), number_(number) {}
  void FacebookHelperDidReceivedData(FacebookData const& data, int request) override {
    if (auto screen = awaiting()) screen->FacebookHelperDidReceivedData(data, request);
  }
  void FacebookHelperDidFailWithError(platform::FacebookError const& error, int request) override {
    if (auto screen = awaiting()) screen->FacebookHelperDidFailWithError(error, request);
  }

 private:
  std::shared_ptr<AlbumViewController> awaiting() const {
    std::shared_ptr<AlbumViewController> screen = screen_.lock();
    // Request 4 is given up, which raises the counter to 5, and the next tap sends request 6. A
    // late answer to 4 then fails the comparison although a request is pending, and cannot be
    // taken for the answer to 6.
    if (screen == nullptr || !screen->picture_request_pending_ || screen->picture_request_ != number_) {
      platform::LogLine("A reply to a picture request given up is dropped.");
      return nullptr;
    }
    return screen;
  }

  std::weak_ptr<AlbumViewController> screen_;
  uint64_t number_;
};

void AlbumViewController::slideShowButtonClicked() {
  view();
  AppConfig& settings = Settings();
  SlideShow& show = Show();
  // Blocks a second tap while the pictures are being fetched. The button comes back through
  // updateSelectionInfoLabel when the request fails, finds nothing or is dropped.
  start_->setEnabled(false);
  show.slideShowSources = picture_sources::kNone;
  show.selectedPaintStyle = 16;
  // The device pictures are gathered before the request goes out, so they play first, and they can
  // still play alone if it fails.
  combinedPictureArray.clear();
  for (const auto& picture : settings.iPadPictures)
    if (picture && !picture->cannotBeOpened) combinedPictureArray.push_back(picture);
  if (!combinedPictureArray.empty()) show.slideShowSources = picture_sources::kDevice;
  // Logged in: the stored user, or the session when the user's name could not be fetched.
  if ((settings.loginUser && settings.loginUser->uid != 0) || SessionUid() != 0) {
    AlbumList selected;
    for (const auto& album : settings.albums)
      if (album && album->isSelected) selected.push_back(album);
    if (!selected.empty()) {
      // Device pictures found above turn the source into kBoth; otherwise it is kFacebook.
      show.slideShowSources =
          show.slideShowSources == picture_sources::kDevice ? picture_sources::kBoth : picture_sources::kFacebook;
      // The flag has to be set before the request is made, because the answer can come inside the
      // call, and a reply that finds no request pending is dropped. The number is raised for the
      // same reason while the arguments are being built.
      picture_request_pending_ = true;
      showBusy();
      picture_request_sent_ =
          queries().getPictureListofAlbums(selected, std::make_shared<PictureRequestReply>(self(), ++picture_request_));
    } else {
      // No album is selected, so the device pictures go alone; if there are none either, nothing
      // is pushed.
      ShowSlideShowController(nullptr);
    }
  } else {
    ShowSlideShowController(nullptr);
  }
  facebookAlbumsHintClosed();
}

void AlbumViewController::ShowSlideShowController(std::shared_ptr<SlideShowInfo> info) {
  if (!combinedPictureArray.empty()) {
    // Shown while the slideshow is on top; viewWillAppear empties the title again.
    setTitle(kBackToAlbumsTitle);
    SlideShow& show = Show();
    // Moves the list out without copying it. A moved-from vector has no promised content, hence
    // the clear that follows; later code relies on the array being empty.
    show.pictures = std::move(combinedPictureArray);
    combinedPictureArray.clear();
    show.processPictures();
    show.slideShowInfo = std::move(info);
    // Without an application service the splash screen counts as not showing.
    const bool splash = services_.application != nullptr && services_.application->splashScreenVisible();
    if (services_.screens != nullptr) services_.screens->PushSlideShowScreen(false, !splash);
  }
  Settings().ClearDelegatesAndThumbnails();
}

void AlbumViewController::showBusy() {
  if (!isViewLoaded()) return;
  // One sign serves two requests, so it is worked out from both flags instead of being switched
  // directly: an album list that arrives must not stop it while pictures are still awaited. Call
  // this after changing either flag.
  if (album_fetch_pending_ || picture_request_pending_)
    busy_->startAnimating();
  else
    busy_->stopAnimating();
}

void AlbumViewController::dropPictureRequest() {
  if (!picture_request_pending_) return;
  // The flag and the number change before cancel is called, so that a failure reported from inside
  // the cancellation is already recognised as stale and dropped.
  picture_request_pending_ = false;
  ++picture_request_;
  // The request is held weakly and may have finished and gone; then there is nothing to cancel.
  if (const std::shared_ptr<platform::FacebookRequest> sent = picture_request_sent_.lock()) {
    platform::LogLine("The pictures of the selected albums are no longer wanted: their query is cancelled");
    sent->cancel();
  }
  picture_request_sent_.reset();
  combinedPictureArray.clear();
  showBusy();
  // Brings back the Start button that the tap had disabled.
  if (isViewLoaded()) updateSelectionInfoLabel();
}

void AlbumViewController::fetchAlbums() {
  // Keeps the login notice and the Facebook tab from sending a second request while this one is
  // under way. Unlike a picture request, this one is answered to the screen directly and carries
  // no number.
  album_fetch_pending_ = true;
  showBusy();
  queries().fetchAlbums(self());
}

void AlbumViewController::FacebookHelperDidReceivedData(FacebookData const& data, int request) {
  if (request == kFacebookAlbums) album_fetch_pending_ = false;
  if (request == kFacebookAlbumPictures) picture_request_pending_ = false;
  showBusy();
  if (request == kFacebookAlbumPictures) {
    std::shared_ptr<SlideShowInfo> info;
    // The data can hold one of several types; if it holds no slideshow info, the pointer stays
    // null and just the device pictures are left.
    if (auto const* reply = std::get_if<std::shared_ptr<SlideShowInfo>>(&data)) info = *reply;
    // Added behind the device pictures gathered when Start was tapped: 3 of those and 20 from the
    // albums make 23.
    if (info) combinedPictureArray.insert(combinedPictureArray.end(), info->pictures.begin(), info->pictures.end());
    if (combinedPictureArray.empty()) {
      // The selected albums hold no photo: nothing is pushed, and the button comes back.
      ShowFacebookNotice(facebook_notice::kNoPicturesTitle, facebook_notice::kNoPicturesDetails, &view());
      updateSelectionInfoLabel();
      return;
    }
    ShowSlideShowController(info);
    return;
  }
  // An album list that arrives after its user has logged out is ignored.
  if (request == kFacebookAlbums && SessionUid() != 0) {
    auto const* albums = std::get_if<AlbumList>(&data);
    if (albums == nullptr) return;
    // The tiles in a row are settled before the new list is put in and the grid reloaded.
    configureCellForOrientation();
    AppConfig& settings = Settings();
    settings.albums = *albums;
    settings.UpdateFacebookAlbumSelection(Cache::loginSession(), Cache::documentsPath());
    reloadGrid();
    UpdateForImageSource();
    retrieveFacebookAlbumThumbnails();
  }
}

// An invalid session, from any request, drops the login: the screen falls back to the device pictures
// with a notice (once: a second refusal finds nobody logged in). A failed album list leaves the grid
// empty with a notice; choosing the Facebook tab asks again. A failed picture request plays the device
// pictures alone; without any, a notice says so and the start button comes back.
void AlbumViewController::FacebookHelperDidFailWithError(platform::FacebookError const& error, int request) {
  using namespace facebook_notice;
  // Both flags are settled before anything else, so that the steps below, which may drop the
  // picture request, find none pending.
  if (request == kFacebookAlbums) album_fetch_pending_ = false;
  if (request == kFacebookAlbumPictures) picture_request_pending_ = false;
  showBusy();
  if (error.description == kSessionKeyInvalid) {
    combinedPictureArray.clear();
    // Read before logOut, after which the user id would no longer tell whether somebody had been
    // logged in.
    const bool logged_in = SessionUid() != 0;
    if (auto services = FacebookServices::shared()) services->logOut();
    iPadLibrarySelected();
    if (logged_in) ShowFacebookNotice(kLoginExpiredTitle, kLoginExpiredDetails, &view());
    return;
  }
  // Failures of other requests concern the screen just when the session is invalid, which is dealt
  // with above.
  if (request != kFacebookAlbums && request != kFacebookAlbumPictures) return;
  if (request == kFacebookAlbums) {
    // A list asked for by a login that has gone since (another request found it expired) is missed by nobody.
    if (SessionUid() != 0)
      ShowFacebookNotice(kAlbumsFailedTitle, FacebookNoticeText(kAlbumsFailedDetails, error.description), &view());
    return;
  }
  // The device pictures were put here when Start was tapped, so a failed request still leaves
  // something to play.
  if (!combinedPictureArray.empty()) {
    ShowSlideShowController(nullptr);
    return;
  }
  ShowFacebookNotice(kPicturesFailedTitle, FacebookNoticeText(kPicturesFailedDetails, error.description), &view());
  // Without this call the Start button would stay disabled after the failed attempt.
  updateSelectionInfoLabel();
}

// --- The connection check ---

void AlbumViewController::CheckConnectionORLogin() {
  // Run by the repeating timer and once after a logout. On the device source there is nothing to
  // warn about; the recount with a connection lets selected albums count again after it had been
  // lost.
  const bool network = Cache::isConnectionAvailable();
  if (deviceSource()) {
    if (network) updateSelectionInfoLabel();
    return;
  }
  char const* title = nullptr;
  char const* details = nullptr;
  // The case of both troubles is tested first; in any other order one of the single notices would
  // hide it.
  if (!network && logoutFlag) {
    title = kNoNetworkLoginTitle;
    details = kNoNetworkLoginDetails;
  } else if (!network) {
    title = kNoNetworkTitle;
    details = kNoNetworkDetails;
  } else if (logoutFlag) {
    title = kNotLoggedInTitle;
    details = kNotLoggedInDetails;
  }
  // A connection and no logout mean all is well, and the box still held from an earlier check is
  // let go.
  if (title == nullptr) {
    message_dialog_.reset();
    return;
  }
  auto box = std::make_shared<MessageBoxHelper>();
  box->ErrorMessageDilog(title, details, kMessageSeconds, view());
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The notice is followed by a switch to the device pictures, for which neither a connection nor
  // a login is needed.
  platform::RunLoop::current()->scheduleOnce(Seconds(kFallbackSeconds), [weak](platform::Timer&) {
    if (auto screen = std::static_pointer_cast<AlbumViewController>(weak.lock())) screen->iPadLibrarySelected();
  });
  // While this is set, showiPadImagePicker returns without opening the picker.
  Cache::cache().iserrorMsg = true;
  message_dialog_ = std::move(box);
}

// --- Login, logout and the tabs ---

void AlbumViewController::NavLoginViewLogin() {
  // Cleared before anything is reloaded, because numberOfRows shows no albums while it is set.
  logoutFlag = false;
  // Worked out before the early return below, which depends on it. All three parts are needed: no
  // list yet, somebody logged in, and no list request already running.
  const bool albums_wanted = Settings().albums.empty() && SessionHasKey() && !album_fetch_pending_;
  // The notice ignored once is the one of the screen's own appearance; a user logged in without an album
  // list (a log-in after a log-out on this screen) still gets the albums.
  if (isCanvasFlag) {
    isCanvasFlag = false;
    if (!albums_wanted) return;
  }
  Cache::cache().isAppUsingiPadLibrary = false;
  if (albums_wanted) fetchAlbums();
  if (SessionUid() != 0) {
    // The error hint asks for a login that has now happened, so it gives way to the albums hint.
    // The two are not shown together.
    if (showFacebookErrorHint && error_hint_ && !error_hint_->view().hidden()) error_hint_->view().setHidden(true);
    if (showFacebookAlbumsHint && albums_hint_ && albums_hint_->view().hidden()) albums_hint_->view().setHidden(false);
  }
  UpdateForImageSource();
  updateSelectionInfoLabel();
}

void AlbumViewController::NavLoginViewLogout() {
  // Comes before the albums are cleared: a reply for the old user's albums must not start a
  // slideshow after the logout.
  dropPictureRequest();
  Cache::cache().isAppUsingiPadLibrary = true;
  // Makes the album grid count as empty until NavLoginViewLogin clears it again.
  logoutFlag = true;
  AppConfig& settings = Settings();
  settings.albums.clear();
  settings.lumavistashowAlbumId.reset();
  settings.startSildshow = false;
  settings.hasPermissions = false;
  UpdateForImageSource();
  // The device source is set by now, so this shows no notice but just recounts when there is a
  // connection.
  CheckConnectionORLogin();
}

void AlbumViewController::FacebookLibrarySelected() {
  if (!FacebookOffered()) return;
  // Changing the source gives up a slideshow that is still being fetched, and with it the disabled
  // Start button.
  dropPictureRequest();
  if (SessionUid() == 0 && showFacebookErrorHint) {
    if (error_hint_) error_hint_->view().setHidden(false);
    if (showFacebookAlbumsHint && albums_hint_) albums_hint_->view().setHidden(true);
  }
  // Without a connection the choice falls back to the device pictures although the Facebook tab
  // was tapped.
  Cache::cache().isAppUsingiPadLibrary = !Cache::isConnectionAvailable();
  UpdateForImageSource();
  // Without an album list (none came yet, or its request failed) the tab asks for it, one request at a time.
  if (!deviceSource() && Settings().albums.empty() && SessionHasKey() && !album_fetch_pending_) fetchAlbums();
}

void AlbumViewController::iPadLibrarySelected() {
  dropPictureRequest();
  // Undoes what FacebookLibrarySelected did to the hints: the error hint goes and the albums hint
  // returns, if it is still wanted.
  if (showFacebookErrorHint) {
    if (error_hint_ && !error_hint_->view().hidden()) error_hint_->view().setHidden(true);
    if (showFacebookAlbumsHint && albums_hint_ && albums_hint_->view().hidden()) albums_hint_->view().setHidden(false);
  }
  Cache::cache().isAppUsingiPadLibrary = true;
  UpdateForImageSource();
}

// --- Hints ---

void AlbumViewController::facebookAlbumsHintClosed() {
  if (!showFacebookAlbumsHint) return;
  // Has to fall before the call at the end: showiPadImagePicker closes the hint while this flag is
  // set, so the two methods would otherwise call each other without end.
  showFacebookAlbumsHint = false;
  if (albums_hint_) {
    albums_hint_->view().setHidden(true);
    albums_hint_->view().removeFromSuperview();
    albums_hint_.reset();
  }
  // Stored in the cache, where viewDidLoad asks for it, so a hint once closed is not made again.
  Cache::setFacebookAlbumsHintVisibility(false);
  if (deviceSource()) showiPadImagePicker();
}

void AlbumViewController::facebookErrorHintClosed() {
  if (!showFacebookErrorHint) return;
  showFacebookErrorHint = false;
  if (error_hint_) {
    error_hint_->view().setHidden(true);
    error_hint_->view().removeFromSuperview();
    error_hint_.reset();
  }
  Cache::setFacebookErrorHintVisibility(false);
  // The albums hint was hidden to make room for this one and now gets its place back.
  if (showFacebookAlbumsHint && albums_hint_ && albums_hint_->view().hidden()) albums_hint_->view().setHidden(false);
}

// --- Rotation, thumbnails, memory ---

void AlbumViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) {
  NavBarHelper::adjustForOrientation();
  // The tiles in a row may change with the size, so this precedes the reload below; the
  // orientation passed in is not used, as the size is read afresh.
  configureCellForOrientation();
  layoutControls();
  if (deviceSource()) {
    // The popover is anchored to a point that has moved with the button, so it is presented again
    // from the new place.
    if (popover_) presentPicker();
    if (showFacebookAlbumsHint) ipad_lib_->setHidden(false);
  }
  reloadGrid();
  updateSelectionInfoLabel();
  // Done last, because the hints are placed by the table's new frame and kept clear of the
  // popover's new position.
  placeHints();
}

void AlbumViewController::retrieveFacebookAlbumThumbnails() {
  for (const auto& album : Settings().albums)
    if (album) album->RetrieveImage(services_.http);
}

void AlbumViewController::retrievePictureThumbnails() {
  // The stored paths are read back from a file: a path outside the picture folders is not read, and the
  // picture is missing. A load that finds the picture gone or unreadable (or back) recounts.
  bool refused = false;
  for (const auto& picture : Settings().iPadPictures) {
    // A picture without a path has nothing to load and is passed over.
    if (!picture || !picture->URL) continue;
    if (!Cache::isReadableDevicePicturePath(*picture->URL)) {
      // Not tried: the picture's file is not in the folder.
      picture->cannotBeOpened = true;
      picture->fileMissing = true;
      picture->setImageData(nullptr);  // the thumbnail of a file that is gone
      picture->notifyDelegateOnImageChange();
      refused = true;
      continue;
    }
    // Neither the screen nor the picture is kept alive by a load that is under way; either may be
    // gone when it ends.
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<Picture> loading = picture;
    // The state before the load is captured, so that a result that changes nothing does not cause
    // a recount. A picture that was readable and still is ends here quietly.
    picture->RetrieveImage(LoaderThreads::platformDefault(), [weak, loading, was = picture->cannotBeOpened] {
      const auto screen = std::static_pointer_cast<AlbumViewController>(weak.lock());
      const auto picture = loading.lock();
      if (screen && picture && picture->cannotBeOpened != was) screen->picturesOpenabilityChanged();
    });
  }
  // One recount serves for all the refused pictures, after the loop and not within it.
  if (refused && isViewLoaded()) picturesOpenabilityChanged();
}

void AlbumViewController::picturesOpenabilityChanged() {
  // Both the picker's marks and the count leave out pictures that cannot be opened, so both are
  // stale once one changes.
  markImportedInPicker();
  updateSelectionInfoLabel();
}

void AlbumViewController::didReceiveMemoryWarning() {
  platform::LogLine("AlbumViewController: RECEIVED MEMORY WARNING!!!");
}

// --- Device import ---

void AlbumViewController::ipadphotoLib() { showiPadImagePicker(); }

Rect AlbumViewController::getPopupOverFrame() const { return frameOnScreen(PopoverAnchor(), screenSize()); }

void AlbumViewController::showiPadImagePicker() {
  // On the device source closing the hint opens the picker by itself; the code below then replaces
  // that picker with a new one.
  if (showFacebookAlbumsHint) facebookAlbumsHintClosed();
  const Cache& cache = Cache::cache();
  // The picker stays away while a notice is up or another screen is in front.
  if (cache.iserrorMsg || !cache.isAlbumView) return;
  // The old picker might be held elsewhere a little longer; cut off from the screen, it can no
  // longer import anything.
  if (picker_) picker_->setDelegate(nullptr);
  picker_ = std::make_shared<ImagePickerController>(services_.picturesFolder);
  picker_->setDelegate(this);
  // Done before the picker is presented, so that it opens with its marks in place.
  markImportedInPicker();
  if (popover_) popover_->dismiss(true);
  popover_ = std::make_shared<PopoverController>(picker_, kPickerSize);
  popover_->setDelegate(this);
  // Notices keep clear of the popover: its frame and arrow around the picker.
  MessageBoxHelper::KeepClearOf(picker_->sharedView(), PopoverController::kBorder + PopoverController::kArrowHeight +
                                                           MessageBoxHelper::kClearMargin);
  // The bar stays in reach: its tabs and its login button act on the first tap, the picker staying up.
  if (NavigationController* nav = navigation())
    popover_->setPassthroughViews({nav->navigationBar().shared_from_this()});
  // The screen's own buttons (Start Slideshow among them) act on the first tap too, closing the picker.
  popover_->setTapThroughViews({view().shared_from_this()});
  presentPicker();
}

void AlbumViewController::markImportedInPicker() {
  if (!picker_) return;
  // An imported picture keeps the name of the file it was made from as its caption. One that cannot be
  // shown any more does not count: its original may be imported again.
  std::set<std::string> names;
  // Captions are file names without their extension, as imagePickerController stores them:
  // beach.jpg is entered as "beach".
  for (const auto& picture : Settings().iPadPictures)
    if (picture && picture->caption && !picture->cannotBeOpened) names.insert(*picture->caption);
  picker_->setImported(names);
}

void AlbumViewController::showImportError(char const* details_format, std::string const& name) {
  auto box = std::make_shared<MessageBoxHelper>();
  box->ErrorMessageDilog(kImportFailedTitle, Formatted(details_format, name), kMessageSeconds, view());
}

void AlbumViewController::imagePickerController(ImagePickerController&, ImagePickerInfo const& info) {
  const std::string caption = info.mediaURL.stem().string();
  // An empty image is how the picker reports a file it could not read; its error text goes to the
  // log and the user sees the file's name.
  if (info.originalImage.empty()) {
    platform::LogLine("could not import a picture: " + info.error);
    showImportError(kUnreadableDetails, caption);
    return;
  }
  // If the highest number so far is 7, the file becomes 8.jpg. Removing a picture does not lower
  // the number, so a new import does not take over the name of a removed one.
  const int32_t number = Cache::GetMaxiPadFileNumber() + 1;
  const fs::path path = Cache::photoLibraryPath() / (std::to_string(number) + ".jpg");
  // The file is written before the picture enters the list, so a failed write leaves neither an
  // entry nor a used-up number.
  try {
    platform::WriteJpegFile(info.originalImage, path, kImportJpegQuality);
  } catch (const std::exception& e) {
    platform::LogLine(std::string("could not store an imported picture: ") + e.what());
    showImportError(kUnwritableDetails, caption);
    return;
  }

  auto picture = std::make_shared<Picture>();
  picture->isiPadPicture = true;
  picture->pid = std::to_string(number);
  picture->URL = path.string();
  picture->caption = caption;
  picture->ellipsiscaption = caption;
  // A thumbnail that cannot be made is no reason to refuse the import: the full picture is already
  // stored, and it is added without one.
  try {
    const platform::Image thumbnail = imageByScalingProportionallyToSizeOne(info.originalImage);
    if (!thumbnail.empty())
      picture->setImageData(std::make_shared<const std::vector<uint8_t>>(platform::EncodePng(thumbnail)));
  } catch (const std::exception& e) {
    platform::LogLine(std::string("could not make an imported picture's thumbnail: ") + e.what());
  }
  picture->isSelected = true;
  // The picture is moved into the list here, so its fields have to be filled in before.
  Settings().iPadPictures.push_back(std::move(picture));
  // The number is recorded once the import has succeeded, and the list is then saved along with
  // it.
  Cache::SetMaxiPadFileNumber(number);
  Cache::SaveIPadPicturesIntoPList();
  markImportedInPicker();
  reloadGrid();
  updateSelectionInfoLabel();
}

// The popover must exist; the callers make it or test for it. Without a navigation controller
// nothing is presented, but hints and notices are still placed.
void AlbumViewController::presentPicker() {
  if (NavigationController* nav = navigation()) popover_->presentFromRect(getPopupOverFrame(), nav->view(), false);
  // Hints and notices keep clear of the popover, so they are placed anew whenever it appears,
  // moves or goes.
  placeHints();
  MessageBoxHelper::PlaceShownBoxesAgain();
}

void AlbumViewController::popoverDidDismiss(PopoverController&) {
  if (isViewLoaded()) ipad_lib_->setHidden(!deviceSource());
  placeHints();
  MessageBoxHelper::PlaceShownBoxesAgain();
}

void AlbumViewController::BackgroundImageViewTouchEnded(BackgroundImageView&) {
  // Brings the picker back after it was dismissed, on the device source and if one was made
  // before.
  if (!deviceSource() || !popover_) return;
  presentPicker();
}

void AlbumViewController::PictureViewCellPictureRemoved(std::string const& pid) {
  // Waiting below runs other events, one of which could release the screen; this keeps it alive to
  // the end.
  const auto keep = self();
  // Lets a removal already under way finish first, so that two do not change and save the list at
  // the same time.
  platform::RunLoop::current()->runWhile([this] { return removeiPadLibraryPictureInProgress; });
  removeiPadLibraryPictureInProgress = true;

  auto& pictures = Settings().iPadPictures;
  std::optional<std::string> url;
  bool found = false;
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    if (*it && (*it)->pid == pid) {
      // The path is copied before the erase, which may destroy the picture that holds it. The loop
      // ends at once, as the iterator is no longer valid.
      url = (*it)->URL;
      found = true;
      pictures.erase(it);
      break;
    }
  }
  if (found && url) {
    // The stored path is read back from a file: only a regular file directly in the imported-pictures
    // folder is ever deleted.
    const fs::path folder = Cache::photoLibraryPath();
    const fs::path path(*url);
    // A path that fails this test costs the entry in the list but leaves the file alone; so does a
    // deletion that throws.
    if (DirectlyInside(folder, path)) {
      try {
        platform::RemoveFileInsideFolder(folder, path);
      } catch (const std::exception& e) {
        platform::LogLine(std::string("could not delete an imported picture: ") + e.what());
      }
    } else {
      platform::LogLine("an imported picture's path is outside the imported-pictures folder; its file stays");
    }
  }
  Cache::SaveIPadPicturesIntoPList();
  markImportedInPicker();
  // The call usually comes from a cell in this grid, which reloadGrid keeps alive until the
  // handler has returned.
  reloadGrid();
  updateSelectionInfoLabel();
  // Cleared last, since a removal waiting above goes on as soon as it sees this.
  removeiPadLibraryPictureInProgress = false;
}

}  // namespace lumavista
