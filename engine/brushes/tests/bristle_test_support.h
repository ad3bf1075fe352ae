// A white canvas as the drawing picture with the brush engine started on it, readers of its pixels, and
// the bristle brush classes' helpers (current brush of a definition, tips, PNG output), for the tests of
// the bristle brushes and the bristle line.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/brushes/brush_factory.h"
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
    stroke_test::SeedGenerators();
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
  void Fill(int x0, int y0, int x1, int y1, UInt32 colour) {
    std::vector<UInt32> row(x1 - x0, colour);
    for (int y = y0; y < y1; ++y) RIP_pb_put(c->image, static_cast<SInt16>(y), static_cast<SInt16>(x0), x1 - x0, row.data());
  }
  // A bristle definition of the dab type: full opacity, resaturation 1, no jitter, no lag.
  static BrushDefinition Bristles(SInt32 dab_type, float radius, float feature) {
    BrushDefinition d = stroke_test::StrokeBrush(radius);
    d.dab_type = dab_type;
    d.feature_size = feature;
    d.opacity = 1.0f;
    d.resat = 1.0f;
    d.jitter = 0.0f;
    d.damping = 0.0f;
    d.foreground_color = 0x00203070;
    return d;
  }
  // Makes `d` current and answers the brush object it selects, as T (null when it is not one).
  template <class T>
  T* Current(const BrushDefinition& d) {
    fore_rgb_color = d.foreground_color;
    Use(d, false);
    CBrushGlobals* g = *glbTinvolo.fBrushGlobals;
    return g != nullptr ? dynamic_cast<T*>(g->current_brush) : nullptr;
  }
  // TEST_OUTPUT_DIR, else build/test-out of the source tree: a folder of this checkout's own, so that
  // test programs of other checkouts on the machine never write the same files.
  static std::filesystem::path Output(const char* name) {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    const std::filesystem::path folder =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(TINVOLO_SOURCE_ROOT) / "build" / "test-out";
    std::filesystem::create_directories(folder);
    return folder / name;
  }
  void WritePng(const char* name) {
    platform::PixelBuffer out(c->width, c->height);
    for (int y = 0; y < c->height; ++y) {
      RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, out.Row(y));
      for (int x = 0; x < c->width; ++x) out.Row(y)[x] &= 0x00FFFFFF;
    }
    platform::WritePngFile(platform::Image(std::move(out)), Output(name));
  }
  // The brush's tips after placing it at `point` (no painting).
  static std::vector<std::pair<float, float>> Tips(CBristleBrush* b, BrushSavePnt point, bool modifier = false) {
    BrushTrackingState s{&point, 0, 0, 0};
    b->ComputeBristles(nullptr, &s, modifier);
    std::vector<std::pair<float, float>> tips;
    const TSpeckleDef& set = b->bristle_set();
    for (SInt32 i = 0; i < set.count; ++i) tips.emplace_back(set.bristles[i].x1, set.bristles[i].y1);
    return tips;
  }
};

}  // namespace bristle_test
