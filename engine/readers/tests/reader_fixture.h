// What the reader tests share: a tile pool, string tables and clean document globals (the picture model's
// fixture), stop alerts recorded instead of shown, and row access to what a reader produced.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tests/model_fixture.h"
#include "engine/picture/tiles/tile_manager.h"

namespace readers_test {

// A field of /proc/self/status in bytes (its value is in kB), or -1.
inline long long ProcessStatus(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  return -1;
}

// How far the process's peak resident memory rose above its resident memory while `run` ran, in bytes;
// the kernel's peak is reset first. -1 when it cannot be reset.
inline long long PeakMemoryGrowth(const std::function<void()>& run) {
  std::ofstream clear("/proc/self/clear_refs");
  if (!(clear << "5" << std::flush)) return -1;
  const long long before = ProcessStatus("VmRSS");
  run();
  const long long peak = ProcessStatus("VmHWM");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

// The bound every reader keeps for a small file, however large the picture it declares.
inline constexpr long long kMostMemoryForASmallFile = 100LL << 20;

class ReaderTest : public ModelTest {
 protected:
  static inline std::vector<SInt16> stop_alerts;

  void SetUp() override {
    ModelTest::SetUp();
    stop_alerts.clear();
    saved_hook_ = get_stop_alert_hook();
    set_stop_alert_hook([](SInt16, SInt16 index) { stop_alerts.push_back(index); });
  }
  void TearDown() override {
    for (canvas* c : made_) dispose_picture(c);
    made_.clear();
    set_stop_alert_hook(saved_hook_);
    ModelTest::TearDown();
  }

  // Disposes the canvas at the end of the test; passes it through.
  canvas* Keep(canvas* c) {
    if (c != nullptr) made_.push_back(c);
    return c;
  }

  // The caution alerts reported so far, by number.
  static std::vector<int> CautionAlerts() {
    std::vector<int> numbers;
    for (const std::string& line : alerts)
      if (line.rfind("caution alert 1_", 0) == 0) numbers.push_back(std::stoi(line.substr(16)));
    return numbers;
  }

  // Row y of a picture's image plane, `count` pixels from its content's column 0.
  static std::vector<UInt32> Row(picture* p, int y, int count) {
    std::vector<UInt32> row(static_cast<size_t>(count));
    RIP_pb_get(p->image, static_cast<SInt16>(p->origin_v + y), p->origin_h, static_cast<SInt16>(count), row.data());
    return row;
  }
  static UInt32 Pixel(picture* p, int x, int y) { return Row(p, y, x + 1)[static_cast<size_t>(x)]; }
  // Every pixel of the picture's rectangle (for a floater, the part of the canvas it covers), row by row.
  static std::vector<UInt32> Pixels(picture* p) {
    std::vector<UInt32> all;
    for (int y = 0; y < p->bounds.bottom - p->bounds.top; ++y) {
      const std::vector<UInt32> row = Row(p, y, p->bounds.right - p->bounds.left);
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  }

  // Reads a file under 1 KB that declares a large picture and expects it refused cheaply: no canvas, no
  // row placed in the tile pool, the process's peak memory not raised by `most` (by default the bound every
  // reader keeps).
  static void ExpectRefusedCheaply(const std::string& file, const std::function<canvas*(const std::string&)>& read,
                                   long long most = kMostMemoryForASmallFile) {
    ASSERT_LT(file.size(), 1024u);
    const SInt32 tiles = ITileManager::instance()->used_tiles;
    canvas* c = reinterpret_cast<canvas*>(&stop_alerts);
    const long long growth = PeakMemoryGrowth([&] { c = read(file); });
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ITileManager::instance()->used_tiles, tiles) << "no row placed";
    EXPECT_LT(growth, most);
  }

  // The first floater of the canvas's list, or null.
  static layer* FirstFloater(canvas* c) { return static_cast<layer*>(first_in<cruiser>(&c->children)); }

 private:
  StopAlertHook saved_hook_ = nullptr;
  std::vector<canvas*> made_;
};

}  // namespace readers_test
