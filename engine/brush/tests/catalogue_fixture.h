// The catalogue's tests start from a cold selector cache, with stop alerts recorded instead of shown, the
// engine's diagnostic lines kept out of the output and no captured dab picture left from an earlier test.
// Selecting a variant sets the clone type and with it the clone control points and map: they are put back
// after each test, so that a later test's clone store still sees the plain offset it expects.
#pragma once

#include <algorithm>

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/selectors/brush_selectors.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/pen_test_support.h"
#include "engine/methods/cloning/clone_control_points.h"
#include "engine/methods/cloning/clone_mapping.h"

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
    max = clone_max;
    cnt = clone_cnt;
    awaiting = clone_awaiting;
    std::copy_n(clone_org_h, 4, org_h);
    std::copy_n(clone_org_v, 4, org_v);
    std::copy_n(clone_dest_h, 4, dest_h);
    std::copy_n(clone_dest_v, 4, dest_v);
    std::copy_n(clone_src, 8, src);
    std::copy_n(clone_dest, 8, dest);
    master_dh = master_clone_delta_h;
    master_dv = master_clone_delta_v;
    dh = clone_delta_h;
    dv = clone_delta_v;
    std::copy_n(clone_lxf, 6, lxf);
    std::copy_n(coef1, 9, c1);
    std::copy_n(coef2, 9, c2);
    ccw = bilinear_ccw;
    quad_map_set = clone_quad_map_set;
    reset_on_build = reset_clone_points_on_brush_build;
  }
  void Restore() const {
    clone_max = max;
    clone_cnt = cnt;
    clone_awaiting = awaiting;
    std::copy_n(org_h, 4, clone_org_h);
    std::copy_n(org_v, 4, clone_org_v);
    std::copy_n(dest_h, 4, clone_dest_h);
    std::copy_n(dest_v, 4, clone_dest_v);
    std::copy_n(src, 8, clone_src);
    std::copy_n(dest, 8, clone_dest);
    master_clone_delta_h = master_dh;
    master_clone_delta_v = master_dv;
    clone_delta_h = dh;
    clone_delta_v = dv;
    std::copy_n(lxf, 6, clone_lxf);
    std::copy_n(c1, 9, coef1);
    std::copy_n(c2, 9, coef2);
    bilinear_ccw = ccw;
    clone_quad_map_set = quad_map_set;
    reset_clone_points_on_brush_build = reset_on_build;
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
