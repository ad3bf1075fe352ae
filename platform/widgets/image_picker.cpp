/*
 * Shows the pictures of a folder as a grid of thumbnails and hands a tapped one, fully decoded, to
 * a delegate. A scroll or layout of the grid calls requestThumbnails, which works out the files
 * near the screen, replaces the worker's queue and starts a worker when none runs. The worker
 * decodes, crops and posts each result to the main loop, where thumbnailArrived puts it in the
 * cache and the view. Main thread and worker share just the Job, its queue and flags under a
 * mutex, and the worker reaches the picker by a weak pointer. The view vectors stay empty until
 * loadView has run.
 */
#include "platform/widgets/image_picker.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/picture_folder.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/theme.h"

namespace platform::ui {
namespace fs = std::filesystem;
namespace {

constexpr Color kPlaceColor = Color::rgb255(222, 226, 230);
constexpr Color kBandColor = Color::rgb255(0, 0, 0, 0.72f);

std::shared_ptr<Label> SmallLabel(Rect frame, std::string text, Color colour) {
  auto label = std::make_shared<Label>(frame, std::move(text));
  label->setFont(Font::system(11.0f));
  label->setTextColor(colour);
  label->setAlignment(TextAlignment::kCenter);
  label->setNumberOfLines(1);
  label->setLineBreak(LineBreak::kTailTruncation);
  return label;
}
constexpr Size kDefaultSize{300.0f, 400.0f};

// The size to decode a picture at so that its shorter side still covers a thumbnail.
ImageSize CoverThumbnail(ImageSize upright) {
  // At least 1, so that the division below has no zero divisor. A 1120 x 280 picture gets scale 70
  // / 280 = 0.25 and is decoded at 280 x 70; one of 50 x 40 keeps its size, as the scale is held
  // to 1. Rounding up keeps the shorter side from falling below the thumbnail's.
  const int32_t shorter = std::max(1, std::min(upright.width, upright.height));
  const double scale = std::min(1.0, static_cast<double>(ImagePickerController::kThumbnailSide) / shorter);
  return ImageSize{std::max(1, static_cast<int32_t>(std::ceil(upright.width * scale))),
                   std::max(1, static_cast<int32_t>(std::ceil(upright.height * scale)))};
}

}  // namespace

// The worker's share: the files, those to decode next and whether the picker is gone. The files are
// written before the first worker starts and only read after.
struct ImagePickerController::Job {
  // Read by the worker without the lock, which holds as long as nothing changes it once a worker
  // has started.
  std::vector<fs::path> files;
  std::mutex mutex;
  std::deque<size_t> wanted;  // guarded by mutex: the files to decode, nearest to the screen first
  // Set and cleared under the same lock as `wanted`: a request either finds it true, and the
  // worker will still see the new entries, or finds it false and starts a new worker. Clearing it
  // outside the lock could strand entries in the queue.
  bool running = false;       // guarded by mutex: a worker is taking from `wanted`
  bool cancelled = false;     // guarded by mutex
};

// The grid: the thumbnail places as image views; a tap picks the place under it, and a scroll or a new
// size asks for the thumbnails that came near.
class ImagePickerController::Grid : public ScrollView, private ScrollViewDelegate {
 public:
  Grid(Rect frame, ImagePickerController& owner) : ScrollView(frame), owner_(&owner) { setDelegate(this); }
  // The view tree also holds the grid, so it can outlive the picker. The picker's destructor calls
  // this, and the null checks below then turn scrolls, layouts and taps into nothing.
  void forget() { owner_ = nullptr; }

  void layoutSubviews() override {
    ScrollView::layoutSubviews();
    if (owner_ != nullptr) owner_->requestThumbnails();
  }

 private:
  void scrollViewDidScroll(ScrollView&) override {
    if (owner_ != nullptr) owner_->requestThumbnails();
  }

 protected:
  // Tests the thumbnail squares alone, so a tap on a name or in a gap picks nothing. The image
  // views and labels on top take no touches, which is why the tap reaches the grid.
  void tapped(Point location) override {
    if (owner_ == nullptr) return;
    for (size_t i = 0; i < owner_->files().size(); ++i)
      if (thumbnailRect(i).contains(location)) {
        owner_->pick(i);
        return;
      }
  }

 private:
  ImagePickerController* owner_;
};

// The members are initialised in the order of their declaration: files_ reads folder_, and
// pending_ and unreadable_ take their size from files_. Reordering the declarations would break
// this.
ImagePickerController::ImagePickerController(fs::path folder, size_t thumbnails_kept)
    : folder_(std::move(folder)),
      files_(ListPictureFiles(folder_)),
      thumbnails_(thumbnails_kept),
      pending_(files_.size(), false),
      unreadable_(files_.size(), false) {}

bool ImagePickerController::imported(size_t index) const {
  // The extension is left out of the comparison, so a.png and a.jpg both count as imported when
  // the set holds "a".
  return index < files_.size() && imported_.count(files_[index].stem().string()) != 0;
}

void ImagePickerController::setImported(std::set<std::string> const& stems) {
  imported_ = stems;
  // Before loadView there are no bands and the loop does nothing; loadView then reads imported_
  // itself.
  for (size_t i = 0; i < bands_.size(); ++i) bands_[i]->setHidden(!imported(i));
}

// The worker holds its own reference to the Job, so the flag stays readable after the picker is
// gone. A decode under way is not interrupted: its result is posted and dropped there, as the weak
// pointer no longer locks.
ImagePickerController::~ImagePickerController() {
  if (job_) {
    const std::lock_guard<std::mutex> lock(job_->mutex);
    job_->cancelled = true;
  }
  if (grid_) grid_->forget();
}

Bitmap const& ImagePickerController::thumbnail(size_t index) const {
  // Static, so that the reference returned for a thumbnail not kept stays valid after the call.
  static const Bitmap none;
  const Bitmap* kept = thumbnails_.peek(index);
  return kept != nullptr ? *kept : none;
}

// A cell is 74 wide and 90 high, name and gap included. Index 5 is column 1, row 1, so its square
// starts at x = 4 + 74 = 78 and y = 4 + 90 = 94.
Rect ImagePickerController::thumbnailRect(size_t index) {
  const auto column = static_cast<float>(index % kColumns);
  const auto row = static_cast<float>(index / kColumns);
  return Rect(kGap + column * (kThumbnailSide + kGap), kGap + row * (kThumbnailSide + kNameHeight + kGap),
              kThumbnailSide, kThumbnailSide);
}

Image ImagePickerController::squareThumbnail(Image const& image) {
  if (image.empty()) return Image();
  const int32_t side = std::min(image.width(), image.height());
  const int32_t x = (image.width() - side) / 2;
  const int32_t y = (image.height() - side) / 2;
  // A window onto the pixels of `image`, with the full picture's row stride so that each row of
  // the square starts one whole picture row further on. For 140 x 70 the side is 70, x is 35 and y
  // is 0.
  const Image square = Image::Borrowed(image.Row(y) + x, side, side, image.bytes_per_row());
  const auto target = static_cast<int32_t>(kThumbnailSide);
  return Image(ResampleImage(square, target, target).Copy());
}

void ImagePickerController::loadView() {
  auto root = std::make_shared<View>(Rect(Point{}, kDefaultSize));
  root->setBackgroundColor(theme::kSurface);
  root->setClipsToBounds(true);
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);

  auto bar = std::make_shared<View>(Rect(0, 0, kDefaultSize.width, kBarHeight));
  bar->setBackgroundColor(theme::kBar);
  bar->setAutoresizingMask(kFlexibleWidth);
  // A path that ends in a separator has an empty filename, so the title comes from its parent
  // path: "/a/pictures/" still gives "pictures".
  title_ = std::make_shared<Label>(Rect(theme::kPadding, 0, kDefaultSize.width - 2 * theme::kPadding, kBarHeight),
                                   folder_.filename().empty() ? folder_.parent_path().filename().string()
                                                              : folder_.filename().string());
  title_->setFont(Font::boldSystem(17.0f));
  title_->setTextColor(theme::kText);
  title_->setAlignment(TextAlignment::kCenter);
  title_->setAutoresizingMask(kFlexibleWidth);
  bar->addSubview(title_);
  root->addSubview(bar);

  const Rect grid_frame(0, kBarHeight, kDefaultSize.width, kDefaultSize.height - kBarHeight);
  grid_ = std::make_shared<Grid>(grid_frame, *this);
  grid_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // Rounded up, so that a part-filled last row gets its full height: 9 files make (9 + 3) / 4 = 3
  // rows and a content height of 4 + 3 * 90 = 274.
  const size_t rows = (files_.size() + kColumns - 1) / kColumns;
  grid_->setContentSize(
      Size{kDefaultSize.width, kGap + static_cast<float>(rows) * (kThumbnailSide + kNameHeight + kGap)});
  for (size_t i = 0; i < files_.size(); ++i) {
    const Rect at = thumbnailRect(i);
    auto place = std::make_shared<ImageView>(at);
    place->setBackgroundColor(kPlaceColor);
    place->setContentMode(ContentMode::kScaleToFill);
    auto mark = SmallLabel(Rect(0, 0, at.width(), at.height()), "Can't read", theme::kText);
    mark->setHidden(!unreadable_[i]);
    place->addSubview(mark);
    auto band = SmallLabel(Rect(0, at.height() - 16, at.width(), 16), "Imported", Color::white());
    band->setBackgroundColor(kBandColor);
    band->setHidden(!imported(i));
    place->addSubview(band);
    grid_->addSubview(place);
    // Half a gap wider than the thumbnail on both sides: the first name runs from 2 to 76 and the
    // second starts at 76, so neighbours meet without overlapping.
    auto name = SmallLabel(Rect(at.x() - kGap / 2, at.maxY(), at.width() + kGap, kNameHeight),
                           files_[i].filename().string(), theme::kText);
    grid_->addSubview(name);
    // The four vectors grow together, so that a file's index finds its views in each of them.
    places_.push_back(std::move(place));
    marks_.push_back(std::move(mark));
    bands_.push_back(std::move(band));
    names_.push_back(std::move(name));
  }
  root->addSubview(grid_);

  empty_ = std::make_shared<Label>(grid_frame.insetBy(theme::kPadding, theme::kPadding),
                                   "No PNG or JPEG pictures in " + folder_.string());
  empty_->setFont(theme::bodyFont());
  empty_->setTextColor(theme::kSecondaryText);
  empty_->setAlignment(TextAlignment::kCenter);
  empty_->setNumberOfLines(0);
  empty_->setHidden(!files_.empty());
  empty_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  root->addSubview(empty_);
  setView(root);
}

void ImagePickerController::viewDidLoad() {
  // Without files or a main loop job_ stays null, and requestThumbnails returns at once whenever
  // the grid calls it.
  if (files_.empty() || !RunLoop::main()) return;
  job_ = std::make_shared<Job>();
  job_->files = files_;
  requestThumbnails();
}

void ImagePickerController::requestThumbnails() {
  std::shared_ptr<RunLoop> main = RunLoop::main();
  if (!job_ || !grid_ || !main) return;
  // The rows on screen, then as many below and above.
  const float row_height = kThumbnailSide + kNameHeight + kGap;
  // With the offset at 450 and a grid 356 high, the rows are 5 to 8 (450 / 90 and 806 / 90), so
  // files 20 to 35 are on screen. Given 100 files, the loop below adds 36 to 39, 16 to 19, 40 to
  // 43 and so on, until the range is 4 to 51.
  const float top = std::max(0.0f, grid_->contentOffset().y);
  const float bottom = top + std::max(grid_->bounds().height(), row_height);
  const auto row_of = [row_height](float y) { return static_cast<size_t>(std::max(0.0f, y) / row_height); };
  const size_t shown_first = std::min(files_.size(), row_of(top) * kColumns);
  const size_t shown_end = std::min(files_.size(), (row_of(bottom) + 1) * kColumns);
  const size_t screen = shown_end - shown_first;
  // Nearest first, no more than are kept: those on screen, then alternately a row below and a row above.
  std::vector<size_t> near;
  for (size_t i = shown_first; i < shown_end; ++i) near.push_back(i);
  for (size_t step = 0; step < screen && near.size() < thumbnails_.capacity(); step += kColumns) {
    for (size_t i = shown_end + step; i < std::min(files_.size(), shown_end + step + kColumns); ++i) near.push_back(i);
    // The indices are unsigned: without this test the subtraction would wrap round near the top of
    // the list.
    if (shown_first >= step + kColumns)
      for (size_t i = shown_first - step - kColumns; i < shown_first - step; ++i) near.push_back(i);
  }
  if (near.size() > thumbnails_.capacity()) near.resize(thumbnails_.capacity());
  // The smallest range that holds the files chosen; thumbnailArrived drops what comes in outside
  // it. With no files chosen it is empty and every arrival is dropped.
  window_first_ = near.empty() ? 0 : *std::min_element(near.begin(), near.end());
  window_end_ = near.empty() ? 0 : *std::max_element(near.begin(), near.end()) + 1;

  // Those kept are used now (the nearest last, so they are let go last); the others are asked for.
  for (auto it = near.rbegin(); it != near.rend(); ++it) thumbnails_.touch(*it);
  bool start = false;
  {
    const std::lock_guard<std::mutex> lock(job_->mutex);
    // Files still queued are no longer pending, so they can be queued again in the new order. One
    // the worker has already taken is not in the queue and stays pending, which keeps it from
    // being decoded twice.
    for (size_t index : job_->wanted) pending_[index] = false;
    job_->wanted.clear();
    for (size_t index : near) {
      if (thumbnails_.peek(index) != nullptr || unreadable_[index] || pending_[index]) continue;
      pending_[index] = true;
      job_->wanted.push_back(index);
    }
    start = !job_->wanted.empty() && !job_->running;
    // Set here and not by the thread, so that another request made before the thread gets going
    // does not start a second one.
    if (start) job_->running = true;
  }
  if (!start) return;
  // Locked in the posted call alone, so the worker never owns the picker and cannot be the one to
  // destroy it.
  std::weak_ptr<ViewController> weak = weak_from_this();
  startDetachedThread([job = job_, weak, main] {
    while (true) {
      size_t i = 0;
      {
        const std::lock_guard<std::mutex> lock(job->mutex);
        if (job->cancelled || job->wanted.empty()) {
          job->running = false;
          return;
        }
        i = job->wanted.front();
        job->wanted.pop_front();
      }
      Image thumbnail;
      try {
        thumbnail = squareThumbnail(DecodeImageFile(job->files[i], CoverThumbnail));
      } catch (const std::exception&) {
        // The empty image is posted all the same: it is how thumbnailArrived learns of the
        // failure, and without it the file would stay pending.
        thumbnail = Image();  // the place stays grey
      }
      main->post([weak, i, thumbnail] {
        if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->thumbnailArrived(i, thumbnail);
      });
    }
  });
}

void ImagePickerController::thumbnailArrived(size_t index, Image const& thumbnail) {
  if (index >= files_.size()) return;
  ++delivered_;
  // Cleared before any return, since a file left pending would be passed over by later requests.
  pending_[index] = false;
  if (thumbnail.empty()) {
    unreadable_[index] = true;
    if (index < marks_.size()) marks_[index]->setHidden(false);
    return;
  }
  // Scrolled far away meanwhile: not kept (it is asked for again when it comes back).
  if (index < window_first_ || index >= window_end_) return;
  const std::optional<size_t> dropped = thumbnails_.put(index, Bitmap::fromImage(thumbnail));
  // The file is in the window, so the cache has room for at least one: with a capacity of 0 the
  // window is empty and the call has returned above.
  if (index < places_.size()) places_[index]->setImage(*thumbnails_.peek(index));
  // The view holds a bitmap of its own, so the place of the thumbnail let go has to be emptied
  // too.
  if (dropped && *dropped < places_.size()) places_[*dropped]->setImage(Bitmap());
}

void ImagePickerController::pick(size_t index) {
  if (index >= files_.size()) return;
  ImagePickerInfo info;
  info.mediaURL = files_[index];
  try {
    // Decoded at full size on the calling thread, apart from the thumbnail worker and its cache. A
    // failure still reaches the delegate, with an empty image and the reason.
    info.originalImage = DecodeImageFile(info.mediaURL);
  } catch (const std::exception& e) {
    info.originalImage = Image();
    info.error = e.what();
  }
  if (delegate_ != nullptr) delegate_->imagePickerController(*this, info);
}

}  // namespace platform::ui
