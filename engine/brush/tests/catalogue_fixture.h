// The catalogue's tests start from a cold selector cache, with stop alerts recorded instead of shown, the
// engine's diagnostic lines kept out of the output and no captured dab picture left from an earlier test.
#pragma once

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/selectors/brush_selectors.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/pen_test_support.h"

namespace brush_test {

class CatalogueFixture : public pen_test::PenCacheTest {
 protected:
  void SetUp() override {
    pen_test::PenCacheTest::SetUp();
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
    pen_test::PenCacheTest::TearDown();
  }
  // The caches and selectors outlive each test.
  static void ClearSelectorCache() {
    for (auto& e : SelectorDataCache::getInstance()->entries) ContainerUtility::clearContainer(e.second);
    SelectorDataCache::getInstance()->entries.clear();
  }

 private:
  StopAlertHook saved_hook_ = nullptr;
};

}  // namespace brush_test
