// Underpainting effects that the auto-painting applies to the current canvas.
#pragma once

class Underpainting {
 public:
  virtual ~Underpainting() = default;
  // Applies a pending effect to the current canvas; called before the current canvas changes or closes.
  void ApplyEffect();

  // Calls of ApplyEffect so far.
  int apply_count = 0;
};

class UnderpaintingBehavior : public Underpainting {
 public:
  static UnderpaintingBehavior* instance();
};
