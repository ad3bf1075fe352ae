/*
 * Records a single fixed-size screen and derives a resolution and a base unit from constants and
 * widths. The singleton fills its map before anyone receives it, so monitor 0 exists from the
 * first call.
 */
#include "engine/foundation/services/monitors.h"

#include <algorithm>

Monitors* Monitors::instance() {
  static Monitors* const sInstance = [] {
    auto* m = new Monitors;
    m->recalculate();
    return m;
  }();
  return sInstance;
}

void Monitors::recalculate() {
  mMonitors.clear();
  find_monitor_rects();
}

void Monitors::find_monitor_rects() {
  MonitorProperties screen;
  SetRect(&screen.rect, 0, 0, kScreenWidth, kScreenHeight);
  mMonitors[0] = screen;
  // A separate copy: later changes made through the main monitor's reference do not reach it.
  mStoredRect = screen.rect;
}

// Indexing inserts a missing monitor, so even a query can grow the map.
MonitorProperties& Monitors::getRect(UInt32 monitor) { return mMonitors[monitor]; }

Rect& Monitors::getMain(bool stored) { return stored ? mStoredRect : getRect(mMainMonitor).rect; }

bool Monitors::queryDPI(float* /*horizontal*/, float* /*vertical*/) { return false; }

bool Monitors::estimateDPI(UInt32 monitor, float* out) {
  if (out != nullptr) {
    Rect const& r = getRect(monitor).rect;
    const SInt16 width = static_cast<SInt16>(r.right - r.left);
    *out = width <= 1023 ? 72.0f : width < 1680 ? 96.0f : 120.0f;
  }
  return false;
}

float Monitors::getDPI(UInt32 monitor) {
  float dpi = 96.0f;
  float h = 0.0f;
  float v = 0.0f;
  // The measured branch is kept apart from the estimate, whose false result is ignored because dpi
  // has been written anyway.
  if (queryDPI(&h, &v)) return std::max(h, v);
  estimateDPI(monitor, &dpi);
  return dpi;
}

float Monitors::getBaseUnit() {
  // Gives 12.8 from a 16-pixel line; recalculate does not reset it.
  if (mBaseUnit <= 0.001f) mBaseUnit = 0.8f * static_cast<float>(kTextLineHeight);
  return mBaseUnit;
}
