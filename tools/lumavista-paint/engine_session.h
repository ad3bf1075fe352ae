// One painting through the engine's function interface, in the order the application's engine bridge
// follows: initialise, set the view, open the image, paint (only when opened), clean up (always).
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/graphics/image.h"

namespace lumavista {

// The engine could not start, could not take the image or gave the painting up; nothing is written.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Painting {
  platform::Image image;   // the whole canvas as finished (or as far as painted when stopped)
  bool completed = false;  // painted to the end
  double seconds = 0.0;
  std::chrono::steady_clock::time_point returned;  // when the engine's paint call returned
};

// Paints the photograph in an engine style (1 to 10) with the application's style settings. `resources` is
// the application path (the resources/ tree). `progress` (may be null) receives the painting's progress
// from 0 to 1 on the calling thread. Throws EngineError when the engine does not start, refuses the image or
// gives the painting up (a painting stopped by RequestStop is returned, not completed). The engine's alert
// and error lines are written to standard error after the painting, or make the EngineError's message.
Painting PaintPhoto(const platform::Image& photo, int engine_style, const std::string& resources,
                    void (*progress)(float));

// Asks the painting in progress to stop; safe to call from a signal handler or another thread. A stop asked
// for before a painting begins stops that painting at once (PaintPhoto does not clear it).
void RequestStop();
// Clears a stop asked for, so that the next painting runs (for callers that paint again after a stop).
void ForgetStopRequest();

}  // namespace lumavista
