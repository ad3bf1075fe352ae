#include "engine/picture/compositing/random_data.h"

#include "platform/core/clock.h"

#include <new>

namespace {

// The painting runs on one thread: one cursor, always cursor 0.
constexpr SInt32 kMaxThreads = 1;
constexpr SInt32 current_thread() { return 0; }

// Draws per token before giving up on a generator that never yields an acceptable value; a
// working one needs more than 64 with a chance of (1/3)^64.
constexpr int kMaxRedraws = 64;

// The jitter generator the tokens are drawn from: minimal-standard steps on a 32-bit state,
// seeded from the clock on first use; a draw gives bits 15-30 of the new state.
SInt32 g_jitter_seed = 0;
bool g_jitter_going = false;

void jitter_step() {
  if (!g_jitter_going) {
    g_jitter_seed = static_cast<SInt32>(platform::AbsoluteTimeNow());
    if (g_jitter_seed == 0) g_jitter_seed = 0x1234567;
    g_jitter_going = true;
  }
  const SInt32 hi = g_jitter_seed / 127773;
  const SInt32 lo = g_jitter_seed % 127773;
  const SInt32 t = 16807 * lo - 2836 * hi;
  g_jitter_seed = t > 0 ? t : t + 0x7FFFFFFF;
}

UInt16 jitter_draw() {
  jitter_step();
  return static_cast<UInt16>(g_jitter_seed >> 15);
}

}  // namespace

namespace RIP {

RRandomData* RRandomData::m_instance = nullptr;

RRandomData* RRandomData::instance() {
  if (!m_instance) m_instance = new RRandomData();
  return m_instance;
}

RRandomData::RRandomData() { buildAirrand(); }

RRandomData::~RRandomData() { release(); }

void RRandomData::release() {
  delete[] token_table;
  delete[] thread_cursors;
  token_table = nullptr;
  thread_cursors = nullptr;
  table_end = nullptr;
}

void RRandomData::Reset(SInt32 seed) {
  g_jitter_seed = seed;
  g_jitter_going = true;
  buildAirrand();
}

void RRandomData::buildAirrand() {
  release();
  thread_count = kMaxThreads;
  token_table = new (std::nothrow) SInt32[kTokenCount];
  thread_cursors = new (std::nothrow) SInt32*[thread_count];
  if (!token_table || !thread_cursors) {
    release();
    return;
  }
  for (SInt32 t = 0; t < thread_count; ++t)
    thread_cursors[t] = token_table + (kTokenCount / thread_count) * t;
  table_end = token_table + kTokenCount;
  // Uniform over the middle two thirds of 0..32767, centred on one half. A seed of 0 or ±(2^31 − 1)
  // leaves the generator stuck on a value that is always redrawn; after many redraws in a row the
  // token is the neutral half instead of waiting for ever. A working generator never gets there.
  for (int i = 0; i < kTokenCount; ++i) {
    SInt32 token = kNeutralToken;
    for (int draw = 0; draw < kMaxRedraws; ++draw) {
      const SInt32 v = jitter_draw() & 0x7FFF;
      if (v <= 21845) {
        token = v + 5461;
        break;
      }
    }
    token_table[i] = token;
  }
}

SInt32 RRandomData::get_airrand_token() {
  if (!token_table) return kNeutralToken;
  const SInt32 thread = thread_count < 2 ? 0 : current_thread();
  SInt32*& cursor = thread_cursors[thread];
  const SInt32 token = *cursor++;
  if (cursor == table_end) cursor = token_table;
  return token;
}

}  // namespace RIP
