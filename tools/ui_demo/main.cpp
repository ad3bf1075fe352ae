// ui_demo: the view layer's demonstration. Shows a small view tree (a canvas with a picture, a panel with
// text, a button, a caption that fades in over two seconds) in a desktop window, or composes the same
// tree offscreen into a PNG file.
//
//   ui_demo [--size WxH]                          a window; ends when closed or on SIGTERM
//   ui_demo [--size WxH] --offscreen OUT.png [--tap]
//                                                 the tree once the fade has ended (and after a tap on
//                                                 the button) written as PNG
//
// It reports on standard output, one line each: "button X Y" (the button's centre in window points) at
// the start, "settled" once the fade has ended and is on screen, "tapped" or "untapped" once a tap's
// change is on screen, "background", "foreground" and "terminating" as the application's lifecycle
// goes.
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
#include "platform/ui/text.h"
#include "tools/common/window_size.h"
#include "tools/ui_demo/demo_tree.h"

namespace {

using namespace platform::ui;

void say(std::string const& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Options {
  Size size{480, 320};
  char const* offscreen = nullptr;
  bool tap = false;
};

[[noreturn]] void usage(char const* why) {
  std::fprintf(stderr, "ui_demo: %s\nusage: ui_demo [--size WxH] [--offscreen OUT.png [--tap]]\n", why);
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
    } else if (std::strcmp(argv[i], "--tap") == 0) {
      o.tap = true;
    } else {
      usage((std::string("unknown argument ") + argv[i]).c_str());
    }
  }
  if (o.tap && o.offscreen == nullptr) usage("--tap needs --offscreen");
  return o;
}

class DemoDelegate : public ApplicationDelegate {
 public:
  void applicationDidEnterBackground() override { say("background"); }
  void applicationWillEnterForeground() override { say("foreground"); }
  void applicationWillTerminate() override { say("terminating"); }
};

// The tree, with its reports wired up: each is said in the pass after the change was drawn.
struct Demo {
  explicit Demo(Window& window) : tree(ui_demo::buildDemoTree(window)) {
    const Rect b = tree.button->bounds();
    const Point centre = tree.button->convertPoint(Point{b.midX(), b.midY()}, nullptr);
    say("button " + std::to_string(static_cast<int>(centre.x)) + " " + std::to_string(static_cast<int>(centre.y)));
    tree.button->onTap = [this] {
      const bool on = tree.button->tapped();
      platform::RunLoop::main()->post([this, on] {
        ++taps_shown;
        say(on ? "tapped" : "untapped");
      });
    };
    ui_demo::startCaptionFade(tree, [this](bool) {
      platform::RunLoop::main()->post([this] {
        settled = true;
        say("settled");
      });
    });
  }

  ui_demo::DemoTree tree;
  bool settled = false;
  int taps_shown = 0;
};

int runWindow(Options const& o) {
  platform::MainThreadScope main;
  Window window(o.size);
  platform::backends::SdlBackend backend(window, {"Lumavista Show \u2014 views", false});
  Demo demo(window);
  DemoDelegate delegate;
  backend.run(main.loop(), delegate);
  return 0;
}

int runOffscreen(Options const& o) {
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kAutoAdvance);
  platform::MainThreadScope main(clock);
  Window window(o.size);
  platform::backends::OffscreenBackend backend(window);
  Demo demo(window);
  main.loop().runWhile([&] { return !demo.settled; });
  if (o.tap) {
    const Rect b = demo.tree.button->bounds();
    const Point centre = demo.tree.button->convertPoint(Point{b.midX(), b.midY()}, nullptr);
    window.touchDown(centre);
    window.touchUp(centre);
    main.loop().runWhile([&] { return demo.taps_shown == 0; });
  }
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
    std::fprintf(stderr, "ui_demo: %s\n", e.what());
  }
  releaseFonts();
  return status;
}
