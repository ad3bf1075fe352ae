// What the two back-ends share: running the main loop for a window until the application ends, and telling the
// application delegate about its lifecycle.
//
// run() spins the main loop (its event source polls the back-end's input, its display pass draws the window) until
// termination is requested: by the window being closed, by SIGTERM, SIGINT or SIGHUP (TerminationSignals, installed for
// the length of run()) or by requestTermination(). While nothing happens the loop blocks until the next timer, a post
// to it, input, a signal or the request (RunLoop::IdleWait::kUntilWoken); a wait nested in a pass gives up once one of
// these has come (RunLoop::setEnding()), so none keeps the run from ending. It then calls the delegate's
// applicationWillTerminate(), on the main loop's thread with the loop still running, and returns. Everything but
// requestTermination() belongs to the main thread.
#pragma once

#include <atomic>
#include <stdexcept>

#include "platform/ui/application_delegate.h"
#include "platform/ui/window.h"

namespace platform {
class RunLoop;
}

namespace platform::backends {

// A back-end that cannot start (no display, SDL failing).
class BackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Backend {
 public:
  explicit Backend(ui::Window& window) : window_(window) {}
  virtual ~Backend() = default;
  Backend(Backend const&) = delete;
  Backend& operator=(Backend const&) = delete;

  ui::Window& window() const { return window_; }

  void run(RunLoop& loop, ui::ApplicationDelegate& delegate);
  // Ends run() after its current pass (or at once when called before it). Any thread.
  void requestTermination();
  bool terminationRequested() const { return terminate_.load(std::memory_order_acquire); }

 protected:
  // The delegate of the running run(), or null outside it.
  ui::ApplicationDelegate* delegate() const { return delegate_; }

 private:
  ui::Window& window_;
  ui::ApplicationDelegate* delegate_ = nullptr;
  std::atomic<bool> terminate_{false};
};

}  // namespace platform::backends
