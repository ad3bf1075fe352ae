/*
 * Registers named event responders and sorts incoming events by kind. A responder enters the
 * registry in its constructor and leaves it in its destructor, so find returns a pointer the
 * registry does not own, good only while that responder lives. onEvent tests the event's dynamic
 * type and calls the matching virtual handler.
 */
#include "engine/foundation/databinding/event_responders.h"

namespace Ombrix::Tinvolo::DataBinding {

EventResponder::EventResponder(const std::string& name) {
  if (!name.empty()) {
    // Set before add, which reads the name back through getName; with an empty name nothing would
    // be stored.
    mName = name;
    EventResponderRegistry::instance()->add(this);
  }
}

EventResponder::~EventResponder() {
  if (!mName.empty()) EventResponderRegistry::instance()->remove(this);
}

void EventResponder::onEvent(const IEvent* event, const IEventSender* sender, const IEventArguments* arguments) {
  // A dynamic_cast of a null pointer gives null, so a null event falls through all the tests. A
  // class derived from EventClick would also land here.
  if (dynamic_cast<const EventClick*>(event))
    onClick(sender, arguments);
  else if (dynamic_cast<const EventDoubleClick*>(event))
    onDoubleClick(sender, arguments);
  else if (dynamic_cast<const EventClickAndHold*>(event))
    onClickAndHold(sender, arguments);
  else if (dynamic_cast<const EventDrag*>(event))
    onDrag(sender, arguments);
  else if (dynamic_cast<const EventRightClick*>(event))
    onRightClick(sender, arguments);
}

EventResponderRegistry* EventResponderRegistry::instance() {
  // Never destroyed: responders that end at program exit still leave it.
  static EventResponderRegistry* const mpInstance = new EventResponderRegistry();
  return mpInstance;
}

void EventResponderRegistry::add(IEventResponder* responder) {
  if (!responder) return;
  const std::string& name = responder->getName();
  if (!name.empty()) responders[name] = responder;
}

void EventResponderRegistry::remove(IEventResponder* responder) {
  if (!responder) return;
  // Looked up by the name the responder has now, so that name must not change while it is
  // registered.
  const std::string& name = responder->getName();
  if (name.empty()) return;
  // A later responder registered under the same name keeps its entry when an earlier one ends.
  const auto it = responders.find(name);
  if (it != responders.end() && it->second == responder) responders.erase(it);
}

IEventResponder* EventResponderRegistry::find(const std::string& name) const {
  const auto it = responders.find(name);
  return it == responders.end() ? nullptr : it->second;
}

// Keeps a reference, not a copy, so the Layers object should outlive the responder.
SelectLayerEventResponder::SelectLayerEventResponder(const std::string& name, Layers& layers)
    : EventResponder(name), mLayers(layers) {}

void SelectLayerEventResponder::onClick(const IEventSender*) {}

ClickVisibilityBadge::ClickVisibilityBadge(const std::string& name, Layers& layers)
    : EventResponder(name), mLayers(layers) {}

void ClickVisibilityBadge::onClick(const IEventSender*) {}

}  // namespace Ombrix::Tinvolo::DataBinding
