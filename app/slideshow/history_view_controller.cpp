/*
 * Keeps a row of painting thumbnails in a scroll view and draws each from its image file, fitted
 * and centred inside a frame. Thumbnails sit at a fixed step, so the position in the vector
 * decides the place on screen, and the content width is recomputed whenever the count changes. A
 * tap selects the thumbnail and passes its slide index to the delegate; deselecting the others
 * takes a call to selectThumbnail. New thumbnails start hidden, and showing them is left to the
 * caller.
 */
#include "app/slideshow/history_view_controller.h"

#include <cmath>
#include <exception>

#include "platform/graphics/image_codec.h"
#include "platform/ui/drawing.h"

namespace lumavista {

using namespace platform::ui;
using platform::ui::Point;  // not the engine's Point, which a header of a neighbouring file may declare

// Scales the picture's longer side to the area, which must be square for the other side to be sure
// to fit. A 400 by 300 picture in a 100 by 100 area at (10, 10) has scale 0.25 and becomes 100 by
// 75 at (10, 22), the 12.5 offset being floored. The negated tests reject NaN along with zero and
// negative sizes.
Rect ThumbnailPictureRect(Rect inner, float width, float height) {
  if (!(width > 0.0f) || !(height > 0.0f)) return Rect();
  const float s = width > height ? inner.width() / width : inner.height() / height;
  const float w = width * s, h = height * s;
  return Rect(inner.x() + std::floor((inner.width() - w) / 2.0f), inner.y() + std::floor((inner.height() - h) / 2.0f),
              std::floor(w), std::floor(h));
}

// --- Thumbnail ---

HistoryThumbnailView::HistoryThumbnailView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  // Drawn once per painting or selection into pixels of its own: the window repaints the strip from them
  // whenever something over or under it changes (each band of a painting under the controls), without
  // reading and scaling the painting's file again.
  setRetainsContent(true);
}

void HistoryThumbnailView::setPaintingPath(std::string path) {
  painting_path_ = std::move(path);
  setNeedsDisplay();
}

void HistoryThumbnailView::setThumbnailSelected(bool selected) {
  // The redraw decodes the file again, since no decoded image is kept between drawings.
  selected_ = selected;
  setNeedsDisplay();
}

void HistoryThumbnailView::drawRect(cairo_t* cr, Rect) {
  if (painting_path_.empty()) return;
  platform::Image image;
  try {
    image = platform::DecodeImageFile(painting_path_);
  } catch (std::exception const&) {
    return;  // a painting file that is gone or damaged shows nothing
  }
  const Rect picture = ThumbnailPictureRect(bounds().insetBy(kInset, kInset), static_cast<float>(image.width()),
                                            static_cast<float>(image.height()));
  // A very thin picture can floor to nothing: 1000 by 5 in a 100-wide area is half a unit high. It
  // then gets no frame either.
  if (picture.isEmpty()) return;
  if (selected_) {
    // The frame is a larger filled rectangle that the picture then covers, leaving a rim of 3 when
    // selected and 1 otherwise. It must therefore be drawn first, and the dimming of a selected
    // picture last.
    fillRect(cr, picture.insetBy(-3.0f, -3.0f), Color::white());
  } else {
    fillRect(cr, picture.insetBy(-1.0f, -1.0f), Color::black());
  }
  drawImage(cr, image, picture);
  if (selected_) fillRect(cr, picture, Color::black(0.1f));
}

void HistoryThumbnailView::touchesEnded(TouchSet const& touches, TouchEvent const* event) {
  // Touches go on to the strip's scroll view, so a drag over the thumbnails scrolls the row; a touch that
  // ended without dragging is a tap.
  ScrollView* scroll = nullptr;
  for (View* v = superview(); v != nullptr && scroll == nullptr; v = v->superview()) scroll = dynamic_cast<ScrollView*>(v);
  // Read before the touch is passed on, because handling its end may also end the drag.
  const bool dragged = scroll != nullptr && scroll->isDragging();
  View::touchesEnded(touches, event);
  if (dragged) return;
  // Selected before the delegate is told, so the delegate already sees the new state.
  setThumbnailSelected(true);
  if (delegate_ != nullptr) delegate_->historyThumbnailTapped(slide_show_index_, *this);
}

// --- The strip ---

void HistoryViewController::loadView() {
  auto root = std::make_shared<View>(Rect(Point{}, kDefaultSize));
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  scroll_view_ = std::make_shared<ScrollView>(root->bounds());
  scroll_view_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // The margin alone is the width resizeContent computes for an empty strip.
  content_view_ = std::make_shared<View>(Rect(0, 0, HistoryThumbnailView::kMargin, kDefaultSize.height));
  scroll_view_->addSubview(content_view_);
  root->addSubview(scroll_view_);
  setView(root);
  scroll_view_->setContentSize(content_view_->frame().size);
}

ScrollView& HistoryViewController::scrollView() {
  // Called for its effect: the view must be loaded before the pointer it sets up is dereferenced.
  view();
  return *scroll_view_;
}

View& HistoryViewController::contentView() {
  view();
  return *content_view_;
}

void HistoryViewController::resizeContent() {
  const float width = HistoryThumbnailView::kStep * static_cast<float>(thumbnails_.size()) + HistoryThumbnailView::kMargin;
  content_view_->setFrame(Rect(0, 0, width, view().frame().height()));
  scroll_view_->setContentSize(content_view_->frame().size);
}

std::shared_ptr<HistoryThumbnailView> HistoryViewController::addThumbnailWithDelegate(
    HistoryThumbnailViewDelegate* delegate, int32_t slideIndex, std::string const& path) {
  view();
  const float k = static_cast<float>(thumbnails_.size());
  auto thumbnail = std::make_shared<HistoryThumbnailView>(
      Rect(HistoryThumbnailView::kStep * k + HistoryThumbnailView::kMargin, 0, HistoryThumbnailView::kSide,
           HistoryThumbnailView::kSide));
  thumbnail->setDelegate(delegate);
  thumbnail->setSlideShowIndex(slideIndex);
  thumbnail->setPaintingPath(path);
  thumbnail->setHidden(true);
  // The steps depend on each other: the width comes from the count, so the thumbnail is stored
  // before resizing, and the content has to be wide enough before it can scroll to the new frame.
  thumbnails_.push_back(thumbnail);
  content_view_->addSubview(thumbnail);
  resizeContent();
  scroll_view_->scrollRectToVisible(thumbnail->frame(), false);
  return thumbnail;
}

// An index that matches no thumbnail, such as -1, clears the whole selection. Thumbnails that were
// not selected are left alone, which spares them a redraw and a file read.
void HistoryViewController::selectThumbnail(int32_t i) {
  for (size_t k = 0; k < thumbnails_.size(); ++k) {
    HistoryThumbnailView& thumbnail = *thumbnails_[k];
    if (i >= 0 && k == static_cast<size_t>(i)) {
      thumbnail.setThumbnailSelected(true);
    } else if (thumbnail.thumbnailSelected()) {
      thumbnail.setThumbnailSelected(false);
    }
  }
}

void HistoryViewController::scrollToThumbnail(int32_t i) {
  // Also covers a strip not yet loaded: adding a thumbnail loads the view, so a valid index
  // implies that the scroll view exists.
  if (i < 0 || static_cast<size_t>(i) >= thumbnails_.size()) return;
  scroll_view_->scrollRectToVisible(thumbnails_[static_cast<size_t>(i)]->frame(), true);
}

void HistoryViewController::desselectAllThumbnails() { selectThumbnail(-1); }

// Drops thumbnail i and those after it: with five and i = 2, the first two remain, and their
// places need no change. Each is hidden and detached as well, because a caller may still hold the
// pointer returned when it was added.
void HistoryViewController::removeThumbnailsFromIndex(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= thumbnails_.size()) return;
  for (size_t k = static_cast<size_t>(i); k < thumbnails_.size(); ++k) {
    thumbnails_[k]->setHidden(true);
    thumbnails_[k]->removeFromSuperview();
  }
  thumbnails_.resize(static_cast<size_t>(i));
  resizeContent();
}

void HistoryViewController::removeAllThumbnails() {
  // Needed when nothing was ever added, as resizeContent uses views that loadView creates.
  view();
  for (auto const& thumbnail : thumbnails_) {
    thumbnail->setHidden(true);
    thumbnail->removeFromSuperview();
  }
  thumbnails_.clear();
  resizeContent();
}

}  // namespace lumavista
