/*
 * Keeps an album name and a picture name and draws one of them as a centred caption line. The
 * setters replace a name and ask for a redraw; drawRect takes its text from shownText, so the
 * choice between the two names is made in one place.
 */
#include "app/albums/picture_info_view.h"

#include "app/albums/text_shortening.h"
#include "platform/ui/text.h"

namespace lumavista {

using namespace platform::ui;

void PictureInfoView::setAlbumName(std::optional<std::string> album, std::optional<std::string> picture) {
  album_ = std::move(album);
  // A name of 49 characters stays whole, one of 50 is cut to 40 and an ellipsis. An absent name
  // stays absent, which lets the album name show.
  if (picture) picture = ShortenWithEllipsis(*picture, kLongestPictureName, kShortenedPictureName);
  picture_ = std::move(picture);
  setNeedsDisplay();
}

void PictureInfoView::setAlbumName(std::optional<std::string> album) {
  album_ = std::move(album);
  setNeedsDisplay();
}

void PictureInfoView::setPictureName(std::optional<std::string> picture) {
  picture_ = std::move(picture);
  setNeedsDisplay();
}

std::string PictureInfoView::shownText() const {
  if (picture_) return *picture_;
  if (album_) return *album_;
  return {};
}

void PictureInfoView::drawRect(cairo_t* cr, Rect) {
  const std::string text = shownText();
  if (text.empty()) return;
  const Font font = Font::system(15.0f);
  const float width = bounds().width();
  // One line, cut at the tail: the bar has room for no second line below y 15.
  const Size size = measureText(text, font, Size{width, font.metrics().lineHeight}, LineBreak::kTailTruncation);
  drawText(cr, text, font, Rect(0.0f, 15.0f, width, size.height), Color::white(), LineBreak::kTailTruncation,
           TextAlignment::kCenter);
}

}  // namespace lumavista
