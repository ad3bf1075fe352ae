// Shared random data of the raster engine: a table of 191 dither tokens that pixel methods add as
// the rounding term of their 15-bit colour mixes, so that rounding varies from dab to dab.
#pragma once

#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/types.h"

// A thread's dither tokens taken out to be drawn in a loop without a call per draw: next() gives the
// same tokens in the same order as get_airrand_token. The run is handed back with return_tokens before
// anything else draws on the thread.
struct DitherTokens {
  static constexpr SInt32 kNeutralToken = 16384;
  // The table is followed by a repeat of its first kStraightReach tokens (beyond `end`), so that up to that
  // many consecutive draws can be read straight on from any place.
  static constexpr SInt32 kStraightReach = 256;
  SInt32* table = nullptr;  // null: every draw is the neutral token
  SInt32* end = nullptr;
  SInt32* at = nullptr;

  SInt32 next() {
    if (table == nullptr) return kNeutralToken;
    const SInt32 token = *at++;
    if (at == end) at = table;
    return token;
  }

  // For each of `count` places: the next token where gate[j] is nonzero, 0 where it is zero (no draw).
  void fill(const UInt8* gate, SInt32 count, SInt32* out) {
    if (table == nullptr) {
      for (SInt32 j = 0; j < count; ++j) out[j] = gate[j] != 0 ? kNeutralToken : 0;
      return;
    }
    const SInt32 length = static_cast<SInt32>(end - table);
    SInt32 index = static_cast<SInt32>(at - table);
    bool all_open = count <= kStraightReach;
    for (SInt32 j = 0; j < count; ++j) all_open &= gate[j] != 0;
    if (all_open) {
      // Every place draws: consecutive tokens, read on past the end into the repeat.
      for (SInt32 j = 0; j < count; ++j) out[j] = at[j];
      at = table + (index + count) % length;
      return;
    }
    // Without a branch on the gate, which changes unpredictably inside a dab: the token is masked off
    // where nothing is drawn, and the index steps by 0 or 1.
    for (SInt32 j = 0; j < count; ++j) {
      const SInt32 draws = gate[j] != 0 ? 1 : 0;
      out[j] = table[index] & -draws;
      index += draws;
      index = index == length ? 0 : index;
    }
    at = table + index;
  }
};

class IRandomData {
 public:
  virtual SInt32 get_airrand_token() = 0;
  // The calling thread's position in the token sequence, and its return after `run` drew on.
  virtual DitherTokens take_tokens() = 0;
  virtual void return_tokens(const DitherTokens& run) = 0;
  virtual ~IRandomData() = default;
  virtual void Reset(SInt32 seed) = 0;
};

namespace RIP {

// Also an IRandomInitializer, so that code resetting every engine generator can reach it.
class RRandomData : public IRandomData, public IRandomInitializer {
 public:
  static constexpr int kTokenCount = 191;
  // Token drawn when the table could not be built: the neutral rounding term, one half.
  static constexpr SInt32 kNeutralToken = DitherTokens::kNeutralToken;

  // Creates the single instance (and its table) on the first call.
  static RRandomData* instance();

  // The next token of the calling thread, 5,461..27,306; the sequence repeats every 191 draws.
  SInt32 get_airrand_token() override;
  DitherTokens take_tokens() override;
  void return_tokens(const DitherTokens& run) override;
  ~RRandomData() override;
  RRandomData(const RRandomData&) = delete;
  RRandomData& operator=(const RRandomData&) = delete;
  // Seeds the jitter generator with seed and builds a new table from it.
  void Reset(SInt32 seed) override;

  void buildAirrand();

 protected:
  RRandomData();
  // Frees the table and the cursors; draws then answer the neutral token.
  void release();

  SInt32* token_table = nullptr;
  SInt32** thread_cursors = nullptr;
  SInt32* table_end = nullptr;
  SInt32 thread_count = 0;

 private:
  static RRandomData* m_instance;
};

}  // namespace RIP
