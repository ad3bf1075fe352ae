/*
 * Shows imported photos as rows of mounted thumbnails and turns a tap into a request to remove the
 * photo. A row empties its tiles, hands them the pictures that belong to its row number and
 * becomes their delegate; a tile in turn becomes its picture's delegate, so an image that arrives
 * later causes a redraw. A tap goes from the tile to the row and leaves the row as the picture's
 * pid. The number of photos per row is one value for the whole program, which a row reads when it
 * is filled.
 */
#include "app/albums/photo_tiles.h"

#include <cairo.h>

#include <exception>

#include "platform/ui/bundle_images.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"

namespace lumavista {

using namespace platform::ui;

namespace {

struct PhotoTileImages {
  Bitmap select;
  bool loaded = false;
};

PhotoTileImages& SharedImages() {
  // Never destroyed: a tile of a screen still held when the program ends is destroyed after the static
  // objects, and it resets these.
  static PhotoTileImages* const images = new PhotoTileImages();
  return *images;
}

int gPhotosPerRow = 4;

Rect TileFrame(int i) { return Rect(135.0f * static_cast<float>(i), 0, 135, 140); }

}  // namespace

// --- PictureView ---

PictureView::PictureView(Rect frame) : View(frame) {}

// Replacing the whole struct also clears `loaded`, so tiles that remain read the mark again at
// their next drawing instead of drawing an empty one.
PictureView::~PictureView() { SharedImages() = PhotoTileImages{}; }

Bitmap const& PictureView::selectImage() {
  PhotoTileImages& images = SharedImages();
  if (!images.loaded) {
    images.select = LoadBundleImage("select.png");
    images.loaded = true;
  }
  return images.select;
}

void PictureView::updateOnPictureChange() {
  if (picture) picture->delegate = std::static_pointer_cast<PictureView>(shared_from_this());
  setNeedsDisplay();
}

Bitmap const& PictureView::thumbnail() const {
  const std::shared_ptr<const std::vector<uint8_t>> data = picture ? picture->imageData() : nullptr;
  // The cache is keyed by the data's address, not its bytes. Holding the data in decoded_from_
  // keeps that address from being reused for other data, and noting it before the decoding means
  // that bytes which fail to decode are not tried again at each drawing.
  if (data != decoded_from_) {
    decoded_from_ = data;
    thumbnail_ = Bitmap();
    if (data) {
      try {
        thumbnail_ = Bitmap::fromPngData(*data);
      } catch (const std::exception&) {
        // Undecodable data shows as a photo without an image.
      }
    }
  }
  return thumbnail_;
}

// Centres the image at its own size, without scaling. In a tile of 135 x 140 without an image the
// place is (17.5, 20, 100, 100), and mountRect widens it by 5 on each side to (12.5, 15, 110,
// 110).
Rect PictureView::photoRect(Size size) const {
  const Bitmap& image = thumbnail();
  const Size photo = image.empty() ? Size{100.0f, 100.0f} : image.size();
  return Rect((size.width - photo.width) / 2.0f, (size.height - photo.height) / 2.0f, photo.width, photo.height);
}

Rect PictureView::mountRect(Size size) const { return photoRect(size).insetBy(-5.0f, -5.0f); }

// Nothing to redraw: the drawing does not depend on the picture's isSelected.
void PictureView::pictureSelectionChanged(Picture&) {}

void PictureView::PictureGotImage(Picture&) { setNeedsDisplay(); }

void PictureView::touchesBegan(TouchSet const&, TouchEvent const*) {}

void PictureView::touchesEnded(TouchSet const&, TouchEvent const*) {
  if (!picture) return;
  // The delegate may let go of this tile while it handles the tap, so the tile holds itself until
  // the call returns.
  const auto keep = weak_from_this().lock();
  picture->isSelected = !picture->isSelected;
  picture->updateOnSelectChange();
  if (delegate != nullptr) delegate->pictureViewSelectionChanged(*this);
}

std::string PictureView::cannotBeOpenedText(Picture const& picture) {
  if (!picture.cannotBeOpened) return {};
  return picture.fileMissing ? "Missing" : "Can't read";
}

// A picture whose file cannot be read: a grey photo crossed out in red, so the tile is not a plain white one,
// with the reason in dark text at its foot.
void PictureView::drawCannotBeOpenedMark(cairo_t* cr, Rect photo, std::string const& why) {
  fillRect(cr, photo, Color::gray(0.8f));
  setSourceColor(cr, Color{0.75f, 0.1f, 0.1f, 1.0f});
  cairo_set_line_width(cr, 6.0);
  const Rect cross = photo.insetBy(25.0f, 25.0f);
  cairo_move_to(cr, cross.x(), cross.y());
  cairo_line_to(cr, cross.maxX(), cross.maxY());
  cairo_move_to(cr, cross.maxX(), cross.y());
  cairo_line_to(cr, cross.x(), cross.maxY());
  cairo_stroke(cr);
  if (why.empty()) return;
  const Font font = Font::boldSystem(14.0f);
  const float height = font.metrics().lineHeight;
  const Rect line(photo.x() + 2.0f, photo.maxY() - height - 2.0f, photo.width() - 4.0f, height);
  drawText(cr, why, font, line, Color::gray(0.15f), LineBreak::kTailTruncation, TextAlignment::kCenter);
}

void PictureView::drawRect(cairo_t* cr, Rect) {
  if (!picture) return;
  const Size size = bounds().size;
  const Rect photo = photoRect(size);
  const Rect mount = mountRect(size);
  fillRect(cr, mount, Color::white());
  fillRect(cr, Rect(mount.x(), mount.y(), mount.width(), 1), Color::gray(0.5f));
  fillRect(cr, Rect(mount.x(), mount.maxY() - 1, mount.width(), 1), Color::gray(0.5f));
  fillRect(cr, Rect(mount.x(), mount.y(), 1, mount.height()), Color::gray(0.5f));
  fillRect(cr, Rect(mount.maxX() - 1, mount.y(), 1, mount.height()), Color::gray(0.5f));
  const Bitmap& image = thumbnail();
  if (image.empty() && picture->cannotBeOpened) {
    // Not in the slideshow: no selection mark.
    drawCannotBeOpenedMark(cr, photo, cannotBeOpenedText(*picture));
    return;
  }
  drawBitmap(cr, image, photo);
  const Bitmap& mark = selectImage();
  // The mark's centre lies on the photo's top-right corner. With the corner at (117.5, 20), a mark
  // of 30 x 30 starts at (102.5, 5).
  drawBitmap(cr, mark, Point{photo.maxX() - mark.size().width / 2.0f, photo.y() - mark.size().height / 2.0f});
}

// --- PictureViewCell ---

PictureViewCell::PictureViewCell(Rect frame) {
  setFrame(frame);
  configure();
}

void PictureViewCell::configure() {
  for (int i = 0; i < kTilesPerRow; ++i) {
    auto tile = std::make_shared<PictureView>(TileFrame(i));
    tile->setBackgroundColor(Color::clear());
    tile->setHidden(true);
    addSubview(tile);
    tiles_.push_back(std::move(tile));
  }
}

void PictureViewCell::NumberOfViews(int count) { gPhotosPerRow = count; }
int PictureViewCell::numberOfViews() { return gPhotosPerRow; }

void PictureViewCell::adjustForOrientation() {
  for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setFrame(TileFrame(static_cast<int>(i)));
}

// With 3 photos per row, row 2 starts at picture 6; of 8 pictures it shows 6 and 7 and leaves its
// other tiles hidden. A count below 1 or a negative row leaves the row empty.
void PictureViewCell::setPictures(std::vector<std::shared_ptr<Picture>> const& pictures, int row) {
  for (const std::shared_ptr<PictureView>& tile : tiles_) {
    tile->picture.reset();
    tile->delegate = nullptr;
    tile->setHidden(true);
  }
  const int per_row = gPhotosPerRow;
  if (per_row >= 1 && row >= 0) {
    const size_t first = static_cast<size_t>(row) * static_cast<size_t>(per_row);
    for (size_t i = first; i < first + static_cast<size_t>(per_row) && i < pictures.size(); ++i) {
      const size_t slot = i - first;
      // The count per row is set from outside and may exceed the tiles a row has.
      if (slot >= tiles_.size()) break;
      PictureView& tile = *tiles_[slot];
      tile.picture = pictures[i];
      tile.updateOnPictureChange();
      tile.delegate = this;
      tile.setHidden(false);
    }
  }
  adjustForOrientation();
}

void PictureViewCell::pictureViewSelectionChanged(PictureView& tile) {
  const std::shared_ptr<PictureViewCellDelegate> listener = delegate.lock();
  if (listener && tile.picture) listener->PictureViewCellPictureRemoved(tile.picture->pid.value_or(""));
}

}  // namespace lumavista
