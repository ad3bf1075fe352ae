#include "platform/backends/sdl_backend.h"

#include <SDL.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cmath>

#include "platform/backends/x11_connection.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"

namespace platform::backends {

namespace {

ui::Key keyFor(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ui::Key::kReturn;
    case SDLK_ESCAPE:
      return ui::Key::kEscape;
    case SDLK_BACKSPACE:
      return ui::Key::kBackspace;
    case SDLK_DELETE:
      return ui::Key::kDelete;
    case SDLK_TAB:
      return ui::Key::kTab;
    case SDLK_LEFT:
      return ui::Key::kLeft;
    case SDLK_RIGHT:
      return ui::Key::kRight;
    case SDLK_UP:
      return ui::Key::kUp;
    case SDLK_DOWN:
      return ui::Key::kDown;
    case SDLK_HOME:
      return ui::Key::kHome;
    case SDLK_END:
      return ui::Key::kEnd;
    default:
      return ui::Key::kOther;
  }
}

uint32_t modifiersFor(uint16_t mod) {
  uint32_t out = ui::kModifierNone;
  if (mod & KMOD_SHIFT) out |= ui::kModifierShift;
  if (mod & KMOD_CTRL) out |= ui::kModifierControl;
  if (mod & KMOD_ALT) out |= ui::kModifierAlt;
  return out;
}

ui::Point pointOf(int x, int y) { return ui::Point{static_cast<float>(x), static_cast<float>(y)}; }

// The back-end whose display Xlib reports lost.
SdlBackend* g_live = nullptr;

void onXConnectionLost() {
  if (g_live != nullptr) g_live->loseDisplay();
  std::fflush(nullptr);
  _exit(SdlBackend::kDisplayLostStatus);
}

}  // namespace

SdlBackend::SdlBackend(ui::Window& window, Options const& options) : Backend(window) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that brings the window back (after the browser login, say) is a tap like any other.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw BackendError(std::string("cannot start SDL video: ") + SDL_GetError());
  }
  minimum_width_ = std::max(0, static_cast<int>(std::ceil(options.minimumSize.width)));
  minimum_height_ = std::max(0, static_cast<int>(std::ceil(options.minimumSize.height)));
  const char* driver = SDL_GetCurrentVideoDriver();
  on_x11_ = driver != nullptr && std::strcmp(driver, "x11") == 0;
  // X's shared-memory framebuffer sends the repainted rectangles alone; SDL's texture framebuffer would
  // upload and draw the whole window for each of them.
  if (on_x11_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ui::Size size = window.size();
  uint32_t flags = SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  SDL_Rect display{};
  if (options.fullscreen && on_x11_ && !XWindowManagerRuns() && SDL_GetDisplayBounds(0, &display) == 0) {
    // Only a window manager carries out a request to cover the desktop: on a bare X server (a kiosk, a
    // session of one program) the window covers the display by itself, without a frame.
    flags |= SDL_WINDOW_BORDERLESS;
    x = display.x;
    y = display.y;
    size = ui::Size{static_cast<float>(display.w), static_cast<float>(display.h)};
  } else if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  size = ui::Size{std::max(size.width, static_cast<float>(minimum_width_)),
                  std::max(size.height, static_cast<float>(minimum_height_))};
  if (size != window.size()) window.resize(size);
  sdl_window_ = SDL_CreateWindow(options.title.c_str(), x, y, static_cast<int>(size.width),
                                 static_cast<int>(size.height), flags);
  if (sdl_window_ == nullptr || SDL_GetWindowSurface(sdl_window_) == nullptr) {
    const std::string why = SDL_GetError();
    if (sdl_window_ != nullptr) SDL_DestroyWindow(sdl_window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw BackendError("cannot open an SDL window: " + why);
  }
  g_live = this;
  if (on_x11_) {
    former_io_error_handler_ = InstallXConnectionLoss(&onXConnectionLost);
    io_error_handler_installed_ = true;
  }
  if (minimum_width_ > 0 || minimum_height_ > 0)
    SDL_SetWindowMinimumSize(sdl_window_, std::max(1, minimum_width_), std::max(1, minimum_height_));
  // Desktop SDL collects text from the start; only a text field wants it.
  SDL_StopTextInput();
  if (on_x11_) {
    followServerSize();
  } else if (options.fullscreen) {
    // The desktop's size, whether or not the video driver announces it as a resize.
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_window_, &width, &height);
    resizeTo(width, height);
  }
  window.setPresenter(this);
  window.setNeedsDisplay();
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (loop != nullptr && loop->isCurrent()) {
    // Idle, the loop blocks on the X connection; SDL may have read events into its own queue already.
    loop->setEventSource([this] { return pollEvents(); }, on_x11_ ? XConnectionDescriptor(sdl_window_) : -1,
                         [this] { return eventsWaiting(); });
    event_source_installed_ = true;
  }
}

SdlBackend::~SdlBackend() {
  if (event_source_installed_) {
    if (std::shared_ptr<RunLoop> loop = RunLoop::main(); loop != nullptr && loop->isCurrent()) loop->setEventSource({});
  }
  window().setPresenter(nullptr);
  SDL_DestroyWindow(sdl_window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (io_error_handler_installed_) RestoreXConnectionLoss(former_io_error_handler_);
  g_live = nullptr;
}

void SdlBackend::loseDisplay() {
  // An X call on the way out may find the connection broken again: the second report only ends.
  static bool losing = false;
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (!losing && loop != nullptr && loop->isCurrent()) {
    losing = true;
    display_lost_ = true;
    LogLine("the display went away: saving and ending");
    requestTermination();
    if (ui::ApplicationDelegate* application = delegate()) {
      application->applicationWillTerminate();
      application->applicationWillExit();
    }
  }
  std::fflush(nullptr);
  _exit(kDisplayLostStatus);
}

void SdlBackend::present(ui::Window& window, std::vector<ui::Rect> const& rects) {
  if (display_lost_) return;
  SDL_Surface* shown = SDL_GetWindowSurface(sdl_window_);
  if (shown == nullptr) return;
  cairo_surface_t* surface = window.surface();
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
      cairo_image_surface_get_height(surface), 32, cairo_image_surface_get_stride(surface), SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) return;
  if (source->w != shown->w || source->h != shown->h) {
    // Laid out for another size than SDL's window has for a moment (a resize on its way): stretched to it.
    SDL_BlitScaled(source, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(sdl_window_);
    shown_ = nullptr;
  } else if (shown != shown_) {
    SDL_BlitSurface(source, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(sdl_window_);
    shown_ = shown;
  } else {
    std::vector<SDL_Rect> parts;
    parts.reserve(rects.size());
    for (ui::Rect const& r : rects) {
      SDL_Rect part{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                    static_cast<int>(r.height())};
      if (part.w <= 0 || part.h <= 0) continue;
      SDL_Rect to = part;
      SDL_BlitSurface(source, &part, shown, &to);
      parts.push_back(to);
    }
    if (!parts.empty()) SDL_UpdateWindowSurfaceRects(sdl_window_, parts.data(), static_cast<int>(parts.size()));
  }
  SDL_FreeSurface(source);
}

void SdlBackend::presentAll() {
  if (display_lost_) return;
  if (shown_ == nullptr || SDL_UpdateWindowSurface(sdl_window_) != 0) window().setNeedsDisplay();
}

void SdlBackend::resizeTo(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const int held_width = std::max(width, minimum_width_);
  const int held_height = std::max(height, minimum_height_);
  if (held_width != width || held_height != height) SDL_SetWindowSize(sdl_window_, held_width, held_height);
  const ui::Size size{static_cast<float>(held_width), static_cast<float>(held_height)};
  if (size != window().size()) window().resize(size);
}

void SdlBackend::followServerSize() {
  int width = 0, height = 0;
  if (XWindowSize(sdl_window_, width, height)) resizeTo(width, height);
}

bool SdlBackend::pollEvents() {
  if (display_lost_) return false;
  bool delivered = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    handle(event);
    delivered = true;
  }
  const bool wants_text = window().wantsTextInput();
  if (wants_text != text_input_) {
    text_input_ = wants_text;
    if (wants_text) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  return delivered;
}

bool SdlBackend::eventsWaiting() {
  if (display_lost_) return false;
  // Reads what came (and flushes what Xlib holds for the server), so the connection is quiet when the
  // loop blocks on it.
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void SdlBackend::handle(SDL_Event const& event) {
  ui::Window& win = window();
  switch (event.type) {
    case SDL_QUIT:
      requestTermination();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          requestTermination();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // SDL makes the window's surface anew: the next present fills it whole, and one must come even when
          // the layout already has this size (followed from the X server before SDL said it), or the new
          // surface would stay unpainted until something else changes.
          shown_ = nullptr;
          resizeTo(event.window.data1, event.window.data2);
          win.setNeedsDisplay();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          presentAll();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          win.cancelTouch();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          if (!minimised_) {
            minimised_ = true;
            win.cancelTouch();
            if (delegate() != nullptr) delegate()->applicationDidEnterBackground();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (minimised_) {
            minimised_ = false;
            if (delegate() != nullptr) delegate()->applicationWillEnterForeground();
          }
          break;
        default:
          break;
      }
      // SDL says nothing of a size it believed already (a window manager carrying out a request to cover the
      // desktop): the X server's size is the one the window has.
      if (on_x11_) followServerSize();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT) win.touchDown(pointOf(event.button.x, event.button.y));
      break;
    case SDL_MOUSEMOTION:
      if ((event.motion.state & SDL_BUTTON_LMASK) != 0) win.touchMoved(pointOf(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) win.touchUp(pointOf(event.button.x, event.button.y));
      break;
    case SDL_KEYDOWN:
      win.keyDown(ui::KeyEvent{keyFor(event.key.keysym.sym), modifiersFor(event.key.keysym.mod)});
      break;
    case SDL_TEXTINPUT:
      win.insertText(event.text.text);
      break;
    default:
      break;
  }
}

}  // namespace platform::backends
