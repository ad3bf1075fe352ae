/*
 * Steps and seeds two global minimal-standard streams and implements two generator classes with
 * their own state. Each global stream pairs a state with a started flag, and its starter consults
 * the tick counter only while that flag is clear. CRandom runs the same recurrence on its own
 * seed, while gCRandom combines a stepped generator with hashes that build smooth noise from
 * lattice points.
 */
#include "engine/foundation/toolbox/random.h"

#include "engine/foundation/toolbox/tick_count.h"

namespace {

constexpr SInt32 kFallbackSeed = 0x1234567;
constexpr float kTwoMinus31 = 1.0f / 2147483648.0f;  // bit pattern 0x30000000

// a b modulo 2^31 - 1 for a, b below it: the 62-bit product folded twice at bit 31 (2^31 = 1 modulo 2^31 - 1).
UInt64 ModularProduct(UInt64 a, UInt64 b) {
  constexpr UInt64 kModulus = 0x7FFFFFFF;
  UInt64 p = a * b;
  // For factors below the modulus the first fold leaves p under 2^32 and the second at most 2^31,
  // so one conditional subtraction finishes the reduction.
  p = (p & kModulus) + (p >> 31);
  p = (p & kModulus) + (p >> 31);
  return p >= kModulus ? p - kModulus : p;
}

}  // namespace

SInt32 seed = 0;
bool random_going = false;
SInt32 eng_seed = 0;
bool eng_random_going = false;

SInt32 start_rnd() {
  if (!random_going) {
    seed = static_cast<SInt32>(TickCount());
    if (seed == 0) seed = kFallbackSeed;
    random_going = true;
  }
  return seed;
}

void start_eng_rnd() {
  if (eng_random_going) return;
  eng_seed = static_cast<SInt32>(TickCount());
  if (eng_seed < 1) eng_seed = kFallbackSeed;
  eng_random_going = true;
}

void seed_eng_rnd(SInt32 s) {
  eng_random_going = true;
  eng_seed = s < 1 ? kFallbackSeed : s;
}

SInt32 MinimalStandardSteps(SInt32 s, UInt64 n) {
  // Off the steady states (0, negative, 2^31 - 1) the steps are taken one at a time until one is steady.
  for (; n > 0 && !SteadyState(s); --n) {
    const SInt32 next = MinimalStandardStep(s);
    if (next == s) return s;  // the fixed point 2^31 - 1
    s = next;
  }
  if (n == 0) return s;
  UInt64 factor = 1, power = 16807;
  // Square-and-multiply over the bits of n: for n = 5 (binary 101) factor collects 16807^1 and
  // 16807^4.
  for (; n > 0; n >>= 1) {
    if (n & 1) factor = ModularProduct(factor, power);
    power = ModularProduct(power, power);
  }
  return static_cast<SInt32>(ModularProduct(static_cast<UInt64>(s), factor));
}

IRandomInitializer::~IRandomInitializer() = default;

CRandom::CRandom() : fSeed(static_cast<SInt32>(TickCount())), fIndex(0), fScale(kTwoMinus31), fTable{} {
  if (fSeed < 1) fSeed = kFallbackSeed;
  FillTable();
  fIndex = 0;
  URandom();
}

CRandom::~CRandom() = default;

void CRandom::SetSeed(SInt32 s) { fSeed = s < 1 ? kFallbackSeed : s; }

// Unlike the constructor, this discards no extra value: the stream ends 191 steps past s, not 192.
void CRandom::Reset(int s) {
  fSeed = s;
  FillTable();
  fIndex = 0;
}

void CRandom::FillTable() {
  for (float& v : fTable) v = static_cast<float>(static_cast<double>(URandom()) * 0.6666667 - 0.3333333);
}

gCRandom::gCRandom(unsigned long long s) : z(0), w(0) { SetSeed(s); }

gCRandom::~gCRandom() = default;

void gCRandom::SetSeed(unsigned long long s) {
  z = static_cast<UInt32>(s);
  w = static_cast<UInt32>(s >> 32);
}

void gCRandom::Reset(int s) { SetSeed(static_cast<unsigned long long>(static_cast<long long>(s))); }

UInt16 gCRandom::Rand() {
  z = 36969u * (z & 0xFFFFu) + (z >> 16) + 214013u;
  w = 18000u * (w & 0xFFFFu) + (w >> 16) + 0x9E3779B9u;
  return static_cast<UInt16>(z ^ w);
}

// Reads z without stepping it, so equal u give equal results until Rand() or SetSeed changes z.
UInt32 gCRandom::Rand(UInt32 u) const {
  const UInt32 t = (z + 214013u * u) * 0xD5B132B9u + 0x41C618B1u;
  const UInt32 x = t * (u + 0x9E3779B9u);
  return (x ^ (x >> 16)) & 0xFFFFu;
}

UInt32 gCRandom::Rand(UInt32 x, UInt32 y) const {
  UInt32 h = (x + 0x9E3779B9u) * ((z + 214013u * x) * 0xD5B132B9u + 0x41C618B1u);
  h ^= h * (214013u * y + 0x9E3779B9u) * (y + 0x9E3779B9u);
  return (h ^ (h >> 16)) & 0xFFFFu;
}

// For t up to 0xFFFF no product exceeds 32 bits; t = 0x8000 gives 0x4000 * 0x20000 >> 16 = 0x8000.
UInt32 gCRandom::Smooth(UInt32 t) { return (((t * t) >> 16) * (0x30000u - 2u * t)) >> 16; }

// When b < a the difference wraps, and the final mask undoes it: a = 0x100, b = 0, t = 0x8000
// gives 0x100 + 0xFF80, masked to 0x80.
UInt32 gCRandom::Lerp(UInt32 a, UInt32 b, UInt32 t) { return (a + (((b - a) * t) >> 16)) & 0xFFFFu; }

UInt32 gCRandom::SNoise(SInt32 u) const {
  // The shift rounds down, so u = -1 is cell -1 with fraction 0xFFFF and the noise stays
  // continuous across zero.
  const SInt32 cell = u >> 16;
  return SLerp(Rand(static_cast<UInt32>(cell)), Rand(static_cast<UInt32>(cell) + 1u), static_cast<UInt32>(u) & 0xFFFFu);
}

UInt32 gCRandom::SNoise(SInt32 x, SInt32 y) const {
  const UInt32 ix = static_cast<UInt32>(x >> 16);
  const UInt32 iy = static_cast<UInt32>(y >> 16);
  const UInt32 fx = static_cast<UInt32>(x) & 0xFFFFu;
  const UInt32 fy = static_cast<UInt32>(y) & 0xFFFFu;
  const UInt32 a = SLerp(Rand(ix, iy), Rand(ix, iy + 1u), fy);
  const UInt32 b = SLerp(Rand(ix + 1u, iy), Rand(ix + 1u, iy + 1u), fy);
  return SLerp(a, b, fx);
}
