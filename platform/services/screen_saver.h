// The desktop's screen saver: a slideshow keeps the display awake while it plays.
#pragma once

namespace platform {

// false keeps the screen saver (and display blanking) off; true lets it come back. Any thread; harmless
// before the video subsystem is started.
void SetScreenSaverEnabled(bool enabled);

}  // namespace platform
