#include "engine/brush/rake/bristle_ring.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristles.h"
#include "engine/foundation/toolbox/toolbox_memory.h"

#include <algorithm>
#include <new>

Ptr bristles = nullptr;
queue bristle_ring;

namespace {
constexpr SInt64 kTwoPi = 411776;  // 2π in 16.16
constexpr double kTwoTo30 = 1073741824.0;
}  // namespace

bristle* bristle_array() { return reinterpret_cast<bristle*>(bristles); }

bool init_bristles() {
  // A later start-up finds the array of an earlier one when no clean-up disposed it in between.
  if (bristles != nullptr) return true;
  bristles = NewPtr(static_cast<SInt32>(kMaxBristles * sizeof(bristle)));
  if (bristles == nullptr) return false;
  bristle* b = bristle_array();
  for (int i = 0; i < kMaxBristles; ++i) new (b + i) bristle();
  return true;
}

int bristle_count() { return std::clamp<int>(engine_bdef().njitter, 1, kMaxBristles); }

void make_bristles() {
  bristle* b = bristle_array();
  if (b == nullptr) return;
  const int n = bristle_count();
  initqueue(&bristle_ring);
  for (int i = 0; i < n; ++i) {
    const auto fraction = static_cast<SInt64>(static_cast<double>(i) / n * kTwoTo30);
    auto angle = static_cast<SInt32>(fraction * kTwoPi / (1LL << 30));
    if (angle < 0) angle += static_cast<SInt32>(kTwoPi);
    if (angle >= kTwoPi) angle -= static_cast<SInt32>(kTwoPi);
    b[i].ring_angle = static_cast<float>(angle);
    insqueue(&bristle_ring, &b[i].ring);
  }
  // The head leaves: the bristles form a ring of their own.
  remqueue(&bristle_ring);
}
