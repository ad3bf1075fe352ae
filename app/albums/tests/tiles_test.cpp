// The chooser's tiles: which albums and photos a row shows, the frame drawn for each cover's shape from
// a scripted random source, the cover fitted into it, the shortened names, the selection and removal
// taps, the empty photo mount, and a picture of a grid (tiles_grid.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/albums/album_tiles.h"
#include "app/albums/image_scaling_extras.h"
#include "app/albums/photo_tiles.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/bundle_images.h"
#include "platform/ui/window.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using namespace platform::ui;

// Answers the numbers it was given, then 0, 1, 2, ... (so every frame comes round).
struct ScriptedRandom : RandomSource {
  explicit ScriptedRandom(std::deque<uint32_t> numbers) : numbers(std::move(numbers)) {}
  uint32_t next32() override {
    if (numbers.empty()) return after++;
    const uint32_t n = numbers.front();
    numbers.pop_front();
    ++drawn;
    return n;
  }
  std::deque<uint32_t> numbers;
  int drawn = 0;
  uint32_t after = 0;
};

struct TileRecorder : AlbumViewCellDelegate, PictureViewCellDelegate {
  std::vector<std::string> heard;
  void AlbumViewCellSelectionChange(std::string const& aid) override { heard.push_back("album " + aid); }
  void PictureViewCellPictureRemoved(std::string const& pid) override { heard.push_back("photo " + pid); }
};

// A photograph-like image: a diagonal colour ramp.
platform::Image Photo(int32_t width, int32_t height) {
  platform::PixelBuffer pixels(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(40 + 200 * x / width), static_cast<uint8_t>(60 + 150 * y / height), 140);
  return platform::Image(std::move(pixels));
}

std::shared_ptr<Album> MakeAlbum(int number, std::string name, platform::Image cover = {}) {
  auto album = std::make_shared<Album>();
  album->aid = "a" + std::to_string(number);
  album->name = name;
  album->ellipsisName = std::move(name);
  album->pictureCount = number * 3;
  album->coverImage = std::move(cover);
  return album;
}

std::vector<std::shared_ptr<Album>> Albums(int count) {
  std::vector<std::shared_ptr<Album>> albums;
  for (int i = 0; i < count; ++i) albums.push_back(MakeAlbum(i, "Album " + std::to_string(i)));
  return albums;
}

class TilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AlbumViewCell::NumberOfViews(6);
    AlbumViewCell::SetInterfaceOrientation(InterfaceOrientation::kLandscape);
    PictureViewCell::NumberOfViews(4);
  }
  void TearDown() override { SetUp(); }

  std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>(std::deque<uint32_t>{});
  std::shared_ptr<TileRecorder> recorder = std::make_shared<TileRecorder>();
};

std::vector<std::string> ShownAids(AlbumViewCell const& row) {
  std::vector<std::string> shown;
  for (const auto& tile : row.albumViewArray())
    shown.push_back(tile->hidden() ? "-" : tile->album->aid.value_or("?"));
  return shown;
}

TEST_F(TilesTest, AlbumRowsShowTheirShareOfTheAlbums) {
  const auto albums = Albums(13);
  AlbumViewCell::NumberOfViews(5);
  AlbumViewCell::SetInterfaceOrientation(InterfaceOrientation::kPortrait);
  auto row1 = std::make_shared<AlbumViewCell>(Rect(0, 0, 768, 160), random);
  ASSERT_EQ(row1->albumViewArray().size(), 8u);
  row1->setAlbums(albums, 1);
  EXPECT_EQ(ShownAids(*row1), (std::vector<std::string>{"a5", "a6", "a7", "a8", "a9", "-", "-", "-"}));
  auto row2 = std::make_shared<AlbumViewCell>(Rect(0, 0, 768, 160), random);
  row2->setAlbums(albums, 2);
  EXPECT_EQ(ShownAids(*row2), (std::vector<std::string>{"a10", "a11", "a12", "-", "-", "-", "-", "-"}));
  // Portrait: from x 10 every 160.
  EXPECT_EQ(row1->albumViewArray()[0]->frame(), Rect(10, 5, 150, 160));
  EXPECT_EQ(row1->albumViewArray()[4]->frame(), Rect(650, 5, 150, 160));

  AlbumViewCell::NumberOfViews(6);
  AlbumViewCell::SetInterfaceOrientation(InterfaceOrientation::kLandscape);
  auto landscape = std::make_shared<AlbumViewCell>(Rect(0, 0, 1024, 160), random);
  landscape->setAlbums(albums, 2);
  EXPECT_EQ(ShownAids(*landscape), (std::vector<std::string>{"a12", "-", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(landscape->albumViewArray()[0]->frame(), Rect(50, 5, 150, 160));
  EXPECT_EQ(landscape->albumViewArray()[5]->frame(), Rect(850, 5, 150, 160));
}

TEST_F(TilesTest, PhotoRowsShowTheirShareOfThePhotos) {
  std::vector<std::shared_ptr<Picture>> pictures;
  for (int i = 0; i < 7; ++i) {
    pictures.push_back(std::make_shared<Picture>());
    pictures.back()->pid = std::to_string(i + 1);
  }
  PictureViewCell::NumberOfViews(3);
  auto row = std::make_shared<PictureViewCell>(Rect(0, 0, 768, 140));
  row->setPictures(pictures, 2);
  ASSERT_EQ(row->picsViewArray().size(), 4u);
  EXPECT_EQ(row->picsViewArray()[0]->picture->pid, "7");
  EXPECT_FALSE(row->picsViewArray()[0]->hidden());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(row->picsViewArray()[i]->hidden());
  // Filling the row again empties the tiles first.
  PictureViewCell::NumberOfViews(4);
  row->setPictures(pictures, 1);
  EXPECT_EQ(row->picsViewArray()[2]->picture->pid, "7");
  EXPECT_TRUE(row->picsViewArray()[3]->hidden());
  EXPECT_EQ(row->picsViewArray()[3]->picture, nullptr);
  EXPECT_EQ(row->picsViewArray()[3]->frame(), Rect(405, 0, 135, 140));
}

TEST_F(TilesTest, CoversGetAFrameOfTheirShapeAndAreFittedIntoIt) {
  struct Case {
    int32_t width, height;
    std::deque<uint32_t> script;  // the numbers drawn
    int frame;                    // the frame taken
    int32_t fitted_width, fitted_height;
  };
  const Case cases[] = {
      // Landscape: frame 1 (index 0) is never drawn for a cover, the portrait frames do not fit.
      {640, 480, {0, 3, 9, 2}, 2, 80, 60},   // 0 refused, 3 portrait, 9 % 5 = 4 portrait, 2 taken
      {640, 480, {5, 1}, 1, 80, 60},         // 5 % 5 = 0 refused
      // Portrait.
      {480, 640, {1, 2, 4}, 4, 60, 80},
      {480, 640, {3}, 3, 60, 80},
      // Square: any of frames 2 to 5, fitted whole into the frame's inner rectangle.
      {400, 400, {3}, 3, 60, 60},
      {400, 400, {1}, 1, 60, 60},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<ScriptedRandom>(c.script);
    auto tile = std::make_shared<AlbumView>(Rect(0, 0, 150, 160), script);
    tile->album = MakeAlbum(1, "Cover");
    tile->updateOnAlbumChange();
    EXPECT_EQ(tile->albumFrame(), nullptr);
    tile->album->coverImage = Photo(c.width, c.height);
    tile->albumGotThumbnail(*tile->album);
    EXPECT_EQ(tile->albumFrameIndex(), c.frame) << c.width << " x " << c.height;
    EXPECT_EQ(script->drawn, static_cast<int>(c.script.size()));
    EXPECT_TRUE(tile->isThumbnailGenerated());
    EXPECT_EQ(tile->album->coverImage.width(), c.fitted_width);
    EXPECT_EQ(tile->album->coverImage.height(), c.fitted_height);
    // Once fitted, a second notice changes nothing.
    tile->albumGotThumbnail(*tile->album);
    EXPECT_EQ(tile->album->coverImage.width(), c.fitted_width);
  }
  EXPECT_EQ(AlbumView::frameArray()[2].internalRect, Rect(15, 26, 80, 60));
  EXPECT_EQ(AlbumView::frameArray()[4].internalRect, Rect(25, 17, 60, 80));
  EXPECT_EQ(AlbumView::getSize(), (Size{110, 110}));
}

TEST_F(TilesTest, AlbumNamesAreShortenedAndCounted) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"Seventeen letters", " Seventeen letters (3)"},
      {"Eighteen letters!!", " Eighteen letters!!\u2026 (3)"},
      {"A name of thirty-two characters.", " A name of thirty-t\u2026 (3)"},
      {"\xC3\x89t\xC3\xA9 \xC3\xA0 la montagne 2011", " \xC3\x89t\xC3\xA9 \xC3\xA0 la montagne \u2026 (3)"},
  };
  for (const Case& c : cases) {
    auto tile = std::make_shared<AlbumView>(Rect(0, 0, 150, 160), random);
    tile->album = MakeAlbum(1, c.name);
    tile->updateOnAlbumChange();
    EXPECT_EQ(tile->albumNameWithPicsCount(), c.shown);
    EXPECT_EQ(tile->album->name, c.name);  // the album's own name stays
  }
}

TEST_F(TilesTest, TappingAnAlbumTwiceSelectsAndDeselectsItWithTwoNotices) {
  widget_test::Screen screen({1024, 200});
  auto row = std::make_shared<AlbumViewCell>(Rect(0, 0, 1024, 160), random);
  row->delegate = recorder;
  screen.root->addSubview(row);
  const auto albums = Albums(3);
  row->setAlbums(albums, 0);
  screen.tap({50 + 160 + 40, 60});
  EXPECT_TRUE(albums[1]->isSelected);
  screen.tap({50 + 160 + 40, 60});
  EXPECT_FALSE(albums[1]->isSelected);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"album a1", "album a1"}));
  // A hidden tile takes no tap.
  screen.tap({50 + 160 * 4 + 40, 60});
  EXPECT_EQ(recorder->heard.size(), 2u);
}

TEST_F(TilesTest, TappingAPhotoAsksForItsRemoval) {
  widget_test::Screen screen({560, 160});
  auto row = std::make_shared<PictureViewCell>(Rect(0, 0, 540, 140));
  row->delegate = recorder;
  screen.root->addSubview(row);
  std::vector<std::shared_ptr<Picture>> pictures{std::make_shared<Picture>(), std::make_shared<Picture>()};
  pictures[0]->pid = "8";
  pictures[1]->pid = "9";
  row->setPictures(pictures, 0);
  screen.tap({135 + 60, 70});
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"photo 9"});
  EXPECT_FALSE(pictures[1]->isSelected);
}

TEST_F(TilesTest, AnEmptyPhotoTileDrawsA110PointMountWithTheMark) {
  widget_test::Screen screen({135, 140});
  screen.root->setBackgroundColor(Color::black());
  auto tile = std::make_shared<PictureView>(Rect(0, 0, 135, 140));
  tile->picture = std::make_shared<Picture>();
  tile->updateOnPictureChange();
  screen.root->addSubview(tile);
  // 100 x 100 centred in 135 x 140, 5 more on each side: (12.5, 15) to (122.5, 125).
  EXPECT_EQ(tile->mountRect({135, 140}), Rect(12.5f, 15, 110, 110));
  EXPECT_EQ(screen.pixel(67, 120), 0xFFFFFFu);  // inside the mount
  EXPECT_EQ(screen.pixel(30, 60), 0xFFFFFFu);
  EXPECT_EQ(screen.pixel(5, 70), 0x000000u);    // outside it
  EXPECT_EQ(screen.pixel(67, 130), 0x000000u);
  EXPECT_NE(screen.pixel(67, 15), 0xFFFFFFu);   // the grey outline
  // The mark centred on the top-right corner (117.5, 20) of the photo's place.
  EXPECT_NE(screen.pixel(117, 20), 0xFFFFFFu);
  EXPECT_EQ(tile->photoRect({135, 140}), Rect(17.5f, 20, 100, 100));
}

// A photo whose file cannot be read is marked (grey, crossed out), not left a plain white tile.
TEST_F(TilesTest, APhotoThatCannotBeOpenedIsMarked) {
  widget_test::Screen screen({135, 140});
  auto tile = std::make_shared<PictureView>(Rect(0, 0, 135, 140));
  tile->picture = std::make_shared<Picture>();
  tile->picture->URL = "/nonexistent/gone.jpg";
  tile->picture->cannotBeOpened = true;
  tile->updateOnPictureChange();
  screen.root->addSubview(tile);
  EXPECT_NE(screen.pixel(30, 60), 0xFFFFFFu);  // the grey photo
  const uint32_t centre = screen.pixel(67, 70);  // on the cross
  EXPECT_GT((centre >> 16) & 0xFF, (centre & 0xFF) + 60);
}

// The crossed-out tile says why: "Missing" for a file that is gone, "Can't read" for one that is there but
// cannot be read; the words are drawn in the grey place's foot, under the cross, and the tile has no
// selection mark.
TEST_F(TilesTest, ACrossedOutPhotoSaysWhetherItIsMissingOrCannotBeRead) {
  auto picture = std::make_shared<Picture>();
  EXPECT_EQ(PictureView::cannotBeOpenedText(*picture), "");
  // The dark pixels of the foot of the photo's place (17.5, 20, 100, 100), below the cross.
  const auto foot = [](widget_test::Screen& screen) {
    std::vector<uint32_t> dark;
    for (int y = 99; y < 120; ++y)
      for (int x = 18; x < 117; ++x) dark.push_back(screen.pixel(x, y) < 0x606060u ? 1u : 0u);
    return dark;
  };
  std::vector<std::vector<uint32_t>> drawn;
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    picture->cannotBeOpened = true;
    picture->fileMissing = missing;
    EXPECT_EQ(PictureView::cannotBeOpenedText(*picture), missing ? "Missing" : "Can't read");
    widget_test::Screen screen({135, 140});
    auto tile = std::make_shared<PictureView>(Rect(0, 0, 135, 140));
    tile->picture = picture;
    tile->updateOnPictureChange();
    screen.root->addSubview(tile);
    drawn.push_back(foot(screen));
    EXPECT_GT(std::count(drawn.back().begin(), drawn.back().end(), 1u), 40) << "no words in the foot";
    EXPECT_EQ(screen.pixel(125, 12), 0xFFFFFFu) << "a selection mark";
    screen.save(missing ? "photo-tile-missing.png" : "photo-tile-cannot-read.png");
  }
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(TilesTest, PictureOfATileGrid) {
  // Two album rows (landscape, six to a row) over covers of every shape, then a row of device photos.
  widget_test::Screen screen({1024, 500});
  screen.root->setBackgroundColor(Color::rgb255(232, 228, 220));
  auto choices = std::make_shared<ScriptedRandom>(std::deque<uint32_t>{2, 3, 1, 4, 2, 3, 4, 1});
  const std::vector<std::pair<std::string, std::pair<int, int>>> albums_made = {
      {"Summer in Provence", {640, 480}}, {"Grandma's 90th", {480, 640}}, {"Harbour", {1024, 683}},
      {"Snow", {0, 0}},                   {"Portraits of the family, 2010", {600, 800}}, {"Garden", {700, 700}},
      {"Road trip", {800, 533}},          {"Étés à la montagne", {480, 640}}};
  std::vector<std::shared_ptr<Album>> albums;
  for (size_t i = 0; i < albums_made.size(); ++i) {
    const auto& [name, size] = albums_made[i];
    albums.push_back(MakeAlbum(static_cast<int>(i) + 1, name));
    albums.back()->isSelected = i == 1 || i == 5;
  }
  for (int r = 0; r < 2; ++r) {
    auto row = std::make_shared<AlbumViewCell>(Rect(0, 10 + 160 * r, 1024, 160), choices);
    row->setBackgroundColor(Color::clear());
    row->setShowsSelection(false);
    screen.root->addSubview(row);
    row->setAlbums(albums, r);
  }
  // The covers arrive after the tiles took the albums over.
  for (size_t i = 0; i < albums.size(); ++i) {
    const auto& size = albums_made[i].second;
    if (size.first == 0) continue;
    albums[i]->coverImage = Photo(size.first, size.second);
    albums[i]->notifyDelegateOnCoverImageChange();
  }
  std::vector<std::shared_ptr<Picture>> pictures;
  for (const char* name : {"coffee.png", "rocket.jpg", "chelsea.png"}) {
    auto picture = std::make_shared<Picture>();
    picture->pid = name;
    const platform::Image photo = platform::DecodeImageFile(std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources/demo" / name);
    picture->setImageData(std::make_shared<const std::vector<uint8_t>>(platform::EncodePng(imageByScalingProportionallyToSizeOne(photo))));
    pictures.push_back(picture);
  }
  pictures.push_back(std::make_shared<Picture>());  // not loaded yet
  auto photos = std::make_shared<PictureViewCell>(Rect(0, 340, 1024, 140));
  photos->setBackgroundColor(Color::clear());
  photos->setShowsSelection(false);
  screen.root->addSubview(photos);
  photos->setPictures(pictures, 0);
  screen.save("tiles_grid.png");
  EXPECT_EQ(albums[0]->coverImage.width(), 80);
  EXPECT_EQ(albums[1]->coverImage.height(), 80);
}

}  // namespace
}  // namespace lumavista
