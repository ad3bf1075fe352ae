// A recording pixel procedure for the warp renderer and the ribbons drawn through it.
#pragma once

#include <map>
#include <utility>

#include "engine/foundation/types.h"

class picture;

namespace warp_test {

struct Write {
  int count = 0;
  float u = 0.0f;
  float v = 0.0f;
};

// Every pixel procedure call by picture position; the pixel itself is set to black so the test can see
// that the address was the pixel's own.
struct Recorder {
  std::map<std::pair<int, int>, Write> writes;
  int calls8 = 0;

  static void Proc32(void* self, UInt32* pixel, float u, float v, SInt16 x, SInt16 y, SInt16, SInt16, picture*, bool) {
    Write& w = static_cast<Recorder*>(self)->writes[{x, y}];
    ++w.count;
    w.u = u;
    w.v = v;
    *pixel = 0;
  }
  static void Proc8(void* self, UInt8* byte, float u, float v, SInt16 x, SInt16 y, SInt16, SInt16, picture*, bool) {
    auto* r = static_cast<Recorder*>(self);
    ++r->calls8;
    Write& w = r->writes[{x, y}];
    ++w.count;
    w.u = u;
    w.v = v;
    *byte = 200;
  }
};

}  // namespace warp_test
