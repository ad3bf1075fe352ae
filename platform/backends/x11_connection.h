// The loss of the X server, as a call to the back-end instead of Xlib's own end of the process.
//
// Xlib calls its I/O error handler when the connection to the X server breaks (the server ended, the
// session logged out); its own handler prints a line and calls exit(), which runs the static destructors
// while other threads may still be using what they destroy. A handler installed here calls `lost`, which
// must not return (Xlib ends the process when its handler returns). The handler is process-wide; Xlib
// calls it on the thread whose call found the connection broken.
#pragma once

namespace platform::backends {

using XConnectionLost = void (*)();

// Installs the handler calling `lost`. Returns what was installed before, for RestoreXConnectionLoss().
void* InstallXConnectionLoss(XConnectionLost lost);
void RestoreXConnectionLoss(void* former);

}  // namespace platform::backends
