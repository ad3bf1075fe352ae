/*
 * Walks the show through the pictures and supplies each one's image data from a device file, a
 * stored painting, a kept copy or a download. Positions run along pictureArrayIndex, which maps
 * them to the settings' picture list, so shuffling reorders only that map. The moves set
 * slideShowIndex and then load through GetImageforPicture. Downloads fetch and scale on a loader
 * thread, while a closure posted to the main thread applies the result to the picture, its host's
 * record and the kept files. A new show gets a new number, by which results of earlier ones are
 * told apart.
 */
#include "app/shell/slide_show_manager.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <utility>

#include "app/albums/image_scaling_extras.h"
#include "app/shell/cache.h"
#include "app/shell/random_order.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;

// "Temp.png" or "Temp<digits>.png".
bool IsPaintingFileName(std::string_view name) {
  constexpr std::string_view kPrefix = "Temp";
  constexpr std::string_view kSuffix = ".png";
  if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return false;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // "Temp12.png" leaves "12" and passes, "Temp-1.png" does not. For "Temp.png" nothing is left,
  // and all_of is true for an empty range, which is what lets that name through.
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The picture scaled for the screen as PNG data. Data that only live in memory until the painting decodes
// them (a device picture, a stored painting: one picture's at a time, some 2 MB at the screen's size) are
// packed fast, which makes encoding and decoding them nearly a copy; a downloaded photo's are also kept as
// a file (KeptPhotosFolder), and are packed compact.
std::shared_ptr<const std::vector<uint8_t>> ScaledPng(const platform::Image& decoded,
                                                      platform::PngPacking packing) {
  const platform::Image scaled = imageByScalingProportionallyForIPad(decoded);
  // Null stands for no picture throughout: the callers turn it into cannotBeOpened or "not a
  // picture".
  if (scaled.empty()) return nullptr;
  return std::make_shared<const std::vector<uint8_t>>(platform::EncodePng(scaled, packing));
}

// A Facebook photo that has to be downloaded when it has no data.
bool IsDownloaded(const Picture& picture) {
  // A finished painting is read back from its Temp file, so isAutoPaintComplete rules out a
  // download even when the picture has a URL.
  return !picture.isAutoPaintComplete && !picture.isiPadPicture && picture.URL.has_value();
}

// What a download brought: the photo scaled for the screen as PNG data, or why there is none.
struct DownloadedPhoto {
  std::shared_ptr<const std::vector<uint8_t>> data;
  std::string failure;
  bool hostFailed = false;  // no answer: timed out, or the host could not be reached or closed the connection
};

// "scheme://host[:port]" of a URL; the whole text when it has no "://".
std::string HostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

// Runs on a loader thread and therefore touches no picture and no state of the manager; everything
// it learns goes back in the returned value. Only a failure of the transport can set hostFailed.
// An HTTP error or a body that is no picture still shows that the host answers.
DownloadedPhoto DownloadPhoto(platform::HttpClient& http, const std::string& url, double timeout_seconds) {
  const platform::HttpResponse reply = http.Get(url, platform::HttpOptions{timeout_seconds, kMaxPhotoDownloadBytes});
  DownloadedPhoto photo;
  if (reply.failure != platform::HttpFailure::kNone) {
    // The user reads the failure in plain words; the transport's own words go to the log.
    photo.failure = platform::HttpFailureText(reply.failure);
    photo.hostFailed = reply.failure == platform::HttpFailure::kTimeout ||
                       reply.failure == platform::HttpFailure::kUnreachable ||
                       reply.failure == platform::HttpFailure::kNetwork;
    if (!reply.error.empty()) platform::LogLine("photo download failed: " + reply.error);
  } else if (!reply.ok()) {
    photo.failure = "HTTP " + std::to_string(reply.status);
  } else {
    // Decoding throws for some bodies and may give an empty image for others; both end as null
    // data and the same failure text.
    try {
      const auto* bytes = reinterpret_cast<const uint8_t*>(reply.body.data());
      photo.data = ScaledPng(platform::DecodeImage(std::span<const uint8_t>(bytes, reply.body.size())),
                             platform::PngPacking::kCompact);
    } catch (const std::exception&) {
      photo.data = nullptr;
    }
    if (photo.data == nullptr) photo.failure = "not a picture";
  }
  return photo;
}

}  // namespace

double PhotoDownloadTimeoutSeconds(const platform::Configuration& configuration) {
  const std::string& text = configuration.facebook_photo_timeout;
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text has to be a number: "45" gives 45, while "45s" stops before the end and gives
  // the default. Writing the test as !(seconds > 0) also refuses NaN, which compares false with
  // everything; infinity fails the upper limit.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > 86400)
    return kPhotoDownloadTimeoutSeconds;
  return seconds;
}

SlideShowManager::SlideShowManager(platform::HttpClient& http, LoaderThreads loaders)
    : http_(http), loaders_(std::move(loaders)) {}

std::string SlideShowManager::PaintingFileName(int32_t position) { return "Temp" + std::to_string(position) + ".png"; }

const std::vector<std::shared_ptr<Picture>>& SlideShowManager::Pictures() const {
  // Static, because the method returns a reference that must stay valid when there are no settings
  // to refer into.
  static const std::vector<std::shared_ptr<Picture>> none;
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  return settings ? settings->pictures : none;
}

// Checks two ranges, since the picture list can change after the order was built: the position
// against the order, then the index found there against the list. Callers rely on null for both
// and pass positions such as -1 or Count() without checking them.
std::shared_ptr<Picture> SlideShowManager::PictureAt(int32_t position) const {
  if (position < 0 || position >= Count()) return nullptr;
  const int32_t index = pictureArrayIndex[static_cast<size_t>(position)];
  const auto& pictures = Pictures();
  if (index < 0 || index >= static_cast<int32_t>(pictures.size())) return nullptr;
  return pictures[static_cast<size_t>(index)];
}

// Without settings the sources count as kNone, so no picture matches.
bool SlideShowManager::Matches(const Picture& picture) const {
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  const int32_t sources = settings ? settings->slideShowSources : picture_sources::kNone;
  if (sources == picture_sources::kBoth) return true;
  if (sources == picture_sources::kDevice) return picture.isiPadPicture;
  if (sources == picture_sources::kFacebook) return !picture.isiPadPicture;
  return false;
}

void SlideShowManager::SetCurrentPicture(std::shared_ptr<Picture> picture) {
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  if (settings) settings->currentPicture = std::move(picture);
}

void SlideShowManager::StartSlideShowLoop() {
  // Raises the show number and clears the hosts and kept photos before the order is built. The
  // index 0 set next matters only unshuffled: the -1 passed to rebuildOrder matches no picture, so
  // 0 stays. Shuffled, the index becomes -1 and the first GetNext starts looking at position 0,
  // unless a preferred stock picture was set.
  beginNewShow();
  slideShowIndex = 0;
  lastSlideShowIndex = 0;
  jumpIndex = -1;
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  // A new run remembers no picture of the run before: shuffled, it starts before its first position, so
  // its first round reaches every picture.
  rebuildOrder(settings && settings->shuffleImages, -1);
}

// Passes on the list index of the picture now playing, not its position, because the position
// means nothing once the order is rebuilt.
void SlideShowManager::shufflePictures(bool shuffle) {
  rebuildOrder(shuffle, slideShowIndex >= 0 && slideShowIndex < Count()
                            ? pictureArrayIndex[static_cast<size_t>(slideShowIndex)]
                            : -1);
}

// Rebuilds the order from the list, finds the current picture's new position and resets the
// others. If list index 0 is remembered and the shuffle gives {3, 0, 2, 1}, slideShowIndex becomes
// 1. A remembered index that is no longer in the list is not found: shuffled this leaves -1,
// unshuffled the old position.
void SlideShowManager::rebuildOrder(bool shuffle, int32_t remembered) {
  const auto count = static_cast<int32_t>(Pictures().size());
  pictureArrayIndex.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) pictureArrayIndex[static_cast<size_t>(i)] = i;
  auto position_of = [this](int32_t index) -> int32_t {
    const auto found = std::find(pictureArrayIndex.begin(), pictureArrayIndex.end(), index);
    return found == pictureArrayIndex.end() ? -1 : static_cast<int32_t>(found - pictureArrayIndex.begin());
  };
  Cache& cache = Cache::cache();
  if (shuffle) {
    ShuffleInPlace(pictureArrayIndex);
    slideShowIndex = -1;
    if (cache.preferredStockImageIndex < 0) {
      if (const int32_t position = position_of(remembered); position >= 0) slideShowIndex = position;
    } else {
      // Stock pictures carry their index plus one as pid, so index 4 looks for "5". The addition
      // is done in 64 bits, so the largest 32-bit index does not overflow.
      const std::string pid = std::to_string(int64_t{cache.preferredStockImageIndex} + 1);
      for (int32_t position = 0; position < Count(); ++position) {
        const std::shared_ptr<Picture> picture = PictureAt(position);
        if (picture && picture->pid == pid) {
          slideShowIndex = position;
          break;
        }
      }
      // The preference is used up by one rebuild, whether or not its picture was found; the next
      // shuffle goes by the remembered picture again.
      cache.preferredStockImageIndex = -1;
    }
  } else if (const int32_t position = position_of(remembered); position >= 0) {
    slideShowIndex = position;
  }
  lastSlideShowIndex = slideShowIndex;
  // Painting files are named by position, so after a reorder "Temp2.png" would be taken for
  // another picture's painting. That is why the flags of the other pictures are cleared here and
  // all the files removed below. The current picture keeps its data and its flag.
  for (int32_t position = 0; position < Count(); ++position) {
    if (position == slideShowIndex) continue;
    const std::shared_ptr<Picture> picture = PictureAt(position);
    if (!picture) continue;
    DropImageData(*picture);
    picture->notifyDelegateOnImageChange();
    picture->isAutoPaintComplete = false;
  }
  delete_all_temp_image_files();
}

// With both sources nothing is filtered and the end is not checked: of 5 pictures, position 4
// gives 5, for which PictureAt returns null. With one source the end gives -1 instead, so callers
// have to allow for both. A start of -1 begins the search at position 0.
int32_t SlideShowManager::GetNextIndex(int32_t position) const {
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  if (settings && settings->slideShowSources == picture_sources::kBoth) return position + 1;
  for (int32_t next = std::max(position + 1, 0); next < Count(); ++next) {
    const std::shared_ptr<Picture> picture = PictureAt(next);
    if (picture && Matches(*picture)) return next;
  }
  return -1;
}

// The mirror of GetNextIndex. Here both branches give -1 when leaving position 0, and a start
// beyond the end is pulled back to the last position before searching with one source.
int32_t SlideShowManager::GetPreviousIndex(int32_t position) const {
  const std::shared_ptr<SlideShow>& settings = Cache::cache().slideShowSettings;
  if (settings && settings->slideShowSources == picture_sources::kBoth) return position - 1;
  for (int32_t previous = std::min(position - 1, Count() - 1); previous >= 0; --previous) {
    const std::shared_ptr<Picture> picture = PictureAt(previous);
    if (picture && Matches(*picture)) return previous;
  }
  return -1;
}

bool SlideShowManager::CanGoToNext() const {
  // The comparison with Count() - 1 is needed besides the -1 test, because with both sources
  // GetNextIndex answers Count() at the end, not -1.
  return !pictureArrayIndex.empty() && slideShowIndex < Count() - 1 && GetNextIndex(slideShowIndex) != -1;
}

// Going back is allowed only to a picture whose painting is finished. A result of -1 needs no test
// of its own, since PictureAt gives null for it.
bool SlideShowManager::CanGoToPrevious() const {
  if (slideShowIndex <= 0) return false;
  const std::shared_ptr<Picture> previous = PictureAt(GetPreviousIndex(slideShowIndex));
  return previous && previous->isAutoPaintComplete;
}

// Also true when there is no picture at the current position.
bool SlideShowManager::currentAutopaintingComplete() const {
  const std::shared_ptr<Picture> picture = PictureAt(slideShowIndex);
  return !picture || picture->isAutoPaintComplete;
}

// A null current picture tells that the round is over. With one source slideShowIndex is then -1,
// so the next call starts again from the first match, while lastSlideShowIndex still holds the
// last position reached. With both sources it is Count(), and the call after that takes the last
// branch, which goes back to the last position with no current picture.
void SlideShowManager::GetNext() {
  if (pictureArrayIndex.empty()) {
    SetCurrentPicture(nullptr);
    return;
  }
  if (slideShowIndex < Count()) {
    slideShowIndex = GetNextIndex(slideShowIndex);
    if (slideShowIndex == -1) {
      SetCurrentPicture(nullptr);
      return;
    }
    lastSlideShowIndex = slideShowIndex;
    SetCurrentPicture(GetImageforPicture());
  } else {
    slideShowIndex = lastSlideShowIndex = Count() - 1;
    SetCurrentPicture(nullptr);
  }
}

// From position 0 this leaves slideShowIndex at -1 and no current picture; CanGoToPrevious tells
// beforehand whether there is a painted picture to go to.
void SlideShowManager::GetPrevious() {
  if (!pictureArrayIndex.empty() && slideShowIndex >= 0) {
    slideShowIndex = GetPreviousIndex(slideShowIndex);
    SetCurrentPicture(GetImageforPicture());
  } else {
    slideShowIndex = 0;
    SetCurrentPicture(nullptr);
  }
}

void SlideShowManager::GetCurrent() { SetCurrentPicture(GetImageforPicture()); }

std::shared_ptr<Picture> SlideShowManager::GetCurrentInMainThread() { return GetImageforPicture(); }

void SlideShowManager::jumpToIndex() {
  // A jump to a picture not yet painted, or with jumpIndex still at -1, changes nothing.
  const std::shared_ptr<Picture> target = PictureAt(jumpIndex);
  if (!target || !target->isAutoPaintComplete) return;
  slideShowIndex = jumpIndex;
  SetCurrentPicture(GetImageforPicture());
}

std::shared_ptr<Picture> SlideShowManager::GetPreviousImage() const {
  if (slideShowIndex < 0 || slideShowIndex >= Count()) return nullptr;
  // At position 0 there is none before, so the current picture itself is taken. Either way it
  // counts only while its data is in memory.
  const std::shared_ptr<Picture> picture = PictureAt(slideShowIndex == 0 ? 0 : slideShowIndex - 1);
  return picture && picture->imageData() ? picture : nullptr;
}

// The one place where a move turns into image data. It first frees the picture one position back,
// then takes the first source that applies: data already in memory, a kept copy or download for a
// photo, or a file on disk. Null means that there is no picture at the position. A picture without
// data has either failed, which cannotBeOpened shows, or is still being downloaded.
std::shared_ptr<Picture> SlideShowManager::GetImageforPicture() {
  const std::shared_ptr<Picture> picture = PictureAt(slideShowIndex);
  if (!picture) return nullptr;
  if (slideShowIndex > 0) {
    // The comparison with the picture itself matters when the list holds the same object twice in
    // a row: freeing it would throw away the data about to be shown. On the login page the painted
    // flag goes too, so the picture is painted afresh the next time; elsewhere it stays, and going
    // back reads the stored painting.
    if (const std::shared_ptr<Picture> before = PictureAt(slideShowIndex - 1); before && before != picture) {
      if (isLoginPage) {
        DropImageData(*before);
        before->notifyDelegateOnImageChange();
        before->isAutoPaintComplete = false;
      } else if (before->imageData()) {
        DropImageData(*before);
        before->notifyDelegateOnImageChange();
      }
    }
  }
  if (picture->imageData()) return picture;
  if (IsDownloaded(*picture)) {
    auto& entries = downloads_->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& download) { return download->picture_ == picture; });
    if (found == entries.end()) {
      // A kept copy is tried before the network, so returning to a photo neither waits nor depends
      // on its host.
      if (std::shared_ptr<const std::vector<uint8_t>> kept = KeptPhoto(*picture->URL)) {
        picture->setImageData(std::move(kept));
        picture->cannotBeOpened = false;
        picture->openFailure.clear();
        downloads_->opened = true;
        picture->notifyDelegateOnImageChange();
      } else {
        StartDownload(picture, false);
      }
    } else if ((*found)->finished()) {
      // Fetched ahead and failed: that is this load's answer; the next load asks again.
      entries.erase(found);
    } else if (const auto host = downloads_->hosts.find((*found)->host_);
               host != downloads_->hosts.end() && host->second.givenUp) {
      // Still on its way, but its host has been given up meanwhile: no load waits for it. It ends in the
      // background and keeps the photo if it comes.
      entries.erase(found);
      FailForItsHost(*picture, host->second.failure);
    } else {
      // Fetched ahead and still on its way: from now on it is this load's download.
      (*found)->ahead_ = false;
      (*found)->fetchedAhead_ = true;
    }
    // Returned without waiting: while the download runs the picture has no data yet, and the
    // closure in StartDownload fills it in and notifies the delegate.
    return picture;
  }
  // Files are read here and now, so the result is already known when the delegate is told.
  picture->setImageData(LoadImageData(*picture, slideShowIndex));
  picture->cannotBeOpened = picture->imageData() == nullptr;
  // A file that is not there, or one outside the picture folders (not read), is missing.
  picture->fileMissing = picture->cannotBeOpened && picture->isiPadPicture && !picture->isAutoPaintComplete &&
                         picture->URL &&
                         (!Picture::FileIsThere(*picture->URL) || !Cache::isReadableDevicePicturePath(*picture->URL));
  if (picture->cannotBeOpened)
    downloads_->lastFailure = picture->openFailure;
  else
    downloads_->opened = true;
  picture->notifyDelegateOnImageChange();
  return picture;
}

// Gives null for every failure and lets no standard exception out. The position matters only for a
// finished painting, whose file is named by it; a device picture is found by its URL. The missing
// file and the refused folder are tested apart so that the log tells them apart.
std::shared_ptr<const std::vector<uint8_t>> SlideShowManager::LoadImageData(Picture& picture, int32_t position) {
  picture.openFailure.clear();
  try {
    if (picture.isAutoPaintComplete) {
      const fs::path painting = Cache::documentsPath() / PaintingFileName(position);
      if (!fs::exists(painting)) return nullptr;
      return ScaledPng(platform::DecodeImageFile(painting), platform::PngPacking::kFast);
    }
    if (!picture.URL || !picture.isiPadPicture) return nullptr;
    if (!Picture::FileIsThere(*picture.URL)) {
      // Only the file's name goes to the log, not the folder it was expected in.
      platform::LogLine("picture file missing: " + fs::path(*picture.URL).filename().string());
      return nullptr;
    }
    if (!Cache::isReadableDevicePicturePath(*picture.URL)) {
      platform::LogLine("picture file refused: not a file directly in a picture folder");
      return nullptr;
    }
    return ScaledPng(platform::DecodeImageFile(*picture.URL), platform::PngPacking::kFast);
  } catch (const std::exception& e) {
    platform::LogLine(std::string("picture could not be loaded: ") + e.what());
    return nullptr;
  }
}

// Asks for a photo in one of three ways. A host given up fails the photo at once and is at most
// tried again in the background; a host with a passed download gets no second one; otherwise the
// download is entered as the picture's own. With `ahead` set, the photo is wanted only for later,
// and a failure is held until a load reaches it.
void SlideShowManager::StartDownload(const std::shared_ptr<Picture>& picture, bool ahead) {
  // Handed over on each start, so the pauses of the hosts are measured with the clock the manager
  // has now.
  downloads_->clock = clock;
  auto download = std::make_shared<PhotoDownload>();
  download->picture_ = picture;
  download->host_ = HostOf(*picture->URL);
  download->ahead_ = ahead;
  download->show_ = downloads_->show;
  if (const auto known = downloads_->hosts.find(download->host_);
      known != downloads_->hosts.end() && known->second.givenUp) {
    Host& state = known->second;
    // The photo fails at once, whether or not its host is asked again with it: the show goes on with what
    // it has instead of standing still for the host's answer.
    FailForItsHost(*picture, state.failure);
    const platform::ClockTime now = downloads_->Clock().now();
    // Nothing is started while another photo is already trying this host or its pause has not run
    // out.
    if (state.retry != nullptr || now < state.retryAt) return;
    // Asked again, one photo at a time, in the background.
    download->retry_ = true;
    // A retry is held by the host and not put in the entries, so its result never reaches the
    // picture directly: a photo that comes is only kept for a later visit. Setting it before the
    // thread starts stops the next photo from asking too.
    state.retry = download;
    const auto whole_seconds = [](auto duration) {
      return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    };
    platform::LogLine("Photo host asked again, " + whole_seconds(now - state.givenUpAt) +
                      " s after it was given up (its pause: " + whole_seconds(state.pause) + " s).");
  } else if (known != downloads_->hosts.end() && known->second.passed != nullptr) {
    // One download at a time for a host that has not answered one a move passed: a fetch ahead waits,
    // and the load fails at once.
    if (!ahead) FailForItsHost(*picture, std::string(kHostNotAnsweredYet));
    return;
  } else {
    // The entry ties the result to the picture. As long as it is there the closure below delivers
    // to the picture; DropImageData cuts the tie by removing it.
    downloads_->entries.push_back(download);
    picture->cannotBeOpened = false;
    picture->openFailure.clear();
  }
  // The client is captured as a plain pointer and must outlive the loader threads. The download
  // state is captured as a shared pointer, so the posted closure can still use it when the manager
  // is gone.
  platform::HttpClient* http = &http_;
  loaders_.startThread([download, http, url = *picture->URL, timeout = photoDownloadTimeoutSeconds,
                        downloads = downloads_, post = loaders_.postToMain]() mutable {
    DownloadedPhoto photo = DownloadPhoto(*http, url, timeout);
    post([download = std::move(download), downloads = std::move(downloads), photo = std::move(photo),
          url = std::move(url)]() mutable {
      // A download of an earlier show counts nothing for this one's hosts and keeps nothing.
      if (download->show_ == downloads->show) {
        // Done before looking for the entry, because the host's answer and the kept copy count
        // even when no picture waits for this download any more. An empty failure text means that
        // the host answered, an HTTP error included.
        downloads->HostAnswered(*download, photo.hostFailed ? photo.failure : std::string());
        if (photo.data != nullptr) {
          // Has to come before the data is moved into the picture further down, which leaves
          // photo.data null.
          downloads->Keep(url, *photo.data);
          downloads->came.fetch_add(1, std::memory_order_acq_rel);
        }
      }
      auto& entries = downloads->entries;
      const auto found = std::find(entries.begin(), entries.end(), download);
      // A retry, one passed by a load (its host given up), or one dropped with the picture's data meanwhile:
      // the photo is not wanted now (but kept for a later visit).
      if (found == entries.end()) {
        download->finished_.store(true, std::memory_order_release);
        return;
      }
      Picture& picture = *download->picture_;
      picture.setImageData(std::move(photo.data));
      picture.cannotBeOpened = picture.imageData() == nullptr;
      picture.openFailure = std::move(photo.failure);
      if (picture.cannotBeOpened)
        downloads->lastFailure = picture.openFailure;
      else
        downloads->opened = true;
      // Kept only when a failure fetched ahead waits to be the answer of the load that reaches it.
      if (!picture.cannotBeOpened || !download->ahead_) entries.erase(found);
      // Set after the picture's fields, with release order, so a thread that sees the flag with
      // acquire order also sees the fields. The delegate is told last and finds the finished
      // state.
      download->finished_.store(true, std::memory_order_release);
      picture.notifyDelegateOnImageChange();
    });
  });
}

// Without a clock of its own it needs a current run loop on the calling thread.
platform::Clock& SlideShowManager::Downloads::Clock() const {
  return clock != nullptr ? *clock : platform::RunLoop::current()->clock();
}

// Keeps the record of one host, on the main thread. An answer wipes it, the length of the pause
// included. Failures are counted until kTimeoutsBeforeGivingUpAHost is reached, and then the host
// is given up for a first pause.
void SlideShowManager::Downloads::HostAnswered(const PhotoDownload& download, const std::string& failure) {
  Host& state = hosts[download.host_];
  // Cleared whatever the outcome, so the host is free for its next attempt. The pointers are
  // compared because a late answer of another download must not release the one being waited for.
  if (state.retry.get() == &download) state.retry.reset();
  if (state.passed.get() == &download) state.passed.reset();
  if (failure.empty()) {
    if (state.givenUp) platform::LogLine("Photo host answers again: its photos are asked for again.");
    state = Host();
    return;
  }
  ++state.failuresInARow;
  state.failure = failure;
  const auto pause = [](double seconds) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  };
  if (state.givenUp) {
    // Only a retry that failed lengthens the pause; a download asked before the give-up changes nothing.
    if (!download.retry_) return;
    // Each failed retry doubles the pause, so a first pause of P is followed by 2P and 4P, up to
    // kLongestHostRetrySeconds.
    state.pause = std::min(state.pause * 2, pause(kLongestHostRetrySeconds));
  } else {
    if (state.failuresInARow < kTimeoutsBeforeGivingUpAHost) return;
    state.givenUp = true;
    state.pause = pause(kFirstHostRetrySeconds);
  }
  // Reached by a first give-up and by a failed retry alike. The pause runs from the moment the
  // failure arrived, not from when the photo was asked for.
  state.givenUpAt = Clock().now();
  state.retryAt = state.givenUpAt + state.pause;
  platform::LogLine("Photo host given up after " + std::to_string(state.failuresInARow) + " failures in a row (" +
                    failure + "): its photos are skipped for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(state.pause).count()) +
                    " s, then the next one reached is asked for again.");
}

// Stores a photo's PNG data for later visits within a byte limit. An older copy of the same URL
// goes first, then the oldest files until the new one fits: with a limit of 100, files of 40 and
// 50 and a new one of 30, dropping the 40 leaves 50 + 30 = 80. Data larger than the whole limit is
// not kept, and pushes nothing out.
void SlideShowManager::Downloads::Keep(const std::string& url, const std::vector<uint8_t>& data) {
  if (data.empty() || data.size() > kMaxKeptPhotoBytes) return;
  // ForgetKept moves the later files down by one, so the index steps back to look at the same
  // place again. From 0 it wraps around, which is defined for size_t, and the loop's increment
  // brings it back to 0.
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i].url == url) ForgetKept(i--);
  while (!kept.empty() && keptBytes + data.size() > kMaxKeptPhotoBytes) ForgetKept(0);
  // The name comes from a counter, so no text of the URL reaches the file system. The counter runs
  // on across shows, so a file that could not be removed does not share its name with a new one.
  KeptFile file{url, std::to_string(++keptNames) + ".png", data.size()};
  try {
    platform::CreateFolders(KeptPhotosFolder(), 0700);
    // The user's photos: readable by the user only.
    platform::WriteFileAtomically(KeptPhotosFolder() / file.name, std::span<const uint8_t>(data), 0600);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("photo not kept: ") + e.what());
    return;
  }
  // Counted only after the file is written; a failed write returns above and leaves the list and
  // the sum as they were.
  keptBytes += file.bytes;
  kept.push_back(std::move(file));
}

// The index must be valid. The entry and its bytes go even when the file cannot be removed, so
// keptBytes stays the sum of the listed files; a file left over goes with the folder when the next
// show begins.
void SlideShowManager::Downloads::ForgetKept(size_t index) {
  const fs::path folder = KeptPhotosFolder();
  try {
    platform::RemoveFileInsideFolder(folder, folder / kept[index].name);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("kept photo not removed: ") + e.what());
  }
  keptBytes -= kept[index].bytes;
  kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
}

// Returns a copy only if it still decodes to a picture. Anything else, an unreadable file
// included, is forgotten, and the null makes the caller download the photo again.
std::shared_ptr<const std::vector<uint8_t>> SlideShowManager::KeptPhoto(const std::string& url) {
  auto& kept = downloads_->kept;
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptFile& file) { return file.url == url; });
  if (found == kept.end()) return nullptr;
  const auto index = static_cast<size_t>(found - kept.begin());
  try {
    if (std::optional<std::string> bytes = platform::ReadWholeFile(KeptPhotosFolder() / found->name)) {
      auto data = std::make_shared<const std::vector<uint8_t>>(bytes->begin(), bytes->end());
      // Read back whole: a file cut short or changed is no photo.
      if (!data->empty() && !platform::DecodeImage(std::span<const uint8_t>(*data)).empty()) return data;
    }
  } catch (const std::exception& e) {
    platform::LogLine(std::string("kept photo not read: ") + e.what());
  }
  downloads_->ForgetKept(index);
  return nullptr;
}

// A failure fetched ahead stays in the entries as finished and is not reported here, so a caller
// does not wait for something that has already ended.
std::shared_ptr<const PhotoDownload> SlideShowManager::downloadOf(const Picture& picture) const {
  for (const auto& download : downloads_->entries)
    if (download->picture_.get() == &picture && !download->finished()) return download;
  return nullptr;
}

// Lets the show go on without a photo that is still being downloaded, and returns whether it did.
// It needs a reason to doubt the host and another kept photo to go on with; otherwise the caller
// goes on waiting.
bool SlideShowManager::passPhotoOnItsWay(Picture& picture) {
  auto& entries = downloads_->entries;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& download) {
    return download->picture_.get() == &picture && !download->finished();
  });
  if (found == entries.end()) return false;
  // Passed only when its host does not answer: the photo did not come while the painting before it ran
  // (fetched ahead), or the host's latest download got no answer.
  const auto host = downloads_->hosts.find((*found)->host_);
  const bool host_failing = host != downloads_->hosts.end() && host->second.failuresInARow > 0;
  if (!(*found)->fetchedAhead_ && !host_failing && !(*found)->overdue_) return false;
  // The picture's own URL does not count, since the kept photo is to be shown instead of this one.
  const bool other_kept = std::any_of(downloads_->kept.begin(), downloads_->kept.end(),
                                      [&](const KeptFile& file) { return file.url != picture.URL; });
  if (!other_kept) return false;
  // The host takes hold of the download before the entry goes, because erasing makes `found`
  // invalid. From here on the photo is only kept when it comes, and HostAnswered then clears
  // `passed`.
  downloads_->hosts[(*found)->host_].passed = *found;
  entries.erase(found);
  picture.cannotBeOpened = true;
  picture.openFailure = std::string(kPhotoStillOnItsWay);
  picture.notifyDelegateOnImageChange();
  return true;
}

// Marks the download as overdue, which lets passPhotoOnItsWay pass it, and asks other hosts for
// photos further on, so that there may soon be another one to show.
void SlideShowManager::photoOverdue(const Picture& picture) {
  auto& entries = downloads_->entries;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& download) {
    return download->picture_.get() == &picture && !download->finished();
  });
  if (found == entries.end()) return;
  (*found)->overdue_ = true;
  // A host with a download under way (the overdue photo's too), given up, or with one passed is not asked.
  const auto busy = [&](const std::string& host) {
    if (const auto known = downloads_->hosts.find(host);
        known != downloads_->hosts.end() && (known->second.givenUp || known->second.passed != nullptr))
      return true;
    return std::any_of(entries.begin(), entries.end(), [&](const auto& download) {
      return download->host_ == host && !download->finished();
    });
  };
  size_t asked = 0;
  // The upper bound on the position is needed because GetNextIndex can answer Count() with both
  // sources, and `steps` keeps the walk from going on longer than the order.
  for (int32_t position = GetNextIndex(slideShowIndex), steps = 0;
       asked < kPhotosAskedForAnOverdueOne && position >= 0 && position < Count() && steps < Count();
       position = GetNextIndex(position), ++steps) {
    const std::shared_ptr<Picture> next = PictureAt(position);
    // busy is asked again for each photo, after the downloads started in this loop, so one call
    // starts at most one download for a host.
    if (!next || !IsDownloaded(*next) || next->imageData() || busy(HostOf(*next->URL))) continue;
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& download) { return download->picture_ == next; }))
      continue;
    if (std::any_of(downloads_->kept.begin(), downloads_->kept.end(),
                    [&](const KeptFile& file) { return file.url == *next->URL; }))
      continue;
    StartDownload(next, true);
    ++asked;
  }
}

// Fetches just the next matching photo, while the current one is being painted or shown. Nothing
// is started for a photo that is in memory or kept.
void SlideShowManager::LoadNextInBackground() {
  if (slideShowIndex < 0 || slideShowIndex >= Count()) return;
  const std::shared_ptr<Picture> next = PictureAt(GetNextIndex(slideShowIndex));
  if (!next || !IsDownloaded(*next) || next->imageData()) return;
  // This includes a fetch that has already failed: its entry waits to be the answer of the load
  // that reaches it, and asking again here would add a second one.
  for (const auto& download : downloads_->entries)
    if (download->picture_ == next) return;
  for (const KeptFile& file : downloads_->kept)
    if (file.url == *next->URL) return;
  StartDownload(next, true);
}

const std::string& SlideShowManager::lastOpenFailure() const { return downloads_->lastFailure; }

bool SlideShowManager::aPictureWasOpened() const { return downloads_->opened; }

// Empty when no host is given up or has a download passed. A host being asked right now counts as
// 0, as does one whose pause has run out; with pauses of 12 and 30 seconds left the result is 12.
std::optional<double> SlideShowManager::secondsUntilAHostIsAskedAgain() const {
  std::optional<double> soonest;
  const platform::ClockTime now = (clock != nullptr ? *clock : platform::RunLoop::current()->clock()).now();
  for (const auto& [name, state] : downloads_->hosts) {
    if (!state.givenUp && state.passed == nullptr) continue;
    const double seconds = state.retry != nullptr || state.passed != nullptr
                               ? 0.0
                               : std::max(0.0, std::chrono::duration<double>(state.retryAt - now).count());
    if (!soonest || seconds < *soonest) soonest = seconds;
  }
  return soonest;
}

// The download to watch for a sign that a host is back: a retry, or one that was passed. With
// several hosts it is the first one found.
std::shared_ptr<const PhotoDownload> SlideShowManager::askingAHostAgain() const {
  for (const auto& [name, state] : downloads_->hosts) {
    if (state.givenUp && state.retry != nullptr) return state.retry;
    if (state.passed != nullptr) return state.passed;
  }
  return nullptr;
}

// Fails the picture for its host's sake without a download of its own, and makes the reason the
// one lastOpenFailure gives.
void SlideShowManager::FailForItsHost(Picture& picture, const std::string& failure) {
  picture.cannotBeOpened = true;
  picture.openFailure = failure;
  downloads_->lastFailure = failure;
  picture.notifyDelegateOnImageChange();
}

fs::path SlideShowManager::KeptPhotosFolder() { return Cache::documentsPath() / "Downloaded photos"; }

// Frees the data and cuts the picture off from its download. The loader thread is not stopped: its
// closure then finds no entry, so the photo can still be kept but no longer lands in the picture.
// Telling the delegate is left to the caller.
void SlideShowManager::DropImageData(Picture& picture) {
  if (picture.imageData()) picture.setImageData(nullptr);
  auto& entries = downloads_->entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if ((*it)->picture_.get() != &picture) {
      ++it;
      continue;
    }
    (*it)->finished_.store(true, std::memory_order_release);
    it = entries.erase(it);
  }
}

// Brings a picture back to its unpainted state. A position of -1 leaves its painting file alone,
// for callers that remove all of them at once afterwards.
void SlideShowManager::Forget(Picture& picture, int32_t position) {
  DropImageData(picture);
  picture.notifyDelegateOnImageChange();
  picture.isAutoPaintComplete = false;
  if (position >= 0) delete_temp_image_at_index(position);
}

// Starts with the current picture, not the one after it; an index of -1 starts at position 0.
void SlideShowManager::resetFurtherImages() {
  for (int32_t position = std::max(slideShowIndex, 0); position < Count(); ++position)
    if (const std::shared_ptr<Picture> picture = PictureAt(position)) Forget(*picture, position);
}

void SlideShowManager::resetAllImages() {
  for (int32_t position = 0; position < Count(); ++position)
    if (const std::shared_ptr<Picture> picture = PictureAt(position)) Forget(*picture, position);
}

// The index -1 makes the next GetNext begin at the first match. The order, the kept photos and the
// record of the hosts stay, unlike in cleanupImageMemory.
void SlideShowManager::restartSlideShow() {
  slideShowIndex = lastSlideShowIndex = -1;
  for (int32_t position = 0; position < Count(); ++position)
    if (const std::shared_ptr<Picture> picture = PictureAt(position)) Forget(*picture, -1);
  delete_all_temp_image_files();
}

void SlideShowManager::cleanupImageMemory() {
  slideShowIndex = lastSlideShowIndex = 0;
  // Goes through the list itself and not the order, so a picture added after the order was built
  // is freed too.
  for (const auto& picture : Pictures())
    if (picture) Forget(*picture, -1);
  // Also the downloads of pictures that have left the list: no picture gets data from them any more.
  for (const auto& download : downloads_->entries) download->finished_.store(true, std::memory_order_release);
  downloads_->entries.clear();
  beginNewShow();
  delete_all_temp_image_files();
}

// Raising the number makes downloads still running from earlier shows count for nothing: their
// closures then neither touch the host records nor keep a file. The entries are not cleared here;
// the callers see to those.
void SlideShowManager::beginNewShow() {
  ++downloads_->show;
  downloads_->hosts.clear();
  downloads_->opened = false;
  downloads_->kept.clear();
  downloads_->keptBytes = 0;
  // Everything in the folder, also what a show that ended with the process left behind.
  const fs::path folder = KeptPhotosFolder();
  try {
    // A failure is only logged. The list is already empty, so files left behind are not found by
    // KeptPhoto.
    if (fs::exists(folder)) platform::RemoveInsideFolder(Cache::documentsPath(), folder);
  } catch (const std::exception& e) {
    platform::LogLine(std::string("kept photos not removed: ") + e.what());
  }
}

void SlideShowManager::delete_temp_image_at_index(int32_t position) {
  const fs::path documents = Cache::documentsPath();
  try {
    platform::RemoveFileInsideFolder(documents, documents / PaintingFileName(position));
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("painting file not removed: ") + e.what());
  }
}

// Documents also holds files that have to stay, so only plain files whose names fit the painting
// pattern are removed.
void SlideShowManager::delete_all_temp_image_files() {
  const fs::path documents = Cache::documentsPath();
  try {
    for (const platform::FolderEntry& entry : platform::ListFolder(documents)) {
      if (entry.kind != platform::FolderEntry::Kind::kFile || !IsPaintingFileName(entry.name)) continue;
      // Caught for each file, so one that cannot be removed does not keep the rest from going; the
      // outer catch is for the listing.
      try {
        platform::RemoveFileInsideFolder(documents, documents / entry.name);
      } catch (const platform::FileError& e) {
        platform::LogLine(std::string("painting file not removed: ") + e.what());
      }
    }
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("painting files not listed: ") + e.what());
  }
}

}  // namespace lumavista
