// The widget gallery: every widget of the kit in its states on one screen, under a navigation bar.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace widget_gallery {

// The gallery's screen: a navigation controller over the page of widgets. `with_popover` opens the
// popover of the "Sources" button; `with_alert` shows an alert over everything.
std::shared_ptr<platform::ui::ViewController> showGallery(platform::ui::Window& window, bool with_popover,
                                                          bool with_alert);

}  // namespace widget_gallery
