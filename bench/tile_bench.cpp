// Tile store throughput: rows and scan lines across tile seams, and how often a dab finds its tiles in
// the pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_canvas.h"
#include "engine/picture/database/picture_database.h"

namespace {

std::unique_ptr<IPictureDatabase> PaintedDatabase(int width, int height) {
  auto db = std::make_unique<IPictureDatabase>();
  db->new_database(static_cast<SInt16>(width), static_cast<SInt16>(height), 0x00FFFFFF, tile_data_pixels, 0, 0);
  std::vector<UInt32> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = static_cast<UInt32>(x * 7 + y * 13);
    db->pb_put(static_cast<SInt16>(y), 0, static_cast<SInt16>(width), row.data());
  }
  return db;
}

constexpr int kTileWidth = 2400;
constexpr int kTileHeight = 1200;
constexpr int kRowStart = 120;  // mid-tile, so that every row crosses seams
constexpr int kRowLength = 2000;

// Times `step(db, y, buffer, iterator)` on rows y = 0, 1, ... of a painted database, with a row buffer
// starting as `fill` and one scan-line iterator kept across rows; kRowLength pixels an iteration.
template <typename Step>
void RunRows(benchmark::State& state, UInt32 fill, Step step) {
  bench::TilePool pool;
  auto db = PaintedDatabase(kTileWidth, kTileHeight);
  std::vector<UInt32> buf(kRowLength, fill);
  ScanLineIter it;
  int y = 0;
  for (auto _ : state) {
    step(*db, static_cast<SInt16>(y), buf.data(), it);
    y = (y + 1) % kTileHeight;
  }
  state.SetItemsProcessed(state.iterations() * kRowLength);
}

void BM_RowRead(benchmark::State& state) {
  RunRows(state, 0, [](IPictureDatabase& db, SInt16 y, UInt32* buf, ScanLineIter&) {
    db.pb_get(y, kRowStart, kRowLength, buf);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_RowRead);

void BM_RowWrite(benchmark::State& state) {
  RunRows(state, 0x00123456, [](IPictureDatabase& db, SInt16 y, UInt32* buf, ScanLineIter&) {
    db.pb_put(y, kRowStart, kRowLength, buf);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RowWrite);

void BM_ScanLineRead(benchmark::State& state) {
  RunRows(state, 0, [](IPictureDatabase& db, SInt16 y, UInt32* buf, ScanLineIter& it) {
    db.pb_get_scanline(y, kRowStart, kRowLength, buf, it, false);
    UInt32 sum = 0;
    for (int i = 0; i < kRowLength; ++i, ++it) sum += *static_cast<UInt32*>(it);
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(BM_ScanLineRead);

void BM_ScanLineWrite(benchmark::State& state) {
  RunRows(state, 0, [](IPictureDatabase& db, SInt16 y, UInt32* buf, ScanLineIter& it) {
    db.pb_get_scanline(y, kRowStart, kRowLength, buf, it, true);
    for (int i = 0; i < kRowLength; ++i, ++it) *static_cast<UInt32*>(it) = static_cast<UInt32>(i);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_ScanLineWrite);

// Strokes of dabs (radius 20, spacing 5 pixels) wandering over a canvas of 20 x 15 tiles, each dab
// loading for writing every tile its rectangle touches; the argument is the pool's budget in tiles.
// Reports the share of tile requests answered by a tile already in the pool.
void BM_DabTileHitRate(benchmark::State& state) {
  bench::TilePool pool(static_cast<UInt32>(state.range(0)));
  constexpr int kCanvasWidth = 4800, kCanvasHeight = 3600, kRadius = 20, kStrokeDabs = 200;
  IPictureDatabase db;
  db.new_database(kCanvasWidth, kCanvasHeight, 0x00FFFFFF, tile_data_pixels, 0, 0);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double x = kCanvasWidth / 2.0, y = kCanvasHeight / 2.0, angle = 0.0;
  int dab = 0;
  UInt64 requests = 0, hits = 0;
  for (auto _ : state) {
    if (dab++ % kStrokeDabs == 0) {  // a new stroke somewhere on the canvas
      x = unit(rng) * kCanvasWidth;
      y = unit(rng) * kCanvasHeight;
      angle = unit(rng) * 6.283185307179586;
    }
    angle += (unit(rng) - 0.5) * 0.3;
    x += 5.0 * std::cos(angle);
    y += 5.0 * std::sin(angle);
    if (x < kRadius || x >= kCanvasWidth - kRadius) angle += 3.141592653589793;
    if (y < kRadius || y >= kCanvasHeight - kRadius) angle += 3.141592653589793;
    x = std::min(std::max(x, double{kRadius}), double{kCanvasWidth - kRadius - 1});
    y = std::min(std::max(y, double{kRadius}), double{kCanvasHeight - kRadius - 1});
    const int c0 = (static_cast<int>(x) - kRadius) / kTileSize, c1 = (static_cast<int>(x) + kRadius) / kTileSize;
    const int r0 = (static_cast<int>(y) - kRadius) / kTileSize, r1 = (static_cast<int>(y) + kRadius) / kTileSize;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        ++requests;
        if (db.GetTileControl(r * db.GetXTiles() + c)->GetTile()) ++hits;
        ITile* tile = db.load_tile(static_cast<SInt16>(c), static_cast<SInt16>(r), true, false);
        if (tile) tile->GetData()[(static_cast<int>(y) % kTileSize) * kTileSize + static_cast<int>(x) % kTileSize] += 1;
      }
  }
  state.counters["hit_rate"] = requests ? static_cast<double>(hits) / static_cast<double>(requests) : 0.0;
  state.counters["tiles_per_dab"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DabTileHitRate)->Arg(265)->Arg(32)->Arg(8);

}  // namespace
