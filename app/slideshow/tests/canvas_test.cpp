// The canvas offscreen: the fit, bands drawn into their rectangle only, source changes and the cross-fade
// on a virtual clock, fade and simple mode, resizes during a painting, and bands handed over by a worker.
#include "app/slideshow/canvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/window.h"

namespace lumavista {
namespace {

using platform::Image;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::VirtualClock;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::Window;

class FakeEnvironment : public CanvasEnvironment {
 public:
  int32_t transition() const override { return transition_id; }
  bool applicationEnteredForeground() const override { return foreground; }
  void setApplicationEnteredForeground(bool entered) override { foreground = entered; }
  void refreshEntireCanvas() override { ++refreshes; }

  int32_t transition_id = Canvas::kPaintTransition;
  bool foreground = false;
  int refreshes = 0;
};

// A photograph-like picture: a diagonal gradient with a disc, so fits and fades are visible.
Image TintedPicture(int width, int height, uint8_t tint) {
  platform::PixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = x - width / 2, dy = y - height / 2;
      const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
      pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 255 / width), disc ? 240 : tint,
                                             static_cast<uint8_t>(y * 255 / height));
    }
  }
  return Image(std::move(pixels));
}

Image Solid(int width, int height, uint32_t colour) {
  platform::PixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.Row(y)[x] = colour;
  return Image(std::move(pixels));
}

uint32_t At(Window const& window, int x, int y) { return window.snapshot().Pixel(x, y); }

// Writes the window to TEST_OUTPUT_DIR, else build/test-out of the source tree.
void Save(Window& window, char const* name) {
  char const* dir = std::getenv("TEST_OUTPUT_DIR");
  const std::filesystem::path folder = dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                                                      : std::filesystem::path(TINVOLO_SOURCE_ROOT) / "build" / "test-out";
  std::filesystem::create_directories(folder);
  window.display();
  window.writePng(folder / name);
}

struct CanvasScreen {
  explicit CanvasScreen(Size size = {1024, 768})
      : main(clock), window(size), environment(std::make_shared<FakeEnvironment>()),
        canvas(std::make_shared<Canvas>(Rect(0, 0, size.width, size.height), environment)) {
    window.setRootView(canvas);
    run();
  }
  void run() { main.loop().runOnce(); }
  // Moves the virtual clock on in animation frames, running the loop after each.
  void advance(double seconds) {
    const auto end = clock->now() + std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
    while (clock->now() < end) {
      clock->advanceTo(std::min(end, clock->now() + platform::ui::kAnimationFrameInterval));
      run();
    }
    run();
  }
  void save(char const* name) { Save(window, name); }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  MainThreadScope main;
  Window window;
  std::shared_ptr<FakeEnvironment> environment;
  std::shared_ptr<Canvas> canvas;
};

// --- Fit ---

struct FitCase {
  Size frame;
  Size image;
  float scale;
  Rect fitted;
};

template <size_t N>
void ExpectFits(FitCase const (&cases)[N]) {
  for (FitCase const& c : cases) {
    CanvasFit fit;
    ASSERT_TRUE(ComputeCanvasFit(c.frame, c.image, fit));
    EXPECT_FLOAT_EQ(fit.scaleratio, c.scale) << c.frame.width << "x" << c.frame.height;
    EXPECT_EQ(FittedRect(fit, c.image.width, c.image.height), c.fitted)
        << c.image.width << "x" << c.image.height << " in " << c.frame.width << "x" << c.frame.height;
  }
}

TEST(CanvasFit, FitsPicturesWithoutEnlargingThemAndCentresThem) {
  const FitCase cases[] = {
      {{1024, 768}, {1024, 683}, 1.0f, Rect(0, 42, 1024, 683)},    // (768 - 683) / 2 = 42.5 -> 42
      {{768, 1024}, {1024, 683}, 0.75f, Rect(0, 255, 768, 513)},   // 683 × 0.75 = 512.25 -> 513
      {{1024, 768}, {576, 768}, 1.0f, Rect(224, 0, 576, 768)},     // floor(768 × 0.75) = 576
      {{1024, 768}, {400, 300}, 1.0f, Rect(312, 234, 400, 300)},   // smaller: kept and centred
      {{768, 1024}, {300, 400}, 1.0f, Rect(234, 312, 300, 400)},
      // Larger than the view both ways: 800 / 1024 = 0.78125; 683 × 0.78125 = 533.6 -> 534.
      {{800, 600}, {1024, 683}, 0.78125f, Rect(0, 33, 800, 534)},
      {{600, 800}, {768, 1024}, 0.78125f, Rect(0, 0, 600, 800)},
  };
  ExpectFits(cases);
  CanvasFit untouched{7, 8, 0.5f};
  EXPECT_FALSE(ComputeCanvasFit({1024, 768}, {0, 0}, untouched));
  EXPECT_FALSE(ComputeCanvasFit({0, 768}, {10, 10}, untouched));
  EXPECT_EQ(untouched.xoffset, 7.0f);
}

// A view larger than the screen the show is laid out for: a picture at the painting size fills it along one
// side, a smaller picture grows by as much as the view exceeds that screen.
TEST(CanvasFit, InAViewLargerThan1024By768APictureGrowsWithTheView) {
  const FitCase cases[] = {
      // 2160 / 682 = 3.167 (under 3840 / 1024 = 3.75): the height filled.
      {{3840, 2160}, {1024, 682}, 3243.0f / 1024.0f, Rect(298, 0, 3243, 2160)},
      {{1920, 1080}, {1024, 682}, 1621.0f / 1024.0f, Rect(149, 0, 1621, 1080)},
      {{1920, 1080}, {480, 360}, 1.875f, Rect(510, 202, 900, 675)},  // 1920 / 1024 = 1.875 of 3
      {{1080, 1920}, {682, 1024}, 1080.0f / 682.0f, Rect(0, 149, 1080, 1622)},
      {{1280, 1024}, {1024, 682}, 1.25f, Rect(0, 85, 1280, 853)},
      {{1024, 900}, {1024, 682}, 1.0f, Rect(0, 109, 1024, 682)},  // wider only in height: as in 1024 x 768
  };
  ExpectFits(cases);
}

TEST(CanvasFit, PartRectanglesScaleFromThePictureToTheView) {
  const CanvasFit fit{0.0f, 42.0f, 0.5f};
  EXPECT_EQ(ConvertPartRect(PaintViewRect{10, 20, 30, 40}, fit), Rect(5, 52, 15, 20));
  // Origins round down, sizes up: no gap between neighbouring bands.
  EXPECT_EQ(ConvertPartRect(PaintViewRect{3, 5, 3, 3}, fit), Rect(1, 44, 2, 2));
}

TEST(Canvas, APictureLargerThanTheViewIsReportedAndStillFitted) {
  std::vector<std::string> lines;
  platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  CanvasScreen screen({800, 600});
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->initializeCoordinateOffsets();
  platform::SetLogSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"Error!!", "frame size = 800.00x600.00",
                                             "self.source size = 1024.00x683.00"}));
  EXPECT_FLOAT_EQ(screen.canvas->scaleratio(), 0.78125f);
  EXPECT_EQ(screen.canvas->xoffset(), 0.0f);
  EXPECT_EQ(screen.canvas->yoffset(), 33.0f);
}

// --- Drawing ---

TEST(Canvas, WithoutAPictureARedrawPaintsBlack) {
  CanvasScreen screen({64, 48});
  screen.canvas->setNeedsDisplay();
  screen.run();
  EXPECT_EQ(At(screen.window, 0, 0), 0x000000u);
  EXPECT_EQ(At(screen.window, 63, 47), 0x000000u);
}

TEST(Canvas, TheFirstSourceChangeShowsThePictureAtOnce) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  EXPECT_FALSE(screen.canvas->firstTransition());
  EXPECT_TRUE(screen.canvas->isImgView1isActive());
  EXPECT_TRUE(screen.canvas->imgView1().hidden());
  EXPECT_TRUE(screen.canvas->imgView2().hidden());
  EXPECT_EQ(screen.canvas->imgView1().frame(), Rect(0, 42, 1024, 683));
  screen.run();
  EXPECT_EQ(At(screen.window, 10, 10), 0x000000u);                   // above the picture
  EXPECT_EQ(At(screen.window, 0, 42), screen.canvas->source().Pixel(0, 0));
  EXPECT_EQ(At(screen.window, 1023, 724), screen.canvas->source().Pixel(1023, 682));
  EXPECT_EQ(At(screen.window, 10, 760), 0x000000u);                  // below it
  screen.save("canvas_photo.png");
}

TEST(Canvas, ABandChangesOnlyItsOwnRectangle) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->cleanupImageViewMemory();
  screen.run();
  const Image before = screen.window.snapshot();
  const uint64_t presented = screen.window.presentCount();

  const Image band = Solid(256, 128, 0xD04020u);
  screen.canvas->setAutoPaintImage(band, PaintViewRect{256, 300, 256, 128});
  // Drawn before the call returned, at (256, 300 + 42).
  EXPECT_EQ(screen.window.presentCount(), presented + 1);
  EXPECT_EQ(screen.canvas->partRect(), Rect(256, 342, 256, 128));
  const Image after = screen.window.snapshot();
  int changed_outside = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const bool inside = x >= 256 && x < 512 && y >= 342 && y < 470;
      if (inside) {
        ASSERT_EQ(after.Pixel(x, y), 0xD04020u) << x << "," << y;
      } else if (after.Pixel(x, y) != before.Pixel(x, y)) {
        ++changed_outside;
      }
    }
  }
  EXPECT_EQ(changed_outside, 0);
  screen.save("canvas_band.png");
}

TEST(Canvas, ABandThatArrivesWhileTheCanvasIsClearedIsDropped) {
  CanvasScreen screen({256, 192});
  screen.canvas->setSource(TintedPicture(256, 192, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->setClearCanvas(true);
  const Image band = Solid(32, 32, 0xFFFFFFu);
  screen.canvas->setAutoPaintImage(band, PaintViewRect{0, 0, 32, 32});
  EXPECT_FALSE(screen.canvas->clearCanvas());
  EXPECT_EQ(At(screen.window, 5, 5), 0x000000u);
  EXPECT_EQ(At(screen.window, 200, 150), 0x000000u);
}

// --- Transitions ---

TEST(Canvas, LaterSourceChangesCrossFadeForTwoSecondsThenTheCanvasIsReady) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->setPaintedImageToActiveImageView(TintedPicture(1024, 683, 200));
  screen.run();

  screen.canvas->setSource(TintedPicture(576, 768, 120));
  screen.canvas->performSourceChangeTransition();
  EXPECT_FALSE(screen.canvas->isAnimationCompleted());
  EXPECT_FALSE(screen.canvas->isImgView1isActive());  // the new picture is in the second view
  EXPECT_FALSE(screen.canvas->imgView1().hidden());
  EXPECT_EQ(screen.canvas->imgView2().frame(), Rect(224, 0, 576, 768));
  EXPECT_EQ(screen.canvas->imgView2().alpha(), 1.0f);
  screen.advance(1.0);
  EXPECT_FALSE(screen.canvas->isAnimationCompleted());
  const float halfway = screen.canvas->imgView2().presentationAlpha();
  EXPECT_GT(halfway, 0.5f);  // ease-out: more than half-way after half the time
  EXPECT_LT(halfway, 1.0f);
  screen.save("canvas_crossfade.png");
  screen.advance(0.9);
  EXPECT_FALSE(screen.canvas->isAnimationCompleted());
  screen.advance(0.2);
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  EXPECT_TRUE(screen.canvas->imgView1().hidden());
  EXPECT_TRUE(screen.canvas->imgView2().hidden());
  EXPECT_EQ(At(screen.window, 224, 0), screen.canvas->source().Pixel(0, 0));
  EXPECT_EQ(At(screen.window, 100, 300), 0x000000u);
}

TEST(Canvas, ThePlayButtonMakesTheNextCrossFadeImmediate) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->setSource(TintedPicture(1024, 683, 200));
  screen.canvas->setPlayButtonEvent(true);
  screen.canvas->performSourceChangeTransition();
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  EXPECT_FALSE(screen.canvas->playButtonEvent());
  EXPECT_FALSE(screen.canvas->isImgView1isActive());
  EXPECT_EQ(screen.canvas->imgView1().alpha(), 0.0f);
  EXPECT_EQ(screen.canvas->imgView2().alpha(), 1.0f);
  // The one after is animated again.
  screen.canvas->performSourceChangeTransition();
  EXPECT_FALSE(screen.canvas->isAnimationCompleted());
  screen.advance(2.1);
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  EXPECT_TRUE(screen.canvas->isImgView1isActive());
}

TEST(Canvas, InFadeModeAFinishedPaintingChangesTheSourceWithoutARedraw) {
  CanvasScreen screen;
  screen.environment->transition_id = Canvas::kFadeTransition;
  screen.canvas->setAutoPaintingRunning(true);  // the worker's, from the start of a picture
  screen.canvas->setPrevSource(TintedPicture(1024, 683, 60));
  screen.canvas->performPrevSourceChangeTransition();
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  EXPECT_FALSE(screen.canvas->firstPrevTransition());
  screen.canvas->setSource(TintedPicture(1024, 683, 200));
  screen.canvas->performSourceChangeTransition();  // nothing in fade mode
  EXPECT_TRUE(screen.canvas->isAnimationCompleted());
  screen.run();
  EXPECT_EQ(At(screen.window, 0, 42), screen.canvas->prevSource().Pixel(0, 0));

  // A band the engine draws while the painting is made out of sight (its first whole canvas, the photograph)
  // is not shown: the picture before stays.
  screen.canvas->setAutoPaintImage(Solid(1024, 683, 0xD04020u), PaintViewRect{0, 0, 1024, 683});
  screen.run();
  EXPECT_EQ(At(screen.window, 0, 42), screen.canvas->prevSource().Pixel(0, 0)) << "a band was shown in fade mode";
  EXPECT_EQ(At(screen.window, 512, 400), screen.canvas->prevSource().Pixel(512, 358));

  const uint64_t presented = screen.window.presentCount();
  cairo_surface_t* const shown = screen.canvas->imgView1().image().surface();
  const Image painting = TintedPicture(1024, 683, 10);
  screen.canvas->setPaintedImageToActiveImageView(painting);
  EXPECT_EQ(screen.canvas->source().Pixel(5, 5), painting.Pixel(5, 5));
  EXPECT_FALSE(screen.window.hasPendingDisplay());
  screen.run();
  EXPECT_EQ(screen.window.presentCount(), presented);
  EXPECT_EQ(screen.canvas->imgView1().image().surface(), shown);  // no image view took the painting
}

TEST(Canvas, InSimpleModeAFinishedImageIsRedrawnWholeAndWaitsInTheActiveImageView) {
  CanvasScreen screen;
  screen.environment->transition_id = Canvas::kSimpleTransition;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  const Image photo = TintedPicture(1024, 683, 200);
  screen.canvas->setPaintedImageToActiveImageView(photo);
  EXPECT_TRUE(screen.window.hasPendingDisplay());
  screen.run();
  EXPECT_EQ(At(screen.window, 0, 42), photo.Pixel(0, 0));
  EXPECT_EQ(screen.canvas->imgView1().image().width(), 1024);
  EXPECT_TRUE(screen.canvas->imgView1().hidden());
}

TEST(Canvas, AResizeDuringAPaintingAsksTheEngineForTheWholeCanvas) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->setAutoPaintingRunning(true);
  screen.environment->foreground = true;
  screen.canvas->setFrame(Rect(0, 0, 768, 1024));
  screen.window.resize(Size{768, 1024});
  screen.canvas->adjustForOrientation();
  EXPECT_EQ(screen.environment->refreshes, 1);
  EXPECT_FALSE(screen.environment->foreground);
  EXPECT_EQ(screen.canvas->scaleratio(), 0.75f);
  EXPECT_EQ(screen.canvas->imgView1().frame(), Rect(0, 255, 768, 513));  // its picture, fitted anew
  EXPECT_EQ(screen.canvas->imgView2().frame(), Rect(0, 0, 768, 1024));    // no picture: the whole canvas
  screen.run();
  EXPECT_EQ(At(screen.window, 384, 512), 0x000000u);  // black until the engine's refresh arrives

  // Not painting: the canvas draws the picture itself.
  screen.canvas->setAutoPaintingRunning(false);
  screen.canvas->adjustForOrientation();
  EXPECT_EQ(screen.environment->refreshes, 1);
  EXPECT_EQ(At(screen.window, 0, 255), screen.canvas->source().Pixel(0, 0));
}

// The first frame of a picture change: the painting as it stood in `fitted`, black around it.
void ExpectTheChangeStartsFromThePainting(CanvasScreen& screen, Image const& painting, Rect fitted,
                                         std::string const& what) {
  screen.canvas->setSource(TintedPicture(240, 160, 120));
  screen.canvas->performSourceChangeTransition();
  screen.run();
  const float scale = fitted.width() / static_cast<float>(painting.width());
  const int x0 = static_cast<int>(fitted.x()), y0 = static_cast<int>(fitted.y());
  const int x1 = static_cast<int>(fitted.maxX()) - 1, y1 = static_cast<int>(fitted.maxY()) - 1;
  const auto painted = [&](int x, int y) {
    return painting.Pixel(static_cast<int>(static_cast<float>(x - x0) / scale),
                          static_cast<int>(static_cast<float>(y - y0) / scale));
  };
  const Image shown = screen.window.snapshot();
  EXPECT_EQ(shown.Pixel(x0 - 4, y0 - 4), 0x000000u) << what << ": the painting was enlarged beyond its place";
  EXPECT_EQ(shown.Pixel(x1 + 4, y1 + 4), 0x000000u) << what << ": the painting was enlarged beyond its place";
  for (const auto& [x, y] : {std::pair{x0 + 6, y0 + 6}, std::pair{(x0 + x1) / 2, (y0 + y1) / 2},
                             std::pair{x1 - 6, y1 - 6}}) {
    const uint32_t got = shown.Pixel(x, y), want = painted(x, y);
    for (const int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 24)
          << what << " at " << x << "," << y;
  }
}

// After a resize the next cross-fade starts from the last painting where it stood, not from that painting
// enlarged to fill the canvas (a picture smaller than the painting size grows only by as much as the
// window): the resize after the painting ended, or while it was made (the image views emptied, the painting
// handed over after the resize).
TEST(Canvas, AfterAResizeTheCrossFadeStartsFromThePaintingInItsPlace) {
  for (const bool while_painting : {false, true}) {
    CanvasScreen screen({1024, 768});
    screen.canvas->setSource(TintedPicture(240, 160, 60));
    screen.canvas->performSourceChangeTransition();
    const Image painting = TintedPicture(240, 160, 200);
    for (const Size size : {Size{3840, 2160}, Size{1024, 768}}) {
      const std::string what = std::string(while_painting ? "resized while painting to " : "resized after it to ") +
                               std::to_string(static_cast<int>(size.width));
      screen.canvas->cleanupImageViewMemory();  // as the painting worker does once a change has ended
      screen.canvas->setAutoPaintingRunning(true);
      if (!while_painting) screen.canvas->setPaintedImageToActiveImageView(painting);
      screen.run();
      screen.canvas->setFrame(Rect(0, 0, size.width, size.height));
      screen.window.resize(size);
      screen.canvas->adjustForOrientation();
      screen.run();
      if (while_painting) screen.canvas->setPaintedImageToActiveImageView(painting);
      screen.canvas->setAutoPaintingRunning(false);
      screen.run();
      // 3840 / 1024 = 3.75 times: 900 x 600, centred.
      const Rect fitted = size.width > 1024 ? Rect(1470, 780, 900, 600) : Rect(392, 304, 240, 160);
      ExpectTheChangeStartsFromThePainting(screen, painting, fitted, what);
      if (!while_painting && size.width > 1024) screen.save("canvas_crossfade_after_resize.png");
      screen.advance(2.1);
      ASSERT_TRUE(screen.canvas->isAnimationCompleted()) << what;
    }
  }
}

// A layout at the very end of a painting (a hint closing as the controls fly in) asks for a clear and for the
// engine to draw again, which it no longer does: the finished painting handed over then is what shows, and a
// layout after it draws it again in its place.
TEST(Canvas, AClearAskedForAsThePaintingEndsGivesWayToTheFinishedPainting) {
  CanvasScreen screen;
  screen.canvas->setSource(TintedPicture(1024, 683, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->setAutoPaintingRunning(true);
  screen.run();
  // The painting is handed over inside the layout's own pass, queued as the worker's hand-over is: the clear
  // the layout asks for is still to be drawn when it arrives.
  const Image painting = TintedPicture(1024, 683, 200);
  screen.main.loop().post([&] {
    EXPECT_TRUE(screen.window.hasPendingDisplay()) << "the clear is already drawn";
    screen.canvas->setPaintedImageToActiveImageView(painting);
  });
  screen.canvas->adjustForOrientation();
  EXPECT_EQ(screen.environment->refreshes, 1);
  screen.run();
  EXPECT_EQ(At(screen.window, 0, 42), painting.Pixel(0, 0));
  EXPECT_EQ(At(screen.window, 512, 384), painting.Pixel(512, 342));

  // The worker has not yet said the painting is over: a layout now redraws the painting itself.
  screen.canvas->adjustForOrientation();
  EXPECT_EQ(screen.environment->refreshes, 1);
  screen.run();
  EXPECT_EQ(At(screen.window, 512, 384), painting.Pixel(512, 342));

  // The next picture's bands are the engine's again: a layout clears for its refresh.
  screen.canvas->setSource(TintedPicture(1024, 683, 90));
  screen.canvas->adjustForOrientation();
  EXPECT_EQ(screen.environment->refreshes, 2);
}

// --- From the painting worker ---

TEST(Canvas, BandsAndTheFinishedPaintingFromAWorkerAreDrawnByTheMainThread) {
  CanvasScreen screen({512, 384});
  screen.canvas->setSource(TintedPicture(512, 384, 60));
  screen.canvas->performSourceChangeTransition();
  screen.canvas->cleanupImageViewMemory();
  screen.canvas->setAutoPaintingRunning(true);

  std::atomic<bool> done{false};
  std::shared_ptr<Canvas> canvas = screen.canvas;
  std::thread worker([&, canvas] {
    platform::PixelBuffer buffer(128, 96);  // one buffer, reused for every band
    for (int band = 0; band < 16; ++band) {
      const uint32_t colour = platform::MakePixel(static_cast<uint8_t>(band * 16), 200, 40);
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) buffer.Row(y)[x] = colour;
      const Image lent = Image::Borrowed(buffer.Row(0), 128, 96, buffer.bytes_per_row());
      canvas->setAutoPaintImage(lent, PaintViewRect{static_cast<float>((band % 4) * 128),
                                                    static_cast<float>((band / 4) * 96), 128, 96});
    }
    canvas->setPaintedImageToActiveImageView(Solid(512, 384, 0x3060A0u));
    done.store(true);
  });
  while (!done.load()) screen.run();
  worker.join();
  screen.canvas->setAutoPaintingRunning(false);
  EXPECT_EQ(screen.canvas->source().Pixel(0, 0), 0x3060A0u);
  EXPECT_EQ(screen.canvas->imgView1().image().width(), 512);
  screen.run();
  EXPECT_EQ(At(screen.window, 300, 200), 0x3060A0u);
}

TEST(Canvas, EveryBandOfAWorkerIsOnScreenWhenItsCallReturns) {
  CanvasScreen screen({256, 192});
  screen.canvas->setSource(Solid(256, 192, 0x000000u));
  screen.canvas->performSourceChangeTransition();
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  std::shared_ptr<Canvas> canvas = screen.canvas;
  Window* window = &screen.window;
  std::thread worker([&, canvas] {
    platform::PixelBuffer buffer(64, 48);
    for (int band = 0; band < 16; ++band) {
      const uint32_t colour = platform::MakePixel(static_cast<uint8_t>(band * 15 + 10), 100, 200);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) buffer.Row(y)[x] = colour;
      const Image lent = Image::Borrowed(buffer.Row(0), 64, 48, buffer.bytes_per_row());
      const float x = static_cast<float>((band % 4) * 64), y = static_cast<float>((band / 4) * 48);
      canvas->setAutoPaintImage(lent, PaintViewRect{x, y, 64, 48});
      // Read back on the main thread: the band must already be there.
      RunLoop::main()->performAndWait([&] {
        if (At(*window, static_cast<int>(x) + 32, static_cast<int>(y) + 24) != colour) wrong.fetch_add(1);
      });
    }
    done.store(true);
  });
  while (!done.load()) screen.run();
  worker.join();
  EXPECT_EQ(wrong.load(), 0);
  screen.save("canvas_worker_bands.png");
}

}  // namespace
}  // namespace lumavista
