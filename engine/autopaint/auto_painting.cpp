#include "engine/autopaint/auto_painting.h"

#include "engine/foundation/databinding/static_sources.h"

AutoPainting* AutoPainting::instance() {
  static AutoPainting painting;
  return &painting;
}

// The settings record carries no values of its own yet.
void AutoPainting::SetSettings(const AutoPaintingSettings&) {}
void AutoPainting::GetSettings(AutoPaintingSettings&) const {}

void AutoPainting::set_stop_state() {
  ++stop_count;
  gAutopaintingEnabled = true;
  gAutopaintingPlaying = false;
  gAutopaintingDone = currently_photopainting();
}

bool AutoPainting::currently_photopainting() const { return false; }

void AutoPainting::UpdateToCurrentAPStyle() { ++style_updates; }
