#include "engine/autopaint/auto_painting_settings.h"

AutoPaintingSettings::~AutoPaintingSettings() = default;
