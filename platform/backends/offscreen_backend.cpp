/*
 * Counts the window's frames and hands their repainted rectangles to an optional callback.
 */
#include "platform/backends/offscreen_backend.h"

namespace platform::backends {

OffscreenBackend::OffscreenBackend(ui::Window& window) : Backend(window) { window.setPresenter(this); }

// The window must outlive this back-end.
OffscreenBackend::~OffscreenBackend() { window().setPresenter(nullptr); }

void OffscreenBackend::present(ui::Window& window, std::vector<ui::Rect> const& rects) {
  // Counted first, so framesPresented() read inside the callback includes this frame.
  ++frames_;
  if (frame_callback_) frame_callback_(window, rects);
}

}  // namespace platform::backends
