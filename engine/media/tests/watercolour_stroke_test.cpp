// A watercolour stroke through the brush engine: the stroke driver, the wet store and the wet method fill the
// layer's planes, the simulation spreads them, and the end-of-painting drop puts them on the canvas.
#include <filesystem>

#include "engine/autopaint/media_layer_drop.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/foundation/toolbox/random_buffer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace {

using stroke_test::At;

class WaterColourBrushStroke : public stroke_test::StrokeTest {};

TEST_F(WaterColourBrushStroke, AWetBrushFillsTheLayerAndTheDropShowsASoftStroke) {
  ASSERT_TRUE(install_default_grain());
  RandomBuffer::Init(10000);
  do_new_water_color_layer(true, false);
  auto* l = dynamic_cast<water_color_layer*>(c->current_floater);
  ASSERT_NE(l, nullptr) << "the layer is made and selected";
  EXPECT_EQ(l->kind, kKindWaterColour);
  main_drawing_picture = l;
  main_drawing_buffer = c;

  BrushDefinition d = stroke_test::StrokeBrush(12.0f);
  d.pen_type = kPenWetDiffuseSubtractive;
  d.wet = 1;
  d.wetness = 1.0f;
  d.diffusion_amount = 0.4f;
  d.capillary_factor = 0.02f;
  d.foreground_color = 0x002060C0;
  Use(d, false);
  set_brush_state_opacity(0x2000);
  set_brush_state_cur_color(0x002060C0);
  // The stroke driver works in the drawing picture's own coordinates: canvas position minus the layer's
  // offset (-50, -50).
  Stroke({At(150, 200), At(250, 210), At(350, 200)});

  // Dye arrived in the suspended dye plane and water beside it.
  UInt32 dye = 0;
  float water = 0;
  l->sus_dye_get(static_cast<SInt16>(155 - l->offset_v), static_cast<SInt16>(200 - l->offset_h), 1, &dye);
  l->sus_water_get(static_cast<SInt16>(155 - l->offset_v), static_cast<SInt16>(200 - l->offset_h), 1, &water);
  EXPECT_NE(dye, 0u);
  EXPECT_GT(water, 0.0f);

  l->is_dry = 0;
  l->wet_area = Rect{0, 0, l->height, l->width};
  Rect out;
  for (int i = 0; i < 10 && l->suspension_loop(&out); ++i) {
  }
  EXPECT_EQ(drop_media_layers(c), 1);

  platform::PixelBuffer pixels(c->width, c->height);
  for (int y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, pixels.Row(y));
    for (int x = 0; x < c->width; ++x) pixels.Row(y)[x] &= 0x00FFFFFF;
  }
  const UInt32 centre = pixels.Row(155)[200], paper = pixels.Row(20)[20];
  std::filesystem::create_directories(std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out");
  platform::WritePngFile(platform::Image(std::move(pixels)),
                         std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out/watercolour_brush_stroke.png");
  EXPECT_EQ(paper, 0x00FFFFFFu);
  EXPECT_GT(platform::PixelBlue(centre), platform::PixelRed(centre)) << std::hex << centre;
  dispose_grain();
}

}  // namespace
