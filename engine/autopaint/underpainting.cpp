#include "engine/autopaint/underpainting.h"

// No effect is ever pending before the auto-painting's effects exist.
void Underpainting::ApplyEffect() { ++apply_count; }

UnderpaintingBehavior* UnderpaintingBehavior::instance() {
  static UnderpaintingBehavior behavior;
  return &behavior;
}
