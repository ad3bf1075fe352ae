#include "engine/picture/compositing/random_data.h"

#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/random.h"

#include <new>

namespace {

// Draws per token before giving up on a generator that never yields an acceptable value; a
// working one needs more than 64 with a chance of (1/3)^64.
constexpr int kMaxRedraws = 64;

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
  ::seed = seed;
  random_going = true;
  buildAirrand();
}

void RRandomData::buildAirrand() {
  release();
  thread_count = omp_get_max_threads_t();
  token_table = new (std::nothrow) SInt32[kTokenCount + DitherTokens::kStraightReach];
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
      const SInt32 v = FixRand() & 0x7FFF;
      if (v <= 21845) {
        token = v + 5461;
        break;
      }
    }
    token_table[i] = token;
  }
  for (int i = 0; i < DitherTokens::kStraightReach; ++i) token_table[kTokenCount + i] = token_table[i % kTokenCount];
}

SInt32 RRandomData::get_airrand_token() {
  DitherTokens run = take_tokens();
  const SInt32 token = run.next();
  return_tokens(run);
  return token;
}

DitherTokens RRandomData::take_tokens() {
  if (!token_table) return DitherTokens{};
  const SInt32 thread = thread_count < 2 ? 0 : omp_get_thread_num_t();
  return DitherTokens{token_table, table_end, thread_cursors[thread]};
}

void RRandomData::return_tokens(const DitherTokens& run) {
  if (!token_table || run.table != token_table) return;
  const SInt32 thread = thread_count < 2 ? 0 : omp_get_thread_num_t();
  thread_cursors[thread] = run.at;
}

}  // namespace RIP
