#include "engine/media/digital_watercolour/digital_wet.h"

SInt32 global_wet_fringe = 0x10000;

DigitalWet::~DigitalWet() = default;

void DigitalWet::DryAll(picture*, SInt32) { ++dry_count; }
