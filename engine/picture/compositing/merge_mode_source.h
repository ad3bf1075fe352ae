// The merge-mode data source: the name of the current floater's composite method.
#pragma once

#include "engine/foundation/types.h"

class MergeModeDataSource {
 public:
  // Sets the source to the name of the method.
  static void setMergeMode(SInt16 method);
};
