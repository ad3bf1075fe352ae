// The engine's pseudo-random sources.
//
// Two shared minimal-standard generators (the jitter generator behind rnd and FixRand, the uniform
// generator behind urand) that seed themselves from the tick counter on first use, and two
// generator classes that an object owns. All are deterministic for a given seed.
#pragma once

#include "engine/foundation/types.h"

// Whether a minimal-standard state is inside 1 .. 2^31 - 2, where every step keeps it.
inline bool SteadyState(SInt32 s) { return s > 0 && s < 0x7FFFFFFF; }
// One minimal-standard step of a steady state: 16807 s mod (2^31 - 1), as Schrage's decomposition gives it
// there, by the 46-bit product folded once at bit 31 (2^31 = 1 modulo 2^31 - 1) and brought below the
// modulus. 16807 s is no multiple of the prime 2^31 - 1, so the new state is steady again.
inline SInt32 SteadyStep(SInt32 s) {
  const UInt64 p = static_cast<UInt64>(s) * 16807u;
  UInt32 r = static_cast<UInt32>(p & 0x7FFFFFFFu) + static_cast<UInt32>(p >> 31);
  if (r >= 0x7FFFFFFFu) r -= 0x7FFFFFFFu;
  // Said so that a step drawn after this one in the same run needs no range test.
  if (r == 0 || r >= 0x7FFFFFFFu) __builtin_unreachable();
  return static_cast<SInt32>(r);
}
// One minimal-standard step (multiplier 16807 modulo 2^31 - 1, Schrage's decomposition).
// A state of 0 becomes 0x7FFFFFFF and stays there.
inline SInt32 MinimalStandardStep(SInt32 s) {
  if (SteadyState(s)) [[likely]] return SteadyStep(s);
  const SInt32 hi = s / 127773;
  const SInt32 lo = s % 127773;
  const SInt32 t = 16807 * lo - 2836 * hi;
  return t > 0 ? t : t + 0x7FFFFFFF;
}

// State of the jitter generator; other code saves, sets and restores these around its own runs.
extern SInt32 seed;
extern bool random_going;
// State of the uniform generator, and whether it has been seeded.
extern SInt32 eng_seed;
extern bool eng_random_going;

// Seeds `seed` from the tick counter (0 replaced by 0x1234567) unless already started; returns it.
SInt32 start_rnd();
// One step of the jitter generator (inline: the brushes draw for every hair).
inline void rnd() { seed = MinimalStandardStep(random_going ? seed : start_rnd()); }
// rnd, then bits 15 to 30 of the new seed.
inline UInt16 FixRand() {
  rnd();
  return static_cast<UInt16>(seed >> 15);
}
// FixRand for a run of draws with nothing else drawing in between: the state is read once (seeding as
// rnd does when the generator has not started) and kept in a register, and written back when the run
// ends. The draws are FixRand's, in the same order. Start a run only where the first FixRand would be
// drawn: starting it seeds the generator.
class FixRandRun {
 public:
  FixRandRun() : state_(random_going ? seed : start_rnd()) {}
  ~FixRandRun() { seed = state_; }
  FixRandRun(const FixRandRun&) = delete;
  FixRandRun& operator=(const FixRandRun&) = delete;
  UInt16 operator()() { return Draw<false>(); }
  // Whether the state is steady: a run from it may draw with Draw<true>, which tests no range.
  bool steady() const { return SteadyState(state_); }
  // operator(), with kSteady when the run started steady.
  template <bool kSteady>
  UInt16 Draw() {
    state_ = kSteady ? SteadyStep(state_) : MinimalStandardStep(state_);
    return static_cast<UInt16>(state_ >> 15);
  }

 private:
  SInt32 state_;
};
// Seeds the uniform generator from the tick counter (values below 1 replaced by 0x1234567), whatever
// eng_seed held before, unless it has been seeded.
void start_eng_rnd();
// One step of the uniform generator, seeding it first on its first call (inline: a brush layout draws for
// every hair).
inline void eng_rnd() {
  if (!eng_random_going) [[unlikely]] start_eng_rnd();
  eng_seed = MinimalStandardStep(eng_seed);
}
// The uniform generator's value of a state: state * 2^-31 in float, in (0, 1] for a steady state.
inline double uniform_of(SInt32 state) {
  return static_cast<double>(static_cast<float>(state) * (1.0f / 2147483648.0f));
}
// eng_rnd, then uniform_of(eng_seed).
inline double urand() {
  eng_rnd();
  return uniform_of(eng_seed);
}

// The state n minimal-standard steps after s, as n calls of MinimalStandardStep leave it: a steady state is
// multiplied by 16807^n modulo 2^31 - 1 at once.
SInt32 MinimalStandardSteps(SInt32 s, UInt64 n);
// n calls of urand whose values are not used, at once: the uniform generator is left as they leave it.
inline void skip_urand(UInt64 n) {
  if (n == 0) return;
  if (!eng_random_going) [[unlikely]] start_eng_rnd();
  eng_seed = MinimalStandardSteps(eng_seed, n);
}

// A resettable random source.
class IRandomInitializer {
 public:
  IRandomInitializer() {}
  virtual ~IRandomInitializer();
  virtual void Reset(int seed) = 0;
};

// A minimal-standard generator with 191 pre-drawn values in [-1/3, 1/3).
class CRandom : public IRandomInitializer {
 public:
  static constexpr int kTableSize = 191;

  // Seeds from the tick counter (values below 1 replaced by 0x1234567), fills the table and
  // discards one more value.
  CRandom();
  ~CRandom() override;

  // Values below 1 become 0x1234567; the table is left alone.
  void SetSeed(SInt32 s);
  SInt32 GetSeed() const { return fSeed; }
  // One step; returns the new seed.
  SInt32 Random() {
    fSeed = MinimalStandardStep(fSeed);
    return fSeed;
  }
  // The next value times 2^-31 in float: in (0, 1].
  float URandom() { return static_cast<float>(Random()) * fScale; }
  // Takes s as it is (0 gives a generator stuck at 0x7FFFFFFF), refills the table, index 0.
  void Reset(int s) override;

  SInt32 fSeed;
  SInt16 fIndex;
  float fScale;
  float fTable[kTableSize];

 private:
  void FillTable();
};

// A multiply-with-carry generator on two 32-bit words (z the low half of the 64-bit seed, w the
// high half), with the lattice hash noise the brush classes use. The hash reads z only.
class gCRandom : public IRandomInitializer {
 public:
  explicit gCRandom(unsigned long long s);
  ~gCRandom() override;

  void SetSeed(unsigned long long s);
  // SetSeed of s sign-extended to 64 bits.
  void Reset(int s) override;
  // Steps both words; the low 16 bits of z XOR w.
  UInt16 Rand();

  // Hash of a lattice coordinate, 0..65535.
  UInt32 Rand(UInt32 u) const;
  // Hash of a lattice point, 0..65535.
  UInt32 Rand(UInt32 x, UInt32 y) const;
  // The smooth step t^2 (3 - 2t) of a 16-bit fraction, in 16.16.
  static UInt32 Smooth(UInt32 t);
  // a + (b - a) * t with a 16-bit fraction t, low 16 bits.
  static UInt32 Lerp(UInt32 a, UInt32 b, UInt32 t);
  static UInt32 SLerp(UInt32 a, UInt32 b, UInt32 t) { return Lerp(a, b, Smooth(t)); }
  // Value noise with one lattice point every 65536 units, 0..65535.
  UInt32 SNoise(SInt32 u) const;
  // Two-dimensional value noise at 16.16 coordinates, 0..65535.
  UInt32 SNoise(SInt32 x, SInt32 y) const;

  UInt32 z;
  UInt32 w;
};

// Sets the uniform generator from a chosen seed: the first-call set-up of eng_rnd is done now, so urand
// continues from `s` (values below 1 replaced by 0x1234567) instead of seeding itself from the clock.
void seed_eng_rnd(SInt32 s);
