// A fresh tile pool for one benchmark, and a canvas on one: both given back at the end with every block
// the engine asked of the application.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile_manager.h"

namespace bench {

// The blocks handed out through the application's allocation callback.
inline std::vector<void*> app_blocks;

inline void* AppAllocate(SInt32 size) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p) app_blocks.push_back(p);
  return p;
}

// A fresh pool (budget in tiles, 0 for the computed one), finalized with all its blocks at the end.
struct TilePool {
  explicit TilePool(UInt32 budget = 0) {
    ITileManager::finalize();
    dozovAllocateMemoryFromApp = &AppAllocate;
    if (budget)
      ITileManager::instance()->init_tiles(budget);
    else
      ITileManager::instance()->init_tiles();
  }
  ~TilePool() {
    ITileManager::finalize();
    for (void* p : app_blocks) std::free(p);
    app_blocks.clear();
    dozovAllocateMemoryFromApp = nullptr;
  }
  TilePool(const TilePool&) = delete;
  TilePool& operator=(const TilePool&) = delete;
};

// A canvas filled with `fill` on a fresh pool, disposed before the pool; `c` is null when it cannot be made.
struct BenchCanvas {
  BenchCanvas(SInt16 height, SInt16 width, UInt32 fill, const char* name)
      : c(make_picture(height, width, TKdStringUTF8(name), fill, true)) {}
  ~BenchCanvas() { dispose_picture(c); }
  BenchCanvas(const BenchCanvas&) = delete;
  BenchCanvas& operator=(const BenchCanvas&) = delete;

  TilePool pool;
  canvas* c;
};

// Reports the rate of `pixels` pixels per iteration, in megapixels per second.
inline void SetPixelRate(benchmark::State& state, double pixels) {
  state.counters["Mpixel"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench
