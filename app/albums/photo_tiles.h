// The album chooser's tiles on the device source: each imported photo's thumbnail on a white mount
// with the mark at its top-right corner; a tap asks the chooser to remove the photo. A photo that cannot
// be opened is a grey place crossed out in red, saying why: "Missing" (its file is gone) or "Can't read",
// without the selection mark (it is not in the slideshow). Rows
// (PictureViewCell) make 4 tiles and show as many as the orientation takes (3 portrait, 4 landscape).
// The mark image is shared by all photo tiles, read on first use and let go when any tile goes away.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/picture.h"
#include "platform/ui/bitmap.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

class PictureView;

class PictureViewDelegate {
 public:
  virtual ~PictureViewDelegate() = default;
  virtual void pictureViewSelectionChanged(PictureView& tile) = 0;
};

class PictureView : public platform::ui::View, public PictureDelegate {
 public:
  explicit PictureView(platform::ui::Rect frame);
  ~PictureView() override;

  std::shared_ptr<Picture> picture;
  PictureViewDelegate* delegate = nullptr;  // the row; not owned

  static platform::ui::Bitmap const& selectImage();

  // Takes over `picture`: the tile becomes its delegate; redraws.
  void updateOnPictureChange();
  // Where the photo (or the 100 x 100 place of a missing one) and its mount go in a rectangle of `size`.
  platform::ui::Rect photoRect(platform::ui::Size size) const;
  platform::ui::Rect mountRect(platform::ui::Size size) const;

  void pictureSelectionChanged(Picture& picture) override;
  void PictureGotImage(Picture& picture) override;

  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  // What a tile says of a picture that cannot be opened; "" for one that can.
  static std::string cannotBeOpenedText(Picture const& picture);
  static void drawCannotBeOpenedMark(cairo_t* cr, platform::ui::Rect photo, std::string const& why);

 private:
  // The thumbnail decoded from the picture's image data, kept while the data stays the same.
  platform::ui::Bitmap const& thumbnail() const;

  mutable std::shared_ptr<const std::vector<uint8_t>> decoded_from_;
  mutable platform::ui::Bitmap thumbnail_;
};

class PictureViewCellDelegate {
 public:
  virtual ~PictureViewCellDelegate() = default;
  virtual void PictureViewCellPictureRemoved(std::string const& pid) = 0;
};

class PictureViewCell : public platform::ui::TableViewCell, public PictureViewDelegate {
 public:
  static constexpr int kTilesPerRow = 4;

  // The row (of the grid's width and 140 points high) with its 4 tiles hidden.
  explicit PictureViewCell(platform::ui::Rect frame);

  std::weak_ptr<PictureViewCellDelegate> delegate;
  std::vector<std::shared_ptr<PictureView>> const& picsViewArray() const { return tiles_; }

  // The tiles a row shows, shared by all photo rows; the chooser sets it for the window's orientation.
  static void NumberOfViews(int count);
  static int numberOfViews();

  // The tiles at (135 * i, 0, 135, 140), whatever the orientation.
  void adjustForOrientation();
  // Empties the row, then shows pictures r * numberOfViews ... (r + 1) * numberOfViews - 1 that exist.
  void setPictures(std::vector<std::shared_ptr<Picture>> const& pictures, int row);
  void pictureViewSelectionChanged(PictureView& tile) override;

 private:
  void configure();

  std::vector<std::shared_ptr<PictureView>> tiles_;
};

}  // namespace lumavista
