// Compiled on its own (cmake/unity-exclude.txt): Xlib's header defines short macros (None, Status, Bool)
// that would reach the files batched after it.
#include "platform/backends/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace platform::backends {

namespace {

std::atomic<XConnectionLost> g_lost{nullptr};

extern "C" int onXConnectionLost(Display*) {
  if (XConnectionLost lost = g_lost.load()) lost();
  return 0;
}

// An X error while asking (a check window that is gone) is an answer, not the end of the process.
extern "C" int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window named by `window`'s WINDOW property `atom`; 0 when it has none.
Window windowProperty(Display* display, Window window, Atom atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return named;
}

}  // namespace

bool XWindowManagerRuns() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XSync(display, False);
  const XErrorHandler former = XSetErrorHandler(ignoreXError);
  // A manager that ended leaves the root's property behind, naming a window that is gone.
  const Window named = windowProperty(display, DefaultRootWindow(display), check);
  const bool runs = named != 0 && windowProperty(display, named, check) == named;
  XSync(display, False);
  XSetErrorHandler(former);
  XCloseDisplay(display);
  return runs;
}

bool XWindowSize(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

int XConnectionDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

void* InstallXConnectionLoss(XConnectionLost lost) {
  g_lost.store(lost);
  return reinterpret_cast<void*>(XSetIOErrorHandler(onXConnectionLost));
}

void RestoreXConnectionLoss(void* former) {
  XSetIOErrorHandler(reinterpret_cast<XIOErrorHandler>(former));
  g_lost.store(nullptr);
}

}  // namespace platform::backends
