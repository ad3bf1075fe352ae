/*
 * Ties variables and handler methods to data sources and checks what each side sees, and when.
 * AttributeBinding finds a source by name, copies its value into a variable and then calls the
 * owner's handler; ReflectBinding takes the source directly and just calls the handler. The
 * remaining tests cover start-up objects that add themselves to a shared list, and event
 * responders that a registry finds by name while they live. Registry and list are shared by the
 * whole process, so the tests use distinct names and undo what they add.
 */
#include "engine/foundation/databinding/bindings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/databinding/event_responders.h"

namespace {

using namespace Ombrix::Tinvolo::DataBinding;

// An owner whose handler records what the bound variable held when it ran.
struct Owner {
  void changed(const IDataSource* source) {
    sources.push_back(source);
    flagsSeen.push_back(flag);
  }
  bool flag = false;
  // A start value that none of the sources hold, so a variable that was never written can be
  // recognised.
  short number = -1;
  std::vector<const IDataSource*> sources;
  std::vector<bool> flagsSeen;
};

TEST(AttributeBinding, BindsByTaggedOrPlainName) {
  DataSource<bool> grid("test-show-grid", true, false);
  Owner owner;
  // Declared after the source and the owner, so it is destroyed first and leaves the source while
  // both still exist.
  AttributeBinding<bool, Owner> tagged;
  ASSERT_TRUE(tagged.bind("data-source:test-show-grid;", &owner.flag, &owner, &Owner::changed));
  EXPECT_EQ(tagged.dataSourceName(), "test-show-grid");
  // The variable holds the value, and the handler has run, before bind returns.
  EXPECT_TRUE(owner.flag);
  EXPECT_EQ(owner.flagsSeen, std::vector<bool>{true});

  grid = false;
  EXPECT_FALSE(owner.flag);
  // The variable was updated before the handler ran.
  EXPECT_EQ(owner.flagsSeen, (std::vector<bool>{true, false}));
  EXPECT_EQ(tagged.getDataSource(), &grid);

  Owner second;
  // A second binding finds the same source by its bare name; several bindings can follow one
  // source.
  AttributeBinding<bool, Owner> plain;
  ASSERT_TRUE(plain.bind("test-show-grid", &second.flag, &second, &Owner::changed));
  EXPECT_EQ(plain.getDataSource(), &grid);
}

TEST(AttributeBinding, UnknownNameFailsButKeepsTheVariable) {
  Owner owner;
  AttributeBinding<bool, Owner> binding;
  // The lookup fails after the variable has been noted but before any handler call, which is why
  // owner.sources stays empty below.
  EXPECT_FALSE(binding.bind("data-source:test-no-such-source;", &owner.flag, &owner, &Owner::changed));
  EXPECT_EQ(binding.dataSourceName(), "");
  EXPECT_EQ(binding.getDataSource(), nullptr);
  EXPECT_TRUE(owner.sources.empty());
  // The variable is kept: a later value of a source bound by hand reaches it.
  DataSource<bool> source(true);
  // The second argument asks for an immediate call, so the value true arrives without any change
  // to the source.
  source.registerForChangeNotifications(&binding, true);
  EXPECT_TRUE(owner.flag);
}

TEST(AttributeBinding, AnotherTypeCopiesNothingButStillCallsTheHandler) {
  DataSource<bool> flag("test-typed-flag", true, false);
  Owner owner;
  AttributeBinding<short, Owner> binding;
  // Binding succeeds because the name exists, although the source holds bool and the variable is
  // short. The value is not converted: number keeps its -1.
  ASSERT_TRUE(binding.bind("test-typed-flag", &owner.number, &owner, &Owner::changed));
  EXPECT_EQ(owner.number, -1);
  EXPECT_EQ(owner.sources.size(), 1u);
  // The answer is limited to sources of the binding's own type, so it is null here in spite of the
  // successful bind.
  EXPECT_EQ(binding.getDataSource(), nullptr);
}

TEST(AttributeBinding, WithoutOwnerOnlyTheVariableFollows) {
  DataSource<short> launch("test-at-launch", 3, false);
  short global = 0;
  {
    AttributeBinding<short, Owner> binding;
    // Owner is just a template argument here; with a null owner and handler the variable is still
    // updated.
    ASSERT_TRUE(binding.bind("test-at-launch", &global, nullptr, nullptr));
    EXPECT_EQ(global, 3);
    launch = 5;
    EXPECT_EQ(global, 5);
  }
  // The variable keeps its last value after the binding is gone.
  launch = 7;
  EXPECT_EQ(global, 5);
  // The binding's destructor unregistered it, so the assignment of 7 had nobody to notify.
  EXPECT_EQ(launch.changeListenerCount(), 0u);
}

TEST(AttributeBinding, AutomaticDescriptionMakesTheSourceAndItEndsWithTheBinding) {
  bool visible = false;
  {
    AttributeBinding<bool, Owner> binding;
    // The binding is the new source's sole listener, so the end of this scope ends the source too
    // and removes its name from the registry.
    ASSERT_TRUE(binding.bind("automatic<bool>test-auto-visible=true;", &visible, nullptr, nullptr));
    EXPECT_TRUE(visible);
    EXPECT_NE(DataSourceRegistry::instance()->find("test-auto-visible"), nullptr);
  }
  EXPECT_EQ(DataSourceRegistry::instance()->find("test-auto-visible"), nullptr);
}

TEST(ReflectBinding, CallsTheOwnerAndRebindsCleanly) {
  DataSource<SInt32> first(1);
  DataSource<SInt32> second(2);
  Owner owner;
  ReflectBinding<Owner> binding;
  // A null source is refused and leaves the binding usable. The last argument of bind decides
  // whether the handler runs at once.
  EXPECT_FALSE(binding.bind(nullptr, &owner, &Owner::changed, true));
  ASSERT_TRUE(binding.bind(&first, &owner, &Owner::changed, false));
  EXPECT_TRUE(owner.sources.empty());
  first = 10;
  EXPECT_EQ(owner.sources, std::vector<const IDataSource*>{&first});

  // A second bind leaves the first source.
  ASSERT_TRUE(binding.bind(&second, &owner, &Owner::changed, true));
  EXPECT_EQ(first.changeListenerCount(), 0u);
  first = 11;
  second = 20;
  // One entry from first = 10, one from the immediate call of the second bind, one from second =
  // 20. The assignment of 11 adds none, as the binding had left that source.
  EXPECT_EQ(owner.sources, (std::vector<const IDataSource*>{&first, &second, &second}));
}

// The count is shared by the whole process, so the test compares it with a starting value instead
// of with zero.
struct Built {
  Built() { ++constructions; }
  static inline int constructions = 0;
};

TEST(FireUpOnes, AddsItselfAndBuildsOneObjectWhenRun) {
  const std::size_t before = GeneralInitializer::getList().size();
  const int built = Built::constructions;
  {
    FireUpOnes<Built> fireUp;
    // A fatal check, because calling back() on an empty list would be undefined.
    ASSERT_EQ(GeneralInitializer::getList().size(), before + 1);
    EXPECT_EQ(GeneralInitializer::getList().back(), &fireUp);
    EXPECT_EQ(Built::constructions, built);  // adding alone builds nothing
    fireUp.OnInitialize();
    EXPECT_EQ(Built::constructions, built + 1);
    // The list holds a plain pointer to this local object. It must come off before the scope ends,
    // or the list would keep a dangling pointer.
    GeneralInitializer::getList().pop_back();
  }
}

// Each override notes its own word, so the recorded list shows both which handler ran and in what
// order.
class RecordingResponder : public EventResponder {
 public:
  using EventResponder::EventResponder;
  void onClick(const IEventSender*, const IEventArguments*) override { calls.push_back("click"); }
  void onDoubleClick(const IEventSender*, const IEventArguments*) override { calls.push_back("double"); }
  void onClickAndHold(const IEventSender*, const IEventArguments*) override { calls.push_back("hold"); }
  void onDrag(const IEventSender*, const IEventArguments*) override { calls.push_back("drag"); }
  void onRightClick(const IEventSender*, const IEventArguments*) override { calls.push_back("right"); }
  std::vector<std::string> calls;
};

class OtherEvent : public IEvent {};

TEST(EventResponder, DispatchesByEventKind) {
  RecordingResponder responder("test-dispatch");
  const EventClick click;
  const EventDoubleClick doubleClick;
  const EventClickAndHold hold;
  const EventDrag drag;
  const EventRightClick right;
  const OtherEvent other;
  // Seven entries yield five calls: an event of an unknown kind and a null event are both ignored
  // without reaching a handler.
  for (const IEvent* event : std::vector<const IEvent*>{&drag, &click, &doubleClick, &hold, &right, &other, nullptr})
    responder.onEvent(event, nullptr, nullptr);
  EXPECT_EQ(responder.calls, (std::vector<std::string>{"drag", "click", "double", "hold", "right"}));
}

TEST(EventResponderRegistry, RegistrationFollowsLifetime) {
  EventResponderRegistry* registry = EventResponderRegistry::instance();
  {
    // An empty name is not registered, so unnamed responders cannot be found or displace one
    // another.
    EventResponder unnamed("");
    EXPECT_EQ(registry->find(""), nullptr);
  }
  auto first = std::make_unique<EventResponder>("test-responder");
  EXPECT_EQ(registry->find("test-responder"), first.get());
  // Registering a name again replaces the earlier entry. Removal must therefore check that the
  // entry is still the responder's own, or the end of the first would remove the second.
  EventResponder second("test-responder");
  EXPECT_EQ(registry->find("test-responder"), &second);
  // The earlier responder's end leaves the later one registered.
  first.reset();
  EXPECT_EQ(registry->find("test-responder"), &second);
}

TEST(EventResponderRegistry, SelectLayerResponderRegistersUnderItsName) {
  // The responder only holds the layers list, so any storage stands in for it here.
  alignas(std::max_align_t) unsigned char standIn[64] = {};
  {
    SelectLayerEventResponder responder(EventResponderNames::kSelectLayerEvent, reinterpret_cast<Layers&>(standIn));
    EXPECT_EQ(EventResponderRegistry::instance()->find("onSelectLayer"), &responder);
    const EventClick click;
    // Both ways of delivering a click are called with null arguments and just have to return.
    responder.onEvent(&click, nullptr, nullptr);
    responder.onClick(nullptr);
  }
  EXPECT_EQ(EventResponderRegistry::instance()->find("onSelectLayer"), nullptr);
}

}  // namespace
