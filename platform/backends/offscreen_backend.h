// The offscreen back-end: the window's tree composed into its cairo image surface and shown nowhere, for
// tests, benchmarks and runs without a display.
//
// It presents by counting (and calling the frame callback, when one is set, with the repainted
// rectangles); the pixels are the window's surface: Window::snapshot() and Window::writePng() read them.
// It has no input of its own: tests drive the window's input calls directly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/ui/window.h"

namespace platform::backends {

class OffscreenBackend final : public Backend, public ui::Presenter {
 public:
  using FrameCallback = std::function<void(ui::Window& window, std::vector<ui::Rect> const& repainted)>;

  // Becomes the window's presenter for its life.
  explicit OffscreenBackend(ui::Window& window);
  ~OffscreenBackend() override;

  void setFrameCallback(FrameCallback callback) { frame_callback_ = std::move(callback); }
  uint64_t framesPresented() const { return frames_; }

  void present(ui::Window& window, std::vector<ui::Rect> const& rects) override;

 private:
  FrameCallback frame_callback_;
  uint64_t frames_ = 0;
};

}  // namespace platform::backends
