// Digital watercolour: the wet paint a picture carries until it dries into the picture's image.
#pragma once

#include "engine/foundation/types.h"

class picture;

class DigitalWet {
 public:
  DigitalWet() = default;
  virtual ~DigitalWet();
  DigitalWet(const DigitalWet&) = delete;
  DigitalWet& operator=(const DigitalWet&) = delete;

  // Dries every wet pixel of p into its image with the given fringe (16.16).
  void DryAll(picture* p, SInt32 fringe);

  // Calls of DryAll so far (the drying itself comes with the watercolour media).
  SInt32 dry_count = 0;
};

// The fringe passed when wet paint is applied or dried (16.16).
extern SInt32 global_wet_fringe;
