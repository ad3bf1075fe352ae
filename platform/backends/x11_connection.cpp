// Compiled on its own (cmake/unity-exclude.txt): Xlib's header defines short macros (None, Status, Bool)
// that would reach the files batched after it.
#include "platform/backends/x11_connection.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::backends {

namespace {

std::atomic<XConnectionLost> g_lost{nullptr};

extern "C" int onXConnectionLost(Display*) {
  if (XConnectionLost lost = g_lost.load()) lost();
  return 0;
}

}  // namespace

void* InstallXConnectionLoss(XConnectionLost lost) {
  g_lost.store(lost);
  return reinterpret_cast<void*>(XSetIOErrorHandler(onXConnectionLost));
}

void RestoreXConnectionLoss(void* former) {
  XSetIOErrorHandler(reinterpret_cast<XIOErrorHandler>(former));
  g_lost.store(nullptr);
}

}  // namespace platform::backends
