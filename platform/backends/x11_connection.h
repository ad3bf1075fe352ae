// The loss of the X server, as a call to the back-end instead of Xlib's own end of the process.
//
// Xlib calls its I/O error handler when the connection to the X server breaks (the server ended, the
// session logged out); its own handler prints a line and calls exit(), which runs the static destructors
// while other threads may still be using what they destroy. A handler installed here calls `lost`, which
// must not return (Xlib ends the process when its handler returns). The handler is process-wide; Xlib
// calls it on the thread whose call found the connection broken.
//
// Also what only the X server knows of a window: whether a window manager runs (without one, nobody carries
// out a request to cover the screen) and the size the server has given an SDL window.
#pragma once

struct SDL_Window;

namespace platform::backends {

using XConnectionLost = void (*)();

// Installs the handler calling `lost`. Returns what was installed before, for RestoreXConnectionLoss().
void* InstallXConnectionLoss(XConnectionLost lost);
void RestoreXConnectionLoss(void* former);

// Whether a window manager runs on the X display of $DISPLAY: its check window, named on the root window,
// exists and names itself. False when the display cannot be opened.
bool XWindowManagerRuns();

// The size the X server has given `window` (a window of SDL's x11 video driver), whatever SDL believes;
// false when it cannot be asked.
bool XWindowSize(SDL_Window* window, int& width, int& height);

// The descriptor of the X connection of `window` (a window of SDL's x11 video driver): readable when the
// server sent something (or went away). -1 when it cannot be asked.
int XConnectionDescriptor(SDL_Window* window);

}  // namespace platform::backends
