/*
 * Keeps one Mersenne Twister for the whole program, created and seeded on the first call of
 * system(); callers share its state, so each draw advances the sequence for the others.
 */
#include "app/albums/random_source.h"

#include <random>

namespace lumavista {

namespace {

class SeededRandomSource : public RandomSource {
 public:
  SeededRandomSource() : engine_(std::random_device{}()) {}
  uint32_t next32() override { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

}  // namespace

std::shared_ptr<RandomSource> RandomSource::system() {
  static const std::shared_ptr<RandomSource> source = std::make_shared<SeededRandomSource>();
  return source;
}

}  // namespace lumavista
