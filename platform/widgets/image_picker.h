// The photo picker: the pictures of a folder (platform/services/picture_folder.h) as a grid of square
// thumbnails under a bar with the folder's name. A tap on a thumbnail picks that picture: the picker reads
// and decodes the file and hands the delegate the file's path and the picture (or why it has none). The
// picker stays as it is, so several pictures can be picked one after another.
//
// The thumbnails are made on one detached worker thread, started when the view loads: it decodes the
// files in order at a reduced scale, crops each to a centred square, and posts it to the main loop, where
// the grid shows it. The worker stops at the next file once the picker is gone; a thumbnail it posts
// after that is dropped. A file that cannot be decoded keeps its grey place. Everything but the worker
// belongs to the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view_controller.h"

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
  static constexpr int kColumns = 4;

  // Lists the pictures of `folder` now; their thumbnails come once the view is loaded.
  explicit ImagePickerController(std::filesystem::path folder);
  ~ImagePickerController() override;

  std::filesystem::path const& folder() const { return folder_; }
  std::vector<std::filesystem::path> const& files() const { return files_; }
  // Not owned.
  void setDelegate(ImagePickerDelegate* delegate) { delegate_ = delegate; }

  // The thumbnail of file `index`; empty until it arrived, and for a file that could not be decoded.
  Bitmap const& thumbnail(size_t index) const;
  // How many thumbnails the worker has delivered (decoded or not).
  size_t thumbnailsDelivered() const { return delivered_; }
  // The thumbnail places, in the grid's content coordinates.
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

  std::filesystem::path folder_;
  std::vector<std::filesystem::path> files_;
  ImagePickerDelegate* delegate_ = nullptr;
  std::vector<Bitmap> thumbnails_;
  std::vector<std::shared_ptr<ImageView>> places_;
  size_t delivered_ = 0;
  std::shared_ptr<Job> job_;
  std::shared_ptr<Grid> grid_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<Label> empty_;
};

}  // namespace platform::ui
