#include "engine/media/digital_watercolour/digital_wet.h"

#include "engine/media/colour/wet_paint_display.h"

SInt32 global_wet_fringe = 0x10000;

DigitalWet::~DigitalWet() = default;

void DigitalWet::DryAll(picture*, SInt32) { ++dry_count; }

void DigitalWet::ApplyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  Renderer::applyWetPaint(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}

void DigitalWet::ApplyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  Renderer::applyWetPaintLayer(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}
