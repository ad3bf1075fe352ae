// The album chooser's tiles on the Facebook source: each album's cover set into a picture frame, its
// name and photo count below, and a mark while it is selected; a tap selects or deselects the album.
// Rows (AlbumViewCell) make 8 tiles and show as many as the orientation takes (5 portrait, 6 landscape).
// BackgroundImageView is the chooser's backdrop, which passes taps on.
//
// The frame of a cover is drawn at random among the frames of the cover's shape (landscape, portrait;
// a square cover takes any), from the RandomSource the tile is given. The frame and mark images are
// shared by all album tiles, read on first use and let go when any tile goes away. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/albums/random_source.h"
#include "app/shell/album.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/orientation.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

// A frame picture and the rectangle inside it (frame image coordinates) that the cover fills.
struct AlbumFrame {
  platform::ui::Bitmap image;
  platform::ui::Rect internalRect;
};

class AlbumView;

class AlbumViewDelegate {
 public:
  virtual ~AlbumViewDelegate() = default;
  virtual void albumViewSelectionChanged(AlbumView& tile) = 0;
};

class AlbumView : public platform::ui::View, public AlbumDelegate {
 public:
  static constexpr int kFrameCount = 5;
  // An album name longer than this many characters is shortened to kShortenedName and an ellipsis.
  static constexpr size_t kLongestName = 17;
  static constexpr size_t kShortenedName = 18;

  AlbumView(platform::ui::Rect frame, std::shared_ptr<RandomSource> random);
  ~AlbumView() override;

  std::shared_ptr<Album> album;
  AlbumViewDelegate* delegate = nullptr;  // the row; not owned
  std::string const& albumNameWithPicsCount() const { return name_with_count_; }
  // The frame chosen for the cover; null before one is chosen.
  AlbumFrame const* albumFrame() const { return frame_index_ < 0 ? nullptr : &frameArray()[frame_index_]; }
  int albumFrameIndex() const { return frame_index_; }
  bool isThumbnailGenerated() const { return thumbnail_generated_; }

  // The frames "frame1.png" to "frame5.png" with their inner rectangles, loaded when needed.
  static std::array<AlbumFrame, kFrameCount> const& frameArray();
  static platform::ui::Bitmap const& selectImage();
  // The frame image's size: 110 x 110.
  static platform::ui::Size getSize();

  // Takes over `album`: the tile becomes its delegate, a frame is drawn for its cover when it has one,
  // its shown name is shortened and the name with the count made; redraws.
  void updateOnAlbumChange();
  // Draws a frame for the album's cover among those of its shape.
  void getRandomFrame();

  void albumSelectionChanged(Album& album) override;
  // The cover arrived: a frame is drawn and the cover scaled into its inner rectangle, once.
  void albumGotThumbnail(Album& album) override;

  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  static void initFrameArray();

  std::shared_ptr<RandomSource> random_;
  std::string name_with_count_;
  int frame_index_ = -1;
  bool thumbnail_generated_ = false;
};

class AlbumViewCellDelegate {
 public:
  virtual ~AlbumViewCellDelegate() = default;
  virtual void AlbumViewCellSelectionChange(std::string const& aid) = 0;
};

class AlbumViewCell : public platform::ui::TableViewCell, public AlbumViewDelegate {
 public:
  static constexpr int kTilesPerRow = 8;

  // The row (of the grid's width and 160 points high) with its 8 tiles hidden.
  explicit AlbumViewCell(platform::ui::Rect frame, std::shared_ptr<RandomSource> random = RandomSource::system());

  std::weak_ptr<AlbumViewCellDelegate> delegate;
  std::vector<std::shared_ptr<AlbumView>> const& albumViewArray() const { return tiles_; }

  // The tiles a row shows (shared by all album rows) and the orientation the rows are placed for: the
  // chooser sets both for the window's orientation.
  static void NumberOfViews(int count);
  static int numberOfViews();
  static void SetInterfaceOrientation(platform::ui::InterfaceOrientation orientation);
  static platform::ui::InterfaceOrientation interfaceOrientation();

  // Places the tiles: the first at the row's x + 10 (portrait) or + 50 (landscape), every 160 points.
  void adjustForOrientation();
  // The tiles a row of `width` shows whole (each draws 110 points wide) in `orientation`: the layout's 5
  // (portrait) or 6 (landscape) at its width and more, fewer in a narrower window, at least one.
  static int TilesThatFit(float width, platform::ui::InterfaceOrientation orientation);
  // Shows albums r * numberOfViews ... (r + 1) * numberOfViews - 1 that exist, in order.
  void setAlbums(std::vector<std::shared_ptr<Album>> const& albums, int row);
  void albumViewSelectionChanged(AlbumView& tile) override;

 private:
  void configure(std::shared_ptr<RandomSource> const& random);

  std::vector<std::shared_ptr<AlbumView>> tiles_;
};

class BackgroundImageView;

class BackgroundImageViewDelegate {
 public:
  virtual ~BackgroundImageViewDelegate() = default;
  virtual void BackgroundImageViewTouchEnded(BackgroundImageView& view) = 0;
};

// The chooser's backdrop: an image view that takes taps and passes them on.
class BackgroundImageView : public platform::ui::ImageView {
 public:
  explicit BackgroundImageView(platform::ui::Rect frame = platform::ui::Rect(),
                               platform::ui::Bitmap image = platform::ui::Bitmap());

  std::weak_ptr<BackgroundImageViewDelegate> delegate;

  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
};

}  // namespace lumavista
