// Fixed-point trigonometry, fast roots, the table-driven vector length and the minimal-standard
// generators against their standard-library counterparts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/random.h"

namespace {

// Must stay a power of two: the loops wrap their index with & (kInputs - 1), which takes 4096 back
// to 0 without a division.
constexpr int kInputs = 4096;

// The constant seed gives the same values on each call with the same bounds, so an engine routine
// and its library counterpart are timed on identical inputs. Both bounds are inclusive, and lo
// must not exceed hi.
std::vector<Fixed> FixedInputs(Fixed lo, Fixed hi) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<Fixed> dist(lo, hi);
  std::vector<Fixed> v(kInputs);
  for (Fixed& x : v) x = dist(gen);
  return v;
}

void BM_FracSinCos(benchmark::State& state) {
  // Two full turns either way, so that angles outside a single turn and negative ones are covered.
  const auto angles = FixedInputs(-2 * kFixedTwoPi, 2 * kFixedTwoPi);
  size_t i = 0;
  for (auto _ : state) {
    const Fixed a = angles[i++ & (kInputs - 1)];
    benchmark::DoNotOptimize(FracSin(a));
    benchmark::DoNotOptimize(FracCos(a));
  }
}
BENCHMARK(BM_FracSinCos);

void BM_LibmSinCos(benchmark::State& state) {
  const auto angles = FixedInputs(-2 * kFixedTwoPi, 2 * kFixedTwoPi);
  size_t i = 0;
  for (auto _ : state) {
    // Converts 16.16 fixed point to radians in double, for example 32768 to 0.5. The conversion is
    // part of the measured time.
    const double a = angles[i++ & (kInputs - 1)] / 65536.0;
    benchmark::DoNotOptimize(std::sin(a));
    benchmark::DoNotOptimize(std::cos(a));
  }
}
BENCHMARK(BM_LibmSinCos);

void BM_FixATan2(benchmark::State& state) {
  const auto xs = FixedInputs(-100 * kFixedOne, 100 * kFixedOne);
  const auto ys = FixedInputs(-100 * kFixedOne, 100 * kFixedOne);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & (kInputs - 1);
    benchmark::DoNotOptimize(FixATan2(xs[k], ys[k]));
  }
}
BENCHMARK(BM_FixATan2);

void BM_LibmAtan2(benchmark::State& state) {
  const auto xs = FixedInputs(-100 * kFixedOne, 100 * kFixedOne);
  const auto ys = FixedInputs(-100 * kFixedOne, 100 * kFixedOne);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & (kInputs - 1);
    // The library function takes y first, while FixATan2 above is passed x first.
    benchmark::DoNotOptimize(std::atan2(ys[k] / 65536.0, xs[k] / 65536.0));
  }
}
BENCHMARK(BM_LibmAtan2);

// Takes whole-number components from -2000 to 2000, which fit SInt16. Each value is paired with
// its neighbour, and the mask pairs the last entry, 4095, with entry 0.
void BM_QuickLength(benchmark::State& state) {
  const auto ds = FixedInputs(-2000, 2000);
  quick_length(1, 1);  // tables built outside the timing
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & (kInputs - 1);
    benchmark::DoNotOptimize(quick_length(static_cast<SInt16>(ds[k]), static_cast<SInt16>(ds[(k + 1) & (kInputs - 1)])));
  }
}
BENCHMARK(BM_QuickLength);

void BM_LibmHypot(benchmark::State& state) {
  const auto ds = FixedInputs(-2000, 2000);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & (kInputs - 1);
    // Scales the length to a 16.16 integer. The longest vector, 2000 by 2000, is about 2828.4, or
    // some 185 million after scaling, which fits SInt32.
    benchmark::DoNotOptimize(
        static_cast<SInt32>(std::hypot(static_cast<double>(ds[k]), static_cast<double>(ds[(k + 1) & (kInputs - 1)])) * 65536.0));
  }
}
BENCHMARK(BM_LibmHypot);

// The plain formula, without the care std::hypot takes over extreme magnitudes. Here the sum of
// squares is at most 8,000,000, so it cannot overflow.
void BM_LibmSqrtLength(benchmark::State& state) {
  const auto ds = FixedInputs(-2000, 2000);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & (kInputs - 1);
    const double x = ds[k], y = ds[(k + 1) & (kInputs - 1)];
    benchmark::DoNotOptimize(static_cast<SInt32>(std::sqrt(x * x + y * y) * 65536.0));
  }
}
BENCHMARK(BM_LibmSqrtLength);

// Shared by the root and reciprocal-root benchmarks, with a constant seed so that they all see the
// same values. The lower bound stays above zero because a reciprocal root of zero is infinite. The
// spread is uniform, so values below 1 are very rare.
std::vector<double> PositiveInputs() {
  std::mt19937 gen(777);
  std::uniform_real_distribution<double> dist(1e-6, 1e6);
  std::vector<double> v(kInputs);
  for (double& x : v) x = dist(gen);
  return v;
}

void BM_FastSqrt(benchmark::State& state) {
  const auto xs = PositiveInputs();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sqrt_(xs[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_FastSqrt);

void BM_LibmSqrt(benchmark::State& state) {
  const auto xs = PositiveInputs();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::sqrt(xs[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_LibmSqrt);

void BM_FastReciprocalSqrt(benchmark::State& state) {
  const auto xs = PositiveInputs();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fsqrtrecip(xs[i++ & (kInputs - 1)], 0.5f, 3.0f));
}
BENCHMARK(BM_FastReciprocalSqrt);

void BM_LibmReciprocalSqrt(benchmark::State& state) {
  const auto xs = PositiveInputs();
  size_t i = 0;
  // The root and division are done in double, and only the result is narrowed to float.
  for (auto _ : state) benchmark::DoNotOptimize(static_cast<float>(1.0 / std::sqrt(xs[i++ & (kInputs - 1)])));
}
BENCHMARK(BM_LibmReciprocalSqrt);

// The generator's state is global, so the seed and the going flag are saved first and put back
// after the loop, leaving other users of the generator undisturbed. The start must be nonzero,
// since a multiplicative generator never leaves zero.
void BM_Rnd(benchmark::State& state) {
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  seed = 1;
  random_going = true;
  for (auto _ : state) {
    rnd();
    // The result is observed through the global seed, not through a return value.
    benchmark::DoNotOptimize(seed);
  }
  seed = saved_seed;
  random_going = saved_going;
}
BENCHMARK(BM_Rnd);

void BM_Urand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(urand());
}
BENCHMARK(BM_Urand);

// The library's generator of the same family, held in a local object, so there is no global state
// to restore.
void BM_StdMinstdRand(benchmark::State& state) {
  std::minstd_rand0 gen(1);
  for (auto _ : state) benchmark::DoNotOptimize(gen());
}
BENCHMARK(BM_StdMinstdRand);

// A double needs 53 random bits and this generator yields about 31 a call, so each value normally
// costs two calls plus the scaling.
void BM_StdUniformReal(benchmark::State& state) {
  std::minstd_rand0 gen(1);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(dist(gen));
}
BENCHMARK(BM_StdUniformReal);

void BM_LibcRand(benchmark::State& state) {
  // Seed 1 gives the same sequence as a program that never calls srand.
  std::srand(1);
  for (auto _ : state) benchmark::DoNotOptimize(std::rand());
}
BENCHMARK(BM_LibcRand);

}  // namespace
