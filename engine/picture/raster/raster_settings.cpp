// Settings the host gives the raster engine at start-up.
#include "engine/picture/compositing/random_data.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/compositing/tracing_view.h"
#include "engine/picture/tiles/tile_manager.h"

// The steps run in order and stop at the first failure: if the transfer tables cannot be set up,
// the tiles are not initialised and false comes back.
bool IRIP::init() {
  RIP::RRandomData::instance();
  if (!RIP_setup_transfer_tables()) return false;
  return ITileManager::instance()->init_tiles();
}

// Steps 2 to 5 have a procedure; others, 0 and 1 included, give null, so test the result before
// calling it.
TracingViewProc IRIP::get_view_tracing(SInt16 step) {
  switch (step) {
    case 2:
      return &tile_to_view_tracing;
    case 3:
      return &tile_to_view_tracing3;
    case 4:
      return &tile_to_view_tracing4;
    case 5:
      return &tile_to_view_tracing5;
    default:
      return nullptr;
  }
}

// Held in a static field, so a later call replaces the earlier callback.
void IRIP::SetReportRipErrorCallback(void (*callback)(SInt16)) { HostInfoStorage::pfnAppStopAlertCallback = callback; }

bool RIP_init() { return RIP_instance()->init(); }

TracingViewProc RIP_get_view_tracing(SInt16 step) { return RIP_instance()->get_view_tracing(step); }

void RIP_SetReportRipErrorCallback(void (*callback)(SInt16)) {
  RIP_instance()->SetReportRipErrorCallback(callback);
}
