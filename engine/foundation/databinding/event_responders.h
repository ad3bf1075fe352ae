// Named receivers of user-interface events.
//
// An EventResponder with a name registers itself in the EventResponderRegistry for its lifetime and
// hands each event to the handler of its kind (click, double click, click and hold, drag, right
// click). The handlers do nothing unless a derived responder overrides them.
#pragma once

#include <map>
#include <string>

class Layers;

namespace Ombrix::Tinvolo::DataBinding {

class IEventSender;
class IEventArguments;

class IEvent {
 public:
  virtual ~IEvent() = default;
};
class EventClick : public IEvent {};
class EventDoubleClick : public IEvent {};
class EventClickAndHold : public IEvent {};
class EventDrag : public IEvent {};
class EventRightClick : public IEvent {};

class IEventResponder {
 public:
  virtual ~IEventResponder() = default;
  virtual const std::string& getName() const = 0;
  virtual void onEvent(const IEvent* event, const IEventSender* sender, const IEventArguments* arguments) = 0;
  virtual void onClick(const IEventSender*, const IEventArguments*) {}
  virtual void onDoubleClick(const IEventSender*, const IEventArguments*) {}
  virtual void onClickAndHold(const IEventSender*, const IEventArguments*) {}
  virtual void onDrag(const IEventSender*, const IEventArguments*) {}
  virtual void onRightClick(const IEventSender*, const IEventArguments*) {}
};

class EventResponder : public IEventResponder {
 public:
  // A responder with a name registers itself under it.
  explicit EventResponder(const std::string& name);
  EventResponder(const EventResponder&) = delete;
  EventResponder& operator=(const EventResponder&) = delete;
  ~EventResponder() override;

  const std::string& getName() const override { return mName; }
  // Calls the handler of the event's kind; a null event or one of another kind calls nothing.
  void onEvent(const IEvent* event, const IEventSender* sender, const IEventArguments* arguments) override;

 private:
  std::string mName;
};

class EventResponderRegistry {
 public:
  static EventResponderRegistry* instance();

  // The entry under the responder's name (when it has one) becomes this responder.
  void add(IEventResponder* responder);
  // Drops the entry under the responder's name when that entry holds this very responder.
  void remove(IEventResponder* responder);
  // The responder registered under the name, or null.
  IEventResponder* find(const std::string& name) const;

 private:
  EventResponderRegistry() = default;

  std::map<std::string, IEventResponder*> responders;
};

// The layers list's responder for the selection of a layer.
class SelectLayerEventResponder : public EventResponder {
 public:
  SelectLayerEventResponder(const std::string& name, Layers& layers);

  using EventResponder::onClick;
  // Does nothing.
  virtual void onClick(const IEventSender* sender);

 private:
  [[maybe_unused]] Layers& mLayers;  // the list it acts on, once it acts
};

// The layers list's responder for a click on a layer's visibility badge.
class ClickVisibilityBadge : public EventResponder {
 public:
  ClickVisibilityBadge(const std::string& name, Layers& layers);

  using EventResponder::onClick;
  // Does nothing.
  virtual void onClick(const IEventSender* sender);

 private:
  [[maybe_unused]] Layers& mLayers;  // the list it acts on, once it acts
};

}  // namespace Ombrix::Tinvolo::DataBinding
