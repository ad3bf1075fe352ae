#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/playback/template_strokes.h"
#include "engine/autopaint/smart/smart_strokes.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/autopaint/tests/auto_painting_state.h"
#include "engine/autopaint/tests/output_fixture.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

namespace {

constexpr Fixed kOne = 0x10000;

Fixed ToFixed(double v) { return static_cast<Fixed>(v * 65536.0); }

class RandomStrokes : public ::testing::Test {
 protected:
  void SetUp() override {
    painting = auto_painting_state::Reset();
    settings = &painting->settings;
    // A painting that ran before in the process leaves its style's random flags in the settings.
    settings->randomPressure = settings->randomScale = settings->randomAngle = 0;
    kept = {settings->randomness, settings->pressure, settings->scale, settings->angle, settings->speed,
            settings->density};
    templ.assign(kStrokeArrayPoints, BrushSavePnt{});
    played.assign(kStrokeArrayPoints, BrushSavePnt{});
    painting->templateStroke = templ.data();
    kept_array = stroke_array;
    stroke_array = played.data();
  }
  void TearDown() override {
    settings->randomness = kept[0];
    settings->pressure = kept[1];
    settings->scale = kept[2];
    settings->angle = kept[3];
    settings->speed = kept[4];
    settings->density = kept[5];
    settings->randomPressure = settings->randomScale = settings->randomAngle = 0;
    painting->templateStroke = nullptr;
    stroke_array = kept_array;
    nstroke = 0;
    clone_source = nullptr;
    auto_painting_state::Forget();
  }

  AutoPainting* painting = nullptr;
  AutoPaintingSettings* settings = nullptr;
  std::vector<Fixed> kept;
  std::vector<BrushSavePnt> templ;
  std::vector<BrushSavePnt> played;
  BrushSavePnt* kept_array = nullptr;
};

TEST_F(RandomStrokes, WithoutRandomnessTheTemplateIsScaledAndRotated) {
  // Template point (10, 5) pressure 0.9. Scale 2, angle t: x' = 2 cos t x + 2 sin t y, y' = -2 sin t x + 2 cos t y.
  // Pressure factor 1.5 makes 0.9 into 1.35, held at 1.0.
  templ[0] = BrushSavePnt{10 * kOne, 5 * kOne, 7, ToFixed(0.9), 11, 12, 13, 14};
  templ[1] = BrushSavePnt{-3 * kOne, 0, 0, ToFixed(0.5), 0, 0, 0, 0};
  nstroke = 2;
  settings->randomness = 0;
  settings->pressure = ToFixed(1.5);
  settings->scale = 2 * kOne;
  const struct {
    double angle;
  } cases[] = {{0.0}, {M_PI / 2}, {-0.7}};
  for (const auto& k : cases) {
    settings->angle = ToFixed(k.angle);
    painting->generateNextStroke();
    const double t = static_cast<double>(settings->angle) / 65536.0;  // the angle as the stroke reads it
    const double c = 2 * std::cos(t), d = 2 * std::sin(t);
    EXPECT_NEAR(played[0].x / 65536.0, c * 10 + d * 5, 1e-3) << k.angle;
    EXPECT_NEAR(played[0].y / 65536.0, -d * 10 + c * 5, 1e-3) << k.angle;
    EXPECT_NEAR(played[1].x / 65536.0, c * -3, 1e-3) << k.angle;
    EXPECT_NEAR(played[1].y / 65536.0, -d * -3, 1e-3) << k.angle;
    EXPECT_EQ(played[0].pressure, kOne);                 // 1.35 held at 1.0
    EXPECT_EQ(played[1].pressure, ToFixed(0.75));        // 0.5 x 1.5
    EXPECT_EQ(played[0].carried, 7);                     // the other words are copied
    EXPECT_EQ(played[0].rotation, 14);
  }
}

TEST_F(RandomStrokes, RandomQuantitiesDrawInTheOrderPressureScaleAngle) {
  // Randomness 0.5: a = 0.5, b = 1. A random quantity v becomes trunc(U x b x v / 65536) + v x a with its own
  // FixRand; a quantity without its flag draws nothing. Pressure and angle random, scale not.
  templ[0] = BrushSavePnt{100 * kOne, 0, 0, ToFixed(0.5), 0, 0, 0, 0};
  nstroke = 1;
  settings->randomness = kOne / 2;
  settings->pressure = kOne;
  settings->scale = kOne;
  settings->angle = ToFixed(0.3);
  settings->randomPressure = 1;
  settings->randomAngle = 1;

  seed = 777;
  random_going = true;
  const double u_pressure = FixRand();
  const double u_angle = FixRand();
  const double f = std::trunc(u_pressure * 1.0 * kOne / 65536.0) + kOne * 0.5;
  const double t = std::trunc(std::trunc(u_angle * 1.0 * settings->angle / 65536.0) + settings->angle * 0.5);

  seed = 777;
  painting->generateNextStroke();
  EXPECT_EQ(played[0].pressure, std::min<Fixed>(static_cast<Fixed>(ToFixed(0.5) * (f / 65536.0)), kOne));
  EXPECT_NEAR(played[0].x / 65536.0, 100 * std::cos(t / 65536.0), 1e-3);
  EXPECT_NEAR(played[0].y / 65536.0, -100 * std::sin(t / 65536.0), 1e-3);
}

TEST_F(RandomStrokes, ARandomScaleSpreadsOverHalfToOneAndAHalf) {
  templ[0] = BrushSavePnt{1000 * kOne, 0, 0, kOne, 0, 0, 0, 0};
  nstroke = 1;
  settings->randomness = kOne / 2;
  settings->pressure = kOne;
  settings->scale = kOne;
  settings->angle = 0;
  settings->randomScale = 1;
  seed = 12345;
  random_going = true;
  double low = 1e9, high = 0;
  for (int i = 0; i < 2000; ++i) {
    painting->generateNextStroke();
    low = std::min(low, played[0].x / 65536.0);
    high = std::max(high, played[0].x / 65536.0);
  }
  EXPECT_GE(low, 500.0);
  EXPECT_LT(high, 1500.0);
  EXPECT_LT(low, 505.0);
  EXPECT_GT(high, 1495.0);
}

TEST_F(RandomStrokes, TheBudgetScalesWithTheCloneSourceAndTheClampedDensity) {
  // 1024 x 768 / 1,000,000 x d x 50,000 = 39,321.6 d.
  layer* source = make_picture_scrap(768, 1024, 0xFFFFFFFF);
  ASSERT_NE(source, nullptr);
  clone_source = source;
  const struct {
    double density;
    float budget;
  } cases[] = {{0.5, 19660.8f}, {1.0, 39321.6f}, {2.0, 39321.6f}, {0.0, 393.216f}, {0.005, 393.216f}};
  for (const auto& k : cases) {
    settings->density = ToFixed(k.density);
    EXPECT_NEAR(painting->NumberOfRandomStrokes(), k.budget, k.budget * 1e-5) << k.density;
  }
  clone_source = nullptr;
  EXPECT_EQ(painting->NumberOfRandomStrokes(), 0.0f);
  source->Dispose();
}

int clock_reads = 0;
double CountingClock() {
  ++clock_reads;
  return 1000.0;
}

TEST_F(RandomStrokes, AtFullSpeedNoPauseAndNoClock) {
  const TickClock previous = SetTickClock(&CountingClock);
  clock_reads = 0;
  settings->speed = kOne;
  EXPECT_TRUE(painting->YieldToSpeedSettings());
  EXPECT_EQ(clock_reads, 0);
  // A speed that asks for a pause reads the clock; the fixed clock never passes a deadline in the same
  // second: a speed of 65,526 / 65,536 asks for (1 - 0.99985) / 2 = 0.000076 s, below the smallest pause.
  settings->speed = 65526;
  EXPECT_TRUE(painting->YieldToSpeedSettings());
  EXPECT_EQ(clock_reads, 0);
  SetTickClock(previous);
}

TEST(RandomPoint, XFromTheFirstDrawAndYFromTheSecond) {
  const Rect area{10, 20, 110, 220};  // top, left, bottom, right
  seed = 4321;
  random_going = true;
  const UInt16 ux = FixRand();
  const UInt16 uy = FixRand();
  seed = 4321;
  SInt32 point[2];
  random_area_point(area, point);
  EXPECT_EQ(point[0], 20 * 65536 + static_cast<SInt32>(ux * 200.0));
  EXPECT_EQ(point[1], 10 * 65536 + static_cast<SInt32>(uy * 100.0));
  EXPECT_GE(point[0], 20 * 65536);
  EXPECT_LT(point[0], 220 * 65536);
}

TEST(PaintingSeed, TheSameSeedGivesTheSameDrawsAndNoSeedLeavesTheGenerators) {
  set_painting_seed(2024);
  apply_painting_seed();
  std::vector<double> first;
  for (int i = 0; i < 5; ++i) first.push_back(urand()), first.push_back(FixRand());
  apply_painting_seed();
  std::vector<double> second;
  for (int i = 0; i < 5; ++i) second.push_back(urand()), second.push_back(FixRand());
  EXPECT_EQ(first, second);
  EXPECT_TRUE(random_going);

  clear_painting_seed();
  EXPECT_FALSE(painting_seed_is_set());
  const SInt32 before = seed;
  apply_painting_seed();  // nothing to apply
  EXPECT_EQ(seed, before);
}

// --- play on a canvas, strokes recorded -------------------------------------------------------------------

struct Recorder {
  static inline std::vector<BrushSavePnt> firsts;
  static inline std::vector<BrushSavePnt> lasts;
  static inline int points = 0;
  static inline std::atomic<int> strokes{0};
  // When set, the stroke of that number waits until another thread has raised the stop flag, so a stop
  // from outside lands at the same place however fast the painting runs.
  static inline int hold_for_stop_at = -1;
  static void First(BrushSavePnt* p, StrokeParams&, StructuredCloneParams&, bool) {
    firsts.push_back(*p);
    lasts.push_back(*p);
    ++points;
    if (++strokes == hold_for_stop_at) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!dozov_StopPlayback && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  static void Next(BrushSavePnt* p, StrokeParams&, StructuredCloneParams&, bool) {
    lasts.back() = *p;
    ++points;
  }
  static void End() {}
};

class PlayRun : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    painting = auto_painting_state::Reset();
    canvas::main_buffer = c;
    InitBrushEngine();
    dozov_Canvas_progress.clear();
    dozovSetProgress = &Progress;
    previous = install_stroke_engine({&Recorder::First, &Recorder::Next, &Recorder::End});
    Recorder::firsts.clear();
    Recorder::lasts.clear();
    Recorder::points = 0;
    Recorder::hold_for_stop_at = -1;
    Recorder::strokes = 0;
    PutPhoto();
    c->loaded = 1;  // as the interface marks a canvas built from an image
    bdef.radius = 6.0f;
    bdef.thinness = 1.0f;
  }
  void TearDown() override {
    install_stroke_engine(previous);
    clear_painting_seed();
    c->DeleteEmbeddedCloneSource();
    clone_source = nullptr;
    auto_painting_state::Forget();
    OutputTest::TearDown();
  }
  // A photograph: a bright disc on a dark ground. A run makes the canvas its clone source and clears it to
  // white, so the photograph is put back before each run, as the interface opens it for each painting.
  void PutPhoto(UInt32 (*pixel)(int x, int y) = &Disc) {
    std::vector<UInt32> row(static_cast<size_t>(c->width));
    for (int y = 0; y < c->height; ++y) {
      for (int x = 0; x < c->width; ++x) row[static_cast<size_t>(x)] = pixel(x, y);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, c->width, row.data());
    }
  }
  static UInt32 Disc(int x, int y) { return std::hypot(x - 80.0, y - 60.0) < 35 ? 0xF0E0C0 : 0x203040; }
  static void Progress(float p) { dozov_Canvas_progress.push_back(p); }
  // Each channel within 40 of the colour's.
  static bool Near(UInt32 p, UInt32 colour) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 40) return false;
    return true;
  }
  static inline std::vector<float> dozov_Canvas_progress;

  AutoPainting* painting = nullptr;
  StrokeEngine previous{};
};

TEST_F(PlayRun, ASmartStylePaintsEveryPassAndAFixedSeedRepeatsIt) {
  g_CurrentAutoPaintingStyle = static_cast<short>(1);  // oil: eight passes, the first two never give up
  set_painting_seed(31);
  BrushSavePnt sentinel[1];
  stroke_array = sentinel;
  painting->play();
  const std::vector<BrushSavePnt> first_run = Recorder::firsts;
  EXPECT_GT(first_run.size(), 1400u);  // passes 0 and 1 play all their 700 seeds
  EXPECT_EQ(stroke_array, sentinel);  // the run's buffers are gone; the array it found is back
  EXPECT_EQ(painting->templateStroke, nullptr);
  EXPECT_EQ(gnPasses, 8);
  EXPECT_EQ(gnPass, 7);
  EXPECT_FALSE(gAutopaintingPlaying);
  // Progress reports never go down.
  for (size_t i = 1; i < dozov_Canvas_progress.size(); ++i)
    EXPECT_GE(dozov_Canvas_progress[i], dozov_Canvas_progress[i - 1]);

  Recorder::firsts.clear();
  PutPhoto();
  painting->play();
  ASSERT_EQ(Recorder::firsts.size(), first_run.size());
  for (size_t i = 0; i < first_run.size(); ++i) {
    ASSERT_EQ(Recorder::firsts[i].x, first_run[i].x) << i;
    ASSERT_EQ(Recorder::firsts[i].y, first_run[i].y) << i;
  }
}

TEST_F(PlayRun, StrokesRunAlongTheLinesOfEqualBrightness) {
  // Brightness that changes across x only (grey ramps) has vertical lines of equal brightness: strokes
  // run up or down; changing along y only, they run sideways. Pass 0 of the oil style (radius about 7.4,
  // strokes 15 to 59 pixels, clamped to 60) is looked at.
  const struct {
    UInt32 (*photo)(int, int);
    bool vertical;
  } cases[] = {
      {[](int x, int) { return 0x010101u * static_cast<UInt32>(x * 255 / 159); }, true},
      {[](int, int y) { return 0x010101u * static_cast<UInt32>(y * 255 / 119); }, false},
  };
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  for (const auto& k : cases) {
    Recorder::firsts.clear();
    Recorder::lasts.clear();
    PutPhoto(k.photo);
    painting->play();
    ASSERT_GE(Recorder::firsts.size(), 700u);
    int along = 0;
    for (size_t i = 0; i < 700; ++i) {
      const double dx = std::abs(Recorder::lasts[i].x - Recorder::firsts[i].x) / 65536.0;
      const double dy = std::abs(Recorder::lasts[i].y - Recorder::firsts[i].y) / 65536.0;
      if (k.vertical ? dy > 3 * dx : dx > 3 * dy) ++along;
    }
    EXPECT_GT(along, 650) << (k.vertical ? "vertical" : "sideways");
  }
}

TEST_F(PlayRun, AStopFromAnotherThreadEndsThePainting) {
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  Recorder::hold_for_stop_at = 200;
  std::thread stopper([] {
    while (Recorder::strokes < 200) std::this_thread::sleep_for(std::chrono::microseconds(200));
    dozov_StopPlayback = 1;
  });
  painting->play();
  stopper.join();
  // A whole run plays more than 1,400 strokes; the stop lands at stroke 200 and ends the run at its next
  // stop check.
  EXPECT_LT(Recorder::firsts.size(), 1400u);
  EXPECT_TRUE(gAutopaintingPlaying);  // a stopped run skips its end state
  dozov_StopPlayback = 0;
  Recorder::hold_for_stop_at = -1;
}

TEST_F(PlayRun, WithARoundCloningBrushThePaintingShowsThePhotograph) {
  // The whole road from the run to the pixels, with the brush engine's own stroke driver: the style's brush
  // (a round brush at full opacity when its file cannot be read) takes its colour from the clone source and
  // paints the disc photograph back onto the canvas the run cleared to white, near enough in colour. The
  // style's own file names a brush class, which this fixture does not make: a bundle without brushes keeps
  // the round brush.
  platform::SetMainBundlePath(::testing::TempDir() + "/no-brush-library");
  install_stroke_engine({});
  allocate_store_contexts();
  BrushDefinition round = plain_round_brush(6.0f);
  round.pen_type = kPenOpacity;
  round.opacity = 1.0f;
  round.advance = 0.5f;
  round.min_advance = 1.0f;
  round.resat = 1.0f;
  for (SInt8* a : {&round.radius_animator, &round.angle_animator, &round.feature_size_animator,
                   &round.flow_animator, &round.jitter_animator, &round.opacity_animator, &round.grain_animator,
                   &round.graduation_animator, &round.bleed_animator, &round.resat_animator, &round.depth_animator,
                   &round.rank1_animator, &round.rank2_animator, &round.rank3_animator, &round.volume_animator})
    *a = kAnimatorNone;
  bdef = round;
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  set_painting_seed(5);
  painting->play();

  int disc_right = 0, ground_right = 0, disc_n = 0, ground_n = 0, white = 0;
  platform::PixelBuffer shot(c->width, c->height);
  for (int y = 0; y < c->height; ++y)
    for (int x = 0; x < c->width; ++x) {
      const UInt32 p = c->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) & 0xFFFFFF;
      shot.Row(y)[x] = p;
      white += p == 0xFFFFFF;
      if (std::hypot(x - 80.0, y - 60.0) < 30) ++disc_n, disc_right += Near(p, 0xF0E0C0);
      if (std::hypot(x - 80.0, y - 60.0) > 40) ++ground_n, ground_right += Near(p, 0x203040);
    }
  platform::WritePngFile(platform::Image(std::move(shot)), fixture::TestOutputPath("round-cloning-oil.png"));
  EXPECT_LT(white, c->width * c->height / 20) << "most of the canvas is painted";
  EXPECT_GT(disc_right, disc_n * 7 / 10) << "the disc is painted in its own colour";
  EXPECT_GT(ground_right, ground_n * 7 / 10) << "the ground is painted in its own colour";
  dispose_store_contexts();
  dispose_brush();
  platform::SetMainBundlePath("");
}

TEST_F(PlayRun, AStoppedRunPaintsNothingAndKeepsThePlayingState) {
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  BrushSavePnt sentinel[1];
  stroke_array = sentinel;
  dozov_StopPlayback = 1;
  painting->play();
  EXPECT_TRUE(Recorder::firsts.empty());
  EXPECT_EQ(stroke_array, sentinel);
  EXPECT_TRUE(gAutopaintingPlaying);  // the stop state is left for the next run
  dozov_StopPlayback = 0;
}

TEST_F(PlayRun, ARandomStrokeStyleScattersItsTemplateStrokeScaledAndTurned) {
  // Style 8 plays stroke 11 of the shipped library: scale 1.0 spread by the randomness 0.8 over 0.2 to 1.8,
  // angle A (0x323AC, a little under pi) not spread. Each stroke's chord, from its first point to its last,
  // is then the template's chord turned by A and scaled within that range (the points reach the stroke
  // engine without the stroke's origin). The budget is 0.05 strokes a pixel at density 1.0, about 960 on
  // 160 x 120, after which the progress is 1.0.
  std::vector<BrushSavePnt> templ(kMaxTemplateStrokePoints);
  std::string problem;
  const SInt16 n = load_template_stroke(11, templ.data(), problem);
  ASSERT_GT(n, 1) << problem;
  const double tx = (templ[n - 1].x - templ[0].x) / 65536.0, ty = (templ[n - 1].y - templ[0].y) / 65536.0;
  const double t = 0x323AC / 65536.0;
  const double turned = std::atan2(-std::sin(t) * tx + std::cos(t) * ty, std::cos(t) * tx + std::sin(t) * ty);

  g_CurrentAutoPaintingStyle = static_cast<short>(8);
  set_painting_seed(8);
  BrushSavePnt sentinel[1];
  stroke_array = sentinel;
  painting->play();
  EXPECT_EQ(nstroke, n);
  // 0.0192 x 50,000 in float is a hair above 960: the run plays 961.
  ASSERT_EQ(Recorder::firsts.size(), static_cast<size_t>(random_strokes_in_budget(painting->NumberOfRandomStrokes())));
  EXPECT_NEAR(static_cast<double>(Recorder::firsts.size()), 960.0, 1.0);
  double smallest = 10, largest = 0;
  for (size_t i = 0; i < Recorder::firsts.size(); ++i) {
    const double cx = (Recorder::lasts[i].x - Recorder::firsts[i].x) / 65536.0;
    const double cy = (Recorder::lasts[i].y - Recorder::firsts[i].y) / 65536.0;
    EXPECT_NEAR(std::remainder(std::atan2(cy, cx) - turned, 2 * M_PI), 0.0, 0.01) << i;
    const double scale = std::hypot(cx, cy) / std::hypot(tx, ty);
    smallest = std::min(smallest, scale), largest = std::max(largest, scale);
  }
  EXPECT_GE(smallest, 0.2 - 1e-3);
  EXPECT_LT(smallest, 0.3);
  EXPECT_GT(largest, 1.7);
  EXPECT_LT(largest, 1.8);
  EXPECT_EQ(painting_progress(), 1.0f);
  EXPECT_EQ(bdef.radius, 2.5f);  // the pencil's own radius, at radius scale 1.0
  EXPECT_EQ(stroke_array, sentinel);
  EXPECT_EQ(painting->templateStroke, nullptr);
}

}  // namespace
