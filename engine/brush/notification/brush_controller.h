// Brush change notification: a broadcaster tells its listeners about an event by message number, and
// the brush controller broadcasts message 3 (kCurrentBrushChanged, no data) whenever the current brush
// was rebuilt. No listener is attached in this program, so the broadcast reaches nobody today.
#pragma once

#include "engine/brush/definition/brush_definition.h"

#include <vector>

class BLListener;

class BLBroadcaster {
 public:
  BLBroadcaster() = default;
  BLBroadcaster(const BLBroadcaster&) = delete;
  BLBroadcaster& operator=(const BLBroadcaster&) = delete;
  // Tells every listener still attached to forget this broadcaster.
  virtual ~BLBroadcaster();

  // Calls each listener's message handler with (message, data), in the order they were attached.
  void broadcastMessage(int message, void* data);

  // Attaches a listener (once; a second attach changes nothing) and records this broadcaster in it.
  void addListener(BLListener* listener);
  // Detaches a listener; nothing when it is not attached.
  void removeListener(BLListener* listener);
  const std::vector<BLListener*>& listeners() const { return listener_list; }

 private:
  std::vector<BLListener*> listener_list;
  [[maybe_unused]] UInt32 reserved = 0;  // kept at 0; nothing reads it
};

class BLListener {
 public:
  BLListener() = default;
  BLListener(const BLListener&) = delete;
  BLListener& operator=(const BLListener&) = delete;
  // Detaches from every broadcaster that still lists this listener.
  virtual ~BLListener();

  // The message handler.
  virtual void listenToMessage(int message, void* data) = 0;

  // Forgets the broadcaster (its first occurrence); nothing when it is absent.
  void removeBroadcaster(BLBroadcaster* broadcaster);
  const std::vector<BLBroadcaster*>& broadcasters() const { return broadcaster_list; }

 private:
  friend class BLBroadcaster;
  std::vector<BLBroadcaster*> broadcaster_list;
};

class BLBrushController : public BLBroadcaster {
 public:
  // Message broadcast when the current brush was rebuilt; it carries no data.
  static constexpr int kCurrentBrushChanged = 3;

  // The singleton, made on first use and kept until the program ends; an allocation failure throws
  // std::bad_alloc.
  static BLBrushController* instance();

  // Broadcasts kCurrentBrushChanged unless notification is suspended (count above 0) or the flag is 1.
  void currentBrushChanged();

  ~BLBrushController() override = default;

 private:
  BLBrushController() = default;

  SInt32 suspend_count = 0;  // nothing changes it
  UInt8 suppressed = 0;      // nothing changes it
  BrushDefinition definition;  // not otherwise used

  static BLBrushController* sInstance;
};
