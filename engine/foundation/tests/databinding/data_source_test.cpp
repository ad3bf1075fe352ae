/*
 * Pins down how a data source stores a value, decides whether a write is a change and tells its
 * listeners. A differing value is stored first, then the change listeners are told, then the
 * has-changed listeners. A listener also remembers one source it is bound to, and the links have
 * to be undone when either side ends, even in the middle of a notification. The tests typically
 * attach a Recorder, write to the source and compare the recorded calls and values.
 */
#include "engine/foundation/databinding/data_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ombrix::Tinvolo::DataBinding;

// Records every notification with the value it saw; an optional action runs inside onSourceChanged.
template <class T>
class Recorder : public IDataListener {
 public:
  // Several recorders can share one journal to show their order relative to each other. It is not
  // owned and must outlive them.
  explicit Recorder(std::vector<std::string>* journal = nullptr, std::string tag = "")
      : journal(journal), tag(std::move(tag)) {}
  void onSourceChanged(const IDataSource* source) override {
    ++calls;
    // A source of another value type is still counted in calls but adds nothing to seen.
    if (const auto* typed = dynamic_cast<const TypedDataSource<T>*>(source)) seen.push_back(typed->getValue());
    if (journal) journal->push_back(tag);
    // The action comes last because it may throw or destroy this recorder, after which no member
    // may be touched. By then the call is already counted and recorded.
    if (action) action();
  }
  int calls = 0;
  std::vector<T> seen;
  std::function<void()> action;

 private:
  std::vector<std::string>* journal;
  std::string tag;
};

TEST(DataSource, EqualValuesNotifyNobody) {
  DataSource<bool> source(false);
  std::vector<std::string> journal;
  Recorder<bool> change(&journal, "change");
  Recorder<bool> hasChanged(&journal, "has-changed");
  // Registered first but told second: the order depends on the kind of set, not on who registered
  // earlier.
  source.registerForHasChangedNotifications(&hasChanged, false);
  source.registerForChangeNotifications(&change, false);

  source.setValue(false);
  source = false;
  EXPECT_TRUE(journal.empty());

  source = true;
  // Change listeners first, then has-changed listeners, each once, each seeing the new value.
  EXPECT_EQ(journal, (std::vector<std::string>{"change", "has-changed"}));
  EXPECT_EQ(change.seen, std::vector<bool>{true});
  EXPECT_EQ(hasChanged.seen, std::vector<bool>{true});
  EXPECT_TRUE(static_cast<bool>(source));
}

TEST(DataSource, NaNAlwaysNotifies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DataSource<float> source(1.0f);
  Recorder<float> listener;
  source.registerForChangeNotifications(&listener, false);
  // NaN compares unequal to itself, so 1 to NaN, NaN to NaN and NaN to 1 are all changes, while
  // the last write, 1 to 1, is not: three calls.
  source = nan;
  source = nan;
  source = 1.0f;
  source = 1.0f;
  EXPECT_EQ(listener.calls, 3);
}

TEST(DataSource, ChangeRulesPerType) {
  DataSource<TKdStringUTF8> text(TKdStringUTF8(L"\u00e9"));
  Recorder<TKdStringUTF8> textListener;
  text.registerForChangeNotifications(&textListener, false);
  text = TKdStringUTF8(L"e\u0301");  // canonically equal: no change
  text = TKdStringUTF8(L"f");
  EXPECT_EQ(textListener.calls, 1);

  using Promise = Ombrix::Tinvolo::Utility::NativePicturePromise;
  DataSource<std::vector<Promise>> list(std::vector<Promise>(2));
  Recorder<std::vector<Promise>> listListener;
  list.registerForChangeNotifications(&listListener, false);
  // A new vector with equal elements is no change, and default promises are equal to each other.
  list = std::vector<Promise>(2);
  EXPECT_EQ(listListener.calls, 0);
  list = std::vector<Promise>{Promise(), Promise(L"other", nullptr)};
  EXPECT_EQ(listListener.calls, 1);
  // Changes through operator-> reach nobody until notify.
  list->push_back(Promise());
  EXPECT_EQ(listListener.calls, 1);
  list.notify();
  EXPECT_EQ(listListener.calls, 2);
  // The listener reads the list as it is now: two promises from the assignment plus the one
  // pushed.
  EXPECT_EQ(listListener.seen.back().size(), 3u);
}

TEST(DataSource, RegistrationNotifiesNowAndNeverDuplicates) {
  DataSource<SInt32> source(5);
  Recorder<SInt32> listener;
  source.registerForChangeNotifications(&listener, true);
  EXPECT_EQ(listener.seen, std::vector<SInt32>{5});
  // Registering again tells the listener again but adds no second entry. The write that follows
  // brings the count from 2 to 3; a duplicate would make it 4.
  source.registerForChangeNotifications(&listener, true);
  EXPECT_EQ(listener.calls, 2);
  EXPECT_EQ(source.changeListenerCount(), 1u);
  source = 6;
  EXPECT_EQ(listener.calls, 3);
  EXPECT_EQ(listener.getDataSource(), static_cast<IDataSource*>(&source));
}

TEST(DataSource, UnregistrationUnbindsOnlyFromItsOwnSource) {
  DataSource<bool> a(false);
  DataSource<bool> b(false);
  Recorder<bool> listener;
  a.registerForChangeNotifications(&listener, false);
  // The listener's binding to a must survive this call: a source clears the binding only when it
  // points to that source.
  b.unregisterForChangeNotifications(&listener);
  EXPECT_EQ(listener.getDataSource(), static_cast<IDataSource*>(&a));
  a.unregisterForChangeNotifications(&listener);
  EXPECT_EQ(listener.getDataSource(), nullptr);
  a = true;
  EXPECT_EQ(listener.calls, 0);
}

TEST(DataSource, HasChangedListenersStayAfterUnregistration) {
  DataSource<bool> source(false);
  Recorder<bool> listener;
  source.registerForHasChangedNotifications(&listener, false);
  // This works on the change set only, so the has-changed entry stays; removeNotify() further down
  // is what ends it.
  source.unregisterForChangeNotifications(&listener);
  source = true;
  EXPECT_EQ(listener.calls, 1);
  source.removeNotify();
  source = false;
  EXPECT_EQ(listener.calls, 1);
}

TEST(DataSource, AListenerInBothSetsIsToldTwice) {
  DataSource<short> source(0);
  Recorder<short> listener;
  source.registerForChangeNotifications(&listener, false);
  source.registerForHasChangedNotifications(&listener, false);
  source = 3;
  EXPECT_EQ(listener.calls, 2);
}

TEST(DataSource, EndOfSourceUnbindsListeners) {
  Recorder<bool> listener;
  Recorder<bool> other;
  {
    DataSource<bool> source(false);
    source.registerForChangeNotifications(&listener, false);
    source.registerForHasChangedNotifications(&other, false);
  }
  EXPECT_EQ(listener.getDataSource(), nullptr);
  EXPECT_EQ(other.getDataSource(), nullptr);
  // The listeners end later without touching the dead source (the sanitizer build checks this).
}

TEST(DataSource, EndOfListenerLeavesBothSets) {
  DataSource<bool> source(false);
  Recorder<bool> survivor;
  source.registerForChangeNotifications(&survivor, false);
  {
    Recorder<bool> change;
    Recorder<bool> hasChanged;
    source.registerForChangeNotifications(&change, false);
    source.registerForHasChangedNotifications(&hasChanged, false);
    // Only the change set is counted, so the removal of the has-changed listener shows in the
    // write below and not in a number.
    EXPECT_EQ(source.changeListenerCount(), 2u);
  }
  EXPECT_EQ(source.changeListenerCount(), 1u);
  source = true;  // would reach freed listeners if they had stayed
  EXPECT_EQ(survivor.calls, 1);
}

TEST(DataSource, EndOfListenerRegisteredWithSeveralSources) {
  DataSource<bool> first(false);
  DataSource<bool> second(false);
  {
    Recorder<bool> listener;
    first.registerForChangeNotifications(&listener, false);
    second.registerForChangeNotifications(&listener, false);  // now bound to second
    EXPECT_EQ(listener.getDataSource(), static_cast<IDataSource*>(&second));
  }
  // The listener remembers only second, yet first has to lose its entry as well; otherwise the
  // write below would call a dead object.
  EXPECT_EQ(first.changeListenerCount(), 0u);
  EXPECT_EQ(second.changeListenerCount(), 0u);
  first = true;
  second = true;
}

TEST(DataSource, ListenersMayChangeTheSetsWhileNotified) {
  DataSource<SInt32> source(0);
  auto early = std::make_unique<Recorder<SInt32>>();
  auto late = std::make_unique<Recorder<SInt32>>();
  Recorder<SInt32> joiner;
  // Whichever of the two runs first removes and ends the other, and brings in a new listener.
  auto endOther = [&source, &joiner](std::unique_ptr<Recorder<SInt32>>* other) {
    // The pointer other is captured by value because it is a parameter of the outer lambda, gone
    // by the time the action runs.
    return [&source, &joiner, other] {
      if (*other) {
        // The victim leaves the set before it is destroyed. The null check skips this on a later
        // run, and registering the joiner repeatedly makes no duplicate.
        source.unregisterForChangeNotifications(other->get());
        other->reset();
      }
      source.registerForChangeNotifications(&joiner, false);
    };
  };
  early->action = endOther(&late);
  late->action = endOther(&early);
  source.registerForChangeNotifications(early.get(), false);
  source.registerForChangeNotifications(late.get(), false);

  // If early runs first, it destroys late, which is still due in this pass and must be skipped;
  // the other order mirrors that. The pass has to cope with entries that vanish and appear while
  // it runs.
  source = 1;
  // Exactly one of the two survived, was told once, and the ended one was never called.
  ASSERT_NE(early == nullptr, late == nullptr);
  Recorder<SInt32>* survivor = early ? early.get() : late.get();
  EXPECT_EQ(survivor->calls, 1);
  source = 2;
  EXPECT_EQ(survivor->calls, 2);
  // Whether the joiner already hears of value 1 is left open. It is in the set by the time 2 is
  // written, so one call is the least.
  EXPECT_GE(joiner.calls, 1);
}

TEST(DataSource, AListenerMayUnregisterItselfAndEndWhileNotified) {
  DataSource<bool> source(false);
  auto once = std::make_unique<Recorder<bool>>();
  Recorder<bool> other;
  // Nothing unregisters by hand: the recorder's destructor has to take it out of the set while the
  // pass is still under way.
  once->action = [&] { once.reset(); };
  source.registerForChangeNotifications(once.get(), false);
  source.registerForChangeNotifications(&other, false);
  source = true;
  EXPECT_EQ(once, nullptr);
  EXPECT_EQ(other.calls, 1);
  EXPECT_EQ(source.changeListenerCount(), 1u);
}

TEST(DataSource, NestedNotificationWhenAListenerSetsTheSourceAgain) {
  DataSource<SInt32> source(0);
  Recorder<SInt32> listener;
  // The write of 1 is recorded, then the action writes 2 and starts a nested pass, which writes 3,
  // where the condition stops it. Recorder stores the value before it runs the action, hence the
  // rising order.
  listener.action = [&] {
    if (source.getValue() < 3) source = source.getValue() + 1;
  };
  source.registerForChangeNotifications(&listener, false);
  source = 1;
  EXPECT_EQ(listener.seen, (std::vector<SInt32>{1, 2, 3}));
}

TEST(DataSource, ASourceMayEndWhileItNotifies) {
  auto source = std::make_unique<DataSource<bool>>(false);
  Recorder<bool> first;
  Recorder<bool> second;
  Recorder<bool> hasChanged;
  first.action = [&] { source.reset(); };
  second.action = [&] { source.reset(); };
  source->registerForChangeNotifications(&first, false);
  source->registerForChangeNotifications(&second, false);
  source->registerForHasChangedNotifications(&hasChanged, false);
  // The source is destroyed inside its own setValue(), so nothing of it may be used once that
  // listener returns. The other change listener and the has-changed set must be skipped, whichever
  // of the two ran first.
  source->setValue(true);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(first.calls + second.calls, 1);
  EXPECT_EQ(hasChanged.calls, 0);
  EXPECT_EQ(first.getDataSource(), nullptr);
  EXPECT_EQ(second.getDataSource(), nullptr);
}

TEST(DataSource, AListenerFailureReachesTheWriter) {
  DataSource<SInt32> source(0);
  Recorder<SInt32> thrower;
  thrower.action = [] { throw std::runtime_error("listener failed"); };
  source.registerForChangeNotifications(&thrower, false);
  // The value is stored before the listeners run and is not rolled back, so the writer gets the
  // exception and the source still holds 4.
  EXPECT_THROW(source = 4, std::runtime_error);
  EXPECT_EQ(source.getValue(), 4);
  thrower.action = nullptr;
  source = 5;  // the source still works after the failure
  EXPECT_EQ(thrower.calls, 2);
}

TEST(DataSource, TextForms) {
  DataSource<UInt32> source(0);
  Recorder<UInt32> listener;
  source.registerForChangeNotifications(&listener, false);
  // Text uses the signed form: -1 wraps to 2^32 - 1 = 4294967295 and is written back as -1. The
  // later 4294967296 does not fit in 32 bits, so it throws and leaves value and call count as they
  // were.
  source.fromString(L"-1");
  EXPECT_EQ(source.getValue(), 4294967295u);
  std::wstring text;
  source.toString(text);
  EXPECT_EQ(text, L"-1");
  EXPECT_THROW(source.fromString(L"4294967296"), ObxPref::Detail::BadConversion);
  EXPECT_EQ(source.getValue(), 4294967295u);
  EXPECT_EQ(listener.calls, 1);
}

TEST(DataSource, AssignmentCopiesOnlyTheValue) {
  DataSource<short> target("test-assignment-target", 1, false);
  DataSource<short> other(7);
  Recorder<short> targetListener;
  Recorder<short> otherListener;
  target.registerForChangeNotifications(&targetListener, false);
  other.registerForChangeNotifications(&otherListener, false);

  target = other;
  EXPECT_EQ(target.getValue(), 7);
  EXPECT_EQ(targetListener.calls, 1);
  EXPECT_EQ(target.getName(), "test-assignment-target");
  EXPECT_TRUE(target.isChangeListener(&targetListener));
  EXPECT_FALSE(target.isChangeListener(&otherListener));

  // Assignment through the base reaches the same operation.
  TypedDataSource<short>& base = target;
  base = static_cast<short>(9);
  EXPECT_EQ(target.getValue(), 9);
  target = other;
  // Three changes: 1 to 7, 7 to 9 through the base, and 9 back to 7.
  EXPECT_EQ(targetListener.calls, 3);
}

TEST(DataSource, UnnamedSourcesStayOutOfTheRegistry) {
  DataSource<bool> unnamed(true);
  EXPECT_EQ(unnamed.getName(), "");
  EXPECT_EQ(DataSourceRegistry::instance()->find(""), nullptr);
}

TEST(DataSource, FinalizeLeavesTheRegistryAndUnbinds) {
  DataSource<bool> source("test-finalize-source", false, false);
  Recorder<bool> listener;
  source.registerForChangeNotifications(&listener, false);
  EXPECT_EQ(DataSourceRegistry::instance()->find("test-finalize-source"), static_cast<IDataSource*>(&source));
  // Finalising undoes the same links as destruction, while the object itself lives on.
  source.finalize();
  EXPECT_TRUE(source.isFinalized());
  EXPECT_EQ(DataSourceRegistry::instance()->find("test-finalize-source"), nullptr);
  EXPECT_EQ(listener.getDataSource(), nullptr);
  // A listener registered after finalisation is unbound again when the source ends.
}

class Collection : public IDataSourceCollection {
 public:
  // Stores the pointer as given, null included, so a call made by an unbound listener is visible.
  void add(IDataSource* source) override { sources.push_back(source); }
  std::vector<IDataSource*> sources;
};

TEST(DataSource, ListenersHandOutTheirSource) {
  DataSource<bool> source(false);
  Recorder<bool> listener;
  Collection collection;
  // Unbound, the listener adds null; with a null collection it adds nothing; once bound, it adds
  // its source. That gives the two entries expected below.
  listener.enumDataSources(&collection);
  listener.enumDataSources(nullptr);
  source.registerForChangeNotifications(&listener, false);
  listener.enumDataSources(&collection);
  EXPECT_EQ(collection.sources, (std::vector<IDataSource*>{nullptr, &source}));
}

}  // namespace
