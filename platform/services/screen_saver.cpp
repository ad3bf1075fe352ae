/*
 * Hands one flag to SDL, whose setting covers the whole program.
 */
#include "platform/services/screen_saver.h"

#include <SDL.h>

namespace platform {

void SetScreenSaverEnabled(bool enabled) {
  if (enabled)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

}  // namespace platform
