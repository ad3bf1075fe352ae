// The back-ends: the offscreen one runs the loop until asked to end and tells the delegate; SIGTERM, SIGINT
// and SIGHUP end a run in order, waking its idle loop; the SDL one (on SDL's window-less "dummy" video driver) turns SDL's events into touches,
// resizes and lifecycle calls, and uploads exactly the window's pixels into its texture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/offscreen_backend.h"
#include "platform/backends/sdl_backend.h"
#include "platform/backends/termination_signals.h"
#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/tests/hang_watchdog.h"
#include "platform/tests/signal_dispositions.h"
#include "platform/ui/drawing.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::VirtualClock;
using platform::backends::OffscreenBackend;
using platform::backends::SdlBackend;
using platform::backends::TerminationSignals;
using fixture::HangWatchdog;

// The bound of every run these tests wait to end, in real time: a wake-up the idle loop misses fails the
// test, naming what did not come, instead of blocking it for ever. The runs last milliseconds.
constexpr std::chrono::seconds kHangBound{30};

struct RecordingDelegate : ApplicationDelegate {
  void applicationDidEnterBackground() override { calls.push_back("background"); }
  void applicationWillEnterForeground() override { calls.push_back("foreground"); }
  void applicationWillTerminate() override { calls.push_back("terminate"); }
  std::vector<std::string> calls;
};

// Records the phases of the touches it gets.
class TouchLog : public View {
 public:
  using View::View;
  void touchesBegan(TouchSet const& t, TouchEvent const*) override { log(t, "began"); }
  void touchesMoved(TouchSet const& t, TouchEvent const*) override { log(t, "moved"); }
  void touchesEnded(TouchSet const& t, TouchEvent const*) override { log(t, "ended"); }
  void touchesCancelled(TouchSet const& t, TouchEvent const*) override { log(t, "cancelled"); }
  std::vector<std::string> phases;

 private:
  void log(TouchSet const& touches, char const* phase) {
    std::string entry = phase;
    if (!touches.empty()) {
      const Point p = touches.front()->locationInView(this);
      entry += " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    phases.push_back(entry);
  }
};

class Backends : public ::testing::Test {
 protected:
  HangWatchdog watchdog = fixture::WatchRunningTest(2 * kHangBound);  // first: it watches the teardown too
  // The termination signals the tests raise, and SIGCHLD, which the death tests wait on.
  fixture::DefaultSignalDispositions dispositions{SIGTERM, SIGINT, SIGHUP, SIGCHLD};
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualClock::Mode::kAutoAdvance);
  MainThreadScope main{clock};
  Window window{Size{64, 48}};
  RecordingDelegate delegate;
};

TEST_F(Backends, OffscreenRunEndsWhenAskedAndTellsTheDelegateLast) {
  OffscreenBackend backend(window);
  std::vector<Rect> repainted;
  backend.setFrameCallback([&](Window&, std::vector<Rect> const& rects) { repainted = rects; });
  auto root = std::make_shared<View>();
  root->setBackgroundColor(Color::white());
  window.setRootView(root);
  int ticks = 0;
  auto timer = main.loop().scheduleRepeating(10ms, [&](platform::Timer&) {
    if (++ticks == 3) backend.requestTermination();
  });
  {
    HangWatchdog watchdog("the repeating timer of 10 ms, then the request to end, did not wake the idle run",
                          kHangBound);
    backend.run(main.loop(), delegate);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"terminate"});
  EXPECT_EQ(backend.framesPresented(), 1u);  // the first frame; nothing changed after it
  ASSERT_EQ(repainted.size(), 1u);
  EXPECT_EQ(repainted.front(), Rect(0, 0, 64, 48));
  timer->invalidate();
}

TEST_F(Backends, EachTerminationSignalEndsTheRunInOrderAndTheFormerHandlerComesBack) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    delegate.calls.clear();
    OffscreenBackend backend(window);
    auto timer = main.loop().scheduleOnce(20ms, [signal_number](platform::Timer&) { std::raise(signal_number); });
    {
      HangWatchdog watchdog(std::string("the timer of 20 ms did not wake the idle run, or ") +
                                strsignal(signal_number) + " raised by it did not end the run",
                            kHangBound);
      backend.run(main.loop(), delegate);
    }
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"terminate"});
    // Outside run() the default action is back: a child killed by the signal dies of it.
    EXPECT_EXIT(std::raise(signal_number), ::testing::KilledBySignal(signal_number), "");
  }
  {
    TerminationSignals signals;
    EXPECT_EQ(TerminationSignals::received(), 0);
    std::raise(SIGINT);
    EXPECT_EQ(TerminationSignals::received(), SIGINT);
    // An inner one (the run's) keeps the signal that came before it, and leaves the handlers in place.
    { TerminationSignals inner; EXPECT_EQ(TerminationSignals::received(), SIGINT); }
    std::raise(SIGHUP);
    EXPECT_EQ(TerminationSignals::received(), SIGHUP);
  }
  // A SIGINT ignored before (as a background job starts) is taken while the object lives, and ignored again
  // after it.
  {
    struct sigaction ignore = {}, now = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &ignore, nullptr), 0);
    {
      TerminationSignals signals;
      std::raise(SIGINT);
      EXPECT_EQ(TerminationSignals::received(), SIGINT);
    }
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
}

// A wait nested in a pass that nothing would end (a screen waiting for a tap that cannot come), inside a
// task a worker waits for or not, and the window's close or a signal: the wait gives up, the run ends in
// order, and the delegate's last words may wait in their turn. A watchdog turns a wait that did not give up
// into a failure instead of a hang.
TEST_F(Backends, ASignalOrACloseEndsTheRunFromInsideANestedWaitThatNothingElseWouldEnd) {
  enum class End { kSignal, kRequest };
  for (const bool inside_task : {false, true}) {
    for (const End end : {End::kSignal, End::kRequest}) {
      SCOPED_TRACE(std::string(inside_task ? "inside a worker's task, " : "in a timer, ") +
                   (end == End::kSignal ? "SIGTERM" : "the window closed"));
      OffscreenBackend backend(window);
      platform::RunLoop& loop = main.loop();
      bool gave_up = false;
      bool last_words_waited = false;
      struct LastWords : ApplicationDelegate {
        std::function<void()> said;
        void applicationWillTerminate() override { said(); }
      } last_words;
      last_words.said = [&] {
        // Not ending any more: a wait of the last words runs until its condition is met.
        int passes = 0;
        loop.runWhile([&] { return ++passes < 3; });
        last_words_waited = passes == 3;
      };
      const auto stuck_wait = [&] {
        const auto started = std::chrono::steady_clock::now();
        auto ender = loop.scheduleOnce(5ms, [&](platform::Timer&) {
          if (end == End::kSignal) std::raise(SIGTERM);
          else backend.requestTermination();
        });
        loop.runWhile([&] { return std::chrono::steady_clock::now() - started < 60s; });
        gave_up = std::chrono::steady_clock::now() - started < 60s;
      };
      std::thread worker;
      auto start = loop.scheduleOnce(0ms, [&](platform::Timer&) {
        if (!inside_task) return stuck_wait();
        worker = std::thread([&, main_loop = RunLoop::main()] { main_loop->performAndWait(stuck_wait); });
      });
      backend.run(loop, last_words);
      if (worker.joinable()) worker.join();
      EXPECT_TRUE(gave_up);
      EXPECT_TRUE(last_words_waited);
    }
  }
}

// Started with nohup: a closed terminal is ignored as the user asked, and stays ignored afterwards.
TEST_F(Backends, AnIgnoredSighupStaysIgnored) {
  struct sigaction ignore = {}, former = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &former), 0);
  {
    TerminationSignals signals;
    std::raise(SIGHUP);
    EXPECT_EQ(TerminationSignals::received(), 0);
  }
  struct sigaction now = {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &former, nullptr);
}

// The run's idle loop blocks with nothing due (no timer at all here): a signal taken by another thread (as
// a worker of the program may take it; the main thread blocks it here, so that nothing interrupts its wait)
// wakes it, and the run ends in order. A watchdog ends a run the signal failed to wake, and says so.
TEST_F(Backends, ASignalWakesTheIdleRunWhichEndsInOrder) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    delegate.calls.clear();
    OffscreenBackend backend(window);
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    bool rescued = false;
    std::thread sender;
    // Sent once the run has begun: from its first pass's timer.
    auto start = main.loop().scheduleOnce(0ms, [&](platform::Timer&) {
      sender = std::thread([&] {
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signal_number);
        pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
        kill(getpid(), signal_number);
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended_cv.wait_for(lock, kHangBound, [&] { return ended; })) {
          rescued = true;
          backend.requestTermination();
        }
      });
    });
    sigset_t blocked, former;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal_number);
    pthread_sigmask(SIG_BLOCK, &blocked, &former);
    {
      HangWatchdog watchdog(std::string(strsignal(signal_number)) +
                                " from another thread did not wake the idle run, nor did the request to end after it",
                            kHangBound + 10s);
      backend.run(main.loop(), delegate);
    }
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
    }
    ended_cv.notify_all();
    sender.join();
    EXPECT_FALSE(rescued) << "the signal did not wake the idle loop";
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"terminate"});
  }
}

TEST_F(Backends, ASignalBeforeTheRunEndsTheRunAtOnceInOrder) {
  OffscreenBackend backend(window);
  TerminationSignals start_up;  // as main holds it from its first line
  std::raise(SIGTERM);
  int ticks = 0;
  auto timer = main.loop().scheduleRepeating(1ms, [&](platform::Timer&) { ++ticks; });
  backend.run(main.loop(), delegate);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"terminate"});
  EXPECT_EQ(ticks, 0);
  timer->invalidate();
}

// SDL on its window-less driver: everything but a visible window.
class SdlBackendTest : public Backends {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    try {
      backend = std::make_unique<SdlBackend>(window, SdlBackend::Options{});
    } catch (platform::backends::BackendError const& e) {
      GTEST_SKIP() << e.what();
    }
    root->setBackgroundColor(Color::rgb255(10, 20, 30));
    window.setRootView(root);
    root->addSubview(target);
    target->setBackgroundColor(Color::rgb255(200, 100, 50));
  }

  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event windowEvent(uint8_t what, int data1 = 0, int data2 = 0) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
  }
  static SDL_Event button(uint32_t type, int x, int y) {
    SDL_Event e = {};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static SDL_Event motion(int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  std::unique_ptr<SdlBackend> backend;
  std::shared_ptr<View> root = std::make_shared<View>();
  std::shared_ptr<TouchLog> target = std::make_shared<TouchLog>(Rect(10, 10, 20, 20));
};

TEST_F(SdlBackendTest, MouseButtonsBecomeOneTouchOfTheViewUnderThePress) {
  push(button(SDL_MOUSEBUTTONDOWN, 15, 12));
  push(motion(40, 30));
  push(button(SDL_MOUSEBUTTONUP, 41, 31));
  push(button(SDL_MOUSEBUTTONDOWN, 50, 40));  // outside the target: the root does not log
  push(button(SDL_MOUSEBUTTONUP, 50, 40));
  main.loop().runOnce();
  EXPECT_EQ(target->phases, (std::vector<std::string>{"began 5,2", "moved 30,20", "ended 31,21"}));
  // Losing the focus while a touch is down cancels it.
  push(button(SDL_MOUSEBUTTONDOWN, 20, 20));
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  main.loop().runOnce();
  EXPECT_EQ(target->phases.back(), "cancelled 10,10");
  EXPECT_FALSE(window.touchIsDown());
}

TEST_F(SdlBackendTest, LifecycleEventsReachTheDelegateAndCloseEndsTheRun) {
  auto timer = main.loop().scheduleOnce(10ms, [&](platform::Timer&) {
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));  // told once
    push(windowEvent(SDL_WINDOWEVENT_RESTORED));
    push(windowEvent(SDL_WINDOWEVENT_RESTORED));   // not minimised any more: nothing
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
  });
  {
    HangWatchdog watchdog("the timer of 10 ms and the window's events it pushed did not end the run", kHangBound);
    backend->run(main.loop(), delegate);
  }
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"background", "foreground", "terminate"}));
}

TEST_F(SdlBackendTest, ResizingResizesTheWindowAndLaysTheRootOut) {
  target->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  push(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 100, 80));
  main.loop().runOnce();
  EXPECT_EQ(window.size(), (Size{100, 80}));
  EXPECT_EQ(root->frame(), Rect(0, 0, 100, 80));
  EXPECT_EQ(target->frame(), Rect(10, 10, 56, 52));
}

// An SDL back-end of `window` on the window-less driver, with the minimum size 300 x 200; null, the reason in
// `why`, when SDL cannot start.
std::unique_ptr<SdlBackend> SdlWithMinimum(platform::ui::Window& window, std::string& why) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  SdlBackend::Options options;
  options.minimumSize = Size{300, 200};
  try {
    return std::make_unique<SdlBackend>(window, options);
  } catch (platform::backends::BackendError const& e) {
    why = e.what();
    return nullptr;
  }
}

// SDL's word that its window has been resized to `size`.
void PushSizeChanged(Size size) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = static_cast<int>(size.width);
  e.window.data2 = static_cast<int>(size.height);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A window with a minimum size: one asked for smaller opens at it, SDL knows it, and a resize below it is
// taken back to it.
TEST_F(Backends, AWindowIsNeverSmallerThanItsMinimumSize) {
  platform::ui::Window small(Size{120, 90});
  std::string why;
  const std::unique_ptr<SdlBackend> sdl = SdlWithMinimum(small, why);
  if (sdl == nullptr) GTEST_SKIP() << why;
  EXPECT_EQ(small.size(), (Size{300, 200}));
  int width = 0, height = 0;
  SDL_GetWindowMinimumSize(SDL_GetWindowFromID(1), &width, &height);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  PushSizeChanged(Size{120, 400});
  main.loop().runOnce();
  EXPECT_EQ(small.size(), (Size{300, 400}));
}

// A window made smaller than the minimum without the window manager's consent, on one side or both: the
// layout keeps the minimum on that side, and SDL's window is asked back to the layout's size, so the
// picture is never drawn into a smaller window than it was laid out for.
TEST_F(Backends, AResizeBelowTheMinimumOnOneSideTakesSdlsWindowBackToTheLayoutsSize) {
  struct Case {
    const char* what;
    Size given;
    Size kept;
  };
  const Case cases[] = {
      {"the width only too small", Size{120, 400}, Size{300, 400}},
      {"the height only too small", Size{500, 90}, Size{500, 200}},
      {"both too small", Size{120, 90}, Size{300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ui::Window resized(Size{640, 480});
    std::string why;
    const std::unique_ptr<SdlBackend> sdl = SdlWithMinimum(resized, why);
    if (sdl == nullptr) GTEST_SKIP() << why;
    // A window manager that ignores the minimum: SDL's window takes the size given.
    SDL_Window* sdl_window = SDL_GetWindowFromID(1);
    SDL_SetWindowMinimumSize(sdl_window, 1, 1);
    SDL_SetWindowSize(sdl_window, static_cast<int>(c.given.width), static_cast<int>(c.given.height));
    PushSizeChanged(c.given);
    main.loop().runOnce();
    EXPECT_EQ(resized.size(), c.kept);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_window, &width, &height);
    EXPECT_EQ(width, static_cast<int>(c.kept.width));
    EXPECT_EQ(height, static_cast<int>(c.kept.height));
  }
}

// The minimum holds side by side: a window asked for smaller on one side opens at the minimum on that side
// and at the size asked on the other, in the view tree and in SDL.
TEST_F(Backends, AWindowTooSmallOnOneSideOpensAtTheMinimumOnThatSideOnly) {
  struct Case {
    const char* what;
    Size asked;
    Size opened;
  };
  const Case cases[] = {
      {"the width only too small", Size{120, 500}, Size{300, 500}},
      {"the height only too small", Size{640, 90}, Size{640, 200}},
      {"both too small", Size{120, 90}, Size{300, 200}},
      {"neither too small", Size{640, 500}, Size{640, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ui::Window asked(c.asked);
    std::string why;
    const std::unique_ptr<SdlBackend> sdl = SdlWithMinimum(asked, why);
    if (sdl == nullptr) GTEST_SKIP() << why;
    EXPECT_EQ(asked.size(), c.opened);
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(1), &width, &height);  // the video driver starts anew each time
    EXPECT_EQ(width, static_cast<int>(c.opened.width));
    EXPECT_EQ(height, static_cast<int>(c.opened.height));
  }
}

TEST_F(SdlBackendTest, TheWindowShowsItsPixelsAfterPartialUpdatesAndOnlyTheRepaintedOnesAreSent) {
  main.loop().runOnce();
  target->setBackgroundColor(Color::rgb255(1, 2, 3));  // a partial repaint: the target's rectangle only
  main.loop().runOnce();
  const int width = static_cast<int>(window.size().width), height = static_cast<int>(window.size().height);
  SDL_Surface* shown = SDL_GetWindowSurface(SDL_GetWindowFromID(1));
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  ASSERT_EQ(shown->format->format, SDL_PIXELFORMAT_RGB888);
  ASSERT_EQ(shown->w, width);
  ASSERT_EQ(shown->h, height);
  auto shownPixel = [&](int x, int y) {
    return reinterpret_cast<uint32_t const*>(static_cast<uint8_t const*>(shown->pixels) + y * shown->pitch)[x] &
           0xFFFFFFu;
  };
  const platform::Image composed = window.snapshot();
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shownPixel(x, y) != composed.Pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(composed.Pixel(15, 15), 0x010203u);
  EXPECT_EQ(composed.Pixel(5, 5), 0x0A141Eu);

  // A mark outside the next repainted rectangle stays: a pass copies its own rectangle, not the window.
  static_cast<uint32_t*>(shown->pixels)[5] = 0x00FF00u;
  target->setBackgroundColor(Color::rgb255(4, 5, 6));
  main.loop().runOnce();
  EXPECT_EQ(shownPixel(5, 0), 0x00FF00u);
  EXPECT_EQ(shownPixel(15, 15), 0x040506u);
  EXPECT_EQ(shownPixel(9, 15), 0x0A141Eu);
}

}  // namespace
