// The album and photo chooser: the screen on which the user chooses what the slideshow plays.
//
// It shows one source at a time, the Cache's isAppUsingiPadLibrary: the user's Facebook albums (a grid
// of album tiles to select) or the photos imported from the pictures folder (a grid of photo tiles; a tap
// takes a photo out again). From the selected albums and the imported photos it builds the slideshow's
// picture list, decides the picture sources (0 none, 1 device, 2 Facebook, 3 both) and opens the
// slideshow screen through the ScreenFactory. While it exists it checks the network every 20 seconds;
// on the Facebook source a failed check shows a message for 8 seconds and falls back to the device source
// 10 seconds later. It shows the two first-run Facebook hints and keeps the album selection
// (selectionAlbum) for "rememberData.plist". A busy sign turns beside Start while the pictures of the
// selected albums are awaited. Choosing the Facebook tab while there is no album list asks for it again
// (one request at a time). A request refused for an invalid session, whichever it is, drops the login
// with the notice "Facebook login expired" and falls back to the device pictures.
//
// Device import: the photo picker (platform/widgets/image_picker.h) lists the pictures folder in a 300 x 400
// popover hanging below the navigation bar. While it is up, the navigation bar and the screen's enabled
// buttons act on the first tap (the buttons closing the popover). Each pick is stored as "<n>.jpg" (JPEG,
// best quality) in the Cache's imported-pictures folder, n one above the highest number ever given out, and
// becomes a device picture of the list "ipadimages.plist"; the picked file's name is its caption only, never
// part of a path. A picture is added, and its number used up, only once its file was written; otherwise an
// error box says so. Removing a photo deletes its file only when the stored path names a regular file
// directly inside the imported-pictures folder; any other path only loses its list entry.
//
// Layout: the frames of the controls are one table (kLayout) for the 768-wide portrait and 1024-wide
// landscape screens, held at other widths by the window-size rule (platform/ui/orientation.h); the grid
// fills the screen below them, with as many album tiles to a row as the width shows whole (at most 5 in
// portrait, 6 in landscape). A change of the window's size lays the screen out again as a rotation.
//
// Main thread only: the buttons, the notices, the Facebook replies and the timers (on the main loop).
// The network test (Cache::isConnectionAvailable) blocks while it asks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/albums/album_tiles.h"
#include "app/albums/facebook_hints.h"
#include "app/albums/facebook_request.h"
#include "app/albums/nav_login_view.h"
#include "app/albums/nav_tab_view.h"
#include "app/albums/photo_tiles.h"
#include "app/albums/random_source.h"
#include "app/albums/settings_view.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/picture.h"
#include "app/shell/screen_factory.h"
#include "platform/runloop/timer.h"
#include "platform/ui/orientation.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image_picker.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/popover.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

class SlideShowManager;

// The two data queries the chooser sends; replies reach the delegate with their tags (2, 7). The picture
// query returns its request (null when none was sent), which the chooser cancels when it gives it up.
class AlbumQueries {
 public:
  virtual ~AlbumQueries() = default;
  virtual void fetchAlbums(std::shared_ptr<FacebookHelperDelegate> delegate) = 0;
  virtual std::shared_ptr<platform::FacebookRequest> getPictureListofAlbums(
      AlbumList const& albums, std::shared_ptr<FacebookHelperDelegate> delegate) = 0;

  // FacebookHelper::helper() at each call. Without Facebook configured there is no helper: the album
  // request is not sent, and the picture request fails at once ("Facebook is not configured").
  static std::shared_ptr<AlbumQueries> sharedHelper();
};

// What the chooser works with besides the Cache; none is owned.
struct AlbumViewServices {
  ScreenFactory* screens = nullptr;          // opens the slideshow screen
  ApplicationState* application = nullptr;  // splashScreenVisible
  SlideShowManager* manager = nullptr;      // frees the last show's images on appearing; may be null
  std::shared_ptr<AlbumQueries> queries;    // null: AlbumQueries::sharedHelper()
  std::shared_ptr<platform::HttpClient> http;  // downloads the album covers; null: none
  std::filesystem::path picturesFolder;     // what the photo picker lists
  std::shared_ptr<RandomSource> random;     // the album tiles' frames; null: RandomSource::system()
};

// The controls placed by the layout table.
enum class ChooserControl {
  kStartSlideShow,
  kIPadLib,
  kSelectionInfo,
  kSelectAllBackground,
  kSelectAll,
  kDeselectAll,
  kSelectYourImage,
};

class AlbumViewController : public platform::ui::ViewController,
                            public FacebookHelperDelegate,
                            public NavLoginViewDelegate,
                            public NavTabViewDelegate,
                            public SettingsViewDelegate,
                            public AlbumViewCellDelegate,
                            public PictureViewCellDelegate,
                            public BackgroundImageViewDelegate,
                            public FacebookAlbumsHintViewControllerDelegate,
                            public FacebookErrorHintViewControllerDelegate,
                            public platform::ui::PopoverDelegate,
                            public platform::ui::ImagePickerDelegate,
                            private platform::ui::TableViewDataSource,
                            private platform::ui::TableViewDelegate {
 public:
  static constexpr float albumHintViewControllerYOffset = 60.0f;
  static constexpr double kConnectionCheckSeconds = 20.0;
  static constexpr double kFallbackSeconds = 10.0;
  static constexpr int32_t kMessageSeconds = 8;
  static constexpr float kDeviceRowHeight = 140.0f;
  static constexpr float kFacebookRowHeight = 160.0f;
  static constexpr float kGridTop = 140.0f;  // the grid fills the screen below the controls
  static constexpr float kBusyGap = 12.0f;   // between the busy sign and the Start button
  static constexpr platform::ui::Size kPickerSize{300.0f, 400.0f};
  static constexpr int32_t kImportJpegQuality = 100;
  static constexpr char const* kBackToAlbumsTitle = "Back to Albums";
  static constexpr char const* kSelectAllBackground = "selectall_background.png";

  // The connection check's messages on the Facebook source.
  static constexpr char const* kNoNetworkLoginTitle = "Network is not available!";
  static constexpr char const* kNoNetworkLoginDetails = "You can't login to facebook due to no network connection";
  static constexpr char const* kNoNetworkTitle = "Network is not available";
  static constexpr char const* kNoNetworkDetails = "Please check your internet connection";
  static constexpr char const* kNotLoggedInTitle = "Not logged in ";
  static constexpr char const* kNotLoggedInDetails = "To use photos from Facebook you need login to facebook";
  // The box of a pick that could not be imported.
  static constexpr char const* kImportFailedTitle = "The picture was not imported";
  static constexpr char const* kUnreadableDetails = "\"%s\" could not be read as a PNG or JPEG picture.";
  static constexpr char const* kUnwritableDetails = "\"%s\" could not be stored: the picture folder cannot be written.";

  // The layout table: each control's frame in the 768-wide portrait and 1024-wide landscape screens.
  static platform::ui::AnchoredFrame const& LayoutOf(ChooserControl control);
  // The anchor of the picker popover in the navigation controller's view: (580, 145, 0, 0) portrait,
  // (780, 145, 0, 0) landscape, kept at its distance from the right edge at other widths.
  static platform::ui::AnchoredFrame const& PopoverAnchor();

  explicit AlbumViewController(AlbumViewServices services);
  ~AlbumViewController() override;

  // The ids of the selected Facebook albums, application-wide: replaced at every recount of the
  // selection; absent until the first.
  static std::optional<std::vector<std::string>>& selectionAlbum();
  // Only while a user is logged in: writes {"UserId": the uid as "%lld", "arrayofalbum": selectionAlbum
  // when it exists} to "rememberData.plist" in Documents, atomically. A failure is logged.
  static void RememberAlbumSelection();

  // State the start-up flow and the tests reach.
  std::vector<std::shared_ptr<Picture>> combinedPictureArray;
  bool isCanvasFlag = false;
  bool logoutFlag = false;
  bool showFacebookAlbumsHint = false;
  bool showFacebookErrorHint = false;
  bool removeiPadLibraryPictureInProgress = false;
  int numberOfViewsinRow = 0;

  // The controls (the view is loaded on first use).
  platform::ui::TableView& tView();
  platform::ui::Button& startSlideShow();
  platform::ui::Button& select_All();
  platform::ui::Button& deselect_All();
  platform::ui::Button& ipadLib();
  platform::ui::Label& selectionInfoLabel();
  platform::ui::Label& selecturImage();
  platform::ui::ImageView& selectUnselectAllBackgroundView();
  // Turns beside the Start button while the album list or the pictures of the selected albums are awaited.
  platform::ui::ActivityIndicator& busyIndicator();
  BackgroundImageView& backgroundView();
  std::shared_ptr<NavTabView> const& tabView() const { return tab_view_; }
  std::shared_ptr<platform::Timer> const& Timer() const { return timer_; }
  std::shared_ptr<MessageBoxHelper> const& messagedialog() const { return message_dialog_; }
  std::shared_ptr<platform::ui::PopoverController> const& popover() const { return popover_; }
  std::shared_ptr<platform::ui::ImagePickerController> const& ipadPicker() const { return picker_; }
  std::shared_ptr<FacebookAlbumsHintViewController> const& facebookAlbumsHintController() const {
    return albums_hint_;
  }
  std::shared_ptr<FacebookErrorHintViewController> const& facebookErrorHintController() const { return error_hint_; }
  // The album list was asked for and has not been answered yet.
  bool albumsRequested() const { return album_fetch_pending_; }

  // Buttons.
  void slideShowButtonClicked();
  void SelectAll();
  void DeselectAll();
  void ipadphotoLib();
  void settingsButtonClicked() override;

  // The screen's operations.
  void ShowSlideShowController(std::shared_ptr<SlideShowInfo> info);
  void UpdateForImageSource();
  void updateSelectionInfoLabel();
  void configureCellForOrientation();
  void CheckConnectionORLogin();
  void retrieveFacebookAlbumThumbnails();
  // Loads the device pictures' thumbnails; marks those that cannot be shown, which the count leaves out.
  void retrievePictureThumbnails();
  // Recounts the pictures that can be shown and tells the picker which originals were imported.
  void picturesOpenabilityChanged();
  void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation orientation, double duration);
  platform::ui::InterfaceOrientation interfaceOrientation() const;

  // Device import.
  void showiPadImagePicker();
  platform::ui::Rect getPopupOverFrame() const;
  void imagePickerController(platform::ui::ImagePickerController& picker,
                             platform::ui::ImagePickerInfo const& info) override;
  void popoverDidDismiss(platform::ui::PopoverController& popover) override;
  void BackgroundImageViewTouchEnded(BackgroundImageView& view) override;
  void PictureViewCellPictureRemoved(std::string const& pid) override;

  // Notices.
  void NavLoginViewLogin() override;
  void NavLoginViewLogout() override;
  void FacebookLibrarySelected() override;
  void iPadLibrarySelected() override;
  void AlbumViewCellSelectionChange(std::string const& aid) override;
  void FacebookHelperDidReceivedData(FacebookData const& data, int request) override;
  void FacebookHelperDidFailWithError(platform::FacebookError const& error, int request) override;
  void facebookAlbumsHintClosed() override;
  void facebookErrorHintClosed() override;
  void didReceiveMemoryWarning();

  // The grid.
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  float heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<AlbumViewController> self();
  AlbumQueries& queries();
  platform::ui::NavigationController* navigation() const;
  platform::ui::Size screenSize() const;
  void layoutControls();
  // The hints where they belong, moved clear of the picker's popover while it shows.
  void placeHints();
  // Presents the picker's popover from the Add Pictures button (again), the hints kept clear of it.
  void presentPicker();
  // Reloads the grid, keeping the former rows alive until the current task is over (a tap on one of
  // them may be what asked for the reload).
  void reloadGrid();
  void showImportError(char const* details_format, std::string const& name);
  // Tells the picker which of its files were imported already.
  void markImportedInPicker();
  bool deviceSource() const;
  // Asks for the album list (tag 2); album_fetch_pending_ until it is answered.
  void fetchAlbums();
  // The busy sign beside Start turns while the album list or the pictures are awaited.
  void showBusy();
  // Gives the pending picture request of Start up: it is cancelled (aborted at once if under way) and a
  // reply that crossed the cancel is dropped; the busy sign stops and the button comes back. Nothing when
  // none is pending.
  void dropPictureRequest();
  // The delegate of one picture request: passes its reply on while that request is the one awaited.
  class PictureRequestReply;

  AlbumViewServices services_;
  std::shared_ptr<AlbumQueries> default_queries_;
  std::shared_ptr<platform::ui::TableView> table_;
  std::shared_ptr<platform::ui::Button> start_;
  std::shared_ptr<platform::ui::ActivityIndicator> busy_;
  std::shared_ptr<platform::ui::Button> select_all_;
  std::shared_ptr<platform::ui::Button> deselect_all_;
  std::shared_ptr<platform::ui::Button> ipad_lib_;
  std::shared_ptr<platform::ui::Label> selection_info_;
  std::shared_ptr<platform::ui::Label> select_your_image_;
  std::shared_ptr<platform::ui::ImageView> select_background_;
  std::shared_ptr<BackgroundImageView> background_;
  std::shared_ptr<NavTabView> tab_view_;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<MessageBoxHelper> message_dialog_;
  std::shared_ptr<platform::ui::PopoverController> popover_;
  std::shared_ptr<platform::ui::ImagePickerController> picker_;
  std::shared_ptr<FacebookAlbumsHintViewController> albums_hint_;
  std::shared_ptr<FacebookErrorHintViewController> error_hint_;
  std::optional<platform::ui::Size> laid_out_for_;
  bool album_fetch_pending_ = false;
  // Start's picture request: its number (every request and every drop counts one up) and whether it is
  // still awaited. Only the reply of the request awaited reaches the screen.
  uint64_t picture_request_ = 0;
  bool picture_request_pending_ = false;
  std::weak_ptr<platform::FacebookRequest> picture_request_sent_;
};

}  // namespace lumavista
