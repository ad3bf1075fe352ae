// The photo picker: the pictures of a folder (platform/services/picture_folder.h) as a grid of square
// thumbnails under a bar with the folder's name. A tap on a thumbnail picks that picture: the picker reads
// and decodes the file and hands the delegate the file's path and the picture (or why it has none). The
// picker stays as it is, so several pictures can be picked one after another.
//
// The thumbnails are made on a detached worker thread: it decodes the files the grid shows and those a
// screen above and below (what is shown first) at a reduced scale, crops each to a centred square, and
// posts it to the main loop, where the grid shows it. Only so many thumbnails are kept (a bounded cache,
// kThumbnailsKept by default): scrolling asks for the files that came near and lets the farthest
// thumbnails go, to be decoded again when they come back. The worker runs while files are asked for and
// stops at the next file once the picker is gone; a thumbnail it posts after that is dropped. A file that
// cannot be decoded keeps its grey place, marked "Can't read". Under each thumbnail stands the file's name
// (cut with an ellipsis when too long); a file the owner says was imported already carries an "Imported"
// band. Everything but the worker belongs to the main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/thumbnail_cache.h"

namespace platform::ui {

class ImagePickerController;
class ImageView;
class Label;
class ScrollView;

// What a pick hands over.
struct ImagePickerInfo {
  std::filesystem::path mediaURL;  // the picked file
  Image originalImage;             // upright; empty when the file could not be read or decoded
  std::string error;               // why originalImage is empty
};

class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  virtual void imagePickerController(ImagePickerController& picker, ImagePickerInfo const& info) = 0;
};

class ImagePickerController : public ViewController {
 public:
  static constexpr float kBarHeight = 44.0f;
  static constexpr float kThumbnailSide = 70.0f;
  static constexpr float kGap = 4.0f;
  static constexpr float kNameHeight = 16.0f;  // the file name under each thumbnail
  static constexpr int kColumns = 4;
  // How many thumbnails are kept by default: several screens of the largest window (about 20 KB each).
  static constexpr size_t kThumbnailsKept = 256;

  // Lists the pictures of `folder` now; their thumbnails come once the view is loaded, at most
  // `thumbnails_kept` of them kept at a time (the files near those on screen fewer when that is less).
  explicit ImagePickerController(std::filesystem::path folder, size_t thumbnails_kept = kThumbnailsKept);
  ~ImagePickerController() override;

  std::filesystem::path const& folder() const { return folder_; }
  std::vector<std::filesystem::path> const& files() const { return files_; }
  // Not owned.
  void setDelegate(ImagePickerDelegate* delegate) { delegate_ = delegate; }

  // The thumbnail of file `index`; empty until it arrived, after it was let go (far from the screen), and
  // for a file that could not be decoded.
  Bitmap const& thumbnail(size_t index) const;
  // How many thumbnails are kept now.
  size_t thumbnailsHeld() const { return thumbnails_.size(); }
  // How many thumbnails the worker has delivered (decoded or not).
  size_t thumbnailsDelivered() const { return delivered_; }
  // File `index` was tried and could not be decoded.
  bool unreadable(size_t index) const { return index < unreadable_.size() && unreadable_[index]; }
  // Marks the files whose names without extension are in `stems` as imported already (the others not).
  void setImported(std::set<std::string> const& stems);
  bool imported(size_t index) const;
  // The name under thumbnail `index`, the mark of an unreadable file and the band of an imported one
  // (null before the view has loaded).
  Label const* nameLabel(size_t index) const { return index < names_.size() ? names_[index].get() : nullptr; }
  Label* nameLabel(size_t index) { return index < names_.size() ? names_[index].get() : nullptr; }
  Label const* unreadableMark(size_t index) const { return index < marks_.size() ? marks_[index].get() : nullptr; }
  Label const* importedBand(size_t index) const { return index < bands_.size() ? bands_[index].get() : nullptr; }
  // The thumbnail places, in the grid's content coordinates (each with its name below).
  static Rect thumbnailRect(size_t index);

  // What a tap on file `index` does: decodes it and tells the delegate. Nothing out of range.
  void pick(size_t index);

  // The thumbnail made of a decoded picture: its centred square, resampled to kThumbnailSide. Any thread.
  static Image squareThumbnail(Image const& image);

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  class Grid;
  struct Job;
  void thumbnailArrived(size_t index, Image const& thumbnail);
  // Asks the worker for the thumbnails of the files on screen and near it that are not kept.
  void requestThumbnails();

  std::filesystem::path folder_;
  std::vector<std::filesystem::path> files_;
  ImagePickerDelegate* delegate_ = nullptr;
  ThumbnailCache thumbnails_;
  std::vector<bool> pending_;  // asked for, not yet arrived
  size_t window_first_ = 0;    // the files asked for last: [window_first_, window_end_)
  size_t window_end_ = 0;
  std::vector<std::shared_ptr<ImageView>> places_;
  std::vector<std::shared_ptr<Label>> names_;
  std::vector<std::shared_ptr<Label>> marks_;
  std::vector<std::shared_ptr<Label>> bands_;
  std::vector<bool> unreadable_;
  std::set<std::string> imported_;
  size_t delivered_ = 0;
  std::shared_ptr<Job> job_;
  std::shared_ptr<Grid> grid_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<Label> empty_;
};

}  // namespace platform::ui
