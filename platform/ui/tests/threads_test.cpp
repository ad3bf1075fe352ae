// The painting's hand-over of bands: a worker lends the main thread a band of pixels it will reuse, and
// waits while the main thread draws it into a view that keeps its own pixels; every band is on screen
// when the worker goes on. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/graphics/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/drawing.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using namespace platform::ui;
using platform::Image;
using platform::MainThreadScope;
using platform::PixelBuffer;
using platform::RunLoop;

// Draws the band it was lent, once, where the band belongs; the rest of its pixels stay.
class BandCanvas : public View {
 public:
  using View::View;
  void setBand(Image const* band, Rect where) {
    band_ = band;
    where_ = where;
    setNeedsDisplayInRect(where);
  }
  void drawRect(cairo_t* cr, Rect) override {
    if (band_ == nullptr) return;
    drawImage(cr, *band_, where_);
    band_ = nullptr;
  }

 private:
  Image const* band_ = nullptr;
  Rect where_;
};

uint32_t windowPixel(Window const& window, int x, int y) { return window.snapshot().Pixel(x, y); }

TEST(BandHandOver, EveryBandAWorkerLendsIsOnScreenBeforeTheWorkerReusesItsBuffer) {
  MainThreadScope main(std::make_shared<platform::VirtualClock>());
  Window window{Size{64, 64}};
  auto canvas = std::make_shared<BandCanvas>(Rect(0, 0, 64, 64));
  canvas->setOpaque(true);
  canvas->setRetainsContent(true);
  window.setRootView(canvas);
  main.loop().runOnce();

  constexpr int kBands = 16;
  std::vector<uint32_t> seen(kBands, 0);  // written by the main thread only
  std::atomic<bool> done{false};
  std::thread worker([&] {
    PixelBuffer buffer(16, 16);  // one buffer, reused for every band
    for (int band = 0; band < kBands; ++band) {
      const uint32_t colour = platform::MakePixel(static_cast<uint8_t>(band * 16), 255, static_cast<uint8_t>(255 - band * 16));
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) buffer.Row(y)[x] = colour;
      }
      const Image lent = Image::Borrowed(buffer.Row(0), 16, 16, buffer.bytes_per_row());
      const Rect where(static_cast<float>((band % 4) * 16), static_cast<float>((band / 4) * 16), 16, 16);
      RunLoop::main()->performAndWait([&] {
        canvas->setBand(&lent, where);
        RunLoop::current()->runOnce();  // the display pass draws it before the worker goes on
        seen[band] = windowPixel(window, static_cast<int>(where.x()) + 8, static_cast<int>(where.y()) + 8);
      });
    }
    done.store(true);
  });
  main.loop().runWhile([&] { return !done.load(); });
  worker.join();

  for (int band = 0; band < kBands; ++band) {
    const uint32_t colour = platform::MakePixel(static_cast<uint8_t>(band * 16), 255, static_cast<uint8_t>(255 - band * 16));
    EXPECT_EQ(seen[band], colour) << "band " << band;
    EXPECT_EQ(windowPixel(window, (band % 4) * 16 + 3, (band / 4) * 16 + 3), colour) << "band " << band;
  }
}

}  // namespace
