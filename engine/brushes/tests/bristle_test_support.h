// A white canvas as the drawing picture with the brush engine started on it, and readers of its pixels,
// for the bristle brush and bristle line tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace bristle_test {

class BristleCanvasTest : public stroke_test::StrokeTest {
 protected:
  // The brush objects are made as at engine start and freed as at clean-up.
  void SetUp() override {
    StrokeTest::SetUp();
    CBrushInit();
  }
  void TearDown() override {
    CBrushFree();
    StrokeTest::TearDown();
  }
  // Replaces the fixture's canvas by a white one of the given size.
  void Resize(SInt16 side) {
    dispose_picture(c);
    c = MakeCanvas(side, side, 0x00FFFFFF);
    ASSERT_NE(c, nullptr);
    canvas::main_buffer = c;
    main_drawing_picture = c;
    main_drawing_buffer = c;
  }
  UInt32 Pixel(int x, int y) {
    UInt32 p = 0;
    RIP_pb_get(c->image, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &p);
    return p & 0x00FFFFFF;
  }
  std::vector<UInt32> Row(IPictureDatabase* db, int y) {
    std::vector<UInt32> row(c->width);
    RIP_pb_get(db, static_cast<SInt16>(y), 0, c->width, row.data());
    return row;
  }
  // Makes `d` the current brush, its colour the host's foreground colour, and answers the brush object.
  template <typename Brush>
  Brush* UseBrush(const BrushDefinition& d) {
    fore_rgb_color = d.foreground_color;
    Use(d, false);
    CBrushGlobals* g = *glbTinvolo.fBrushGlobals;
    return g != nullptr ? dynamic_cast<Brush*>(g->current_brush) : nullptr;
  }
  // Where the tests' pictures go: TEST_OUTPUT_DIR, else the temporary folder.
  static std::filesystem::path Output(const char* name) {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    return std::filesystem::path(dir && *dir ? dir : std::filesystem::temp_directory_path().string()) / name;
  }
  // The canvas as a PNG file there.
  void WritePng(const char* name) {
    platform::PixelBuffer buffer(c->width, c->height);
    for (int y = 0; y < c->height; ++y) {
      RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, buffer.Row(y));
      for (int x = 0; x < c->width; ++x) buffer.Row(y)[x] &= 0x00FFFFFF;
    }
    platform::WritePngFile(platform::Image(std::move(buffer)), Output(name));
  }
  void Fill(int x0, int y0, int x1, int y1, UInt32 colour) {
    std::vector<UInt32> row(x1 - x0, colour);
    for (int y = y0; y < y1; ++y) RIP_pb_put(c->image, static_cast<SInt16>(y), static_cast<SInt16>(x0), x1 - x0, row.data());
  }
};

}  // namespace bristle_test
