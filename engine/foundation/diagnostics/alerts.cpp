#include "engine/foundation/diagnostics/alerts.h"

#include <cstdio>

SInt16 stop_alert(SInt16 list, SInt16 index, UInt8* /*parameter*/) {
  std::fprintf(stderr, "tinvolo: stop alert %d (list %d)\n", static_cast<int>(index), static_cast<int>(list));
  return 0;
}

SInt16 stop_alert(SInt16 index) { return stop_alert(1, index, nullptr); }
