#include "platform/backends/backend.h"

#include "platform/backends/termination_signals.h"
#include "platform/runloop/run_loop.h"

namespace platform::backends {

void Backend::run(RunLoop& loop, ui::ApplicationDelegate& delegate) {
  TerminationSignals signals;
  // A signal wakes the loop blocked while idle, which then ends.
  const TerminationSignals::Wake wake_on_signal(loop.wakeDescriptor());
  delegate_ = &delegate;
  struct Leave {
    Backend& backend;
    ~Leave() { backend.delegate_ = nullptr; }
  } leave{*this};
  while (!terminationRequested() && TerminationSignals::received() == 0) loop.runOnce(RunLoop::IdleWait::kUntilWoken);
  delegate.applicationWillTerminate();
}

void Backend::requestTermination() {
  terminate_.store(true, std::memory_order_release);
  if (std::shared_ptr<RunLoop> loop = RunLoop::main()) loop->wake();
}

}  // namespace platform::backends
