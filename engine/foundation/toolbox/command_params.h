// Parameter records of engine commands.
#pragma once

#include "engine/foundation/types.h"

// Carries a command's flag and two 16-bit values beside a key record that starts zeroed.
struct KeyEvent {
  SInt32 data[3] = {0, 0, 0};
};

struct CMDParams {
  bool flag;
  SInt16 first;
  SInt16 second;
  KeyEvent key;

  CMDParams(SInt16 f, SInt16 s, bool fl) : flag(fl), first(f), second(s) {}
};
