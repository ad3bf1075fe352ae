// The SDL2 back-end: the window's tree shown in a desktop window, and the window's mouse and keyboard as
// the tree's touches and keys.
//
// Showing: the window's SDL surface (SDL's own framebuffer for the window), filled from the window's cairo
// RGB24 surface (the same 0x00RRGGBB words as SDL's RGB888). Each display pass copies only the repainted
// rectangles into it and has SDL send only those to the display, so a pass costs what it repainted, not
// what the window measures; the whole surface goes after SDL made a new one (a resize) and when the
// display asks for the window again (exposed). On X the framebuffer is SDL's shared-memory image, which
// sends rectangles by themselves, rather than a texture SDL would upload and draw whole at every update
// (SDL_FRAMEBUFFER_ACCELERATION set in the environment still decides). No vertical sync, so presenting
// never holds the main loop up.
//
// Input, polled by the main loop's event source at every pass; on X the idle loop blocks on the X
// connection until the server sends something (SDL's own signal handlers are off; Backend::run() installs
// ours):
//  - the left mouse button pressed, dragged and released: one touch (Window::touchDown/Moved/Up); focus
//    lost or minimising cancels a touch that is down;
//  - keys: Return, Escape, Backspace, Delete, Tab, arrows, Home and End to Window::keyDown; typed text
//    (SDL text input, turned on while the first responder collects text) to Window::insertText;
//  - resizing: Window::resize with the new size (layout follows in the next display pass), never below the
//    minimum size (a window made smaller without the window manager's consent is laid out at the minimum
//    and asked back to it); on X the size the server reports is checked at every window event, since SDL
//    reports no change to a size it assumed (a window covering the desktop) before the window has it;
//  - minimised: applicationDidEnterBackground; restored after that: applicationWillEnterForeground;
//  - close requested: termination (Backend::run() ends after applicationWillTerminate).
//
// The display going away (the X server ends, the session logs out) cannot be returned from: Xlib calls its
// I/O error handler and ends the process when the handler returns. The back-end's handler, on the main
// thread, stops using SDL, tells the delegate of a running run() applicationWillTerminate() (the settings
// are saved, as at a close) and applicationWillExit() (the other threads stop), and ends the process with
// kDisplayLostStatus through _exit(), without static destructors under threads that may still run.
// Main thread only; one SDL back-end at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/ui/window.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace platform::backends {

class SdlBackend final : public Backend, public ui::Presenter {
 public:
  // The process's exit status when the display went away.
  static constexpr int kDisplayLostStatus = 3;

  struct Options {
    std::string title = "Lumavista Show";
    bool resizable = true;
    // Covers the desktop: through the window manager, or on an X server without one by a frameless window
    // at the display's place and size. The window is laid out at the size it is given (a resize).
    bool fullscreen = false;
    // The smallest size the window can be given (0 x 0: no limit). A window asked for smaller opens at it.
    ui::Size minimumSize{0.0f, 0.0f};
  };

  // Opens a desktop window of `window`'s size, becomes its presenter and the main loop's event source
  // (when made on the main loop's thread). Throws BackendError naming SDL's complaint when there is no
  // display or SDL cannot make the window.
  SdlBackend(ui::Window& window, Options const& options);
  ~SdlBackend() override;

  void present(ui::Window& window, std::vector<ui::Rect> const& rects) override;

  bool minimised() const { return minimised_; }

  // The X I/O error handler's work (see above). Never returns.
  [[noreturn]] void loseDisplay();

 private:
  bool pollEvents();
  // Whether events wait in SDL's queue, after reading what the display sent.
  bool eventsWaiting();
  void handle(SDL_Event const& event);
  void presentAll();
  // The window laid out at width x height, never below the minimum size (SDL is asked back to it).
  void resizeTo(int width, int height);
  // The window laid out at the size the X server has given it.
  void followServerSize();

  SDL_Window* sdl_window_ = nullptr;
  // The window's SDL surface as the last present filled it whole (null: to be filled whole next time).
  SDL_Surface* shown_ = nullptr;
  bool event_source_installed_ = false;
  bool minimised_ = false;
  bool text_input_ = false;
  // The display went away: SDL is not called any more.
  bool display_lost_ = false;
  // The X I/O error handler this back-end replaced (a C function pointer), given back at the end.
  void* former_io_error_handler_ = nullptr;
  bool io_error_handler_installed_ = false;
  bool on_x11_ = false;
  int minimum_width_ = 0;
  int minimum_height_ = 0;
};

}  // namespace platform::backends
