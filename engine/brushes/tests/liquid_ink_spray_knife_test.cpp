// The liquid-ink spray and palette knife (types 12 and 11) take the bristle brush's liquid-ink path: each
// bristle drops ink into the liquid-ink layer instead of drawing a line.
#include <gtest/gtest.h>

#include "engine/autopaint/media_layer_drop.h"
#include "engine/brushes/knife/knife_brush.h"
#include "engine/brushes/spray/spray_brush.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"

namespace {

using stroke_test::At;

class LiquidInkSprayKnifeTest : public bristle_test::BristleCanvasTest {};

// A stroke across the layer, dropped onto the canvas: ink lies on the path and nowhere far from it.
TEST_F(LiquidInkSprayKnifeTest, InkKnifeAndSprayStrokesDropInkAlongThePath) {
  struct Case {
    const char* name;
    SInt32 dab_type;
  } cases[] = {{"ink_knife.png", kDabLiquidInkPaletteKnife}, {"ink_spray.png", kDabLiquidInkBristleSpray}};
  for (const Case& k : cases) {
    Resize(400);
    do_new_liquid_ink_layer(true, false);
    auto* ink_layer = dynamic_cast<liquid_ink_layer*>(c->current_floater);
    ASSERT_NE(ink_layer, nullptr) << k.name;
    main_drawing_picture = ink_layer;
    main_drawing_buffer = c;
    seed_eng_rnd(2026);
    seed = 2026;
    random_going = true;
    BrushDefinition d = Bristles(k.dab_type, 12.0f, 3.0f);
    d.liquid_ink_type = kInkPlusColor;
    d.spread = 0.5f;
    d.smoothness = 0.8f;
    d.volume = 0.5f;
    d.bristle_fraction = 0.6f;
    d.advance = 0.5f;
    CBrush* brush = Current<CBristleBrush>(d);
    ASSERT_NE(brush, nullptr) << k.name;
    EXPECT_TRUE(brush->IsLiquidInkBristleBrush()) << k.name;
    // The layer's origin is 50 px above and left of the canvas.
    auto P = [](double x, double y) { return At(x + 50, y + 50); };
    Stroke({P(60, 200), P(120, 190), P(180, 205), P(240, 200), P(300, 195), P(340, 200)});
    EXPECT_EQ(drop_media_layers(c), 1) << k.name;
    WritePng(k.name);
    int on_path = 0, far = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool inked = Pixel(x, y) != 0xFFFFFFu;
        if (inked && (y < 150 || y > 250)) ++far;
        if (inked && x > 80 && x < 320) ++on_path;
      }
    EXPECT_GT(on_path, 500) << k.name;
    EXPECT_EQ(far, 0) << k.name;
  }
}

}  // namespace
