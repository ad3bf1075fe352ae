#include "engine/picture/raster/raster_colour.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/compositing/raster_interface.h"

void (*HostInfoStorage::pfnAppStopAlertCallback)(SInt16) = nullptr;
const SInt16* HostInfoStorage::absorption_table = nullptr;
const UInt8* HostInfoStorage::density_table = nullptr;
size_t HostInfoStorage::density_table_length = 0;

RasterMixTables raster_mix_tables() {
  if (HostInfoStorage::absorption_table && HostInfoStorage::density_table &&
      HostInfoStorage::density_table_length > 0) {
    return {HostInfoStorage::absorption_table, HostInfoStorage::density_table,
            static_cast<SInt32>(HostInfoStorage::density_table_length - 1)};
  }
  // Nothing installed yet: merge through the engine's own constant tables rather than null.
  return constant_mix_tables();
}

RasterMixTables constant_mix_tables() {
  return {Renderer::getAbsorptionTable(), Renderer::getDensityTable(),
          static_cast<SInt32>(Renderer::kDensityTableLength - 1)};
}

static_assert(kHostDensityTableLength == Renderer::kDensityTableLength);

void IRIP::SetAbsorbtionDensityTables(const SInt16* absorption, const UInt8* density,
                                      size_t density_length) {
  HostInfoStorage::absorption_table = absorption;
  HostInfoStorage::density_table = density;
  // The index is an int; a longer table is used up to the largest index an int can hold.
  constexpr size_t kLargest = 0x7FFFFFFF;
  HostInfoStorage::density_table_length = density_length > kLargest ? kLargest : density_length;
}

void RIP_SetAbsorbtionDensityTables(const SInt16* absorption, const UInt8* density,
                                    size_t density_length) {
  RIP_instance()->SetAbsorbtionDensityTables(absorption, density, density_length);
}
