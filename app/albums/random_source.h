// The random numbers of the chooser's tiles (the album frame drawn for each cover), behind an interface
// so tests script them.
#pragma once

#include <cstdint>
#include <memory>

namespace lumavista {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniformly distributed 32-bit number.
  virtual uint32_t next32() = 0;

  // The application's source: a generator seeded once from the system's random device. Main thread.
  static std::shared_ptr<RandomSource> system();
};

}  // namespace lumavista
