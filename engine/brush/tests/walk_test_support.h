// Helpers of the tile-walk and store tests: a tile pool with the brush engine's host tables, a canvas to
// paint on, pens made from a table of bytes, and a recording pixel method.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tests/tile_pool_fixture.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include <string>

namespace walk_test {

// A pen of nrows x ncols bytes, each given by `byte(row, column)`, with its origin.
class TestPen {
 public:
  template <class Byte>
  TestPen(int rows, int columns, int row_org, int col_org, Byte byte)
      : words_((sizeof(pen_header) + static_cast<size_t>(rows) * columns + 7) / 8 + 1) {
    pen_header* h = get();
    h->nrows = static_cast<SInt16>(rows);
    h->ncols = static_cast<SInt16>(columns);
    h->row_org = static_cast<SInt16>(row_org);
    h->col_org = static_cast<SInt16>(col_org);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) pen_dab(h)[r * columns + c] = static_cast<UInt8>(byte(r, c));
  }
  // A solid square pen of side n with its origin at the centre.
  static TestPen Square(int n) { return TestPen(n, n, n / 2, n / 2, [](int, int) { return 255; }); }
  pen_header* get() { return reinterpret_cast<pen_header*>(words_.data()); }

 private:
  std::vector<UInt64> words_;
};

// One span as a pixel method received it.
struct Span {
  UInt16 mode;
  SInt16 count;
  SInt16 x, y;
  UInt32* dst;
  UInt32* mask;
  UInt32* src;
  UInt32* depth;
  UInt8* grain;
};

inline std::vector<Span>& Spans() {
  static std::vector<Span> spans;
  return spans;
}

// Records the span and writes each covered pixel as y << 16 | x of its own position: a pixel read back
// at (x, y) proves the span's pointer and its coordinates agree.
inline void RecordSpan(VectorBrushMessage* m, BrushStateRec*) {
  Spans().push_back(Span{m->mode, m->count, m->x, m->y, m->dst, m->mask, m->src, m->depth, m->grain});
  for (int i = 0; i < m->count; ++i)
    if (m->dab[i] != 0) m->dst[i] = static_cast<UInt32>(m->y) << 16 | static_cast<UInt32>(m->x + i);
}

// Copies the source pixel of each covered pixel into the destination.
inline void CopySource(VectorBrushMessage* m, BrushStateRec*) {
  Spans().push_back(Span{m->mode, m->count, m->x, m->y, m->dst, m->mask, m->src, m->depth, m->grain});
  for (int i = 0; i < m->count; ++i)
    if (m->dab[i] != 0) m->dst[i] = m->src[i];
}

// Alert numbers raised through the host's stop alert.
inline std::vector<SInt16>& Alerts() {
  static std::vector<SInt16> alerts;
  return alerts;
}
inline SInt16 RecordAlert(SInt16 alert) {
  Alerts().push_back(alert);
  return 0;
}

inline SInt32 PictureSize(void* p, SInt16* rows, SInt16* columns) {
  if (p == nullptr) return -1;
  *rows = static_cast<picture*>(p)->height;
  *columns = static_cast<picture*>(p)->width;
  return 0;
}

inline BrushDefinition RoundBrush(float radius) { return plain_round_brush(radius); }

// Writes the picture's image as a PNG (colour bytes; the mask byte is dropped).
inline void WritePicture(picture* p, const std::string& path) {
  platform::PixelBuffer buffer(p->width, p->height);
  for (int y = 0; y < p->height; ++y) {
    p->image->pb_get(static_cast<SInt16>(y), 0, p->width, buffer.Row(y));
    for (int x = 0; x < p->width; ++x) buffer.Row(y)[x] &= 0x00FFFFFF;
  }
  platform::WritePngFile(platform::Image(std::move(buffer)), path);
}

// A tile pool (budget in tiles, 0 for the computed one), the host tables with a picture-size function,
// the store contexts, and the procedure variables and drawing globals put back after each test.
class WalkTest : public TilePoolTest {
 protected:
  explicit WalkTest(UInt32 budget = 0) : TilePoolTest(budget) {}

  void SetUp() override {
    TilePoolTest::SetUp();
    InitBrushEngine();
    glbFunc.fdcGetPictureSize = PictureSize;
    glbFunc.stop_alert = RecordAlert;
    Alerts().clear();
    allocate_store_contexts();
    Spans().clear();
    state = BrushStateRec{};
    state.mask_mode = 1;
  }
  void TearDown() override {
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
    main_drawing_mask = nullptr;
    canvas::main_buffer = nullptr;
    tileproc = nullptr;
    vectorproc = nullptr;
    warpproc = nullptr;
    impastotileproc = nullptr;
    impastovectorproc = nullptr;
    bdef = BrushDefinition{};
    for (canvas* c : canvases_) dispose_picture(c);
    canvases_.clear();
    dispose_store_contexts();
    Spans().clear();
    TilePoolTest::TearDown();
  }

  // A canvas of the size, filled with `fill`, that the strokes paint into.
  canvas* Canvas(SInt16 height, SInt16 width, UInt32 fill = 0x00FFFFFF) {
    canvas* c = make_picture(height, width, TKdStringUTF8("walk"), fill, true);
    EXPECT_NE(c, nullptr);
    canvases_.push_back(c);
    main_drawing_picture = c;
    main_drawing_buffer = c;
    canvas::main_buffer = c;
    return c;
  }

  static UInt32 Pixel(picture* p, int x, int y) {
    UInt32 v = 0;
    p->image->pb_get(static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &v);
    return v;
  }
  static ITileControl* Cell(IPictureDatabase* db, int column, int row) {
    return db->GetTileControl(row * db->GetXTiles() + column);
  }

  BrushStateRec state;

 private:
  std::vector<canvas*> canvases_;
};

}  // namespace walk_test
