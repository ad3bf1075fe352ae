// The slideshow page's caption in the navigation bar: the current picture's name, or its album's name
// when the picture has none, in white, centred. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace lumavista {

class PictureInfoView : public platform::ui::View {
 public:
  // A picture name longer than this many characters is shortened to kShortenedPictureName of them and
  // an ellipsis.
  static constexpr size_t kLongestPictureName = 49;
  static constexpr size_t kShortenedPictureName = 40;

  explicit PictureInfoView(platform::ui::Rect frame) : View(frame) {}

  // Both names (absent: no name); the picture name shortened as above; redraws.
  void setAlbumName(std::optional<std::string> album, std::optional<std::string> picture);
  // One name as it is; redraws.
  void setAlbumName(std::optional<std::string> album);
  void setPictureName(std::optional<std::string> picture);

  std::optional<std::string> const& albumName() const { return album_; }
  std::optional<std::string> const& pictureName() const { return picture_; }
  // What the caption shows: the picture name when there is one, else the album name, else nothing.
  std::string shownText() const;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  std::optional<std::string> album_;
  std::optional<std::string> picture_;
};

}  // namespace lumavista
