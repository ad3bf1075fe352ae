// Fills the picture layer's hooks into the auto-painting (engine/core/painting_hooks.h). Engine start-up
// calls it; tests that exercise those paths without starting the engine call it themselves.
#pragma once

void install_auto_painting_hooks();
