#include "engine/brush/notification/brush_controller.h"

BLBrushController* BLBrushController::instance() {
  static BLBrushController controller;
  return &controller;
}
