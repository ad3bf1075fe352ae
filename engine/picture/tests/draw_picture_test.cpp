#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/media/colour/wet_paint_display.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/display/tile_rasterizer.h"
#include "engine/picture/tests/tiled_picture.h"
#include "engine/picture/tests/view_fixture.h"
#include "engine/picture/tiles/tile_manager.h"

namespace {

class DrawPicture : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    c = GradientCanvas(768, 1024);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_edit_window(c, false, nullptr));
    area = c->GetEditArea();
    ASSERT_NE(area, nullptr);
  }

  // The delivered bands must tile `expected` (window coordinates) top to bottom in whole rows, each
  // pixel the canvas pixel shown there without its mask byte.
  void ExpectBandsCover(const Rect& expected) {
    int next_top = expected.top;
    for (const Band& b : bands) {
      ASSERT_EQ(b.rect.x, expected.left);
      ASSERT_EQ(b.rect.y, next_top);
      ASSERT_EQ(b.rect.width, expected.right - expected.left);
      ASSERT_EQ(b.pixels.width(), expected.right - expected.left);
      ASSERT_EQ(b.pixels.height(), static_cast<int>(b.rect.height));
      for (int y = 0; y < b.pixels.height(); ++y)
        for (int x = 0; x < b.pixels.width(); ++x)
          ASSERT_EQ(b.pixels.Row(y)[x], Gradient(next_top + y, expected.left + x) & 0x00FFFFFF)
              << "window (" << expected.left + x << ", " << next_top + y << ")";
      next_top += static_cast<int>(b.rect.height);
    }
    EXPECT_EQ(next_top, expected.bottom);
  }

  // What a band covering `band` (window coordinates) must show under the canvas's transforms: the window
  // background everywhere, the tiles drawn over it with their words unchanged (the checkerboard for a hidden
  // canvas), then every word's mask byte dropped.
  static std::vector<UInt32> FillCopyMask(const canvas& c, const Rect& band) {
    static const display_fixture::TiledPicture pic(1024, 768, [](int column, int row, int x, int y) {
      return Gradient(row * 240 + y, column * 240 + x);
    });
    const int w = band.right - band.left, h = band.bottom - band.top;
    std::vector<UInt32> out(static_cast<size_t>(w) * h, window_background_color);
    const bool hidden = (c.attributes & kCruiserHidden) != 0;
    display_fixture::DrawTiles(pic, c.transforms, band, hidden ? kRasterizeTileCheckerboard : kRasterizeTilePixels,
                               out.data());
    for (UInt32& word : out) word &= 0x00FFFFFF;
    return out;
  }

  canvas* c = nullptr;
  TnvlEditArea* area = nullptr;
};

TEST_F(DrawPicture, TheWholeViewArrivesAsTheCanvasPixelsWithoutMaskBytes) {
  EXPECT_EQ(canvas::main_buffer, c);
  EXPECT_EQ(TnvlEditArea::GetCurrent(), area);
  const Rect& w = area->GetWindowRect();
  EXPECT_EQ(w.right - w.left, 1024);
  EXPECT_EQ(w.bottom - w.top, 768);

  EXPECT_FALSE(draw_picture(*area, nullptr));
  ASSERT_EQ(bands.size(), 1u);
  ExpectBandsCover(Rect{0, 0, 768, 1024});
  EXPECT_EQ(dozov_iCgImageValid, 1);
  EXPECT_EQ(dozov_gDrawPictureInProgress, 0);
  EXPECT_EQ(span_buffer_size, 1024 * 768);
  // The band is a view borrowed from the window buffer, not an image that keeps its pixels.
  EXPECT_TRUE(dozov_CgImage.borrowed());
  EXPECT_EQ(dozov_CgImage.Row(0), span_buffer);
}

TEST_F(DrawPicture, ASmallFirstDrawSizesTheBufferAndLaterDrawsComeInWholeBands) {
  Rect first{0, 0, 50, 100};
  EXPECT_FALSE(draw_picture(*area, &first));
  ASSERT_EQ(bands.size(), 1u);
  // Window bounds of a picture rectangle reach one pixel beyond it.
  ExpectBandsCover(Rect{0, 0, 51, 101});
  const SInt32 size = span_buffer_size;
  EXPECT_EQ(size, 51 * 101);

  bands.clear();
  Rect second{200, 300, 300, 500};
  EXPECT_FALSE(draw_picture(*area, &second));
  EXPECT_EQ(span_buffer_size, size);  // the buffer is kept
  ASSERT_EQ(bands.size(), 5u);        // 25, 25, 25, 25 and 1 rows
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bands[i].rect.height, 25.0f);
  ExpectBandsCover(Rect{200, 300, 301, 501});
}

TEST_F(DrawPicture, ADrawWiderThanTheBufferGetsALargerBuffer) {
  Rect tiny{0, 0, 4, 9};
  EXPECT_FALSE(draw_picture(*area, &tiny));
  EXPECT_EQ(span_buffer_size, 10 * 5);
  bands.clear();
  EXPECT_FALSE(draw_picture(*area, nullptr));  // one row is wider than the whole buffer
  EXPECT_GE(span_buffer_size, 1024);
  ExpectBandsCover(Rect{0, 0, 768, 1024});
}

TEST_F(DrawPicture, ARectangleOutsideTheViewDrawsNothing) {
  Rect outside{-300, -300, -200, -200};
  EXPECT_FALSE(draw_picture(*area, &outside));
  EXPECT_TRUE(bands.empty());
  EXPECT_EQ(span_buffer_memory_allocated, 0);
}

TEST_F(DrawPicture, ARefusedWindowBufferDrawsNothingAndIsTriedAgain) {
  allocation_limit = blocks.size();
  EXPECT_FALSE(draw_picture(*area, nullptr));
  EXPECT_TRUE(bands.empty());
  allocation_limit = SIZE_MAX;
  EXPECT_FALSE(draw_picture(*area, nullptr));
  EXPECT_EQ(bands.size(), 1u);
}

// A window buffer of the whole view refused (the application's memory is short) does not lose the draw: it
// comes in bands of as many rows as a granted block holds, with the pixels of the whole-view draw, and so
// does the kept image of the finished painting. Only when not even one row is granted is nothing drawn.
TEST_F(DrawPicture, ARefusedWholeViewBufferDrawsTheSamePixelsInBands) {
  struct Case {
    const char* granted;
    size_t largest_block;  // bytes
    int band_rows;         // 0: nothing drawn
  };
  const Case cases[] = {
      {"the whole view", SIZE_MAX, 768},
      {"a little less than the whole view", 4 * 1024 * 767, 384},
      {"a quarter of the view", 4 * 1024 * 192, 192},
      {"three rows", 4 * 1024 * 3 + 100, 3},
      {"one row", 4 * 1024, 1},
      {"less than a row", 4 * 1024 - 4, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.granted);
    ForgetDisplay();
    bands.clear();
    largest_block = k.largest_block;
    EXPECT_FALSE(draw_picture(*area, nullptr));
    if (k.band_rows == 0) {
      EXPECT_TRUE(bands.empty());
      EXPECT_EQ(span_buffer_memory_allocated, 0);
      continue;
    }
    EXPECT_EQ(span_buffer_size, 1024 * k.band_rows);
    ASSERT_EQ(bands.size(), static_cast<size_t>((768 + k.band_rows - 1) / k.band_rows));
    EXPECT_EQ(bands[0].rect.height, static_cast<float>(k.band_rows));
    ExpectBandsCover(Rect{0, 0, 768, 1024});

    dozov_DontUpdateApplication = 1;
    EXPECT_FALSE(draw_picture(*area, nullptr));
    dozov_DontUpdateApplication = 0;
    ASSERT_EQ(dozov_iCgImageCopyValid, 1);
    ASSERT_EQ(dozov_CgImageCopy.width(), 1024);
    ASSERT_EQ(dozov_CgImageCopy.height(), 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        ASSERT_EQ(dozov_CgImageCopy.Pixel(x, y), Gradient(y, x) & 0x00FFFFFF) << x << ", " << y;
  }
}

// With no one to show it to (no update callback) a draw takes no window buffer and draws nothing, the
// progress it would have carried goes to the progress callback, and the finished painting is still kept
// whole, rendered without one.
TEST_F(DrawPicture, WithNoViewShownOnlyTheFinishedPaintingIsRenderedAndNoWindowBufferIsTaken) {
  static std::vector<float> told;
  told.clear();
  dozovUpdatePaintView = nullptr;
  dozovSetProgress = [](float p) { told.push_back(p); };
  gnPasses = 3, gnLoops = 2, gnSeeds = 4, gnPass = 1, gnLoop = 0, gnSeed = 1;
  gShownProgress = 0.0f;
  const size_t taken = blocks.size();
  EXPECT_FALSE(draw_picture(*area, nullptr));
  dozovSetProgress = nullptr;
  EXPECT_EQ(told, std::vector<float>{9.0f / 24.0f});
  EXPECT_EQ(span_buffer_memory_allocated, 0);
  EXPECT_EQ(dozov_iCgImageValid, 0);
  dozov_DontUpdateApplication = 1;
  EXPECT_FALSE(draw_picture(*area, nullptr));
  dozov_DontUpdateApplication = 0;
  EXPECT_EQ(blocks.size(), taken);
  EXPECT_EQ(span_buffer_memory_allocated, 0);
  ASSERT_EQ(dozov_iCgImageCopyValid, 1);
  ASSERT_EQ(dozov_CgImageCopy.width(), 1024);
  ASSERT_EQ(dozov_CgImageCopy.height(), 768);
  for (int y = 0; y < 768; y += 3)
    for (int x = 0; x < 1024; x += 5)
      ASSERT_EQ(dozov_CgImageCopy.Pixel(x, y), Gradient(y, x) & 0x00FFFFFF) << x << ", " << y;
}

TEST_F(DrawPicture, TheFinishedPaintingIsKeptAsItsOwnCopyOfTheWholeView) {
  Rect first{0, 0, 50, 100};
  draw_picture(*area, &first);  // a small buffer: the final redraw comes in many bands
  bands.clear();
  dozov_DontUpdateApplication = 1;
  update_canvas(*area);
  EXPECT_TRUE(bands.empty());
  ASSERT_EQ(dozov_iCgImageCopyValid, 1);
  ASSERT_EQ(dozov_CgImageCopy.width(), 1024);
  ASSERT_EQ(dozov_CgImageCopy.height(), 768);
  EXPECT_FALSE(dozov_CgImageCopy.borrowed());  // its own pixels
  // Overwriting the window buffer leaves the kept image as it was.
  std::fill_n(span_buffer, span_buffer_size, 0x00123456u);
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x += 5)
      ASSERT_EQ(dozov_CgImageCopy.Pixel(x, y), Gradient(y, x) & 0x00FFFFFF) << x << ", " << y;
}

TEST_F(DrawPicture, AHiddenCanvasShowsTheCheckerboard) {
  c->attributes |= kCruiserHidden;
  draw_picture(*area, nullptr);
  ASSERT_EQ(bands.size(), 1u);
  const platform::PixelBuffer& p = bands[0].pixels;
  EXPECT_EQ(p.Row(0)[0], kCheckerDark);
  EXPECT_EQ(p.Row(0)[8], kCheckerLight);
  EXPECT_EQ(p.Row(8)[8], kCheckerDark);
  EXPECT_EQ(p.Row(9)[3], kCheckerLight);
}

TEST_F(DrawPicture, WindowPixelsBesideTheCanvasShowTheBackground) {
  // A window rectangle 41 columns wide over the canvas's right edge (column 1024), 10 rows deep: 410 words,
  // not a whole number of vector steps. Left of the edge the canvas, right of it the window background.
  const Rect window{3, 1000, 13, 1041};
  std::vector<UInt32> buffer(410, 0xDEADBEEF);
  EXPECT_FALSE(c->Image(buffer.data(), window, area->GetTransforms(), false, c));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 41; ++x) {
      const UInt32 shown = buffer[static_cast<size_t>(y * 41 + x)];
      if (1000 + x < 1024)
        ASSERT_EQ(shown & 0x00FFFFFF, Gradient(3 + y, 1000 + x) & 0x00FFFFFF) << y << "," << x;
      else
        ASSERT_EQ(shown, window_background_color) << y << "," << x;
    }
}

TEST_F(DrawPicture, WetPaintIsShownOverTheTilesThatCarryIt) {
  c->digital_wet = new DigitalWet();
  ASSERT_TRUE(picture_database::new_database(c->wet_db, c, 1024, 768, 0, tile_data_pixels, true, 0, 0));
  Renderer::updateWetfrac(1.0f);
  std::vector<UInt32> wet(10, 0xFF0000FF);  // fully wet blue over ten pixels of row 700
  RIP_pb_put(c->wet_db, 700, 900, 10, wet.data());
  draw_picture(*area, nullptr);
  ASSERT_EQ(bands.size(), 1u);
  const platform::PixelBuffer& p = bands[0].pixels;
  std::vector<UInt32> expected(10);
  for (int x = 0; x < 10; ++x) expected[x] = Gradient(700, 900 + x);
  Renderer::applyWetPaint(expected.data(), wet.data(), 10, 1.0f);
  ASSERT_NE(expected[0] & 0x00FFFFFF, Gradient(700, 900) & 0x00FFFFFF);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(p.Row(700)[900 + x], expected[x] & 0x00FFFFFF) << x;
  EXPECT_EQ(p.Row(700)[910], Gradient(700, 910) & 0x00FFFFFF);
  // A tile without wet paint is shown from the image directly.
  EXPECT_EQ(p.Row(3)[500], Gradient(3, 500) & 0x00FFFFFF);
}

TEST_F(DrawPicture, ATileBeingShownIsNotTakenForItsWetPaintWhenTheStoreHasNoSpareTile) {
  // A first draw makes the display's buffers while the store has room.
  draw_picture(*area, nullptr);
  bands.clear();
  c->digital_wet = new DigitalWet();
  ASSERT_TRUE(picture_database::new_database(c->wet_db, c, 1024, 768, 0, tile_data_pixels, true, 0, 0));
  Renderer::updateWetfrac(1.0f);
  std::vector<UInt32> wet(10, 0xFF0000FF);
  RIP_pb_put(c->wet_db, 700, 900, 10, wet.data());  // tile row 2, column 3
  // The store gives back every tile it can (their pixels go to the swap store) and keeps one tile that is
  // free to be reused, making it if need be: every tile shown is loaded into that one, there is no spare tile.
  ITileManager* pool = ITileManager::instance();
  pool->free_mem(static_cast<SInt32>(kTileAccountingBytes * 1000));
  SInt32 unlocked = 0;
  for (ITile* t = pool->first_tile(); t != nullptr; t = t->list_next) unlocked += !t->GetFlag(kTileLocked);
  ASSERT_LE(unlocked, 1);
  pool->max_tiles = static_cast<UInt32>(pool->used_tiles + 1 - unlocked);
  draw_picture(*area, nullptr);
  ASSERT_EQ(bands.size(), 1u);
  const platform::PixelBuffer& p = bands[0].pixels;
  // The wet tile is shown (without its paint: no tile is left to compose it in), and so are the tiles after it.
  EXPECT_EQ(p.Row(700)[905], Gradient(700, 905) & 0x00FFFFFF);
  EXPECT_EQ(p.Row(600)[1000], Gradient(600, 1000) & 0x00FFFFFF);
  EXPECT_EQ(p.Row(767)[1023], Gradient(767, 1023) & 0x00FFFFFF);
}

TEST_F(DrawPicture, ProgressFromTheAutoPaintingCounters) {
  gnPasses = 3, gnLoops = 2, gnSeeds = 4, gnPass = 1, gnLoop = 0, gnSeed = 1;
  EXPECT_FLOAT_EQ(painting_progress(), 9.0f / 24.0f);
  Rect r{0, 0, 10, 10};
  draw_picture(*area, &r);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_FLOAT_EQ(bands[0].progress, 9.0f / 24.0f);
  gnPasses = 0;
  EXPECT_EQ(painting_progress(), 0.0f);
  gnPasses = 1, gnPass = 5;
  EXPECT_EQ(painting_progress(), 1.0f);
}

TEST_F(DrawPicture, TheCanvasFormsNeedAnEditArea) {
  canvas* other = MakeCanvas(10, 10);
  EXPECT_FALSE(draw_picture(other, nullptr));
  EXPECT_TRUE(bands.empty());
  other->Dispose();
  Rect r{0, 0, 10, 10};
  EXPECT_FALSE(Tinvolo_draw_picture(c, &r));
  EXPECT_EQ(bands.size(), 1u);
}

// --- every view against the fill, copy and mask rule ---------------------------------------------------

// The number of pixels of `shown` (rows of `band`'s width, `row_step` words apart) that differ from want.
int Differing(const std::vector<UInt32>& want, const UInt32* shown, size_t row_step, const Rect& band) {
  const int w = band.right - band.left, h = band.bottom - band.top;
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differing += shown[y * row_step + x] != want[static_cast<size_t>(y) * w + x];
  return differing;
}

TEST_F(DrawPicture, EveryViewShowsWhatFillingCopyingAndMaskingGave) {
  struct Case {
    const char* view;
    double zoom, degrees;
    SInt32 wx, wy, nudge;  // window point of picture point (512, 384), and a 16.16 nudge of it
    bool hidden;
    UInt32 background;
  };
  // Views that move the canvas by whole pixels (background beside it on each side, or everywhere), and
  // views that do not: a fraction of a pixel, zooms, a turn, and a move too far for whole-pixel arithmetic.
  const Case cases[] = {
      {"the canvas as it is", 1.0, 0.0, 512, 384, 0, false, 0x00606060},
      {"moved right and down", 1.0, 0.0, 611, 437, 0, false, 0x00606060},
      {"moved left and up", 1.0, 0.0, 389, 290, 0, false, 0x00606060},
      {"moved right and up, background with a top byte", 1.0, 0.0, 700, 100, 0, false, 0xAB123456},
      {"moved off the window", 1.0, 0.0, 2000, 384, 0, false, 0x00606060},
      {"moved too far for whole pixels", 1.0, 0.0, 20000, 384, 0, false, 0x00606060},
      {"moved by half a pixel", 1.0, 0.0, 600, 400, 0x8000, false, 0x00606060},
      {"zoomed out", 0.5, 0.0, 512, 384, 0, false, 0x00606060},
      {"zoomed in", 2.0, 0.0, 300, 200, 0, false, 0x00606060},
      {"turned", 1.0, 30.0, 512, 384, 0, false, 0x00606060},
      {"hidden and moved", 1.0, 0.0, 560, 350, 0, true, 0x00606060},
      {"hidden and zoomed", 0.75, 0.0, 512, 384, 0, true, 0x00606060},
  };
  const UInt32 background = window_background_color;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.view);
    ForgetDisplay();
    bands.clear();
    window_background_color = k.background;
    c->attributes = k.hidden ? c->attributes | kCruiserHidden : c->attributes & ~kCruiserHidden;
    c->transforms = display_fixture::ViewTransforms(k.zoom, k.degrees, 512, 384, k.wx, k.wy, k.nudge);

    // The whole view in one band, then picture rectangles: inside and over the bottom-right corner; then
    // the whole view again after a first draw of eleven rows by 1024 columns (shown as they are) has sized
    // the window buffer, so that it comes in bands of eleven rows.
    Rect inside{100, 200, 400, 700}, corner{700, 900, 768, 1024}, small{0, 0, 10, 1023};
    const CanvasTransforms view = c->transforms;
    std::vector<std::pair<const char*, Rect*>> draws{{"whole", nullptr}, {"inside", &inside}, {"corner", &corner}};
    for (const bool banded : {false, true}) {
      if (banded) {
        ForgetDisplay();
        c->transforms = display_fixture::ViewTransforms(1.0, 0.0, 512, 384, 512, 384);
        draw_picture(*area, &small);
        c->transforms = view;
        draws.assign({{"whole in bands", nullptr}});
      }
      for (const auto& [name, rect] : draws) {
        bands.clear();
        EXPECT_FALSE(draw_picture(*area, rect));
        if (banded) {
          EXPECT_GT(bands.size(), 1u) << name;
        }
        for (const Band& b : bands) {
          const Rect r{static_cast<SInt16>(b.rect.y), static_cast<SInt16>(b.rect.x),
                       static_cast<SInt16>(b.rect.y + b.rect.height), static_cast<SInt16>(b.rect.x + b.rect.width)};
          EXPECT_EQ(Differing(FillCopyMask(*c, r), b.pixels.Row(0), b.pixels.width(), r), 0)
              << name << ", band from row " << r.top;
        }
      }
      // The kept image of the finished painting, gathered from the same bands.
      dozov_DontUpdateApplication = 1;
      EXPECT_FALSE(draw_picture(*area, nullptr));
      dozov_DontUpdateApplication = 0;
      ASSERT_EQ(dozov_iCgImageCopyValid, 1);
      const int band_height = span_buffer_size >= 1024 * 768 ? 768 : span_buffer_size / 1024;
      for (int top = 0; top < 768; top += band_height) {
        const Rect r{static_cast<SInt16>(top), 0, static_cast<SInt16>(std::min(top + band_height, 768)), 1024};
        EXPECT_EQ(Differing(FillCopyMask(*c, r), dozov_CgImageCopy.Row(top), 1024, r), 0)
            << "kept image, band from row " << top << (banded ? " in bands" : "");
      }
    }
  }
  window_background_color = background;
}

TEST_F(DrawPicture, TilesThatCannotBeLoadedLeaveTheBackground) {
  // Whole-pixel views leave the background out under the canvas: a tile that fails must put it back.
  for (const SInt32 wx : {512, 600}) {
    ForgetDisplay();
    bands.clear();
    c->transforms = display_fixture::ViewTransforms(1.0, 0.0, 512, 384, wx, 384);
    c->image->SetValid(false);
    draw_picture(*area, nullptr);
    c->image->SetValid(true);
    ASSERT_EQ(bands.size(), 1u);
    const platform::PixelBuffer& p = bands[0].pixels;
    int differing = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) differing += p.Row(y)[x] != window_background_color;
    EXPECT_EQ(differing, 0) << wx;
  }
}

}  // namespace
