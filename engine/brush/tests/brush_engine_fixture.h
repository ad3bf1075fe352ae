// A brush engine started on the host tables, with the current and built definitions, the brush state and
// the alerts saved around each test; alerts are recorded instead of printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/blue_noise_set.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/app_callbacks.h"
#include "engine/foundation/diagnostics/alerts.h"

namespace brush_test {

inline std::vector<std::pair<SInt16, SInt16>>& RecordedAlerts() {
  static std::vector<std::pair<SInt16, SInt16>> alerts;
  return alerts;
}

class BrushEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bdef_ = bdef;
    saved_built_ = built_bdef;
    saved_state_ = BSR;
    saved_hook_ = get_stop_alert_hook();
    saved_npoints_ = npoints;
    saved_pointbuf_ = pointbuf;
    RecordedAlerts().clear();
    set_stop_alert_hook([](SInt16 list, SInt16 index) { RecordedAlerts().emplace_back(list, index); });
    set_diagnostic_sink([](char const*) {});
    dozovAllocateMemoryFromApp = &Allocate;
    InitBrushEngine();
  }
  void TearDown() override {
    bdef = saved_bdef_;
    built_bdef = saved_built_;
    BSR = saved_state_;
    set_stop_alert_hook(saved_hook_);
    set_diagnostic_sink(nullptr);
    dozovAllocateMemoryFromApp = nullptr;
    // A brush start in the test put the speckle point set in one of the blocks freed here.
    npoints = saved_npoints_;
    pointbuf = saved_pointbuf_;
    for (void* p : AppBlocks()) std::free(p);
    AppBlocks().clear();
  }

  // The application's allocator: zeroed blocks it frees after the test, as it does after a painting.
  static std::vector<void*>& AppBlocks() {
    static std::vector<void*> blocks;
    return blocks;
  }
  static void* Allocate(SInt32 size) {
    void* p = std::calloc(1, static_cast<size_t>(size));
    if (p != nullptr) AppBlocks().push_back(p);
    return p;
  }

 private:
  BrushDefinition saved_bdef_;
  BrushDefinition saved_built_;
  BrushStateRec saved_state_;
  StopAlertHook saved_hook_ = nullptr;
  SInt16 saved_npoints_ = 0;
  SpeckleRecord* saved_pointbuf_ = nullptr;
};

}  // namespace brush_test
