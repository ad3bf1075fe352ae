#include "engine/foundation/colour/mixing_tables.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Density of channel value i (1..255): -log10(i / 255) in units of 3/1024 decade, rounded.
SInt16 absorption_of(int i) {
  return static_cast<SInt16>(-std::log10(i / 255.0) * (1024.0 / 3.0) + 0.5);
}

// Channel value of summed density i, rounded; 0 from index 925 on.
UInt8 density_of(int i) {
  double v = 255.0 * std::pow(10.0, (-3.0 * i) / 1024.0);
  if (v > 255.0) v = 255.0;
  if (v < 0.0) v = 0.0;
  return static_cast<UInt8>(v + 0.5);
}

struct ConstantTables {
  SInt16 absorption[Renderer::kAbsorptionTableLength];
  UInt8 density[Renderer::kDensityTableLength];

  ConstantTables() {
    absorption[0] = 1024;
    for (size_t i = 1; i < Renderer::kAbsorptionTableLength; ++i) absorption[i] = absorption_of(static_cast<int>(i));
    for (size_t i = 0; i < Renderer::kDensityTableLength; ++i) density[i] = density_of(static_cast<int>(i));
  }
};

const ConstantTables& constant_tables() {
  static const ConstantTables tables;
  return tables;
}

// Build the constant pair at start-up so that no merge pays for it later.
[[maybe_unused]] const ConstantTables& g_built_at_start = constant_tables();

}  // namespace

SInt16* ColorConverter::m_atab = nullptr;
UInt8* ColorConverter::m_dtab = nullptr;

// The dye pair is the constant pair copied, apart from the absorption of a channel of 0.
void ColorConverter::Initialize() {
  const ConstantTables& constant = constant_tables();
  if (!m_atab) {
    m_atab = new (std::nothrow) SInt16[kAbsorptionLength];
    if (!m_atab) return;
    std::memcpy(m_atab, constant.absorption, sizeof constant.absorption);
    m_atab[0] = 1023;
  }
  if (!m_dtab) {
    m_dtab = new (std::nothrow) UInt8[kDensityLength];
    if (!m_dtab) {
      delete[] m_atab;
      m_atab = nullptr;
      return;
    }
    std::memcpy(m_dtab, constant.density, sizeof constant.density);
  }
}

SInt16* ColorConverter::GetRGB2CMYTable() {
  Initialize();
  return m_atab;
}

UInt8* ColorConverter::GetCMY2RGBTable() {
  Initialize();
  return m_dtab;
}

void ColorConverter::CleanupMemory() {
  delete[] m_atab;
  m_atab = nullptr;
  delete[] m_dtab;
  m_dtab = nullptr;
}

namespace Renderer {

const SInt16* getAbsorptionTable() { return constant_tables().absorption; }

const UInt8* getDensityTable() { return constant_tables().density; }

}  // namespace Renderer
