/*
 * Holds the process-wide state behind Cache in one static CacheState, together with the small
 * files in Documents that outlast a launch. cache() makes the singleton on first use and learns
 * from a marker file whether this is the first run, which decides whether hints may show. Imported
 * pictures are loaded into appSettings and saved from there; demo pictures are read from the
 * bundle into slideShowSettings. Nothing locks the state, so it must not be used from several
 * threads at once.
 */
#include "app/shell/cache.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/services/app_folders.h"
#include "platform/services/keyed_archive.h"
#include "platform/services/property_list.h"
#include "platform/services/small_stores.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;

// Class-level state: lives for the process (or until reset()).
struct CacheState {
  std::unique_ptr<Cache> singleton;
  std::optional<fs::path> photo_library_path;
  std::optional<fs::path> photo_library_list_path;
  int32_t max_file_number = -1;  // -1: the folder has not been scanned yet
  std::shared_ptr<platform::ConnectionProbe> probe;
  std::shared_ptr<LoginSession> session;
  // The imported-pictures list last found empty (no file, a damaged one written anew, or an empty list),
  // as the stamp of its file then (empty: no file): not read again while it stays so.
  std::optional<std::optional<platform::plist::FileStamp>> pictures_found_empty;
};

CacheState& State() {
  static CacheState state;
  return state;
}

// The leading decimal digits of `text`; 0 when there are none or they overflow.
int32_t LeadingNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // "12" and "12abc" give 12, "abc" gives 0. from_chars also accepts a minus sign, so "-5" is read
  // as -5 and turned into 0 by the test for a positive value.
  return error == std::errc() && value > 0 ? value : 0;
}

bool DirectlyInside(const fs::path& folder, const fs::path& path) {
  // Compares the text of the paths and does not resolve links. For the folder "/a",
  // "/a/b/../c.jpg" normalises to "/a/c.jpg" and passes, while "/a/b/c.jpg" has the parent "/a/b"
  // and fails. The folder must not end in a slash, or no parent path would equal it.
  return path.is_absolute() && path.lexically_normal().parent_path() == folder.lexically_normal();
}

}  // namespace

Cache& Cache::cache() {
  CacheState& state = State();
  if (state.singleton) return *state.singleton;
  // Stored before it is filled, so that a call to cache() from the set-up below would get this
  // object instead of making another.
  state.singleton = std::make_unique<Cache>();
  Cache& cache = *state.singleton;
  // The HTTP layer keeps no response cache, so nothing is to be switched off here.
  cache.tinvoloStyleSettings = std::make_shared<AutotinvoloStyleSettings>();
  const fs::path marker = documentsPath() / kHintFileName;
  // What counts is that the marker reads as a dictionary; its content is not looked at. Otherwise
  // this is a first run and all four hints are switched on.
  if (platform::plist::ReadDictionaryFile(marker)) {
    cache.firstAppRun = false;
  } else {
    cache.firstAppRun = true;
    cache.showFacebookAlbumsHint = true;
    cache.showFacebookErrorHint = true;
    cache.showPlayControlsHint = true;
    cache.showSlideshowControlsHint = true;
    platform::plist::Dictionary dict;
    dict.Set(std::string(kHintKey), platform::plist::Value("YES"));
    // A failed write is not fatal: without the marker the next launch simply counts as a first run
    // again.
    try {
      platform::plist::WriteFile(marker, platform::plist::Value(std::move(dict)));
    } catch (const std::exception& e) {
      platform::LogLine(std::string("could not write the hint marker: ") + e.what());
    }
  }
  return cache;
}

// The probe and the login session stay, as they are installed from outside through their own
// setters. References obtained from cache() are invalid afterwards.
void Cache::reset() {
  CacheState& state = State();
  state.singleton.reset();
  state.photo_library_path.reset();
  state.photo_library_list_path.reset();
  state.max_file_number = -1;
  state.pictures_found_empty.reset();
}

fs::path Cache::documentsPath() { return platform::DefaultAppFolders().Documents(); }

bool Cache::getProgressBarVisibility() {
  return platform::ReadSwitchFile(documentsPath() / kProgressBarFileName, kProgressBarKey, true);
}
void Cache::setProgressBarVisibility(bool visible) {
  platform::WriteSwitchFile(documentsPath() / kProgressBarFileName, kProgressBarKey, visible);
}
bool Cache::getPaintAndShareStatus() {
  return platform::ReadSwitchFile(documentsPath() / kPaintAndShareFileName, kPaintAndShareKey, false);
}
void Cache::setPaintAndShareStatus(bool on) {
  platform::WriteSwitchFile(documentsPath() / kPaintAndShareFileName, kPaintAndShareKey, on);
}

// A hint needs both the first run and its own flag, so on later runs switching the flag on has no
// effect.
bool Cache::getFacebookAlbumsHintVisibility() { return cache().firstAppRun && cache().showFacebookAlbumsHint; }
bool Cache::getFacebookErrorHintVisibility() { return cache().firstAppRun && cache().showFacebookErrorHint; }
bool Cache::getPlayControlsHintVisibility() { return cache().firstAppRun && cache().showPlayControlsHint; }
bool Cache::getSlideshowControlsHintVisibility() {
  return cache().firstAppRun && cache().showSlideshowControlsHint;
}
// These setters change memory only; the marker file is not touched.
void Cache::setFacebookAlbumsHintVisibility(bool show) { cache().showFacebookAlbumsHint = show; }
void Cache::setFacebookErrorHintVisibility(bool show) { cache().showFacebookErrorHint = show; }
void Cache::setPlayControlsHintVisibility(bool show) { cache().showPlayControlsHint = show; }
void Cache::setSlideshowControlsHintVisibility(bool show) { cache().showSlideshowControlsHint = show; }

bool Cache::isConnectionAvailable() {
  // The local copy keeps the probe alive during the check even if another is installed meanwhile.
  // Without a probe the answer is no.
  const std::shared_ptr<platform::ConnectionProbe> probe = State().probe;
  return probe && probe->IsConnectionAvailable();
}
void Cache::setConnectionProbe(std::shared_ptr<platform::ConnectionProbe> probe) { State().probe = std::move(probe); }

// The reference is good only until setLoginSession replaces the session, so callers should ask
// again and not keep it.
const LoginSession& Cache::loginSession() {
  static const NoLoginSession nobody;
  const std::shared_ptr<LoginSession>& session = State().session;
  if (session) return *session;
  return nobody;
}
void Cache::setLoginSession(std::shared_ptr<LoginSession> session) { State().session = std::move(session); }

fs::path Cache::photoLibraryPath() {
  CacheState& state = State();
  if (!state.photo_library_path) state.photo_library_path = documentsPath() / kPhotoLibraryFolderName;
  // The path is remembered but the folder is ensured at every call, so one deleted meanwhile comes
  // back. On failure the path is returned all the same.
  try {
    platform::CreateFolders(*state.photo_library_path);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("could not create the imported-pictures folder: ") + e.what());
  }
  return *state.photo_library_path;
}

fs::path Cache::photoLibraryXMLPath() {
  CacheState& state = State();
  if (!state.photo_library_list_path) state.photo_library_list_path = documentsPath() / kPhotoLibraryFileName;
  return *state.photo_library_list_path;
}

fs::path Cache::demoPicturesPath() { return fs::path(platform::MainBundlePath()) / kDemoPicturesFolder; }

int32_t Cache::GetMaxiPadFileNumber() {
  CacheState& state = State();
  if (state.max_file_number != -1) return state.max_file_number;
  int32_t highest = -1;
  try {
    for (const platform::FolderEntry& entry : platform::ListFolder(photoLibraryPath()))
      highest = std::max(highest, LeadingNumber(fs::path(entry.name).stem().string()));
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("could not list the imported pictures: ") + e.what());
  }
  // Files "3.jpg", "12.png" and "cover.jpg" give 12. An empty folder leaves -1, which is raised to
  // 0 because -1 would mean "not scanned" and cause a new scan at each call.
  state.max_file_number = std::max(highest, 0);
  return state.max_file_number;
}

// Replaces the remembered number without looking at the folder; passing -1 makes the next query
// scan again.
void Cache::SetMaxiPadFileNumber(int32_t number) { State().max_file_number = number; }

bool Cache::LoadIPadPicturesFromPList() {
  Cache& cache = Cache::cache();
  if (!cache.appSettings) cache.appSettings = std::make_shared<AppConfig>();
  CacheState& state = State();
  const fs::path list = photoLibraryXMLPath();
  // The outer optional tells whether an empty result is on record, the inner one whether a file
  // existed then. No file then and none now compare equal, so nothing is read.
  if (state.pictures_found_empty && *state.pictures_found_empty == platform::plist::StampOf(list)) {
    cache.appSettings->iPadPictures.clear();
    return true;
  }
  platform::plist::StoreStatus status = platform::plist::StoreStatus::kMissing;
  auto pictures = platform::ReadArchiveFile(
      list,
      [](platform::ArchiveDecoder& root) {
        return root.DecodeObjects<Picture>(kPhotoLibraryRootKey).value_or(std::vector<std::shared_ptr<Picture>>{});
      },
      &status);
  cache.appSettings->iPadPictures = pictures ? std::move(*pictures) : std::vector<std::shared_ptr<Picture>>{};
  // A damaged list was kept as a copy (or moved aside): written anew, empty, so that the next launch
  // neither finds it damaged again nor loses the pictures imported meanwhile. A list of which no copy
  // could be kept is held, and the write leaves it as it is.
  if (status == platform::plist::StoreStatus::kDamaged) SaveIPadPicturesIntoPList();
  // The stamp is taken after the possible rewrite above, because saving changes the file and
  // clears this record.
  if (cache.appSettings->iPadPictures.empty()) state.pictures_found_empty = platform::plist::StampOf(list);
  else state.pictures_found_empty.reset();
  const fs::path folder = photoLibraryPath();
  for (const std::shared_ptr<Picture>& picture : cache.appSettings->iPadPictures) {
    // Only imported pictures whose path lies outside the present folder go on to be repaired, for
    // example after Documents has moved.
    if (!picture || !picture->isiPadPicture || !picture->URL || DirectlyInside(folder, *picture->URL)) continue;
    const fs::path name = fs::path(*picture->URL).filename();
    // These names would lead to the folder itself or its parent, not to a file in it.
    if (name.empty() || name == "." || name == "..") continue;
    std::error_code error;
    // A stored "/old/7.jpg" becomes "7.jpg" in the present folder if a regular file of that name
    // is there; otherwise the old path stays. The error code needs no check, since a failed query
    // does not report a regular file. The change is made in memory and not saved here.
    if (fs::is_regular_file(fs::symlink_status(folder / name, error))) picture->URL = (folder / name).string();
  }
  return true;
}

void Cache::SaveIPadPicturesIntoPList() {
  const Cache& cache = Cache::cache();
  // Stands in when there are no appSettings yet: an empty list is then written.
  const std::vector<std::shared_ptr<Picture>> none;
  const auto& pictures = cache.appSettings ? cache.appSettings->iPadPictures : none;
  // Cleared before the write and whatever its outcome, so the next load reads the file again.
  State().pictures_found_empty.reset();
  try {
    platform::WriteArchiveFile(photoLibraryXMLPath(), [&](platform::ArchiveEncoder& root) {
      root.EncodeObjects(kPhotoLibraryRootKey, pictures);
    });
  } catch (const std::exception& e) {
    platform::LogLine(std::string("could not write the imported-pictures list: ") + e.what());
  }
}

void Cache::getDemoPictures() {
  Cache& cache = Cache::cache();
  if (!cache.slideShowSettings) cache.slideShowSettings = std::make_shared<SlideShow>();
  const fs::path folder = demoPicturesPath();
  std::vector<std::shared_ptr<Picture>> pictures;
  std::vector<platform::FolderEntry> entries;
  // If the folder cannot be listed, `entries` stays empty and the slideshow ends up with no
  // pictures.
  try {
    entries = platform::ListFolder(folder);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("could not list the demo pictures: ") + e.what());
  }
  pictures.reserve(entries.size());
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind != platform::FolderEntry::Kind::kFile && entry.kind != platform::FolderEntry::Kind::kLink)
      continue;
    const std::string name = fs::path(entry.name).stem().string();
    // Counts accepted entries from 1, so a skipped subfolder leaves no gap: the files around it
    // get the pids "1" and "2". The preferred index counts from 0, hence the - 1 below.
    const auto number = static_cast<int32_t>(pictures.size()) + 1;
    if (name == kPreferredDemoPicture) cache.preferredStockImageIndex = number - 1;
    auto picture = std::make_shared<Picture>();
    picture->isiPadPicture = true;
    picture->URL = (folder / entry.name).string();
    picture->pid = std::to_string(number);
    picture->caption = name;
    picture->isSelected = true;
    picture->updateOnSelectChange();
    pictures.push_back(std::move(picture));
  }
  cache.slideShowSettings->pictures = std::move(pictures);
  // Has to follow the assignment, so that it works on the new list.
  cache.slideShowSettings->processPictures();
}

// A demo picture is accepted by its place alone, while an imported one must also exist as a
// regular file. symlink_status does not follow links, so a link in the imported folder is refused,
// as are relative paths and files in subfolders.
bool Cache::isReadableDevicePicturePath(const std::string& url) {
  const fs::path path(url);
  if (DirectlyInside(demoPicturesPath(), path)) return true;
  if (!DirectlyInside(photoLibraryPath(), path)) return false;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status);
}

}  // namespace lumavista
