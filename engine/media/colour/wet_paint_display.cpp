#include "engine/media/colour/wet_paint_display.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/raster/raster_colour.h"

#include <cmath>

namespace {

UInt16 g_wetfrac[256] = {};
float g_wetfrac_fringe = -1.0f;

// Low 16 bits of the truncated value; values no integer can hold give 0.
UInt16 low16_of(double v) {
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return static_cast<UInt16>(static_cast<UInt64>(static_cast<SInt64>(v)));
}

}  // namespace

namespace Renderer {

const UInt16* updateWetfrac(float p) {
  if (p != g_wetfrac_fringe) {
    g_wetfrac_fringe = p;
    const double k = 256.0 / std::pow(0.265625, static_cast<double>(p));
    for (int group = 1; group <= 64; ++group) {
      const UInt16 value = low16_of(std::pow(group / 64.0, static_cast<double>(p)) * k);
      for (int j = 0; j < 4; ++j) g_wetfrac[(group - 1) * 4 + j] = value;
    }
  }
  return g_wetfrac;
}

void applyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, float p) {
  const UInt16* fraction = updateWetfrac(p);
  // The engine's constant pair. Every entry of the density table from 925 on is 0, so an index past
  // its end reads the last entry (0), as the sum of two large densities should.
  const RasterMixTables t = constant_mix_tables();
  for (SInt32 i = 0; i < count; ++i) {
    const UInt32 w = wet[i];
    if (w == 0) continue;
    const UInt32 pixel = pixels[i];
    const SInt32 f = fraction[w >> 24];
    const auto channel = [&](int shift) -> UInt32 {
      return t.density_at(t.absorption[(pixel >> shift) & 0xFF] + ((t.absorption[(w >> shift) & 0xFF] * f) >> 8));
    };
    pixels[i] = (pixel & 0xFF000000) | channel(16) << 16 | channel(8) << 8 | channel(0);
  }
}

void applyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, float p) {
  const UInt16* fraction = updateWetfrac(p);
  const RasterMixTables t = constant_mix_tables();
  for (SInt32 i = 0; i < count; ++i) {
    const UInt32 w = wet[i];
    if (w == 0) continue;
    UInt32 pixel = pixels[i];
    const SInt32 o = 255 - static_cast<SInt32>(pixel >> 24);
    if (o == 0) pixel = 0x00FFFFFF;  // a fully transparent pixel shows white paper
    const UInt32 f = fraction[w >> 24];
    const auto channel = [&](int shift) -> UInt32 {
      const SInt32 own = (o * t.absorption[(pixel >> shift) & 0xFF]) / 255;
      const UInt32 added = (static_cast<UInt32>(t.absorption[(w >> shift) & 0xFF]) * f) / 256;
      return t.density_at(own + static_cast<SInt32>(added));
    };
    const double od = static_cast<double>(o);
    const SInt32 a = static_cast<SInt32>((255.0 / 255.0 + od / 255.0 - 255.0 * od / 65025.0) * 255.0);
    pixels[i] = static_cast<UInt32>(255 - a) << 24 | channel(16) << 16 | channel(8) << 8 |
                channel(0);
  }
}

}  // namespace Renderer
