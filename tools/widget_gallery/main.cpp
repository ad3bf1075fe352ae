// widget_gallery: every widget of the kit in its states, in a desktop window or composed offscreen.
//
//   widget_gallery [--size WxH]                           a window; ends when closed or on SIGTERM
//   widget_gallery [--size WxH] --offscreen OUT.png [--popover] [--alert]
//                                                         the gallery written as PNG (with the popover
//                                                         open, or an alert over it)
//
// In a window it prints "shown" once the gallery is on screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/backends/offscreen_backend.h"
#include "platform/backends/sdl_backend.h"
#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/text.h"
#include "tools/common/window_size.h"
#include "tools/widget_gallery/gallery.h"

namespace {

using namespace platform::ui;

struct Options {
  Size size{1024, 768};
  char const* offscreen = nullptr;
  bool popover = false;
  bool alert = false;
};

[[noreturn]] void usage(char const* why) {
  std::fprintf(stderr, "widget_gallery: %s\nusage: widget_gallery [--size WxH] [--offscreen OUT.png [--popover] [--alert]]\n",
               why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      const std::optional<Size> size = tools::ParseWindowSize(argv[++i]);
      if (!size) usage(tools::kWindowSizeRule);
      o.size = *size;
    } else if (std::strcmp(argv[i], "--offscreen") == 0 && i + 1 < argc) {
      o.offscreen = argv[++i];
    } else if (std::strcmp(argv[i], "--popover") == 0) {
      o.popover = true;
    } else if (std::strcmp(argv[i], "--alert") == 0) {
      o.alert = true;
    } else {
      usage((std::string("unknown argument ") + argv[i]).c_str());
    }
  }
  if ((o.popover || o.alert) && o.offscreen == nullptr) usage("--popover and --alert need --offscreen");
  return o;
}

int runWindow(Options const& o) {
  platform::MainThreadScope main;
  Window window(o.size);
  platform::backends::SdlBackend backend(window, {"Lumavista Show \u2014 widget gallery", false});
  auto gallery = widget_gallery::showGallery(window, false, false);
  // Posted twice: the second task runs in the pass after the one that first displayed the gallery.
  main.loop().post([&main] {
    main.loop().post([] {
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
    });
  });
  ApplicationDelegate delegate;
  backend.run(main.loop(), delegate);
  return 0;
}

int runOffscreen(Options const& o) {
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual);
  platform::MainThreadScope main(clock);
  Window window(o.size);
  platform::backends::OffscreenBackend backend(window);
  auto gallery = widget_gallery::showGallery(window, o.popover, o.alert);
  main.loop().runOnce();
  window.writePng(o.offscreen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  int status = 1;
  try {
    status = options.offscreen != nullptr ? runOffscreen(options) : runWindow(options);
  } catch (std::exception const& e) {
    std::fprintf(stderr, "widget_gallery: %s\n", e.what());
  }
  releaseFonts();
  return status;
}
