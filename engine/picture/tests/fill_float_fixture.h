// A 120 x 200 canvas with its document window, current, painted with pixels whose colour and mask byte
// differ everywhere, on white paper; helpers to read pixels and to make floaters.
#pragma once

#include <vector>

#include "engine/brush/store/brush_state.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/view_fixture.h"

class FillFloatTest : public ViewTest {
 protected:
  static constexpr UInt32 kPaper = 0x00FFFFFF;

  void SetUp() override {
    ViewTest::SetUp();
    init_shape_defaults();
    saved_colour = BSR.cur_color;
    c = MakeCanvas(120, 200);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_edit_window(c, false, nullptr));
    canvas::main_buffer = c;
    c->paper_color = kPaper;
    Paint(c);
  }

  void TearDown() override {
    BSR.cur_color = saved_colour;
    ViewTest::TearDown();
  }

  static UInt32 Pixel(int y, int x) { return static_cast<UInt32>((x * 3 + y * 5) & 0xFF) << 24 | Pattern(y, x) >> 8; }

  static void Paint(canvas* target) {
    std::vector<UInt32> row(static_cast<size_t>(target->width));
    for (SInt16 y = 0; y < target->height; ++y) {
      for (int x = 0; x < target->width; ++x) row[x] = Pixel(y, x);
      RIP_pb_put(target->image, y, 0, target->width, row.data());
    }
  }

  static UInt32 At(picture* p, int y, int x) {
    return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x));
  }
  static void Put(picture* p, int y, int x, UInt32 value) {
    RIP_pb_put(p->image, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &value);
  }
  // A layer's pixel at canvas position (y, x).
  static UInt32 AtCanvas(picture* p, int y, int x) { return At(p, y - p->offset_v, x - p->offset_h); }
  static void PutCanvas(picture* p, int y, int x, UInt32 value) { Put(p, y - p->offset_v, x - p->offset_h, value); }

  // A rendered frisket selection over the box.
  void RenderBox(double left, double top, double right, double bottom) {
    frisket_shapes::Append(&c->friskets, frisket_shapes::Box(left, top, right, bottom));
    change_friskets(c);
    c->selection_active = 1;
  }

  static int Count(queue* list) {
    int n = 0;
    for (queue* q = list->next; q != list; q = q->next) ++n;
    return n;
  }

  canvas* c = nullptr;
  UInt32 saved_colour = 0;
};
