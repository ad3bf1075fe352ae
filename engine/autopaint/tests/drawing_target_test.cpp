/*
 * Checks which picture, buffer and mask set_drawing_buffer() chooses for the next stroke, and what
 * it changes in layers on the way. The tests set up the canvas, current layer, selected mask,
 * preferences or brush through shared globals, call set_drawing_buffer(), then read
 * main_drawing_picture, main_drawing_buffer, main_drawing_mask and the BSR flags. The choice is
 * made inside the call, so it has to be repeated after a change of state before the results mean
 * anything.
 */
#include "engine/brush/host/host_prefs.h"
#include <gtest/gtest.h>

#include "engine/autopaint/tests/output_fixture.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/selection/masks.h"

namespace {

using DrawingTarget = OutputTest;

TEST_F(DrawingTarget, WithoutAnActiveCanvasNothingCanBeDrawn) {
  // The fixture's canvas still exists; only the active pointer is cleared, so the refusal hangs on
  // canvas::main_buffer alone.
  canvas::main_buffer = nullptr;
  EXPECT_FALSE(set_drawing_buffer());
}

TEST_F(DrawingTarget, TheCanvasAloneIsPictureAndBufferWhateverThePreferences) {
  // Pickup is switched on so that the zero sample_canvas below shows the preference has no effect
  // without a current layer.
  prefs.layer_pickup = 1;
  ASSERT_TRUE(set_drawing_buffer());
  EXPECT_EQ(main_drawing_picture, c);
  EXPECT_EQ(main_drawing_buffer, c);
  EXPECT_EQ(main_drawing_mask, nullptr);
  EXPECT_EQ(BSR.into_layer, 0);
  EXPECT_EQ(BSR.sample_canvas, 0);
}

TEST_F(DrawingTarget, TheCurrentLayerSetsTheLayerFlagsByThePreferences) {
  layer* l = AddCurrentLayer(c, 40, 40, 5, 5);
  ASSERT_NE(l, nullptr);
  // (preserve transparency, layer pickup) -> (into_layer, sample_canvas)
  const struct {
    // The flags are independent: into_layer is the inverse of preserve, sample_canvas follows
    // pickup. So {1, 1} gives 0 and 1.
    UInt8 preserve, pickup, into, sample;
  } cases[] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}};
  for (const auto& t : cases) {
    prefs.preserve_transparency = t.preserve;
    prefs.layer_pickup = t.pickup;
    ASSERT_TRUE(set_drawing_buffer());
    EXPECT_EQ(main_drawing_picture, l);
    EXPECT_EQ(main_drawing_buffer, c);
    EXPECT_EQ(BSR.into_layer, t.into) << int(t.preserve) << int(t.pickup);
    EXPECT_EQ(BSR.sample_canvas, t.sample) << int(t.preserve) << int(t.pickup);
  }
}

TEST_F(DrawingTarget, ALayerThatCannotBePaintedRefusesStrokes) {
  layer* l = AddCurrentLayer(c, 40, 40, 0, 0);
  ASSERT_NE(l, nullptr);
  l->attributes |= kCruiserNotPaintable;
  EXPECT_FALSE(set_drawing_buffer());
  // The layer is recorded as the picture even on refusal, so callers must go by the return value,
  // not by this pointer.
  EXPECT_EQ(main_drawing_picture, l);
}

TEST_F(DrawingTarget, APaintedMaskChoosesCanvasLayerOrCachedPicture) {
  layer* l = AddCurrentLayer(c, 40, 40, 0, 0);
  ASSERT_NE(l, nullptr);
  layer* cached = make_picture_scrap(10, 10, 0);
  ASSERT_NE(cached, nullptr);
  mask_entry m;
  c->selected_mask = &m;

  const struct {
    UInt8 type;
    SInt16 kind;  // of the current layer
    picture* expected;
  } cases[] = {
      {mask_type_canvas, kKindPixelLayer, l},       // not a painted mask: the current layer
      {mask_type_colour, kKindPixelLayer, l},
      {mask_type_user, kKindPixelLayer, c},         // a canvas user mask: the canvas
      {mask_type_layer_user, kKindPixelLayer, l},   // a layer's user mask: the current layer
      {mask_type_layer_mask, kKindPixelLayer, l},   // a layer mask: the layer itself...
      {mask_type_layer_mask, kKindGroup, cached},   // ...or for a group, shape or text its cached picture
      {mask_type_layer_mask, kKindShape, cached},
      {mask_type_layer_mask, kKindText, cached},
      {mask_type_layer_mask, kKindPlugInLayer, l},
  };
  // The cached picture is attached for every row, so the rows expecting l show that the layer's
  // kind decides, not whether a cache exists.
  l->cached_picture = cached;
  for (const auto& t : cases) {
    m.type = t.type;
    l->kind = t.kind;
    ASSERT_TRUE(set_drawing_buffer()) << int(t.type) << " " << t.kind;
    EXPECT_EQ(main_drawing_picture, t.expected) << int(t.type) << " " << t.kind;
    EXPECT_EQ(main_drawing_buffer, c);
    // The mask is reported even for the canvas and colour types, which do not redirect the
    // picture.
    EXPECT_EQ(main_drawing_mask, &m);
  }
  l->kind = kKindPixelLayer;
  // The test disposes of the cached picture itself, so the layer must let go of it first or keep a
  // dangling pointer.
  l->cached_picture = nullptr;

  // A mask of a layer without a current layer has no picture to draw into.
  c->current_floater = nullptr;
  m.type = mask_type_layer_mask;
  EXPECT_FALSE(set_drawing_buffer());
  c->current_floater = l;
  // The mask entry is a local of this test, so the canvas must not still point at it when the test
  // returns.
  c->selected_mask = nullptr;
  dispose_picture_scrap(cached);
}

TEST_F(DrawingTarget, ALayerFollowingASubtractiveBrushSwitchesToDyeCompositing) {
  layer* l = AddCurrentLayer(c, 40, 40, 0, 0);
  ASSERT_NE(l, nullptr);
  l->follows_brush = 1;
  // pen type -> subtractive: 2 no, 3 yes, 40 no.
  const struct {
    SInt16 pen;
    SInt16 method;
  } cases[] = {{2, 0}, {3, 1}, {40, 0}};
  for (const auto& t : cases) {
    // Starting each round from 0 keeps the 1 set for pen type 3 from carrying over into the round
    // for pen type 40.
    SetAlgorithm(0);
    bdef.pen_type = t.pen;
    ASSERT_TRUE(set_drawing_buffer());
    EXPECT_EQ(GetAlgorithm(), t.method) << t.pen;
  }
  SetAlgorithm(0);
  // With the same subtractive pen type 3 but the flag off, the method must stay 0.
  l->follows_brush = 0;
  bdef.pen_type = 3;
  ASSERT_TRUE(set_drawing_buffer());
  EXPECT_EQ(GetAlgorithm(), 0);
}

TEST_F(DrawingTarget, AFloaterInTheLayerIsDroppedOntoItFirst) {
  layer* l = AddCurrentLayer(c, 40, 40, 0, 0);
  ASSERT_NE(l, nullptr);
  layer* f = make_picture_scrap(10, 10, 0x00123456);
  ASSERT_NE(f, nullptr);
  f->bounds = Rect{0, 0, 10, 10};
  f->opacity = 0xFFFF;
  insqueue(l->children.prev, &f->link);
  ASSERT_TRUE(set_drawing_buffer());
  EXPECT_TRUE(emptyqueue(&l->children));
  EXPECT_EQ(main_drawing_picture, l);
  UInt32 px = 0;
  RIP_pb_get(l->image, 5, 5, 1, &px);
  EXPECT_EQ(px, 0x00123456u) << "the floater's opaque pixels are now the layer's";
}

TEST_F(DrawingTarget, ABrushThatPaintsDepthGivesCanvasAndLayerADepthPlane) {
  layer* l = AddCurrentLayer(c, 40, 40, 0, 0);
  ASSERT_NE(l, nullptr);
  // This first call is the baseline: no depth plane exists until the brush asks for one.
  ASSERT_TRUE(set_drawing_buffer());
  EXPECT_FALSE(c->depth_db.valid());
  EXPECT_FALSE(l->depth_db.valid());
  bdef.z_drawing_mask = 2;
  ASSERT_TRUE(set_drawing_buffer());
  EXPECT_TRUE(c->depth_db.valid());
  EXPECT_TRUE(l->depth_db.valid());
}

}  // namespace
