// The catalogue's tests start from a cold selector cache, with stop alerts recorded instead of shown, the
// engine's diagnostic lines kept out of the output and no captured dab picture left from an earlier test.
// Selecting a variant sets the clone type and with it the clone control points and map: they are put back
// after each test, so that a later test's clone store still sees the plain offset it expects.
#pragma once

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/selectors/brush_selectors.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/pen_test_support.h"

namespace brush_test {

// The clone control points, offsets and map, copied and put back as they were.
struct CloneStateCopy {
  SInt16 max = 0, cnt = 0, awaiting = 0;
  SInt16 org_h[4] = {}, org_v[4] = {}, dest_h[4] = {}, dest_v[4] = {};
  double src[8] = {}, dest[8] = {};
  SInt16 master_dh = 0, master_dv = 0, dh = 0, dv = 0;
  double lxf[6] = {}, c1[9] = {}, c2[9] = {};
  SInt32 ccw = 0;
  UInt8 quad_map_set = 0, reset_on_build = 0;

  void Save() {
    Each([](auto& global, auto& kept) { Copy(global, kept); });
  }
  void Restore() {
    Each([](auto& global, auto& kept) { Copy(kept, global); });
  }

 private:
  template <typename T>
  static void Copy(const T& from, T& to) {
    if constexpr (std::is_array_v<T>) {
      std::copy(std::begin(from), std::end(from), std::begin(to));
    } else {
      to = from;
    }
  }
  // Calls f(engine global, kept copy) for every field.
  template <typename F>
  void Each(F&& f) {
    f(clone_max, max);
    f(clone_cnt, cnt);
    f(clone_awaiting, awaiting);
    f(clone_org_h, org_h);
    f(clone_org_v, org_v);
    f(clone_dest_h, dest_h);
    f(clone_dest_v, dest_v);
    f(clone_src, src);
    f(clone_dest, dest);
    f(master_clone_delta_h, master_dh);
    f(master_clone_delta_v, master_dv);
    f(clone_delta_h, dh);
    f(clone_delta_v, dv);
    f(clone_lxf, lxf);
    f(coef1, c1);
    f(coef2, c2);
    f(bilinear_ccw, ccw);
    f(clone_quad_map_set, quad_map_set);
    f(reset_clone_points_on_brush_build, reset_on_build);
  }
};

class CatalogueFixture : public pen_test::PenCacheTest {
 protected:
  void SetUp() override {
    pen_test::PenCacheTest::SetUp();
    saved_clone_.Save();
    saved_hook_ = get_stop_alert_hook();
    RecordedAlerts().clear();
    set_stop_alert_hook([](SInt16 list, SInt16 index) { RecordedAlerts().emplace_back(list, index); });
    set_diagnostic_sink([](char const*) {});
    forget_captured_dab_blocks();
    ClearSelectorCache();
  }
  void TearDown() override {
    set_stop_alert_hook(saved_hook_);
    set_diagnostic_sink(nullptr);
    forget_captured_dab_blocks();
    saved_clone_.Restore();
    pen_test::PenCacheTest::TearDown();
  }
  // The caches and selectors outlive each test.
  static void ClearSelectorCache() {
    for (auto& e : SelectorDataCache::getInstance()->entries) ContainerUtility::clearContainer(e.second);
    SelectorDataCache::getInstance()->entries.clear();
  }

 private:
  StopAlertHook saved_hook_ = nullptr;
  CloneStateCopy saved_clone_;
};

}  // namespace brush_test
