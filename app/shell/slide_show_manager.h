// The slideshow's play order: which picture shows next, filtered by the chosen picture sources, the
// loading of the picture at the current position (its file, its stored painting or its Facebook
// download), and the removal of the painting files.
//
// Positions index the play order, not the picture list: the picture at position i is the entry of the
// SlideShow's `pictures` whose index is pictureArrayIndex[i]. The order holds every picture; the sources
// filter (`slideShowSources`: 1 device pictures, 2 Facebook photos, 3 both, anything else none) applies
// while moving. The painting of the picture at position i is "Temp<i>.png" in Documents; the painting
// worker's working file is "Temp.png" beside it.
//
// Facebook photos are downloaded on loader threads, so a slow photo host never holds up the screen: a load
// that reaches a photo without data starts its download and hands the picture back without data at once;
// the download's end stores the data (or the reason it failed) in the picture on the main thread. The
// painting worker waits for it off the main thread (downloadOf). While a picture is painted, the photo after
// it is fetched ahead (LoadNextInBackground).
//
// A downloaded photo is kept as a file for the rest of the show (KeptPhotosFolder, up to kMaxKeptPhotoBytes,
// the oldest going first): a later visit, in this round or a later one, reads it instead of asking its host
// again. Only a photo that came whole and decodes is kept; a kept file that no longer decodes is dropped and
// the photo asked for again.
//
// A photo host that does not answer kTimeoutsBeforeGivingUpAHost downloads in a row (they time out, or the
// host cannot be reached or closes the connection) is given up: its photos fail at once, with the latest
// failure ("timed out"), and no load waits for one of its downloads. Once a pause has passed (from
// kFirstHostRetrySeconds, doubled after each retry that fails so, at most kLongestHostRetrySeconds), the
// next load that reaches one of its photos asks the host again with that photo, in the background: the
// load still fails at once, so the show goes on painting what it has; the photo, if it comes, is kept for
// a later visit. A retry that fails so gives the host up again at once; any answer (a photo, an HTTP
// error) takes it back. A show with nothing else to paint may wait for the retry (askingAHostAgain).
//
// Before a host is given up, a photo whose host does not answer (its download, fetched ahead, has not come
// while the picture before it was painted, or the host's latest download got no answer) does not hold a
// forward move either while the show has kept photos to paint: the move passes it
// (passPhotoOnItsWay) and its download goes on in the background, keeping the photo for a later visit if it
// comes, its end counted for its host as any other's. Until it ends, the host's other photos are not asked
// for (they fail at once, "its host has not answered yet"), so a host that hangs costs one time limit at a
// time, as before; a show with nothing else to paint waits for that download as for a retry.
//
// A show that has kept no photo yet (its start) has nothing to pass a photo for. When a forward move has
// waited kPhotoAwaitedAloneSeconds for a photo that has not come, the photo is overdue (photoOverdue): the
// photos after it on other hosts are asked for in the background, one per host, and once one of them has
// come and is kept, the overdue photo is passed for it as above. A single host that hangs is waited for as
// before: nothing else could come.
//
// Threads: main thread only, but for PhotoDownload::finished(). The painting worker asks the main thread
// to perform the loading moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/loader_threads.h"
#include "app/shell/picture.h"
#include "app/shell/slide_show.h"
#include "platform/core/clock.h"
#include "platform/services/configuration.h"
#include "platform/services/http.h"

namespace lumavista {

// The largest Facebook photo downloaded, and how long a download may take unless the installation's
// "facebook.photo_timeout" says otherwise.
inline constexpr size_t kMaxPhotoDownloadBytes = size_t{32} << 20;
inline constexpr double kPhotoDownloadTimeoutSeconds = 30.0;
// After this many photo downloads in a row from one host have timed out (or found the host unreachable or
// the connection closed), the host is given up: its other photos fail at once instead of costing a time
// limit each, until it is asked again.
inline constexpr int kTimeoutsBeforeGivingUpAHost = 3;
// The pause before a host given up is asked again, and the longest it grows to.
inline constexpr double kFirstHostRetrySeconds = 30.0;
inline constexpr double kLongestHostRetrySeconds = 300.0;
// The photos of a show kept as files, at most this many bytes together.
inline constexpr size_t kMaxKeptPhotoBytes = size_t{256} << 20;
// How long a forward move waits for a photo alone before it is overdue and the photos after it on other
// hosts are asked for too; and at most how many of them are asked for then.
inline constexpr double kPhotoAwaitedAloneSeconds = 2.0;
inline constexpr size_t kPhotosAskedForAnOverdueOne = 4;
// Why a photo passed by a move, or one of its host's while that runs, was not opened.
inline constexpr std::string_view kPhotoStillOnItsWay = "its photo is still on its way";
inline constexpr std::string_view kHostNotAnsweredYet = "its host has not answered yet";

// "facebook.photo_timeout" in seconds (a decimal number above 0, at most a day); the default otherwise.
double PhotoDownloadTimeoutSeconds(const platform::Configuration& configuration);

// One Facebook photo on its way.
class PhotoDownload {
 public:
  // The download has ended and its end is stored in the picture (its data, or cannotBeOpened with
  // openFailure), or it was dropped with the picture's data. Any thread.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // The photo did not come within kPhotoAwaitedAloneSeconds of a move that waited for it. Main thread.
  bool overdue() const { return overdue_; }

 private:
  friend class SlideShowManager;
  std::shared_ptr<Picture> picture_;  // main thread
  std::string host_;                  // the photo's host, for the count of timeouts
  bool ahead_ = false;                // fetched ahead, not yet reached by a load (main thread)
  bool fetchedAhead_ = false;         // fetched ahead and reached by a load before it ended (main thread)
  bool retry_ = false;                // asks a host given up again, in the background: no load waits for it
  bool overdue_ = false;              // see overdue() (main thread)
  uint64_t show_ = 0;                 // the show it was asked for in
  std::atomic<bool> finished_{false};
};

class SlideShowManager {
 public:
  // `http` must outlive the manager and be safe to call from several threads. The settings are the
  // Cache's `slideShowSettings` at each call. `loaders` run the photo downloads.
  explicit SlideShowManager(platform::HttpClient& http, LoaderThreads loaders = LoaderThreads::platformDefault());

  std::vector<int32_t> pictureArrayIndex;  // the play order
  int32_t slideShowIndex = -1;             // current position; -1 before the first picture of a run
  int32_t lastSlideShowIndex = 0;          // the position most recently reached moving forward
  int32_t jumpIndex = -1;                  // target of a jump from the history strip; -1 none
  bool isLoginPage = false;                // serving the demo slideshow behind the start panel
  double photoDownloadTimeoutSeconds = kPhotoDownloadTimeoutSeconds;
  // The time the pauses of hosts given up are measured on; null: the calling thread's run loop's clock.
  std::shared_ptr<platform::Clock> clock;

  // Starts a run (every photo host is asked again): position and last position 0, no jump, then rebuilds
  // the order with the shuffle setting, remembering no picture: a shuffled run starts with no current
  // picture (but for the preferred demo picture), an unshuffled one at position 0.
  void StartSlideShowLoop();
  // Rebuilds the order: the identity, randomly permuted when `shuffle` is set. Shuffled, the run starts
  // with no current picture, except that the first shuffle after the demo pictures were listed starts at
  // the preferred demo picture (once); unshuffled, the current picture stays current. Every other picture
  // loses its image data and painted flag, and the painting files are deleted.
  void shufflePictures(bool shuffle);

  // The first position after `position` whose picture matches the sources (with both sources simply
  // position + 1, unchecked against the end); -1 when none.
  int32_t GetNextIndex(int32_t position) const;
  // The last position before `position` whose picture matches (with both sources position - 1); -1 none.
  int32_t GetPreviousIndex(int32_t position) const;
  bool CanGoToNext() const;
  // The position is above 0 and the matching picture before it is already painted.
  bool CanGoToPrevious() const;
  // No picture at the position, or it is painted.
  bool currentAutopaintingComplete() const;
  bool currentImageIsLastPaintedImage() const { return slideShowIndex == lastSlideShowIndex; }

  // The moves: each loads the picture it reaches and makes it the SlideShow's currentPicture (null when
  // no picture is there).
  void GetNext();
  void GetPrevious();
  void GetCurrent();
  std::shared_ptr<Picture> GetCurrentInMainThread();
  // Moves to jumpIndex when it is a position of the order whose picture is painted; else nothing.
  void jumpToIndex();
  // The picture before the position (the one at 0 when the position is 0) when its image data is loaded;
  // null otherwise.
  std::shared_ptr<Picture> GetPreviousImage() const;
  // Loads the picture at the position: its data as they are, else its stored painting, else the picture
  // itself (a device file, the photo's kept file, or a Facebook download with a timeout and a size cap),
  // scaled for the screen and kept as PNG data. The picture before it gives up its data (on the login page its painted flag
  // too). A picture that cannot be read comes back without data, with cannotBeOpened; null when no
  // picture is at the position. A Facebook photo comes back without data while its download runs
  // (downloadOf answers it). Each load asks for a photo at most once: a photo fetched ahead whose
  // download failed is the answer of the load that reaches it, and any later load asks again. A photo of
  // a host given up (kTimeoutsBeforeGivingUpAHost) fails at once, also while a download of it runs (which
  // goes on in the background); once the host's pause is over, the load that reaches one of its photos
  // also asks the host again with it.
  std::shared_ptr<Picture> GetImageforPicture();
  // The download under way for `picture`; null when none runs.
  std::shared_ptr<const PhotoDownload> downloadOf(const Picture& picture) const;
  // When `picture`'s download is under way and its host does not answer (or the photo is overdue), and the
  // show has a kept photo besides `picture`'s: the download goes on in the background (see above) and the
  // picture fails for now, kPhotoStillOnItsWay; answers true. Otherwise nothing changes and it answers false.
  bool passPhotoOnItsWay(Picture& picture);
  // When `picture`'s download is under way: marks it overdue, so that passPhotoOnItsWay passes it once
  // another photo is kept, and starts the downloads, in the background, of the photos after the position
  // whose hosts have none under way and are neither `picture`'s nor given up: one per host, at most
  // kPhotosAskedForAnOverdueOne. Each that comes gives its picture its data and is kept.
  void photoOverdue(const Picture& picture);
  // How many photos of this show have come since the manager was made; it grows by one as each comes (on
  // the main thread). Any thread: a worker waiting for a photo watches it.
  uint64_t photosCome() const { return downloads_->came.load(std::memory_order_acquire); }
  // Starts the download of the Facebook photo at the next position (the sources' next, inside the order)
  // when it has no data, is not painted and is not on its way already.
  void LoadNextInBackground();
  // Whether a load of this show has given a picture data (a file, a painting, a photo): a show that has
  // shown something waits for a host given up instead of ending.
  bool aPictureWasOpened() const;
  // How long until a photo host given up may be asked again (0 when it may now, or while a retry of one
  // runs, or a download passed by a move); none when no host is given up or has a passed download.
  std::optional<double> secondsUntilAHostIsAskedAgain() const;
  // A download asking a photo host given up again, or one passed by a move, while one runs; null otherwise.
  // By its end it has changed the host's state (taken back, or given up for a longer pause) and kept the
  // photo if it came.
  std::shared_ptr<const PhotoDownload> askingAHostAgain() const;
  // Why the latest load that found no picture failed ("timed out", "HTTP 500", "the server could not be
  // reached", "not a picture", ...); empty when none failed or the reason is unknown.
  const std::string& lastOpenFailure() const;

  // Forget the paintings from the position to the end / of every position.
  void resetFurtherImages();
  void resetAllImages();
  // Back to before the first picture: every picture of the order forgets its data and painting, and the
  // painting files go.
  void restartSlideShow();
  // Frees the image memory of every picture of the list (position and last position 0), and the painting
  // files go.
  void cleanupImageMemory();
  // Deletes "Temp<position>.png"; a missing file is no error.
  void delete_temp_image_at_index(int32_t position);
  // Deletes the painting files: "Temp.png" and "Temp<digits>.png" directly in Documents. Nothing else
  // (an imported picture, a property list, another PNG) is touched.
  void delete_all_temp_image_files();

  // The painting file of a position.
  static std::string PaintingFileName(int32_t position);
  // Where the downloaded photos of the show are kept: "Downloaded photos" in Documents.
  static std::filesystem::path KeptPhotosFolder();

 private:
  std::shared_ptr<Picture> PictureAt(int32_t position) const;
  bool Matches(const Picture& picture) const;
  const std::vector<std::shared_ptr<Picture>>& Pictures() const;
  int32_t Count() const { return static_cast<int32_t>(pictureArrayIndex.size()); }
  void SetCurrentPicture(std::shared_ptr<Picture> picture);
  // shufflePictures with `remembered` (a picture index, -1 none) as the picture to keep current.
  void rebuildOrder(bool shuffle, int32_t remembered);
  void Forget(Picture& picture, int32_t position);
  // Drops the picture's data and its download (whose end is then ignored).
  void DropImageData(Picture& picture);
  std::shared_ptr<const std::vector<uint8_t>> LoadImageData(Picture& picture, int32_t position);
  void StartDownload(const std::shared_ptr<Picture>& picture, bool ahead);
  // A new show: every host is asked again, no photo is kept and nothing counts as opened.
  void beginNewShow();
  // The picture fails at once with `failure`, its host's, given up.
  void FailForItsHost(Picture& picture, const std::string& failure);
  // The data of the photo's kept file; null when none is kept or it no longer decodes (then dropped).
  std::shared_ptr<const std::vector<uint8_t>> KeptPhoto(const std::string& url);

  // One photo host, by "scheme://host[:port]".
  struct Host {
    int failuresInARow = 0;
    bool givenUp = false;
    std::shared_ptr<PhotoDownload> retry;        // the download asking it again, while on its way
    std::shared_ptr<PhotoDownload> passed;       // a download passed by a move, while on its way
    platform::ClockTime givenUpAt{};             // its latest give-up
    platform::ClockTime retryAt{};               // given up: asked again from then on
    std::chrono::nanoseconds pause{};            // the pause after its latest give-up
    std::string failure;                         // why its latest download got no answer
  };
  // A photo kept as a file.
  struct KeptFile {
    std::string url;
    std::string name;  // in KeptPhotosFolder
    size_t bytes = 0;
  };
  // The downloads, shared with their ends, which may come after the manager has gone. Main thread.
  struct Downloads {
    // Running ones, and ended ones whose picture has not been reached yet.
    std::vector<std::shared_ptr<PhotoDownload>> entries;
    std::string lastFailure;
    uint64_t show = 0;  // counts the shows: an end of an earlier show's download changes nothing
    std::map<std::string, Host> hosts;
    bool opened = false;         // a load of this show gave a picture data
    std::atomic<uint64_t> came{0};  // see photosCome()
    std::vector<KeptFile> kept;  // oldest first
    size_t keptBytes = 0;
    uint64_t keptNames = 0;
    std::shared_ptr<platform::Clock> clock;
    platform::Clock& Clock() const;
    // The end of a download: its host's count of failures in a row, its give-up and its retries.
    // `failure`: why the host did not answer; empty when it answered.
    void HostAnswered(const PhotoDownload& download, const std::string& failure);
    // Keeps `data` as the photo of `url`, making room by dropping the oldest kept photos.
    void Keep(const std::string& url, const std::vector<uint8_t>& data);
    void ForgetKept(size_t index);
  };

  platform::HttpClient& http_;
  LoaderThreads loaders_;
  std::shared_ptr<Downloads> downloads_ = std::make_shared<Downloads>();
};

}  // namespace lumavista
