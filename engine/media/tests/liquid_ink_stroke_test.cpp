// Liquid-ink strokes through the brush engine: a camel-hair ink brush drops metaballs into a new liquid-ink
// layer, which the end-of-painting drop puts onto the canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/autopaint/media_layer_drop.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace {

using stroke_test::At;

class LiquidInkStroke : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition InkBrush() {
    BrushDefinition d = stroke_test::StrokeBrush(14.0f);
    d.dab_type = kDabLiquidInkCamelHair;
    d.liquid_ink_type = kInkPlusColor;
    d.feature_size = 4.0f;
    d.bristle_fraction = 0.6f;
    d.smoothness = 0.8f;
    d.volume = 0.35f;
    d.min_volume = 0.0f;
    d.random_size = 0.3f;
    d.advance = 0.5f;
    d.opacity = 1.0f;
    d.jitter = 0.0f;
    d.damping = 0.0f;
    d.foreground_color = 0x00142A78;
    return d;
  }
};

TEST_F(LiquidInkStroke, AnInkStrokeDroppedOnTheCanvasShowsRoundedMergedBlobsWithSoftEdges) {
  do_new_liquid_ink_layer(true, false);
  auto* l = dynamic_cast<liquid_ink_layer*>(c->current_floater);
  ASSERT_NE(l, nullptr);
  main_drawing_picture = l;
  main_drawing_buffer = c;
  // Bristle layout, sizes and volumes are random: the same seeds paint the same picture on every run.
  seed_eng_rnd(2026);
  seed = 2026;
  random_going = true;
  const BrushDefinition d = InkBrush();
  fore_rgb_color = d.foreground_color;
  Use(d, false);

  // The stroke driver works in the layer's coordinates: canvas position + 50.
  auto P = [](double x, double y) { return stroke_test::At(x + 50, y + 50); };
  Stroke({P(60, 120), P(120, 90), P(190, 110), P(260, 160), P(330, 150), P(400, 110)});
  // Three dabs close together run into one pool; one further off stays a drop of its own.
  Stroke({P(112, 300), P(120, 302), P(128, 301)});
  Stroke({P(136, 310), P(144, 308), P(152, 309)});
  Stroke({P(160, 296), P(168, 298), P(176, 297)});
  Stroke({P(292, 320), P(300, 321), P(308, 319)});

  EXPECT_EQ(drop_media_layers(c), 1);
  platform::PixelBuffer pixels(c->width, c->height);
  for (int y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, pixels.Row(y));
    for (int x = 0; x < c->width; ++x) pixels.Row(y)[x] &= 0x00FFFFFF;
  }
  std::filesystem::create_directories(std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out");
  const UInt32 ink = d.foreground_color;
  const UInt32 stroke_middle = pixels.Row(110)[190], paper = pixels.Row(20)[20], gap = pixels.Row(240)[240];
  std::vector<UInt32> pool(pixels.Row(303) + 124, pixels.Row(303) + 171);
  int between = 0;
  for (int y = 40; y < 200; ++y)
    for (int x = 100; x < 380; ++x) {
      const UInt32 blue = pixels.Row(y)[x] & 0xFF;
      if (blue > (ink & 0xFF) + 8 && blue < 0xF7) ++between;
    }
  platform::WritePngFile(platform::Image(std::move(pixels)),
                         std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out/liquid_ink_stroke.png");

  EXPECT_EQ(stroke_middle, ink) << std::hex << stroke_middle;
  EXPECT_EQ(paper, 0x00FFFFFFu);
  EXPECT_EQ(gap, 0x00FFFFFFu) << "between the stroke and the pool";
  // The pool is one body of ink from the first dab to the last.
  for (size_t i = 0; i < pool.size(); i += 2) EXPECT_EQ(pool[i], ink) << 124 + i;
  // Edges are anti-aliased: between ink and paper the blue passes through values in between.
  EXPECT_GT(between, 100);
}

}  // namespace
