#include "engine/foundation/toolbox/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "engine/foundation/toolbox/tick_count.h"
#include "platform/tests/signal_dispositions.h"

namespace {

double gFakeTime = 0;
double FakeClock() { return gFakeTime; }

// Sets the tick counter for the test and restores the shared generators' state afterwards.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_seed_ = seed;
    saved_going_ = random_going;
    saved_eng_seed_ = eng_seed;
    previous_clock_ = SetTickClock(&FakeClock);
  }
  void TearDown() override {
    SetTickClock(previous_clock_);
    seed = saved_seed_;
    random_going = saved_going_;
    eng_seed = saved_eng_seed_;
  }

 private:
  SInt32 saved_seed_ = 0;
  bool saved_going_ = false;
  SInt32 saved_eng_seed_ = 0;
  TickClock previous_clock_ = nullptr;
};

TEST(MinimalStandard, StepTable) {
  struct Case {
    SInt32 from, to;
  };
  const Case cases[] = {
      {1, 16807},
      {16807, 282475249},
      {282475249, 1622650073},
      {0, 0x7FFFFFFF},            // zero falls into the fixed point
      {0x7FFFFFFF, 0x7FFFFFFF},   // and stays there
      {1510662174, 2147483584},
      {-1, 2147466840},           // negative states stay within 32 bits
      {INT32_MIN, 2147466840},
  };
  for (const Case& c : cases) EXPECT_EQ(MinimalStandardStep(c.from), c.to) << c.from;
}

// Every state from 1 to 2^31 - 2 steps to 16807 x state modulo 2^31 - 1 (the rule, in 64 bits), up to the
// last state below the modulus.
TEST(MinimalStandard, StepIsTheModularProductForEveryStateInsideTheModulus) {
  constexpr SInt64 kModulus = 0x7FFFFFFF;
  for (SInt64 s = 1; s < kModulus; s += 7919 * 13) {
    EXPECT_EQ(MinimalStandardStep(static_cast<SInt32>(s)), s * 16807 % kModulus) << s;
  }
  for (SInt64 s : {SInt64{127773}, SInt64{127774}, kModulus / 16807, kModulus / 16807 + 1, kModulus - 2, kModulus - 1})
    EXPECT_EQ(MinimalStandardStep(static_cast<SInt32>(s)), s * 16807 % kModulus) << s;
}

// Many steps at once leave the state where as many single steps leave it: from steady states (the jump),
// from the fixed point 2^31 - 1, and from 0 and negative states (single steps until a steady one).
TEST(MinimalStandard, ManyStepsAtOnceAreThatManySingleSteps) {
  const SInt32 starts[] = {1, 16807, 12345, 0x7FFFFFFE, 0x7FFFFFFF, 0, -1, -123456789, INT32_MIN};
  for (const SInt32 start : starts) {
    SInt32 stepped = start;
    for (UInt64 n = 0; n <= 1300; ++n) {
      ASSERT_EQ(MinimalStandardSteps(start, n), stepped) << start << " after " << n;
      stepped = MinimalStandardStep(stepped);
    }
  }
}

// Skipped draws of the uniform generator leave it as the same number of urand calls, also when the
// generator has not started yet (the skip seeds it first, as urand does).
TEST_F(RandomTest, SkippedUrandsLeaveTheGeneratorAsTheCallsDo) {
  gFakeTime = 2468.0;
  for (const bool going : {true, false}) {
    for (const UInt64 n : {0, 1, 2, 7, 239, 1201}) {
      SCOPED_TRACE(n);
      eng_random_going = going;
      eng_seed = 987654321;
      for (UInt64 i = 0; i < n; ++i) urand();
      const SInt32 called = eng_seed;
      const bool called_going = eng_random_going;
      eng_random_going = going;
      eng_seed = 987654321;
      skip_urand(n);
      EXPECT_EQ(eng_seed, called);
      EXPECT_EQ(eng_random_going, called_going);
    }
  }
  eng_random_going = true;
}

TEST_F(RandomTest, RndSequenceFromSeedOne) {
  seed = 1;
  random_going = true;
  const SInt32 expected[] = {16807, 282475249, 1622650073};
  for (SInt32 e : expected) {
    rnd();
    EXPECT_EQ(seed, e);
  }
}

TEST_F(RandomTest, FixRandTakesBitsFifteenToThirty) {
  seed = 16807;
  random_going = true;
  EXPECT_EQ(FixRand(), 8620);
  EXPECT_EQ(seed, 282475249);
}

TEST_F(RandomTest, StartRndSeedsFromTheTickCountOnce) {
  struct Case {
    double time;
    SInt32 seeded;
  };
  const Case cases[] = {
      {0.5, 0x1234567},  // a tick count of 0 is replaced
      {-5.0, -5},        // a negative one is taken as it is
      {123456.0, 123456},
  };
  for (const Case& c : cases) {
    random_going = false;
    gFakeTime = c.time;
    EXPECT_EQ(start_rnd(), c.seeded) << c.time;
    EXPECT_TRUE(random_going);
    gFakeTime = 999.0;
    EXPECT_EQ(start_rnd(), c.seeded);  // already going: unchanged
  }
  random_going = false;
  gFakeTime = 1.0;
  rnd();
  EXPECT_EQ(seed, 16807);
}

// A run of draws gives FixRand's numbers in FixRand's order and leaves the state where FixRand leaves it,
// from ordinary states, the fixed point and its way in, negative states, and a generator not yet started
// (which the run seeds from the tick counter as rnd does).
TEST_F(RandomTest, FixRandRunDrawsWhatFixRandDraws) {
  const struct {
    bool going;
    SInt32 start;
  } cases[] = {{true, 1}, {true, 12345}, {true, 0x7FFFFFFE}, {true, 0}, {true, 0x7FFFFFFF},
               {true, -1}, {true, INT32_MIN}, {false, 0}};
  gFakeTime = 4321.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    random_going = c.going;
    seed = c.start;
    UInt16 expected[5];
    for (UInt16& e : expected) e = FixRand();
    const SInt32 expected_seed = seed;
    random_going = c.going;
    seed = c.start;
    {
      FixRandRun draw;
      for (UInt16 e : expected) EXPECT_EQ(draw(), e);
    }
    EXPECT_EQ(seed, expected_seed);
    EXPECT_TRUE(random_going);
    // A run from a steady state draws the same without range tests.
    random_going = c.going;
    seed = c.start;
    {
      FixRandRun draw;
      if (draw.steady()) {
        for (UInt16 e : expected) EXPECT_EQ(draw.Draw<true>(), e);
      } else {
        EXPECT_TRUE(c.start <= 0 || c.start == 0x7FFFFFFF);
        for (UInt16 e : expected) EXPECT_EQ(draw.Draw<false>(), e);
      }
    }
    EXPECT_EQ(seed, expected_seed);
  }
}

TEST_F(RandomTest, UrandIsInTheHalfOpenUnitInterval) {
  urand();  // the generator is seeded by now
  struct Case {
    SInt32 before;
    double expected;
  };
  const Case cases[] = {
      {1510662174, 1.0},  // steps to 2^31 - 64, which rounds to 2^31 in float
      {102985174, static_cast<double>(static_cast<float>(2147483583) / 2147483648.0f)},
      {1, 16807.0 / 2147483648.0},
  };
  for (const Case& c : cases) {
    eng_seed = c.before;
    EXPECT_EQ(urand(), c.expected) << c.before;
  }
  eng_seed = 1;
  for (int i = 0; i < 10000; ++i) {
    const double u = urand();
    ASSERT_GT(u, 0.0);
    ASSERT_LE(u, 1.0);
  }
}

TEST(RandomFirstUse, EngRndReseedsFromTheTickCountWhateverEngSeedHeld) {
  // Runs in a fresh process so that the uniform generator has not been seeded yet.
  const fixture::DefaultSignalDispositions child_ends{SIGCHLD};  // the death test waits for its process
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetTickClock(+[] { return -3.0; });  // below 1: replaced
        eng_seed = 42;
        eng_rnd();
        const bool ok = eng_seed == MinimalStandardStep(0x1234567);
        eng_rnd();  // later calls only step
        std::exit(ok && eng_seed == MinimalStandardStep(MinimalStandardStep(0x1234567)) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomTest, CRandomConstruction) {
  gFakeTime = 0.0;  // below 1: replaced
  CRandom r;
  EXPECT_EQ(r.fScale, 1.0f / 2147483648.0f);
  EXPECT_EQ(r.fIndex, 0);
  // 191 table draws and one discarded draw after the replaced seed.
  SInt32 s = 0x1234567;
  for (int i = 0; i < CRandom::kTableSize + 1; ++i) s = MinimalStandardStep(s);
  EXPECT_EQ(r.GetSeed(), s);

  gFakeTime = 77.0;
  CRandom other;
  s = 77;
  for (int i = 0; i < CRandom::kTableSize + 1; ++i) s = MinimalStandardStep(s);
  EXPECT_EQ(other.GetSeed(), s);
}

TEST_F(RandomTest, CRandomTableValues) {
  CRandom r;
  r.Reset(1);
  EXPECT_EQ(r.fIndex, 0);
  SInt32 s = 1;
  for (float v : r.fTable) {
    s = MinimalStandardStep(s);
    const double u = static_cast<float>(s) * (1.0f / 2147483648.0f);
    EXPECT_EQ(v, static_cast<float>(u * 0.6666667 - 0.3333333));
    EXPECT_GE(v, -1.0f / 3.0f);
    EXPECT_LT(v, 1.0f / 3.0f);
  }
  EXPECT_EQ(r.GetSeed(), s);
}

TEST_F(RandomTest, CRandomSeeds) {
  CRandom r;
  r.Reset(5);
  const float first = r.fTable[0];
  for (SInt32 s : {0, -5}) {
    r.SetSeed(s);
    EXPECT_EQ(r.GetSeed(), 0x1234567) << s;
  }
  EXPECT_EQ(r.fTable[0], first);  // SetSeed leaves the table alone
  r.SetSeed(1);
  EXPECT_EQ(r.Random(), 16807);
  EXPECT_EQ(r.URandom(), static_cast<float>(282475249) * (1.0f / 2147483648.0f));

  // Reset takes 0 as it is: the generator is stuck at 0x7FFFFFFF and URandom gives 1.0.
  r.Reset(0);
  EXPECT_EQ(r.Random(), 0x7FFFFFFF);
  EXPECT_EQ(r.URandom(), 1.0f);
  EXPECT_EQ(r.fTable[0], static_cast<float>(1.0 * 0.6666667 - 0.3333333));

  // Reset through the interface refills the table from the new seed.
  IRandomInitializer& base = r;
  base.Reset(1);
  SInt32 s = 1;
  for (int i = 0; i < CRandom::kTableSize; ++i) s = MinimalStandardStep(s);
  EXPECT_EQ(r.GetSeed(), s);
  EXPECT_EQ(r.fIndex, 0);
}

TEST(GCRandom, SeedWords) {
  gCRandom g(0x0123456789ABCDEFull);
  EXPECT_EQ(g.z, 0x89ABCDEFu);
  EXPECT_EQ(g.w, 0x01234567u);
  g.Reset(-1);
  EXPECT_EQ(g.z, 0xFFFFFFFFu);
  EXPECT_EQ(g.w, 0xFFFFFFFFu);
  g.Reset(5);
  EXPECT_EQ(g.z, 5u);
  EXPECT_EQ(g.w, 0u);
  IRandomInitializer& base = g;
  base.Reset(-2);
  EXPECT_EQ(g.z, 0xFFFFFFFEu);
  EXPECT_EQ(g.w, 0xFFFFFFFFu);
}

TEST(GCRandom, MultiplyWithCarry) {
  gCRandom g(0);
  EXPECT_EQ(g.Rand(), 14916);
  EXPECT_EQ(g.z, 214013u);
  EXPECT_EQ(g.w, 0x9E3779B9u);
  std::set<UInt16> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(g.Rand());
  EXPECT_GT(seen.size(), 950u);
}

TEST(GCRandom, LatticeHash) {
  const gCRandom zero(0);
  EXPECT_EQ(zero.Rand(0u, 0u), 17236u);
  EXPECT_EQ(zero.Rand(1u, 2u), 2762u);
  EXPECT_EQ(zero.Rand(0xFFFFFFFFu, 0u), 46405u);
  EXPECT_EQ(gCRandom(7).Rand(3u, 5u), 41125u);
  EXPECT_EQ(zero.Rand(0u), 13619u);
  EXPECT_EQ(zero.Rand(1u), 40156u);
  EXPECT_EQ(gCRandom(9).Rand(123u), 20279u);
  // The hash reads the low seed word only.
  EXPECT_EQ(gCRandom(0x500000007ull).Rand(3u, 5u), 41125u);
}

TEST(GCRandom, SmoothStepAndInterpolation) {
  struct SmoothCase {
    UInt32 t, expected;
  };
  for (const SmoothCase& c : {SmoothCase{0, 0}, {0x4000, 10240}, {0x8000, 0x8000}, {0xFFFF, 0xFFFF}}) {
    EXPECT_EQ(gCRandom::Smooth(c.t), c.expected) << c.t;
  }
  for (UInt32 t = 0; t <= 0xFFFF; ++t) {  // close to the real smooth step: no 32-bit overflow anywhere
    const double f = t / 65536.0;
    ASSERT_NEAR(gCRandom::Smooth(t), f * f * (3.0 - 2.0 * f) * 65536.0, 4.0) << t;
  }
  EXPECT_EQ(gCRandom::Lerp(100, 50, 0x8000), 75u);  // downward, through the wrapping product
  EXPECT_EQ(gCRandom::Lerp(50, 100, 0x8000), 75u);
  EXPECT_EQ(gCRandom::Lerp(50, 100, 0), 50u);
  EXPECT_EQ(gCRandom::SLerp(0, 0x10000, 0x4000), 10240u);
}

TEST(GCRandom, ValueNoise) {
  const gCRandom zero(0);
  // At lattice points the noise is the lattice hash.
  EXPECT_EQ(zero.SNoise(3 << 16, -2 * 65536), zero.Rand(3u, static_cast<UInt32>(-2)));
  EXPECT_EQ(zero.SNoise(0x18000, 0x28000), 31508u);
  EXPECT_EQ(zero.SNoise(-0x18000, 0x4000), 42677u);
  EXPECT_EQ(gCRandom(5).SNoise(123456, -654321), 34039u);
  EXPECT_EQ(zero.SNoise(5 << 16), zero.Rand(5u));
  EXPECT_EQ(zero.SNoise(0x18000), 35334u);
  EXPECT_EQ(zero.SNoise(-100000), 26577u);
  // Continuous across a cell edge.
  const int before = static_cast<int>(zero.SNoise(0x2FFFF, 0x8000));
  const int at = static_cast<int>(zero.SNoise(0x30000, 0x8000));
  EXPECT_LE(std::abs(before - at), 2);
}


// The two-dimensional value noise written out from its rule, in 64-bit arithmetic reduced modulo 2^32,
// so that the generator's 32-bit wrap-around is checked against an independent model.
std::uint64_t Wrap(std::uint64_t v) { return v & 0xFFFFFFFFu; }
std::uint64_t ModelHash(std::uint64_t s, std::uint64_t x, std::uint64_t y) {
  std::uint64_t h = Wrap(Wrap(x + 0x9E3779B9u) * Wrap(Wrap((s + 214013u * x)) * 0xD5B132B9u + 0x41C618B1u));
  h ^= Wrap(Wrap(h * Wrap(214013u * y + 0x9E3779B9u)) * Wrap(y + 0x9E3779B9u));
  return (h ^ (h >> 16)) & 0xFFFFu;
}
std::uint64_t ModelSLerp(std::uint64_t a, std::uint64_t b, std::uint64_t t) {
  const std::uint64_t smooth = (((t * t) >> 16) * (0x30000u - 2 * t)) >> 16;
  return (a + (Wrap(Wrap(b - a) * smooth) >> 16)) & 0xFFFFu;
}
std::uint64_t ModelNoise(std::uint32_t s, std::int32_t x, std::int32_t y) {
  const std::uint64_t ix = Wrap(static_cast<std::uint64_t>(static_cast<std::int64_t>(x >> 16)));
  const std::uint64_t iy = Wrap(static_cast<std::uint64_t>(static_cast<std::int64_t>(y >> 16)));
  const std::uint64_t fx = static_cast<std::uint32_t>(x) & 0xFFFFu, fy = static_cast<std::uint32_t>(y) & 0xFFFFu;
  const std::uint64_t a = ModelSLerp(ModelHash(s, ix, iy), ModelHash(s, ix, Wrap(iy + 1)), fy);
  const std::uint64_t b = ModelSLerp(ModelHash(s, Wrap(ix + 1), iy), ModelHash(s, Wrap(ix + 1), Wrap(iy + 1)), fy);
  return ModelSLerp(a, b, fx);
}

// Two generators of one seed give one field, equal to the model everywhere (negative coordinates and
// the ends of the 32-bit range included); another seed gives another field.
TEST(GCRandom, PlaneNoiseIsDeterministicForAFixedSeed) {
  const std::int32_t coords[] = {0, 1, 0xFFFF, 0x10000, 0x18000, -1, -0x10000, -0x2A5A5, 1000000, 0x7FFFFFFF,
                                 static_cast<std::int32_t>(0x80000000u)};
  for (unsigned long long s : {0ull, 1ull, 0x12345678ull, 0xFFFFFFFFull}) {
    const gCRandom first(s), second(s);
    for (std::int32_t x : coords)
      for (std::int32_t y : coords) {
        const UInt32 v = first.SNoise(x, y);
        ASSERT_EQ(v, second.SNoise(x, y));
        ASSERT_EQ(v, ModelNoise(static_cast<std::uint32_t>(s), x, y)) << s << " " << x << " " << y;
      }
  }
  int differ = 0;
  for (std::int32_t x = 0; x < 40 * 65536; x += 65536 / 3)
    differ += gCRandom(0).SNoise(x, x / 2) != gCRandom(7).SNoise(x, x / 2);
  EXPECT_GT(differ, 90);  // of 120 points
}

}  // namespace
