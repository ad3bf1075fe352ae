/*
 * Links broadcasters and listeners in both directions: each side lists the other, and attaching,
 * detaching or destroying either one updates both lists. The lists hold plain pointers and own
 * nothing.
 */
#include "engine/brush/notification/brush_controller.h"

#include <algorithm>

BLBroadcaster::~BLBroadcaster() {
  // Each listener forgets this broadcaster; the list is copied because nothing may change it meanwhile.
  const std::vector<BLListener*> attached = listener_list;
  for (BLListener* listener : attached) listener->removeBroadcaster(this);
}

void BLBroadcaster::broadcastMessage(int message, void* data) {
  // A handler may detach listeners: walk a copy and skip those that left.
  const std::vector<BLListener*> attached = listener_list;
  // The search compares pointers before the call, so a listener destroyed by an earlier handler
  // isn't touched. One attached during the broadcast first hears the next message.
  for (BLListener* listener : attached)
    if (std::find(listener_list.begin(), listener_list.end(), listener) != listener_list.end())
      listener->listenToMessage(message, data);
}

void BLBroadcaster::addListener(BLListener* listener) {
  if (!listener || std::find(listener_list.begin(), listener_list.end(), listener) != listener_list.end()) return;
  listener_list.push_back(listener);
  listener->broadcaster_list.push_back(this);
}

void BLBroadcaster::removeListener(BLListener* listener) {
  const auto at = std::find(listener_list.begin(), listener_list.end(), listener);
  if (at == listener_list.end()) return;
  // Erased before the listener is told; removeBroadcaster edits only the listener's own list, so
  // the two calls don't recurse.
  listener_list.erase(at);
  listener->removeBroadcaster(this);
}

BLListener::~BLListener() {
  // A copy is needed because removeListener calls back into removeBroadcaster, which erases from
  // broadcaster_list during the loop.
  const std::vector<BLBroadcaster*> attached = broadcaster_list;
  for (BLBroadcaster* broadcaster : attached) broadcaster->removeListener(this);
}

void BLListener::removeBroadcaster(BLBroadcaster* broadcaster) {
  const auto at = std::find(broadcaster_list.begin(), broadcaster_list.end(), broadcaster);
  if (at != broadcaster_list.end()) broadcaster_list.erase(at);
}

BLBrushController* BLBrushController::sInstance = nullptr;

BLBrushController* BLBrushController::instance() {
  if (!sInstance) sInstance = new BLBrushController();
  return sInstance;
}

void BLBrushController::currentBrushChanged() {
  if (suspend_count == 0 && suppressed != 1) broadcastMessage(kCurrentBrushChanged, nullptr);
}
