// The signal dispositions a test relies on, set by the test itself: a test program inherits whatever its
// caller left (a background job of a non-interactive shell starts with SIGINT ignored, one under nohup with
// SIGHUP ignored; SIGCHLD may come ignored, which makes waitpid() find no child, and any signal may come
// blocked).
#pragma once

#include <pthread.h>
#include <signal.h>

#include <initializer_list>
#include <vector>

namespace fixture {

// For the life of the object the signals given take their default actions and are not blocked on the
// calling thread; the caller's dispositions and mask come back afterwards.
class DefaultSignalDispositions {
 public:
  explicit DefaultSignalDispositions(std::initializer_list<int> signals) : signals_(signals) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigset_t unblock;
    sigemptyset(&unblock);
    former_.resize(signals_.size());
    for (size_t i = 0; i < signals_.size(); ++i) {
      sigaction(signals_[i], &default_action, &former_[i]);
      sigaddset(&unblock, signals_[i]);
    }
    pthread_sigmask(SIG_UNBLOCK, &unblock, &former_mask_);
  }
  ~DefaultSignalDispositions() {
    pthread_sigmask(SIG_SETMASK, &former_mask_, nullptr);
    for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &former_[i], nullptr);
  }
  DefaultSignalDispositions(DefaultSignalDispositions const&) = delete;
  DefaultSignalDispositions& operator=(DefaultSignalDispositions const&) = delete;

 private:
  std::vector<int> signals_;
  std::vector<struct sigaction> former_;
  sigset_t former_mask_ = {};
};

}  // namespace fixture
