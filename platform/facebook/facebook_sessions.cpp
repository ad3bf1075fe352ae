/*
 * Moves a login between the shared session, the stored copy and the delegates. A login or log-out
 * changes the session first, then the store, and tells the delegates last, so their callbacks run
 * after both steps. Delegates are held weakly and locked into a temporary list for each round of
 * calls.
 */
#include "platform/facebook/facebook_sessions.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {

FacebookSessions::FacebookSessions(std::shared_ptr<FacebookSession> session, FacebookSessionStore store, bool available,
                                   FacebookLoginSettings login)
    : session_(std::move(session)), store_(std::move(store)), available_(available), login_(std::move(login)) {}

void FacebookSessions::makeSession(const std::shared_ptr<FacebookSessionDelegate>& delegate) {
  if (shared_made_) return;
  shared_made_ = true;
  addDelegate(delegate);
}

void FacebookSessions::addDelegate(const std::shared_ptr<FacebookSessionDelegate>& delegate) {
  if (!delegate) return;
  // Removing first keeps a delegate from being told twice when it is added again; it moves to the
  // end.
  removeDelegate(delegate.get());
  delegates_.push_back(delegate);
}

void FacebookSessions::removeDelegate(const FacebookSessionDelegate* delegate) {
  std::erase_if(delegates_, [delegate](const std::weak_ptr<FacebookSessionDelegate>& held) {
    const auto live = held.lock();
    return !live || live.get() == delegate;
  });
}

// The strong copies keep each delegate alive through the round, and a callback may add or remove
// delegates without disturbing the caller's loop.
std::vector<std::shared_ptr<FacebookSessionDelegate>> FacebookSessions::liveDelegates() {
  std::vector<std::shared_ptr<FacebookSessionDelegate>> live;
  for (const auto& held : delegates_)
    if (auto delegate = held.lock()) live.push_back(std::move(delegate));
  return live;
}

bool FacebookSessions::resume(FacebookSessionDelegate* resumer) {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return resume(resumer, now);
}

bool FacebookSessions::resume(FacebookSessionDelegate* resumer, double now) {
  if (!available_) return false;
  std::optional<StoredFacebookLogin> stored = store_.Load();
  if (!stored) return false;
  // An expiry of 0 never lapses, while one equal to now already has: 1000 at now 1000 is deleted.
  if (stored->expires > 0 && stored->expires <= now) {
    store_.Remove();
    return false;
  }
  session_->setLogin(stored->uid, std::move(stored->session_key), stored->expires);
  if (resumer) resumer->fbDidLogin();
  return true;
}

void FacebookSessions::didLogin(uint64_t uid, std::string session_key, double expires) {
  // Passed by copy because the next line still needs the key for the store.
  session_->setLogin(uid, session_key, expires);
  store_.Save(StoredFacebookLogin{uid, std::move(session_key), expires});
  for (const auto& delegate : liveDelegates()) delegate->fbDidLogin();
}

void FacebookSessions::didNotLogin(bool cancelled) {
  for (const auto& delegate : liveDelegates()) delegate->fbDidNotLogin(cancelled);
}

void FacebookSessions::logout() {
  session_->clearLogin();
  store_.Remove();
  for (const auto& delegate : liveDelegates()) delegate->fbDidLogout();
}

}  // namespace platform
