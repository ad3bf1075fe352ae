// How the model objects load their images in the background: each load runs on a detached thread of its
// own and hands its result to the main thread, which stores it in the object and tells the object's
// delegate. A loader thread never writes an object that the main thread reads.
#pragma once

#include <functional>

namespace lumavista {

struct LoaderThreads {
  using Task = std::function<void()>;
  // Runs the body on a new detached thread.
  std::function<void(Task body)> startThread;
  // Queues a task for the main thread, without waiting; any thread.
  std::function<void(Task task)> postToMain;

  // Detached platform threads and the main run loop.
  static LoaderThreads platformDefault();
};

}  // namespace lumavista
