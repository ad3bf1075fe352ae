// Preparing structured cloning (the image-hose source).
#pragma once

// Prepares structured cloning. No nozzle file is read in this system, so no structured clone source comes
// into being.
void structured_clone_open();
