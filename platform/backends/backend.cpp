#include "platform/backends/backend.h"

#include "platform/backends/termination_signals.h"
#include "platform/runloop/run_loop.h"

namespace platform::backends {

void Backend::run(RunLoop& loop, ui::ApplicationDelegate& delegate) {
  TerminationSignals signals;
  // A signal wakes the loop blocked while idle, which then ends.
  const TerminationSignals::Wake wake_on_signal(loop.wakeDescriptor());
  delegate_ = &delegate;
  const auto ending = [this] { return terminationRequested() || TerminationSignals::received() != 0; };
  // A wait nested in a pass (a command waiting for the painting, a screen waiting for its controls) gives
  // up once the run is to end, so that this loop sees the end within a pass whatever state it came in.
  loop.setEnding(ending);
  struct Leave {
    Backend& backend;
    RunLoop& loop;
    ~Leave() {
      backend.delegate_ = nullptr;
      loop.setEnding({});
    }
  } leave{*this, loop};
  while (!ending()) loop.runOnce(RunLoop::IdleWait::kUntilWoken);
  // The application's last words wait for what they need (its painting worker's end) as in any pass.
  loop.setEnding({});
  delegate.applicationWillTerminate();
}

void Backend::requestTermination() {
  terminate_.store(true, std::memory_order_release);
  if (std::shared_ptr<RunLoop> loop = RunLoop::main()) loop->wake();
}

}  // namespace platform::backends
