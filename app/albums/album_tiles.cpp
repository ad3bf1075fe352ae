/*
 * Draws the tiles of an album grid, lays them out in rows and turns taps into selection changes. A
 * row starts with its tiles hidden; filling it hands albums to the tiles, which register as the
 * albums' delegates, pick a frame and compose a caption. A cover that arrives later comes back
 * through that delegate and is scaled and cropped to the frame. A tap travels from tile to row to
 * the row's own listener. Images, tile count and orientation are shared state, so count and
 * orientation have to be set before rows are filled.
 */
#include "app/albums/album_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/albums/image_scaling_extras.h"
#include "app/albums/text_shortening.h"
#include "platform/ui/bundle_images.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"

namespace lumavista {

using namespace platform::ui;

namespace {

struct FrameRow {
  char const* image;
  Rect internal;
};
// The order matters: index 0 is what drawRect uses for a tile without a cover, and getRandomFrame
// compares the inner sizes, 80 x 60 for indices 0 to 2 and 60 x 80 for 3 and 4.
constexpr FrameRow kFrames[AlbumView::kFrameCount] = {
    {"frame1.png", Rect(17, 26, 80, 60)}, {"frame2.png", Rect(17, 26, 80, 60)}, {"frame3.png", Rect(15, 26, 80, 60)},
    {"frame4.png", Rect(25, 17, 60, 80)}, {"frame5.png", Rect(25, 17, 60, 80)},
};

constexpr Color kSelectedTextColor{0.21f, 0.45f, 0.69f, 1.0f};

struct AlbumTileImages {
  std::array<AlbumFrame, AlbumView::kFrameCount> frames;
  // The flag, not the bitmap, records that loading was done, so an image that came back empty is
  // not read again at the next draw.
  bool frames_loaded = false;
  Bitmap select;
  bool select_loaded = false;
};

AlbumTileImages& SharedImages() {
  static AlbumTileImages images;
  return images;
}

// The part of `image` inside `frame`, as an image of its own.
platform::Image Crop(const platform::Image& image, const ImageFrame& frame) {
  if (frame.x == 0 && frame.y == 0 && frame.width == image.width() && frame.height == image.height()) return image;
  // An empty fit yields an empty image. Otherwise the frame has to lie within the image, as the
  // copy below does no clipping.
  if (frame.width < 1 || frame.height < 1) return {};
  platform::PixelBuffer part(frame.width, frame.height);
  // Copied row by row because the part's rows are shorter than the source's; the length is in
  // bytes, 4 for a pixel.
  for (int32_t y = 0; y < frame.height; ++y)
    std::memcpy(part.Row(y), image.Row(frame.y + y) + frame.x, static_cast<size_t>(frame.width) * 4);
  return platform::Image(std::move(part));
}

int gTilesPerRow = 6;
InterfaceOrientation gRowOrientation = InterfaceOrientation::kLandscape;

}  // namespace

// --- AlbumView ---

AlbumView::AlbumView(Rect frame, std::shared_ptr<RandomSource> random) : View(frame), random_(std::move(random)) {}

// Assigning a fresh struct clears the loaded flags together with the bitmaps, so a tile that lives
// on loads them again at its next draw. A reference from frameArray or selectImage refers to this
// same object and sees empty bitmaps until then.
AlbumView::~AlbumView() { SharedImages() = AlbumTileImages{}; }

void AlbumView::initFrameArray() {
  AlbumTileImages& images = SharedImages();
  if (images.frames_loaded) return;
  for (int i = 0; i < kFrameCount; ++i) images.frames[i] = AlbumFrame{LoadBundleImage(kFrames[i].image), kFrames[i].internal};
  images.frames_loaded = true;
}

std::array<AlbumFrame, AlbumView::kFrameCount> const& AlbumView::frameArray() {
  initFrameArray();
  return SharedImages().frames;
}

Bitmap const& AlbumView::selectImage() {
  AlbumTileImages& images = SharedImages();
  if (!images.select_loaded) {
    images.select = LoadBundleImage("select.png");
    images.select_loaded = true;
  }
  return images.select;
}

Size AlbumView::getSize() { return Size{110.0f, 110.0f}; }

void AlbumView::updateOnAlbumChange() {
  if (!album) return;
  // Lets albumGotThumbnail fit the new album's cover even if this tile already fitted one for an
  // earlier album.
  thumbnail_generated_ = false;
  album->delegate = std::static_pointer_cast<AlbumView>(shared_from_this());
  if (!album->coverImage.empty()) getRandomFrame();
  if (album->ellipsisName) album->ellipsisName = ShortenWithEllipsis(*album->ellipsisName, kLongestName, kShortenedName);
  // An album shown as "Holiday" with 12 pictures gives " Holiday (12)", with the leading space; a
  // missing name leaves just the count.
  name_with_count_.assign(1, ' ');
  name_with_count_.append(album->ellipsisName.value_or(std::string()));
  name_with_count_.append(" (").append(std::to_string(album->pictureCount)).append(")");
  setNeedsDisplay();
}

// Draws numbers until one lands on a frame of the cover's shape, refusing index 0. A 300 x 200
// cover gets 1 or 2, a 200 x 300 one gets 3 or 4, and a square one 1 to 4. The album must be set,
// as it is used unchecked.
void AlbumView::getRandomFrame() {
  frame_index_ = -1;
  initFrameArray();
  const float w = static_cast<float>(album->coverImage.width());
  const float h = static_cast<float>(album->coverImage.height());
  for (;;) {
    const int k = static_cast<int>(random_->next32() % kFrameCount);
    const Size inner = kFrames[k].internal.size;
    const bool fits = (w >= h && inner.width >= inner.height) || (w <= h && inner.width <= inner.height);
    if (k >= 1 && fits) {
      frame_index_ = k;
      return;
    }
  }
}

void AlbumView::albumSelectionChanged(Album&) { setNeedsDisplay(); }

void AlbumView::albumGotThumbnail(Album& cover_album) {
  // An album handed over earlier may still report here, so the cover has to belong to the album
  // now shown. The flag keeps a repeated notice from scaling the scaled cover again.
  if (cover_album.coverImage.empty() || thumbnail_generated_ || album.get() != &cover_album) return;
  getRandomFrame();
  thumbnail_generated_ = true;
  // A 400 x 200 cover for an 80 x 60 rectangle ends up 80 x 40 after the crop, which drawRect then
  // centres.
  const Size inner = kFrames[frame_index_].internal.size;
  const FittedImage fitted = imageByScalingProportionallyToSize(
      album->coverImage, platform::ImageSize{static_cast<int32_t>(inner.width), static_cast<int32_t>(inner.height)});
  // Only the picture: the bands the fit leaves around it are no part of the cover.
  if (!fitted.image.empty()) album->coverImage = Crop(fitted.image, fitted.content);
  setNeedsDisplay();
}

void AlbumView::touchesBegan(TouchSet const&, TouchEvent const*) {}

void AlbumView::touchesEnded(TouchSet const&, TouchEvent const*) {
  if (!album) return;
  // Holds the tile until the end: the album's and the row's handlers run from here and might
  // release it.
  const auto keep = weak_from_this().lock();
  album->isSelected = !album->isSelected;
  album->updateOnSelectChange();
  if (delegate != nullptr) delegate->albumViewSelectionChanged(*this);
}

void AlbumView::drawRect(cairo_t* cr, Rect) {
  if (!album) return;
  const bool has_cover = !album->coverImage.empty();
  const AlbumFrame& frame = frameArray()[has_cover && frame_index_ >= 0 ? frame_index_ : 0];
  drawBitmap(cr, frame.image, Point{});
  if (has_cover) {
    // An 80 x 40 cover in the rectangle at (17, 26) sized 80 x 60 has the middle (57, 56) and is
    // drawn at (17, 36).
    const Rect inner = frame.internalRect;
    const Size cover{static_cast<float>(album->coverImage.width()), static_cast<float>(album->coverImage.height())};
    // A cover not fitted yet (it came before the tile took the album over) is fitted while drawing.
    const Rect at = cover.width > inner.width() || cover.height > inner.height()
                        ? aspectFitRect(cover, inner)
                        : Rect(inner.midX() - cover.width / 2.0f, inner.midY() - cover.height / 2.0f, cover.width, cover.height);
    drawImage(cr, album->coverImage, at);
  }
  Color text = Color::black();
  if (album->isSelected) {
    const Bitmap& mark = selectImage();
    drawBitmap(cr, mark, Point{frame.image.size().width - mark.size().width - 10.0f, 10.0f});
    text = kSelectedTextColor;
  }
  drawText(cr, name_with_count_, Font::system(14.0f), Rect(0, 115, 110, 40), text, LineBreak::kTailTruncation,
           TextAlignment::kCenter);
}

// --- AlbumViewCell ---

AlbumViewCell::AlbumViewCell(Rect frame, std::shared_ptr<RandomSource> random) {
  setFrame(frame);
  configure(random);
}

void AlbumViewCell::configure(std::shared_ptr<RandomSource> const& random) {
  const float x = frame().x();
  for (int i = 0; i < kTilesPerRow; ++i) {
    auto tile = std::make_shared<AlbumView>(Rect(x + 50.0f + 160.0f * static_cast<float>(i), 5, 150, 160), random);
    tile->setBackgroundColor(Color::clear());
    tile->delegate = this;
    tile->setHidden(true);
    addSubview(tile);
    tiles_.push_back(std::move(tile));
  }
}

void AlbumViewCell::NumberOfViews(int count) { gTilesPerRow = count; }
int AlbumViewCell::numberOfViews() { return gTilesPerRow; }
void AlbumViewCell::SetInterfaceOrientation(InterfaceOrientation orientation) { gRowOrientation = orientation; }
InterfaceOrientation AlbumViewCell::interfaceOrientation() { return gRowOrientation; }

namespace {
constexpr float kTileStep = 160.0f;
constexpr float kTileDrawnWidth = 110.0f;
float FirstTileX(InterfaceOrientation orientation) { return isPortrait(orientation) ? 10.0f : 50.0f; }
}  // namespace

int AlbumViewCell::TilesThatFit(float width, InterfaceOrientation orientation) {
  // The last tile needs just its drawn 110 points, not a whole step. Landscape at 1024: 1024 - 50
  // - 110 = 864, 864 / 160 gives 5, plus the first makes 6. Portrait at 768 leaves 648, so 4 + 1 =
  // 5.
  const float room = width - FirstTileX(orientation) - kTileDrawnWidth;
  const int fit = room < 0.0f ? 1 : 1 + static_cast<int>(std::floor(room / kTileStep));
  return std::clamp(fit, 1, isPortrait(orientation) ? 5 : 6);
}

void AlbumViewCell::adjustForOrientation() {
  const float first = frame().x() + FirstTileX(gRowOrientation);
  for (size_t i = 0; i < tiles_.size(); ++i)
    tiles_[i]->setFrame(Rect(first + kTileStep * static_cast<float>(i), 5, 150, 160));
}

void AlbumViewCell::setAlbums(std::vector<std::shared_ptr<Album>> const& albums, int row) {
  adjustForOrientation();
  const int per_row = gTilesPerRow;
  // The row must be checked before the cast below, where a negative one would turn into a huge
  // index.
  if (per_row < 1 || row < 0) return;
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(per_row);
  // With 6 in a row, row 2 covers albums 12 to 17. Tiles past the end of the list are left as they
  // were, so the method counts on a fresh row whose tiles are hidden.
  for (size_t i = first; i < first + static_cast<size_t>(per_row) && i < albums.size(); ++i) {
    const size_t slot = i - first;
    if (slot >= tiles_.size()) break;
    AlbumView& tile = *tiles_[slot];
    tile.album = albums[i];
    tile.updateOnAlbumChange();
    tile.setHidden(false);
  }
}

void AlbumViewCell::albumViewSelectionChanged(AlbumView& tile) {
  const std::shared_ptr<AlbumViewCellDelegate> listener = delegate.lock();
  // An album without an id is reported with an empty string, so the listener is still told.
  if (listener && tile.album) listener->AlbumViewCellSelectionChange(tile.album->aid.value_or(""));
}

// --- BackgroundImageView ---

BackgroundImageView::BackgroundImageView(Rect frame, Bitmap image) : ImageView(frame, std::move(image)) {
  setUserInteractionEnabled(true);
}

void BackgroundImageView::touchesBegan(TouchSet const&, TouchEvent const*) {}

void BackgroundImageView::touchesEnded(TouchSet const&, TouchEvent const*) {
  if (const std::shared_ptr<BackgroundImageViewDelegate> listener = delegate.lock()) listener->BackgroundImageViewTouchEnded(*this);
}

}  // namespace lumavista
