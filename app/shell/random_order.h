// Random orders (the picture shuffle, the random paint-style rotation): uniform permutations from one
// engine seeded by the system's random source. Main thread only.
#pragma once

#include <algorithm>
#include <random>

namespace lumavista {

std::mt19937& RandomOrderEngine();

template <class Range>
void ShuffleInPlace(Range& range) {
  std::shuffle(range.begin(), range.end(), RandomOrderEngine());
}

}  // namespace lumavista
