// A blank canvas of a chosen size as the main canvas, a clean current brush definition restored after each
// test, and word access to a layer's planes.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"

class WaterColourCanvasTest : public ModelTest {
 protected:
  WaterColourCanvasTest(SInt16 height, SInt16 width) : canvas_height(height), canvas_width(width) {}

  void SetUp() override {
    ModelTest::SetUp();
    saved = bdef;
    bdef = BrushDefinition{};
    c = MakeCanvas(canvas_height, canvas_width);
    ASSERT_NE(c, nullptr);
    canvas::main_buffer = c;
  }
  void TearDown() override {
    bdef = saved;
    if (c) dispose_cruiser(c);
    ModelTest::TearDown();
  }

  // One word of a plane; outside it, the plane's fill value.
  static UInt32 Word(picture_database& db, int y, int x) {
    UInt32 w = 0;
    RIP_pb_get_extended(db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &w);
    return w;
  }
  static void PutWord(picture_database& db, int y, int x, UInt32 w) {
    RIP_pb_put(db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &w);
  }

  SInt16 canvas_height, canvas_width;
  BrushDefinition saved;
  canvas* c = nullptr;
};
