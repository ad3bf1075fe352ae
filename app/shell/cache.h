// The application-wide shared state: the two settings objects, the painting-style values handed to the
// engine, the preferred demo picture, the flags that say which screen shows, and the first-run hint flags.
// Its class operations own the small stores of the Documents folder (the hint marker, the progress-bar
// and "Paint and Share" switches, the list of imported device pictures and their folder), the list of
// demo pictures shipped in the bundle, and the connection probe.
//
// Threads: main thread, except that the painting worker reads the singleton's properties. The first call
// of cache() must come from the main thread (it has no lock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/app_config.h"
#include "app/shell/login_session.h"
#include "app/shell/slide_show.h"
#include "app/slideshow/autotinvolo_style_settings.h"
#include "platform/services/connection_probe.h"

namespace lumavista {

class Cache {
 public:
  // Files and folders of the Documents folder.
  static constexpr std::string_view kHintFileName = "HintDialogSettings.plist";
  static constexpr std::string_view kHintKey = "HintDialogsConfigured";
  static constexpr std::string_view kProgressBarFileName = "ProgressBarSettings.plist";
  static constexpr std::string_view kProgressBarKey = "ShowProgressBar";
  static constexpr std::string_view kPaintAndShareFileName = "PaintAndShareSettings.plist";
  static constexpr std::string_view kPaintAndShareKey = "Paint and Share";
  static constexpr std::string_view kPhotoLibraryFileName = "ipadimages.plist";
  static constexpr std::string_view kPhotoLibraryRootKey = "PhotoLib";
  static constexpr std::string_view kPhotoLibraryFolderName = "iPadImages";
  // The demo pictures: this folder of the bundle; the one named kPreferredDemoPicture (without its
  // extension) plays first.
  static constexpr std::string_view kDemoPicturesFolder = "DemoPictures.bundle/images";
  static constexpr std::string_view kPreferredDemoPicture = "42-24379575";

  std::shared_ptr<SlideShow> slideShowSettings;
  std::shared_ptr<AppConfig> appSettings;
  bool isAppUsingiPadLibrary = false;
  bool isloginpage = false;
  bool isAlbumView = false;
  bool iserrorMsg = false;
  bool isCanvas = false;
  bool isSplash = false;
  int32_t preferredStockImageIndex = 0;  // position of the demo picture that plays first; -1 none
  std::shared_ptr<AutotinvoloStyleSettings> tinvoloStyleSettings;
  bool firstAppRun = false;
  bool showFacebookAlbumsHint = false;
  bool showFacebookErrorHint = false;
  bool showPlayControlsHint = false;
  bool showSlideshowControlsHint = false;

  // The singleton, made on the first call: fresh painting-style values, and the hint marker read from
  // Documents (none: this launch is a first run, the four hints show, and the marker is written).
  static Cache& cache();
  // Forgets the singleton and every kept path and number (tests; a new data folder).
  static void reset();

  // The Documents folder of the current data folder.
  static std::filesystem::path documentsPath();

  // The switch stores: the progress bar defaults to shown, "Paint and Share" to off; a missing value is
  // written with its default when read.
  static bool getProgressBarVisibility();
  static void setProgressBarVisibility(bool visible);
  static bool getPaintAndShareStatus();
  static void setPaintAndShareStatus(bool on);

  // Each hint flag while this launch is a first run, else false. The setters change the flag in memory
  // only, so a hint shows at most during the first launch.
  static bool getFacebookAlbumsHintVisibility();
  static bool getFacebookErrorHintVisibility();
  static bool getPlayControlsHintVisibility();
  static bool getSlideshowControlsHintVisibility();
  static void setFacebookAlbumsHintVisibility(bool show);
  static void setFacebookErrorHintVisibility(bool show);
  static void setPlayControlsHintVisibility(bool show);
  static void setSlideshowControlsHintVisibility(bool show);

  // The connection probe set by the start-up; without one, no connection. Blocks while the probe asks.
  static bool isConnectionAvailable();
  static void setConnectionProbe(std::shared_ptr<platform::ConnectionProbe> probe);
  // The Facebook session the settings ask for the logged-in user (NoLoginSession until one is set).
  static const LoginSession& loginSession();
  static void setLoginSession(std::shared_ptr<LoginSession> session);

  // Documents/iPadImages, created when missing (a failure is logged; later file operations fail on their
  // own). Computed on the first call and kept.
  static std::filesystem::path photoLibraryPath();
  // Documents/ipadimages.plist, computed on the first call and kept.
  static std::filesystem::path photoLibraryXMLPath();
  // The folder of the demo pictures in the bundle.
  static std::filesystem::path demoPicturesPath();

  // The highest file number in the imported-pictures folder: read once from the names (the leading
  // decimal digits of the name without extension, 0 when there are none; 0 for an empty folder), then
  // kept. SetMaxiPadFileNumber replaces the kept number.
  static int32_t GetMaxiPadFileNumber();
  static void SetMaxiPadFileNumber(int32_t number);

  // Sets the imported pictures of appSettings from "ipadimages.plist": an empty list when the file is
  // missing or damaged. Returns true. An imported picture is found by its file's name in the
  // imported-pictures folder, wherever that folder now is: a stored path elsewhere (the data folder moved
  // or restored to another place; the record holds the full path of where it was) becomes the regular file
  // of the same name in the folder when there is one, and is kept as stored otherwise.
  static bool LoadIPadPicturesFromPList();
  // Writes the imported pictures of appSettings to "ipadimages.plist" atomically (a failure is logged).
  static void SaveIPadPicturesIntoPList();
  // Makes the demo pictures, sorted by name and numbered 1, 2, ... as their pid, the slideshow's picture
  // list; the preferred one's position goes to preferredStockImageIndex. No demo folder: no pictures.
  static void getDemoPictures();

  // Whether a device picture's stored path may be read: a file directly inside the demo-picture folder,
  // or a regular file (not a link) directly inside the imported-pictures folder. Anything else is not read,
  // and the picture's file counts as missing.
  static bool isReadableDevicePicturePath(const std::string& url);
};

}  // namespace lumavista
