// Subtractive colour model: an 8-bit channel becomes an optical density (1024/3 steps per decade),
// densities add, and a summed density becomes an 8-bit channel again.
//
// Two pairs of tables do the conversion. ColorConverter builds the dye conversion pair on first
// use and frees it at clean-up; Renderer's pair is constant and lives for the whole run.
#pragma once

#include "engine/foundation/types.h"

#include <cstddef>

class ColorConverter {
 public:
  static constexpr size_t kAbsorptionLength = 256;
  static constexpr size_t kDensityLength = 10000;

  // Builds whichever table is missing. Out of memory leaves it null (a missing density table
  // also drops the absorption table).
  static void Initialize();
  // RGB channel to density (256 entries), or null when memory ran out.
  static SInt16* GetRGB2CMYTable();
  // Density to RGB channel (10,000 entries), or null when memory ran out.
  static UInt8* GetCMY2RGBTable();
  // Frees both tables; the next getter builds them again.
  static void CleanupMemory();

 private:
  static SInt16* m_atab;
  static UInt8* m_dtab;
};

namespace Renderer {

inline constexpr size_t kAbsorptionTableLength = ColorConverter::kAbsorptionLength;
inline constexpr size_t kDensityTableLength = ColorConverter::kDensityLength;

// Constant absorption table: the dye conversion table with 1024 (not 1023) for a channel of 0.
const SInt16* getAbsorptionTable();
// Constant density table: equal to the dye conversion density table.
const UInt8* getDensityTable();

}  // namespace Renderer
