// The brush controller: announces that the current brush was rebuilt.
#pragma once

class BLBrushController {
 public:
  // The singleton, made on first use.
  static BLBrushController* instance();
  // Announces a rebuilt current brush; no listener exists in this program.
  void currentBrushChanged() {}
};
