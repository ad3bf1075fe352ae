// The pressure response table: for each pressure level of the tablet, the 16.16 response
// FixedPower(min(level / levels / scale, 1.0), power). Built only when a tablet is installed; nothing
// in the engine reads it.
#pragma once

#include "engine/foundation/types.h"

// The host's tablet; the only thing read of it is its pressure level count.
class TKdTablet {
 public:
  explicit TKdTablet(SInt16 levels = 0) : pressure_levels(levels) {}
  SInt16 GetPressureLevels() const { return pressure_levels; }

 private:
  SInt16 pressure_levels;
};

// The installed tablet; null in this program (no operation installs one).
extern TKdTablet* tablet;
// Pressure scale and power of the host (16.16): 1.0 and 2.0 at start.
extern Fixed pscale;
extern Fixed ppower;

class CSpooler {
 public:
  static CSpooler* getInstance();

  // Rebuilds the table when the tablet's level count changed or `force` is set; nothing without a
  // tablet. scale and power are 16.16. The table holds max(levels + 1, 2) entries; when it cannot be
  // allocated it stays null and nothing is written.
  void tableCalc(bool force, SInt32 scale, SInt32 power);
  // tableCalc(true, pscale, ppower).
  void init();
  // The real-time stylus switch: there is no such stylus here, so the argument is ignored.
  void setRTSEnabled(bool) {}

  UInt8 flag = 1;
  SInt16 levels = -10;  // tablet level count minus 1 the table was built for
  Fixed* table = nullptr;
  UInt8 reserved1 = 0;
  UInt8 reserved2 = 0;

  static CSpooler* mpInstance;

 private:
  CSpooler() = default;
};
