// Colour separation over small hand-made tables: the grid lookup and its cache, the Neugebauer weights
// against a reference written from the rule, the printable-colour check, and the current-colour update.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "engine/autopaint/startup/brush_engine_startup.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/panels/bound_listeners.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/readers/colour/colour_separation.h"
#include "engine/readers/colour/printable_color.h"

namespace readers_test {
namespace {

// A grid of 2 x 2 x 2 points (one cell over the whole cube) whose tables the tests fill, installed as
// the separation tables for the test and removed after it.
class SeparationTest : public ::testing::Test {
 protected:
  // Every channel value maps to cell 0, so frac alone places a colour within the cell: 0 gives 0,
  // 0x80 gives 16447 and 255 gives 0x7FFF.
  void SetUp() override {
    for (int v = 0; v < 256; ++v) {
      index_zero[v] = 0;
      frac[v] = static_cast<UInt16>(v * 0x7FFF / 255);
      density[v] = static_cast<UInt16>(v * 0x7FFF / 255);
      garbage[v] = 0x1234;
    }
    // Spreads 1024 entries over 0 to 255, four neighbouring indices to each output level.
    for (int i = 0; i < 1024; ++i) gamma[i] = static_cast<UInt8>(i / 4);
    matrix_ptr = grid.data();
    red_index = green_index = blue_index = index_zero.data();
    mat_frac = frac.data();
    cyan_actual = magenta_actual = yellow_actual = black_actual = density.data();
    local_color_match_set = primaries;
    gamma_map = gamma.data();
    // Empties the one-colour cache; otherwise a colour converted in an earlier test could answer
    // without reading this test's grid.
    lastRGB = kNoLastRGB;
    no_undercolor = 0;
    multicolor_density_tables = 0;
    printable_colors = 0;
  }
  // The engine's globals point into this fixture's arrays, so they are cleared before the arrays
  // go away.
  void TearDown() override {
    matrix_ptr = nullptr;
    red_index = green_index = blue_index = nullptr;
    mat_frac = nullptr;
    cyan_actual = magenta_actual = yellow_actual = black_actual = nullptr;
    local_color_match_set = nullptr;
    gamma_map = nullptr;
    lastRGB = kNoLastRGB;
    n_colors = 3;
    printable_colors = 0;
    no_undercolor = 0;
    multicolor_density_tables = 0;
  }

  // Grid points in red-major steps: point (r, g, b) at entry r + 2g + 4b of `inks` components.
  void UseGrid(int inks, const std::function<std::array<SInt16, 4>(int r, int g, int b)>& point) {
    n_colors = static_cast<SInt16>(inks);
    // May move the vector's storage, which is why matrix_ptr is set again after the fill.
    grid.assign(static_cast<size_t>(8 * inks), 0);
    for (int b = 0; b < 2; ++b)
      for (int g = 0; g < 2; ++g)
        for (int r = 0; r < 2; ++r) {
          const auto p = point(r, g, b);
          // With three inks, point (1, 0, 1) is entry 5 and starts at component 15.
          for (int i = 0; i < inks; ++i) grid[static_cast<size_t>((r + 2 * g + 4 * b) * inks + i)] = p[static_cast<size_t>(i)];
        }
    matrix_ptr = grid.data();
    // The steps count bytes, not components: 6, 12 and 24 for three inks, 8, 16 and 32 for four.
    r_step = static_cast<SInt32>(sizeof(SInt16)) * inks;
    g_step = 2 * r_step;
    b_step = 4 * r_step;
  }

  std::vector<SInt16> grid;
  std::array<SInt32, 256> index_zero{};
  std::array<UInt16, 256> frac{};
  std::array<UInt16, 256> density{};
  // One constant for every ink amount, so a result shows at once whether this table was read.
  std::array<UInt16, 256> garbage{};
  std::array<UInt8, 1024> gamma{};
  // Indexed by the inks present, one bit each: cyan 1, magenta 2, yellow 4, black 8. The second
  // index is red, green or blue.
  UInt16 primaries[16][3] = {};
};

// out = a + ((f * (b - a)) >> 15), as the grid lookup interpolates.
SInt32 Lerp(SInt32 a, SInt32 b, SInt32 f) { return a + ((f * (b - a)) >> 15); }

// Grid values are in sixteenths of an ink level, so 16 * 255 reads as 255, and with equal corners
// the position in the cell cannot matter. Cyan lands in the top byte.
TEST_F(SeparationTest, AGridOfOneValueGivesThatInkForAnyColour) {
  UseGrid(3, [](int, int, int) { return std::array<SInt16, 4>{16 * 255, 0, 0, 0}; });
  for (UInt32 rgb : {0x000000u, 0xFFFFFFu, 0x123456u, 0x80FF01u}) EXPECT_EQ(RGB_to_CMY(rgb), 0xFF000000u) << rgb;
  // Ink amounts beyond 255 and below 0 are limited.
  UseGrid(4, [](int, int, int) { return std::array<SInt16, 4>{16 * 300, -16, 16 * 17 + 15, 0}; });
  // 300 is limited to 255 and -1 to 0, while 16 * 17 + 15 drops its fraction and stays 17, or
  // 0x11.
  EXPECT_EQ(RGB_to_CMYK(0x445566), 0xFF001100u);
}

TEST_F(SeparationTest, TheGridIsInterpolatedAlongRedGreenAndBlue) {
  // Cyan falls with red, magenta with green, yellow with blue, each from 16 x 255 to 0.
  UseGrid(3, [](int r, int g, int b) {
    return std::array<SInt16, 4>{static_cast<SInt16>(16 * 255 * (1 - r)), static_cast<SInt16>(16 * 255 * (1 - g)),
                                 static_cast<SInt16>(16 * 255 * (1 - b)), 0};
  });
  for (UInt32 rgb : {0x000000u, 0xFFFFFFu, 0x40C080u, 0x01FE7Fu}) {
    SCOPED_TRACE(rgb);
    UInt32 expected = 0;
    for (int channel = 0; channel < 3; ++channel) {
      // Shifts of 16, 8 and 0 pick red, green and blue in turn.
      const SInt32 f = frac[(rgb >> (16 - 8 * channel)) & 0xFF];
      // The cell's two points along this channel's axis; the other axes interpolate equal values.
      const SInt32 ink = Lerp(16 * 255, 0, f) >> 4;
      // For red 0x40 the fraction is 8223, the interpolated value 3056 and the ink 191. Cyan goes
      // to bits 24 to 31, magenta and yellow below it.
      expected |= static_cast<UInt32>(std::clamp(ink, 0, 255)) << (24 - 8 * channel);
    }
    EXPECT_EQ(RGB_to_CMY(rgb), expected);
  }
  EXPECT_EQ(RGB_to_CMY(0x000000), 0xFFFFFF00u);
  // White reaches exactly 0 although 0x7FFF is just short of one: the product is negative and the
  // shift rounds it down to the full -4080.
  EXPECT_EQ(RGB_to_CMY(0xFFFFFF), 0x00000000u);
}

TEST_F(SeparationTest, TheLerpsWorkInSigned16BitValues) {
  const SInt16 a[4] = {100, -100, 0, 32767};
  const SInt16 b[4] = {-100, 100, 32767, 0};
  SInt16 out[4] = {};
  // 0x4000 is half of the 15-bit scale, so 100 and -100 meet at 0 from either side.
  cmyk_lerp(a, b, 0x4000, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 16383);
  EXPECT_EQ(out[3], 16383);  // the shift rounds -16383.5 down
  // Sevens mark the fourth component, which the three-ink form must not write.
  SInt16 three[4] = {7, 7, 7, 7};
  cmy_lerp(a, b, 0x7FFF, three);
  EXPECT_EQ(three[3], 7) << "three components only";
}

TEST_F(SeparationTest, ConversionRemembersTheLastColour) {
  UseGrid(3, [](int r, int, int) { return std::array<SInt16, 4>{static_cast<SInt16>(16 * 255 * (1 - r)), 0, 0, 0}; });
  const UInt32 in[3] = {0xFF000000u, 0x00000000u, 0x00FF0000u};  // black twice (mask aside), then red
  UInt32 out[3] = {};
  // One pixel only, so that black is the remembered colour when the grid is replaced below.
  colorconvert(in, out, 1);
  EXPECT_EQ(out[0], 0xFF000000u) << "a first pixel of 0 is looked up, not taken from the empty cache";
  // With the grid changed, the same colour still comes from the cache; a new one is looked up.
  UseGrid(3, [](int, int, int) { return std::array<SInt16, 4>{0, 16 * 255, 0, 0}; });
  colorconvert(in + 1, out + 1, 2);
  // A fresh lookup in the new grid would give 0x00FF0000, so the old cyan value proves that the
  // cache answered.
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0x00FF0000u);
}

TEST_F(SeparationTest, WithoutUndercolourBlackBecomesBlackInkAlone) {
  UseGrid(4, [](int, int, int) { return std::array<SInt16, 4>{16 * 9, 16 * 9, 16 * 9, 16 * 9}; });
  no_undercolor = 1;
  matrix_ptr = nullptr;  // a lookup would fail
  const UInt32 in[2] = {0x00000000u, 0xAB000000u};
  UInt32 out[2] = {};
  colorconvert(in, out, 2);
  // Had the grid been read, each ink would have come out as 9. Both inputs count as black because
  // the top byte is ignored.
  EXPECT_EQ(out[0], 0x000000FFu);
  EXPECT_EQ(out[1], 0x000000FFu);
  // The shortcut leaves the cache empty, so its result cannot be mistaken for a grid lookup later.
  EXPECT_EQ(lastRGB, kNoLastRGB);
}

// The Neugebauer rule written out: Demichel weights from the densities as fractions of 0x7FFF, each split
// in 15-bit fixed point in the order yellow, magenta, cyan, black.
UInt32 ReferenceNeugebauer(const UInt16 (*primaries)[3], const UInt8* gamma, std::vector<SInt32> d) {
  const int inks = static_cast<int>(d.size());
  std::vector<SInt64> weight(16, 0);
  // Yellow is split first and directly, leaving the total weight at 0x7FFF on primaries 0 and 4.
  weight[0] = 0x7FFF - d[2];
  weight[4] = d[2];
  const auto share = [](SInt64 w, SInt32 density) {
    // Full density moves the whole weight: the shift alone would turn 0x7FFF into 0x7FFE and leave
    // a unit behind.
    return density == 0 ? 0 : density == 0x7FFF ? w : (w * density) >> 15;
  };
  // Each pair is an index into d and that ink's primary bit. Three inks stop before the black
  // pair.
  const std::pair<int, int> order[3] = {{1, 2}, {0, 1}, {3, 8}};
  for (int s = 0; s < (inks == 4 ? 3 : 2); ++s) {
    const auto [ink, bit] = order[s];
    for (int i = 15; i >= 0; --i) {
      if ((i & bit) != 0 || weight[static_cast<size_t>(i)] == 0) continue;
      const SInt64 moved = share(weight[static_cast<size_t>(i)], d[static_cast<size_t>(ink)]);
      // Subtracting what was moved, rather than computing the remainder separately, keeps the
      // total at exactly 0x7FFF. The target can be assigned because no weight had this ink's bit
      // before.
      weight[static_cast<size_t>(i)] -= moved;
      weight[static_cast<size_t>(i | bit)] = moved;
    }
  }
  UInt32 pixel = 0;
  for (int channel = 0; channel < 3; ++channel) {
    SInt64 sum = 0;
    // Each product is shifted before it is added; shifting the sum once could round differently
    // and break the exact comparison.
    for (int i = 0; i < 16; ++i) sum += (primaries[i][channel] * weight[static_cast<size_t>(i)]) >> 15;
    pixel |= static_cast<UInt32>(gamma[std::min<SInt64>((sum * 255) >> 10, 1023)]) << (16 - 8 * channel);
  }
  return pixel;
}

TEST_F(SeparationTest, NeugebauerWeighsThePrimariesOfTheInksPresent) {
  // Within a channel, neighbouring primaries lie 60 apart, which is 3 to 4 output levels after
  // scaling and gamma, so a wrong primary shows in the result.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) primaries[i][c] = static_cast<UInt16>(60 * i + 300 * c + 17);
  // Bare paper, all three inks, cyan alone: the whole weight on primary 0, 7 and 1.
  const auto from_primary = [&](int i) {
    UInt32 pixel = 0;
    for (int c = 0; c < 3; ++c) {
      // Even the whole weight is 0x7FFF, so a primary of 17 contributes 16; the expected value has
      // to repeat that rounding.
      const UInt32 s = (UInt32{primaries[i][c]} * 0x7FFF) >> 15;
      pixel |= UInt32{gamma[std::min<UInt32>((s * 255) >> 10, 1023)]} << (16 - 8 * c);
    }
    return pixel;
  };
  EXPECT_EQ(Neugebauer3(0, 0, 0), from_primary(0));
  EXPECT_EQ(Neugebauer3(0x7FFF, 0x7FFF, 0x7FFF), from_primary(7));
  EXPECT_EQ(Neugebauer3(0x7FFF, 0, 0), from_primary(1));
  // Magenta and black set bits 2 and 8, hence primary 10.
  EXPECT_EQ(Neugebauer4(0, 0x7FFF, 0, 0x7FFF), from_primary(10));
  // Mixes ordinary densities with exact 0 and 0x7FFF, for three and four inks, so that the special
  // cases of the split are compared too.
  for (const auto& d : std::vector<std::vector<SInt32>>{{0x4000, 0x4000, 0x4000},
                                                       {100, 0x7000, 0x2000},
                                                       {0x7FFF, 0x1234, 0},
                                                       {0x4000, 0x2000, 0x1000, 0x6000},
                                                       {0, 0, 0x7FFF, 0x3000}}) {
    SCOPED_TRACE(d.size());
    const UInt32 got = d.size() == 3 ? Neugebauer3(d[0], d[1], d[2]) : Neugebauer4(d[0], d[1], d[2], d[3]);
    EXPECT_EQ(got, ReferenceNeugebauer(primaries, gamma.data(), d));
  }
}

TEST_F(SeparationTest, UnconversionReadsEachInkThroughItsDensityTable) {
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) primaries[i][c] = static_cast<UInt16>(1000 - 50 * i - 20 * c);
  n_colors = 3;
  const UInt32 inks[1] = {0x40C08000u};
  // Filled with ones, so the top-byte check below shows that the byte is written as 0.
  UInt32 out[1] = {0xFFFFFFFFu};
  // One shared table: the magenta and yellow tables are not read.
  magenta_actual = yellow_actual = garbage.data();
  colorunconvert(inks, out, 1);
  EXPECT_EQ(out[0], Neugebauer3(density[0x40], density[0xC0], density[0x80]));
  EXPECT_EQ(out[0] >> 24, 0u);
  // Own tables: each ink through its own.
  multicolor_density_tables = 1;
  colorunconvert(inks, out, 1);
  // Cyan still reads the density table, while magenta and yellow now get the constant of theirs.
  EXPECT_EQ(out[0], Neugebauer3(density[0x40], 0x1234, 0x1234));
}

TEST_F(SeparationTest, ThePrintableColourCheckConvertsThereAndBackOnlyWhenOn) {
  UseGrid(3, [](int r, int g, int b) {
    return std::array<SInt16, 4>{static_cast<SInt16>(16 * 255 * (1 - r)), static_cast<SInt16>(16 * 255 * (1 - g)),
                                 static_cast<SInt16>(16 * 255 * (1 - b)), 0};
  });
  // Each ink removes one channel: cyan red, magenta green, yellow blue. Primary 3, cyan with
  // magenta, keeps only blue at 1024.
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) primaries[i][c] = static_cast<UInt16>((i & (1 << c)) ? 0 : 1024);
  UInt32 pixel = 0x7F123456u;
  // With the switch still 0, even the top byte must come through unchanged.
  printable_color_check(&pixel);
  EXPECT_EQ(pixel, 0x7F123456u);
  printable_colors = 1;
  printable_color_check(&pixel);
  UInt32 inks = 0;
  const UInt32 original = 0x7F123456u;
  // The check has just converted this colour, so the cache is emptied to make the reference
  // conversion do its own lookup.
  lastRGB = kNoLastRGB;
  colorconvert(&original, &inks, 1);
  UInt32 expected = 0;
  colorunconvert(&inks, &expected, 1);
  EXPECT_EQ(pixel, expected);
  // Rules out the case where both sides agree only because nothing was converted.
  EXPECT_NE(pixel, original);
}

TEST(Separations, AreNeverSetUpOnThisPlatform) {
  // A length-prefixed string: 8 counts the letters of "Standard", and the escape ends at S because
  // that is no hex digit.
  const unsigned char standard[] = "\x08Standard";
  EXPECT_FALSE(separation_setup(standard));
  EXPECT_FALSE(seps_going());
  EXPECT_EQ(createNewCMDocument(), nullptr);
  CMConvertFromCMYK converter(L"scan.tif");
  EXPECT_EQ(converter.file_name(), L"scan.tif");
  EXPECT_FALSE(converter.prepare(nullptr, nullptr, 0, false, false));
  UInt32 word = 0x01020304u;
  // Source and destination are the same word, so an unchanged value means nothing was converted in
  // place.
  converter.performConvert(&word, &word, 1);
  EXPECT_EQ(word, 0x01020304u);
}

// Runs on the brush engine fixture for pBSR, and keeps the foreground pair so that each test can
// overwrite it.
class CurrentColourTest : public brush_test::BrushEngineTest {
 protected:
  void SetUp() override {
    BrushEngineTest::SetUp();
    saved_fore_ = {fore_hsv_color, fore_rgb_color};
  }
  void TearDown() override {
    // Cleared because a test may have pointed them at its own local variables.
    cur_hsv_color = nullptr;
    cur_rgb_color = nullptr;
    fore_hsv_color = saved_fore_.first;
    fore_rgb_color = saved_fore_.second;
    BrushEngineTest::TearDown();
  }
  std::pair<UInt32, UInt32> saved_fore_;
};

TEST_F(CurrentColourTest, DoesNothingUntilThePairIsChosen) {
  fore_hsv_color = 1;
  fore_rgb_color = 2;
  pBSR->cur_color = 3;
  // The fixture chooses no pair, so the call must leave both the foreground values and the brush
  // colour alone.
  UpdateCurrentColor(10, 20);
  EXPECT_EQ(fore_hsv_color, 1u);
  EXPECT_EQ(fore_rgb_color, 2u);
  EXPECT_EQ(pBSR->cur_color, 3u);
}

TEST_F(CurrentColourTest, TheForegroundPairSetsTheBrushColour) {
  cur_hsv_color = &fore_hsv_color;
  cur_rgb_color = &fore_rgb_color;
  fore_hsv_color = 0x11111100;
  fore_rgb_color = 0x00222222;
  UpdateCurrentColor(0x33333300, 0x00444444);
  EXPECT_EQ(fore_hsv_color, 0x33333300u);
  EXPECT_EQ(fore_rgb_color, 0x00444444u);
  EXPECT_EQ(pBSR->cur_color, 0x00444444u);
  // The same HSV value keeps the stored RGB value, and the brush colour is set from it all the same.
  pBSR->cur_color = 0;
  // The HSV value decides whether the pair is rewritten, so the differing RGB argument is ignored
  // here.
  UpdateCurrentColor(0x33333300, 0x00555555);
  EXPECT_EQ(fore_rgb_color, 0x00444444u);
  EXPECT_EQ(pBSR->cur_color, 0x00444444u);
}

TEST_F(CurrentColourTest, TheBackgroundPairSetsTheBackgroundColour) {
  UInt32 back_hsv = 0;
  UInt32 back_rgb = 0;
  // Local variables serve as the pair, so what counts is that it is not the foreground pair.
  cur_hsv_color = &back_hsv;
  cur_rgb_color = &back_rgb;
  const UInt32 brush_colour = pBSR->cur_color;
  UpdateCurrentColor(0x12345600, 0x00ABCDEF);
  EXPECT_EQ(back_rgb, 0x00ABCDEFu);
  EXPECT_EQ(pBSR->bkg_color, 0x00ABCDEFu);
  EXPECT_EQ(pBSR->cur_color, brush_colour);
}

TEST_F(CurrentColourTest, TheColourSourcesDriveTheUpdate) {
  // Assigning to a colour source reaches the update through this hook, so the rest of the test
  // depends on it being installed.
  EXPECT_EQ(gBoundListenerHooks.UpdateCurrentColor, &UpdateCurrentColor);
  cur_hsv_color = &fore_hsv_color;
  cur_rgb_color = &fore_rgb_color;
  const UInt32 rgb_before = g_CurrentColorRGB.getValue();
  const UInt32 hsv_before = g_CurrentColorHSV.getValue();
  g_CurrentColorRGB = 0x00336699u;
  EXPECT_EQ(fore_rgb_color, 0x00336699u);
  EXPECT_EQ(fore_hsv_color, rgb2hsv(0x00336699u));
  EXPECT_EQ(pBSR->cur_color, 0x00336699u);
  g_CurrentColorHSV = rgb2hsv(0x00CC0000u);
  // Compared with the round trip through HSV rather than with 0x00CC0000, so the test does not
  // need the conversion to be exact.
  EXPECT_EQ(fore_rgb_color, hsv2rgb(rgb2hsv(0x00CC0000u)));
  // With no pair chosen the update does nothing, so restoring the two sources cannot alter the
  // foreground colours.
  cur_hsv_color = nullptr;
  g_CurrentColorRGB = rgb_before;
  g_CurrentColorHSV = hsv_before;
}

}  // namespace
}  // namespace readers_test
