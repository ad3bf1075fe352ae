#include "app/shell/loader_threads.h"

#include <stdexcept>
#include <thread>
#include <utility>

namespace lumavista {

LoaderThreads LoaderThreads::platformDefault() {
  LoaderThreads threads;
  threads.startThread = [](Task body) { std::thread(std::move(body)).detach(); };
  threads.postToMain = [](Task) { throw std::logic_error("no main run loop to post to"); };
  return threads;
}

}  // namespace lumavista
