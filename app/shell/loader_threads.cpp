#include "app/shell/loader_threads.h"

#include <memory>
#include <utility>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"

namespace lumavista {

LoaderThreads LoaderThreads::platformDefault() {
  LoaderThreads threads;
  threads.startThread = [](Task body) { platform::startDetachedThread(std::move(body)); };
  // With no main loop (the application is ending) the result has no one to go to and is dropped.
  threads.postToMain = [](Task task) {
    if (const std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main()) main->post(std::move(task));
  };
  return threads;
}

}  // namespace lumavista
