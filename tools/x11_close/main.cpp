// x11_close: asks an X window to close, as a window manager's close button does: the client message
// WM_PROTOCOLS / WM_DELETE_WINDOW sent to the window (on $DISPLAY). The program that owns the window
// decides what happens next.
//
//   x11_close WINDOW_ID      (decimal, or hexadecimal with 0x, as xdotool and xwininfo print it)
//
// Status 0 once the message is sent; 1 when the display cannot be opened or the window does not take
// the close protocol; 2 for bad arguments.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool TakesDeleteWindow(Display* display, Window window, Atom delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == delete_window;
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_close WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "x11_close: \"%s\" is not a window id\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_close: cannot open the display\n");
    return 1;
  }
  const Window window = static_cast<Window>(id);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int status = 1;
  if (TakesDeleteWindow(display, window, delete_window)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(display, window, False, NoEventMask, &event) != 0) status = 0;
    XSync(display, False);
  } else {
    std::fprintf(stderr, "x11_close: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
  }
  XCloseDisplay(display);
  return status;
}
