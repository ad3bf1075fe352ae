/*
 * Creates the shared engine on first call; its sequence continues between shuffles.
 */
#include "app/shell/random_order.h"

namespace lumavista {

std::mt19937& RandomOrderEngine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

}  // namespace lumavista
