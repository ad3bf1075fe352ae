// Monitor geometry and resolution.
//
// Nothing on this platform measures a screen: the engine paints for a 1024 x 768 view, so one monitor,
// number 0, of that size is recorded, and resolutions are estimated from monitor widths.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

#include <map>
#include <string>

struct MonitorProperties {
  MonitorProperties() = default;
  MonitorProperties(MonitorProperties const&) = default;
  MonitorProperties& operator=(MonitorProperties const&) = default;

  Rect rect{0, 0, 0, 0};
  std::wstring name;
  UInt32 value = 0;
};

class Monitors {
 public:
  // The singleton; the first call makes it and runs recalculate.
  static Monitors* instance();

  // Forgets every monitor, then records the platform's (find_monitor_rects).
  void recalculate();
  // Records monitor 0, 1024 x 768 at the origin, and keeps its rectangle as the stored one.
  void find_monitor_rects();

  // The properties of a monitor; an unknown number gets an empty record first.
  MonitorProperties& getRect(UInt32 monitor);
  // The stored rectangle when stored is true, else the main monitor's rectangle.
  Rect& getMain(bool stored);

  // No measured resolution on this platform: false, nothing written.
  bool queryDPI(float* horizontal, float* vertical);
  // Estimates a resolution from the monitor's width (right - left, 16-bit): 72 up to 1023, 96 up to
  // 1679, 120 from 1680. Stores it when out is given; the answer is always false (not measured).
  bool estimateDPI(UInt32 monitor, float* out);
  // The measured resolution when there is one (the larger of the two), else the estimate.
  float getDPI(UInt32 monitor);
  // 0.8 times the height of a line of interface text (16 pixels), computed once.
  float getBaseUnit();

  static constexpr SInt16 kScreenWidth = 1024;
  static constexpr SInt16 kScreenHeight = 768;
  static constexpr SInt16 kTextLineHeight = 16;

 private:
  Monitors() = default;

  std::map<UInt32, MonitorProperties> mMonitors;
  Rect mStoredRect{0, 0, 0, 0};
  UInt32 mMainMonitor = 0;
  float mBaseUnit = 0.0f;
};
