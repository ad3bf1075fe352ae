// A document model with the application's 1024 x 768 window, open document windows closed after each test,
// the display's buffers forgotten, and a recording stand-in for the application's screen update.
#pragma once

#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/tests/model_fixture.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"

class ViewTest : public ModelTest {
 protected:
  struct Band {
    platform::PixelBuffer pixels;
    PaintViewRect rect;
    float progress;
  };
  static inline std::vector<Band> bands;

  static void Record(const platform::Image& image, PaintViewRect rect, float progress) {
    bands.push_back(Band{image.Copy(), rect, progress});
  }

  void SetUp() override {
    ModelTest::SetUp();
    dozov_gAppWindowLocalRect = TKdRect(0, 0, 1024, 768);
    ForgetDisplay();
    bands.clear();
    dozovUpdatePaintView = &Record;
  }

  void TearDown() override {
    while (!emptyqueue(&buffers)) owner_of<canvas>(buffers.next)->GetEditArea()->GetDocWindow()->Dispose();
    ForgetDisplay();
    dozovUpdatePaintView = nullptr;
    bands.clear();
    ModelTest::TearDown();
  }

  // The display's buffers are the application's and its scratch tiles the pool's: both go with the test.
  static void ForgetDisplay() {
    span_buffer = nullptr;
    span_buffer_size = 0;
    span_buffer_memory_allocated = 0;
    dozov_CgImage = platform::Image();
    dozov_iCgImageValid = 0;
    dozov_CgImageCopy = platform::Image();
    dozov_iCgImageCopyValid = 0;
    dozov_DontUpdateApplication = 0;
    if (wet_tiles) wet_tiles[0] = nullptr;
    if (marker_tiles) marker_tiles[0] = nullptr;
    TnvlEditArea::SetCurrent(nullptr);
    gnPasses = gnLoops = gnSeeds = gnPass = gnLoop = gnSeed = 0;
  }

  // A canvas whose pixels run through red left to right and green top to bottom, with mask bytes that the
  // display must drop.
  static UInt32 Gradient(int y, int x) {
    return (static_cast<UInt32>(x * 7 + y) & 0xFF) << 24 | static_cast<UInt32>(x * 255 / 1023) << 16 |
           static_cast<UInt32>(y * 255 / 767) << 8 | static_cast<UInt32>((x + y) & 0xFF);
  }

  static canvas* GradientCanvas(SInt16 height, SInt16 width) {
    canvas* c = MakeCanvas(height, width);
    if (c == nullptr) return nullptr;
    std::vector<UInt32> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = Gradient(y, x);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, width, row.data());
    }
    return c;
  }
};
