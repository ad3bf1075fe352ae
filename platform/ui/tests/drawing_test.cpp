// Drawing helpers: bitmaps from PNG data, images scaled into rectangles, the overlay blend inside a view's
// own surface, aspect fitting.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/drawing.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/window.h"

namespace {

using namespace ui_test;
using platform::Image;
using platform::ImageError;
using platform::PixelBuffer;

// Encodes in memory: cairo hands over the PNG in pieces, and the callback appends each to the
// vector it receives through the closure pointer.
std::vector<uint8_t> pngOf(cairo_surface_t* surface) {
  std::vector<uint8_t> bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, unsigned char const* data, unsigned int length) {
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        // Any other status would make cairo stop writing.
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

// A 4 x 4 PNG: left half opaque red, right half transparent.
std::vector<uint8_t> halfRedPng() {
  // The surface starts transparent, so only the red half needs drawing.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, 0, 0, 2, 4);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> png = pngOf(s);
  cairo_surface_destroy(s);
  return png;
}

TEST(Bitmap, ReadsPngDataWithItsAlphaAndRefusesWhatIsNotAPng) {
  const Bitmap bitmap = Bitmap::fromPngData(halfRedPng());
  EXPECT_EQ(bitmap.size(), (Size{4, 4}));
  EXPECT_TRUE(bitmap.hasAlpha());

  Window window{Size{20, 20}};
  // The 4 x 4 bitmap lands on columns 8 to 11, so column 8 tests its red half and column 11 its
  // transparent one.
  auto root = std::make_shared<PaintView>(Rect(), [&](cairo_t* cr, Rect) { drawBitmap(cr, bitmap, Point{8, 8}); });
  root->setBackgroundColor(Color::white());
  window.setRootView(root);
  window.display();
  EXPECT_EQ(pixel(window, 8, 8), 0xFF0000u);
  EXPECT_EQ(pixel(window, 11, 8), 0xFFFFFFu);  // transparent half shows the white below

  std::vector<uint8_t> png = halfRedPng();
  EXPECT_THROW(Bitmap::fromPngData(std::vector<uint8_t>{1, 2, 3}), ImageError);
  // Half the file keeps a valid signature but ends early, unlike the three bytes above, which are
  // no PNG at all.
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  EXPECT_THROW(Bitmap::fromPngData(cut), ImageError);
  std::vector<uint8_t> huge = png;
  // Offset 16 follows the signature (8 bytes), the chunk length (4) and its type (4). It is the
  // top byte of the big-endian width, so 4 becomes 0x7F000004.
  huge[16] = 0x7F;  // width 2 Gi: refused before decoding
  EXPECT_THROW(Bitmap::fromPngData(huge), ImageError);
  EXPECT_THROW(Bitmap::fromPngFile("/nonexistent/glow.png"), ImageError);
}

TEST(DrawImage, ScalesIntoTheRectangleWithoutASoftBorder) {
  PixelBuffer buffer(8, 8);
  for (int y = 0; y < 8; ++y) {
    // One flat colour, so that any blending with the outside while scaling 8 pixels up to 32 would
    // show as a different value at the border.
    for (int x = 0; x < 8; ++x) buffer.Row(y)[x] = platform::MakePixel(200, 40, 10);
  }
  const Image image(std::move(buffer));
  Window window{Size{40, 40}};
  auto root = std::make_shared<PaintView>(Rect(), [&](cairo_t* cr, Rect) { drawImage(cr, image, Rect(4, 4, 32, 32)); });
  root->setBackgroundColor(Color::white());
  window.setRootView(root);
  window.display();
  // Every pixel of the rectangle, edges included, has the image's colour; nothing spills outside.
  for (int i = 4; i < 36; ++i) {
    // 200, 40, 10 in hex. The loop walks the top row and the rightmost column, 35, the last one
    // inside 4 + 32.
    EXPECT_EQ(pixel(window, i, 4), 0xC8280Au);
    EXPECT_EQ(pixel(window, 35, i), 0xC8280Au);
  }
  EXPECT_EQ(pixel(window, 3, 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(window, 36, 20), 0xFFFFFFu);
  // An empty image or rectangle draws nothing.
  Window other{Size{4, 4}};
  auto blank = std::make_shared<PaintView>(Rect(), [&](cairo_t* cr, Rect) {
    drawImage(cr, Image(), Rect(0, 0, 4, 4));
    drawImage(cr, image, Rect(0, 0, 0, 4));
  });
  other.setRootView(blank);
  other.display();
  // A window in which nothing was painted reads as 0, not white.
  EXPECT_EQ(pixel(other, 1, 1), 0u);
}

// The overlay blend of one 0-255 channel, source s over destination d (both opaque).
int overlay(int s, int d) {
  const double a = s / 255.0, b = d / 255.0;
  const double v = b <= 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
  return static_cast<int>(std::lround(v * 255.0));
}

TEST(DrawBitmap, TheOverlayBlendMixesWithTheViewsOwnEarlierDrawing) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
  cairo_t* cr = cairo_create(s);
  // These are 204, 51 and 153 of 255, the source values in the expectations below.
  cairo_set_source_rgb(cr, 0.8, 0.2, 0.6);
  cairo_paint(cr);
  cairo_destroy(cr);
  const Bitmap panel = Bitmap::fromSurface(s);
  // The test gives up its own reference here, and the panel must still be drawable afterwards.
  cairo_surface_destroy(s);

  Window window{Size{20, 20}};
  auto root = std::make_shared<View>();
  root->setBackgroundColor(Color::rgb255(0, 0, 255));  // below the panel: never blended with
  window.setRootView(root);
  auto view = std::make_shared<PaintView>(Rect(0, 0, 20, 20), [&](cairo_t* cr, Rect) {
    fillRect(cr, Rect(0, 0, 20, 20), Color::rgb255(100, 200, 30));
    drawBitmap(cr, panel, Rect(0, 0, 20, 20), BlendMode::kOverlay, 1.0f);
  });
  // With its content retained, the view's own fill is what the panel blends with, and the root's
  // blue stays out of the result.
  view->setRetainsContent(true);
  root->addSubview(view);
  window.display();
  const uint32_t p = pixel(window, 10, 10);
  EXPECT_NEAR(red(p), overlay(204, 100), 2);
  EXPECT_NEAR(green(p), overlay(51, 200), 2);
  EXPECT_NEAR(blue(p), overlay(153, 30), 2);
}

TEST(AspectFit, CentresTheLargestRectangleOfTheContentsShape) {
  // The width limits here: the scale is 768 / 1024 = 0.75, which makes the height 512.25.
  EXPECT_EQ(aspectFitRect(Size{1024, 683}, Rect(0, 0, 768, 1024)).size.width, 768.0f);
  const Rect fitted = aspectFitRect(Size{200, 100}, Rect(0, 0, 100, 100));
  // Scaled by 0.5 to 100 x 50, which leaves 50 points of height, 25 of them above.
  EXPECT_EQ(fitted, Rect(0, 25, 100, 50));
  // A content without width has no shape to keep, so the result is empty at the bounds' origin.
  EXPECT_EQ(aspectFitRect(Size{0, 10}, Rect(5, 5, 10, 10)), Rect(5, 5, 0, 0));
}

}  // namespace
