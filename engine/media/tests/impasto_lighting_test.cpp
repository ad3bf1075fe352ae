// Impasto lighting: the lighting map and its default light, normals from depth rows, shading in 1/4096
// units, applying the shading to composited rows by coverage, the stored lighting record and the
// canvas set-up. Also writes a lit depth stroke on a grey canvas as a PNG to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/store_procs.h"
#include "engine/media/impasto/depth_methods.h"
#include "engine/media/impasto/emap.h"
#include "engine/media/impasto/impasto_clone_refresh.h"
#include "engine/media/impasto/impasto_lighting.h"
#include "engine/media/impasto/impasto_renderer.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"
#include "platform/graphics/image_codec.h"

namespace {

// The light of one unit normal under the default light, written out from the lighting rule: the
// default light (intensity 1.2, direction (-4, 4, 4) normalised, white, exponent 4), brightness 1.414.
emap_entry DefaultLightOf(double nx, double ny, double nz) {
  const double len = std::sqrt(48.0);
  const double lx = static_cast<float>(-4 / len), ly = static_cast<float>(4 / len), lz = static_cast<float>(4 / len);
  const double intensity = 1.2f, brightness = 1.414f;
  const double d = nx * lx + ny * ly + nz * lz;
  const double diffuse = d >= 0 ? d * intensity : 0.0;
  const double s = nx * lx + ny * ly + nz * (lz + 1);
  double specular = 0.0;
  if (s >= 0 && s * s >= 1e-10) {
    const double c = s * s / (lx * lx + ly * ly + (lz + 1) * (lz + 1));
    specular = std::pow(c, 16) * intensity;  // four squarings
  }
  auto fix = [&](double v) { return static_cast<UInt16>(std::min(static_cast<int>(brightness * 4096 * v), 0x7FFF)); };
  return {fix(specular), fix(diffuse), fix(diffuse), fix(diffuse)};
}

// The shading of a grey level under a map entry with the default weights (specular 1638, diffuse 4096)
// and ambient (int)(0.01 * 4096) = 40.
UInt32 GreyShade(const emap_entry& e, int grey) {
  int v = 40 + ((((e.red * 4096) >> 12) * (grey * 16)) >> 12);
  if (e.specular != 0) v += (e.specular * 1638) >> 12;
  v = std::clamp((v * 255 + 2048) >> 12, 0, 255);
  return static_cast<UInt32>(v * 0x010101);
}

TEST(ImpastoLighting, DefaultLightAndMapSettings) {
  CEmap m;
  EXPECT_EQ(m.light_count, 1);
  EXPECT_EQ(m.light_capacity, 20);
  EXPECT_EQ(m.lights[0].exponent, 4);
  EXPECT_FLOAT_EQ(m.lights[0].intensity, 1.2f);
  const float third = static_cast<float>(1 / std::sqrt(3.0));
  EXPECT_NEAR(m.lights[0].direction[0], -third, 1e-6);
  EXPECT_NEAR(m.lights[0].direction[1], third, 1e-6);
  EXPECT_NEAR(m.lights[0].direction[2], third, 1e-6);
  EXPECT_FLOAT_EQ(m.brightness, 1.414f);
  EXPECT_EQ(m.panel_defaults_set, 1);
  m.init_lightvec();  // a light is set: no second default light
  EXPECT_EQ(m.light_count, 1);
  ASSERT_TRUE(m.compute_map());
  EXPECT_EQ(m.half_size, 32);
  EXPECT_EQ(m.brightness_fixed, 5791);  // (int)(1.414 * 4096 = 5791.7)
  EXPECT_EQ(m.ambient[0], 40);          // (int)(0.01 * 4096 = 40.96)
}

TEST(ImpastoLighting, MapEntriesFollowTheLightingOfTheirNormal) {
  CEmap m;
  ASSERT_TRUE(m.compute_map());
  struct Case {
    int row, column;
  };
  // Step 2/64 = 1/32: centre (0, 0, 1); (x, y) inside the disc gets z = sqrt(1 - x^2 - y^2); the corner
  // lies beyond it and is put on the horizon (x/r, y/r, 0).
  for (const Case c : {Case{32, 32}, Case{40, 16}, Case{48, 24}, Case{0, 0}, Case{64, 0}, Case{0, 64}}) {
    const double x = -1 + c.column / 32.0, y = -1 + c.row / 32.0, t = 1 - x * x - y * y;
    const emap_entry want = t > 0 ? DefaultLightOf(x, y, std::sqrt(t))
                                  : DefaultLightOf(x / std::sqrt(x * x + y * y), y / std::sqrt(x * x + y * y), 0);
    const emap_entry& got = m.map[c.row * 65 + c.column];
    EXPECT_NEAR(got.specular, want.specular, 1) << c.row << "," << c.column;
    EXPECT_NEAR(got.red, want.red, 1) << c.row << "," << c.column;
    EXPECT_EQ(got.red, got.blue);
  }
  // A light of intensity 100 saturates the map at 0x7FFF.
  const float up[3] = {0, 0, 1}, white[3] = {1, 1, 1};
  m.add_light(100.0f, up, white, 1);
  ASSERT_TRUE(m.compute_map());
  EXPECT_EQ(m.map[32 * 65 + 32].red, 0x7FFF);
  EXPECT_EQ(m.map[32 * 65 + 32].specular, 0x7FFF);
}

TEST(ImpastoLighting, NormalsComeFromTheLeftAndUpperHeightDifferences) {
  CEmap m;
  // k = 100 * 0.006 / 100 = 0.006; a step of 1000 gives a slope of 6: alone 6 / sqrt(37) * 127 = 125.3,
  // with a slope of 6 across it too 6 / sqrt(73) * 127 = 89.2.
  const std::vector<UInt32> row = {0xFF008000, 0xFF008000 + 1000, 0xFF008000 + 1000, 0x00008000};
  const std::vector<UInt32> above = {0x8000, 0x8000, 0x8000 + 2000, 0x8000};
  std::vector<UInt32> out(4, 0x1234);
  m.compute_normals(row.data(), above.data(), out.data(), row[0], 4);
  // nx from left - this, ny from this - above; the coverage byte is not height.
  EXPECT_EQ(out[0], 0x00001234u);
  EXPECT_EQ(out[1], (UInt32{static_cast<UInt8>(-89)} << 24) | (89u << 16) | 0x1234u);
  // dy = -1000: ny = -125.
  EXPECT_EQ(out[2], (UInt32{static_cast<UInt8>(-125)} << 16) | 0x1234u);
  EXPECT_EQ(out[3], (125u << 24) | 0x1234u);
  // A very steep step stays inside -127 ... 127.
  const UInt32 cliff[2] = {0, 0xFFFFFF};
  m.compute_normals(cliff, cliff, out.data(), cliff[0], 2);
  const int steep = static_cast<SInt8>(out[1] >> 24);
  EXPECT_GE(steep, -127);
  EXPECT_LE(steep, -120);
}

TEST(ImpastoLighting, FlatRowGetsTheMapCentreAndCoverageDecides) {
  CEmap m;
  ASSERT_TRUE(m.compute_map());
  const UInt32 centre = GreyShade(m.map[32 * 65 + 32], 128);
  // Worked out: diffuse 4012, specular 155: 40 + 2006 + 61 = 2107, (2107 * 255 + 2048) >> 12 = 131.
  EXPECT_EQ(centre, 0x838383u);
  const int n = 6;
  std::vector<UInt32> depth = {0x00008000, 0xFF008000, 0x80008000, 0xFF008000, 0x00008000, 0xFF008000};
  std::vector<UInt32> pixels(n, 0x7F808080);
  Renderer::apply_impasto(&m, pixels.data(), depth.data(), depth.data(), n);
  EXPECT_EQ(pixels[0], 0x7F808080u) << "coverage 0: untouched";
  EXPECT_EQ(pixels[1], centre) << "coverage 255: the shaded pixel, top byte 0";
  // Coverage 128: weight 128 * 257 = 32896, w = 16448: 128 + ((16448 * 3 + 0x3FFF) >> 15) = 128 + 2.
  EXPECT_EQ(pixels[2], 0x828282u);
  std::vector<UInt32> alpha(n, 0x7F808080);
  Renderer::apply_impasto_alpha(&m, alpha.data(), depth.data(), depth.data(), n, false);
  EXPECT_EQ(alpha[0], 0x7F808080u);
  EXPECT_EQ(alpha[1], 0x7F000000u | centre) << "the top byte stays";
  EXPECT_EQ(alpha[2], 0x7F828282u);
  std::fill(alpha.begin(), alpha.end(), 0x7F808080);
  Renderer::apply_impasto_alpha(&m, alpha.data(), depth.data(), depth.data(), n, true);
  EXPECT_EQ(alpha[0], 0x7F000000u | centre) << "keep-all shades uncovered pixels too";
  // No lighting: nothing happens.
  std::vector<UInt32> plain(n, 0x808080);
  Renderer::apply_impasto(nullptr, plain.data(), depth.data(), depth.data(), n);
  EXPECT_EQ(plain[1], 0x808080u);
}

TEST(ImpastoLighting, SlopesFacingTheLightAreBrighterThanSlopesFacingAway) {
  CEmap m;
  ASSERT_TRUE(m.compute_map());
  const SInt16 grey[3] = {128 * 16, 128 * 16, 128 * 16};
  photvecent weights;
  weights.specular_weight = 1638;
  weights.diffuse_weight = 4096;
  auto level = [&](SInt16 nx, SInt16 ny) {
    const SInt16 normal[2] = {nx, ny};
    return m.xrender_shade(normal, &weights, grey) & 0xFF;
  };
  const UInt32 flat = level(0, 0);
  EXPECT_GT(level(-1600, 1600), flat) << "toward the light (-x, +y)";
  EXPECT_LT(level(1600, -1600), flat) << "away from it";
  EXPECT_EQ(level(0, 1600), level(0, 1600));
}

TEST(ImpastoLighting, MixColorsWeighsEachChannel) {
  struct Case {
    UInt32 a, b;
    UInt16 weight;
    UInt32 expected;
  };
  const Case cases[] = {
      // w = 32767: (32767 * 255 + 0x3FFF) >> 15 = 255.
      {0xFF000000, 0x00FFFFFF, 0xFFFF, 0x00FFFFFF},
      // w = 16384: (16384 * 255 + 0x3FFF) >> 15 = 127.
      {0x000000, 0xFFFFFF, 0x8000, 0x7F7F7F},
      // 255 + ((16384 * -255 + 0x3FFF) >> 15) = 255 - 128 = 127 (arithmetic shift).
      {0xFF00FF, 0x000000, 0x8000, 0x7F007F},
      {0x123456, 0xABCDEF, 0, 0x123456},
  };
  for (const Case& c : cases) EXPECT_EQ(Renderer::mix_colors(c.a, c.b, c.weight), c.expected) << std::hex << c.a;
}

TEST(ImpastoLighting, RowsWiderThanTheScratchAreShadedWhole) {
  CEmap m;
  ASSERT_TRUE(m.compute_map());
  // A steady ramp: every pixel but the first has the same slope, also across the 16,382-pixel piece.
  const int n = CMemory::kRowWords + 10;
  std::vector<UInt32> depth(n), pixels(n, 0x808080);
  for (int i = 0; i < n; ++i) depth[i] = 0xFF000000u | static_cast<UInt32>(0x8000 + 20 * i);
  Renderer::apply_impasto(&m, pixels.data(), depth.data(), depth.data(), n);
  EXPECT_NE(pixels[1], pixels[0]);
  for (int i = 2; i < n; ++i) ASSERT_EQ(pixels[i], pixels[1]) << i;
}

// A stored record with fields at their byte offsets.
packed_emap_impasto Record(SInt16 count) {
  packed_emap_impasto r{};
  auto put = [&](size_t at, auto v) { std::memcpy(r.bytes + at, &v, sizeof v); };
  put(4, count);
  for (int k = 0; k < 2; ++k) {
    const size_t at = 6 + 32 * k;
    put(at + 2, SInt16{2});
    put(at + 4, 0.5f);
    put(at + 8, 0.0f), put(at + 12, 0.0f), put(at + 16, 1.0f);
    put(at + 20, 1.0f), put(at + 24, 0.5f), put(at + 28, 0.25f);
  }
  put(646, 1.0f);
  put(650, 0.1f), put(654, 0.2f), put(658, 0.3f);
  put(662, 0.01f);
  put(666, SInt16{50});
  put(668, SInt16{100});
  put(670, SInt16{2000});
  put(676, SInt16{7});
  return r;
}

TEST(ImpastoLighting, StoredRecordIsReadByItsOffsets) {
  CEmap m;
  const packed_emap_impasto r = Record(2);
  ASSERT_TRUE(m.unpack_emap_impasto(&r));
  EXPECT_EQ(m.light_count, 2);
  EXPECT_EQ(m.lights[1].exponent, 2);
  EXPECT_FLOAT_EQ(m.lights[1].color[1], 0.5f);
  EXPECT_FLOAT_EQ(m.brightness, 1.0f);
  EXPECT_FLOAT_EQ(m.ambient_light[2], 0.3f);
  EXPECT_FLOAT_EQ(m.depth_scale, 0.01f);
  EXPECT_EQ(m.depth_percent, 50);
  EXPECT_EQ(m.specular_weight, 100);
  EXPECT_EQ(m.diffuse_weight, 2000);
  EXPECT_EQ(m.clone_weight, 7);
  ASSERT_NE(m.map, nullptr) << "the map is rebuilt";
  // Two lights of 0.5 straight on, red 1.0: diffuse 1.0 at the centre, 4096 with brightness 1.
  EXPECT_EQ(m.map[32 * 65 + 32].red, 4096);
  EXPECT_EQ(m.map[32 * 65 + 32].blue, 1024);
  EXPECT_EQ(m.ambient[1], 819);  // (int)(0.2 * 4096)
}

TEST(ImpastoLighting, InvalidStoredRecordsAreRefusedAndTheDefaultLightKept) {
  struct Case {
    const char* what;
    packed_emap_impasto record;
  };
  std::vector<Case> cases = {{"21 lights", Record(21)}, {"-1 lights", Record(-1)}};
  auto with_float = [](size_t at, float v) {
    packed_emap_impasto r = Record(2);
    std::memcpy(r.bytes + at, &v, sizeof v);
    return r;
  };
  cases.push_back({"NaN brightness", with_float(646, std::nanf(""))});
  cases.push_back({"infinite ambient", with_float(654, INFINITY)});
  cases.push_back({"NaN depth scale", with_float(662, std::nanf(""))});
  cases.push_back({"infinite light intensity", with_float(6 + 32 + 4, -INFINITY)});
  cases.push_back({"NaN light direction", with_float(6 + 8, std::nanf(""))});
  for (const Case& c : cases) {
    CEmap m;
    EXPECT_FALSE(m.unpack_emap_impasto(&c.record)) << c.what;
    EXPECT_EQ(m.light_count, 1) << c.what;
    EXPECT_FLOAT_EQ(m.brightness, 1.414f) << c.what;
    EXPECT_EQ(m.depth_percent, 100) << c.what;
    EXPECT_EQ(m.diffuse_weight, 4096) << c.what;
  }
  // Unused light slots may hold anything: a NaN beyond the count is not read.
  CEmap m;
  const packed_emap_impasto beyond = with_float(6 + 32 * 5 + 4, std::nanf(""));
  EXPECT_TRUE(m.unpack_emap_impasto(&beyond));
}

class CanvasImpasto : public ModelTest {};

TEST_F(CanvasImpasto, CreateImpastoGivesLightingAndDepthOnce) {
  canvas* c = MakeCanvas(30, 40, 0x808080);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(create_impasto(c));
  auto* lighting = dynamic_cast<emap_impasto*>(c->emap);
  ASSERT_NE(lighting, nullptr);
  EXPECT_NE(lighting->map, nullptr);
  EXPECT_TRUE(c->depth_db.valid());
  ASSERT_TRUE(create_impasto(c));
  EXPECT_EQ(c->emap, lighting) << "kept";
  EXPECT_FALSE(create_impasto(nullptr));
  // No clone source: no clone colour.
  SInt16 colour[3];
  EXPECT_FALSE(lighting->get_clone_color(4096, 4096, colour));
  EXPECT_EQ(impasto_new_clone(5), 5);
  c->Dispose();
}

// A depth stroke painted with vp_pen along a wave on a grey canvas, shown lit through the composited row
// reader; written to out/impasto_stroke.png. Ridges must be bright on their upper-left sides.
TEST_F(CanvasImpasto, LitDepthStrokeOnGreyCanvas) {
  const SInt16 h = 160, w = 320;
  canvas* c = MakeCanvas(h, w, 0x808080);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(composite_init());
  ASSERT_TRUE(create_impasto(c));
  BrushStateRec state{};
  state.depth_amount_8 = 0x0C00;
  const int radius = 14;
  std::vector<UInt32> row(w);
  std::vector<UInt8> dab(w);
  for (int step = 0; step <= 260; step += 2) {
    const double cx = 30 + step, cy = 80 + 40 * std::sin(step / 40.0);
    for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y) {
      RIP_pb_get(c->depth_db, static_cast<SInt16>(y), 0, w, row.data());
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x - cx, y - cy) / radius;
        dab[x] = d < 1 ? static_cast<UInt8>(std::lround(255 * (1 - d * d) * 0.1)) : 0;
      }
      VectorBrushMessage msg{};
      msg.mode = 1;
      msg.count = w;
      msg.dab = dab.data();
      msg.depth = row.data();
      vp_pen(&msg, &state);
      RIP_pb_put(c->depth_db, static_cast<SInt16>(y), 0, w, row.data());
    }
  }
  c->show_impasto = 1;
  platform::PixelBuffer image(w, h);
  std::vector<UInt32> out(w);
  for (SInt16 y = 0; y < h; ++y) {
    pb_get_composited(c, y, 0, w, out.data(), false, false, true);
    for (int x = 0; x < w; ++x) image.Row(y)[x] = out[x] & 0xFFFFFF;
  }
  // Far from the stroke: the flat map centre on grey 128 (131). At the wave's crest (step 188, x = 218,
  // y = 40) the stroke runs level: its upper side faces the light and is bright, its lower side dark.
  EXPECT_EQ(out[5] & 0xFF, 131u);
  platform::Image done(std::move(image));
  auto at = [&](int x, int y) { return done.Pixel(x, y) & 0xFF; };
  EXPECT_GT(at(218, 32), 131u + 40);
  EXPECT_LT(at(218, 48), 131u - 40);
  // Along the crest the left cap's left side is brighter than the right cap's right side.
  EXPECT_GT(at(19, 80), at(293, 80 + static_cast<int>(40 * std::sin(260 / 40.0))));
  std::filesystem::create_directories("out");
  platform::WritePngFile(done, "out/impasto_stroke.png");
  c->Dispose();
}

}  // namespace
