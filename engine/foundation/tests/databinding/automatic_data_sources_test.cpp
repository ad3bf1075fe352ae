/*
 * Exercises data sources that come into being when the registry is asked for a textual description
 * such as "automatic<bool>show-grid=true;". The tokenizer tests cover the cutting and trimming of
 * text; the others follow a source from its description through lookup and notification to its
 * end. An automatic source lives until its last change listener leaves, so a test that creates one
 * also has to end it, or it stays in the process-wide registry for later tests.
 */
#include "engine/foundation/databinding/automatic_data_sources.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/foundation/databinding/tokenizer.h"

namespace {

using namespace Ombrix::Tinvolo::DataBinding;
using Ombrix::Tinvolo::Utility::String::Tokenizer;

// Counts its notifications. Going out of scope also takes it off its source, which several tests
// use to end an automatic source.
class Listener : public IDataListener {
 public:
  void onSourceChanged(const IDataSource*) override { ++calls; }
  int calls = 0;
};

// Looking up a description can create the source, while a plain name finds just what is
// registered. The caller does not own the result and must not use it once its last listener has
// left.
IDataSource* Find(const std::string& name) { return DataSourceRegistry::instance()->find(name); }

// Answers nullopt for a null source as well as for one of another value type, so comparing the
// result checks type and value together.
template <class T>
std::optional<T> ValueOf(IDataSource* source) {
  if (const auto* typed = dynamic_cast<TypedDataSource<T>*>(source)) return typed->getValue();
  return std::nullopt;
}

// Ends an automatic source the way it ends in use: one listener comes and goes.
void Release(IDataSource* source) {
  // The listener's destructor, at the closing brace, ends the source. From then on the caller's
  // pointer may serve as a lookup key but must not be dereferenced.
  Listener listener;
  source->registerForChangeNotifications(&listener, false);
}

// Just spaces are trimmed, at both ends; tabs, newlines and inner spaces stay.
TEST(Tokenizer, Trim) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"}, {"a", "a"}, {"   ", ""}, {"", ""}, {"\ta\n", "\ta\n"}, {" x", "x"}, {"x ", "x"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    Tokenizer<char>::trim(s);
    EXPECT_EQ(s, c.out) << '"' << c.in << '"';
  }
}

TEST(Tokenizer, GetToken) {
  std::string token = "unchanged";
  EXPECT_TRUE(Tokenizer<char>::getToken("a=b;", "=", ';', token));
  EXPECT_EQ(token, "b");
  // A marker value, to show that the failing calls below leave the output alone. They fail on an
  // empty or blank token, a missing end character and a missing start mark.
  token = "unchanged";
  EXPECT_FALSE(Tokenizer<char>::getToken("a=;", "=", ';', token));
  EXPECT_FALSE(Tokenizer<char>::getToken("a=  ;", "=", ';', token));
  EXPECT_FALSE(Tokenizer<char>::getToken("a=b", "=", ';', token));
  EXPECT_FALSE(Tokenizer<char>::getToken("ab;", "=", ';', token));
  EXPECT_EQ(token, "unchanged");
  std::wstring wide;
  // The token is trimmed before it is handed out: " grid " between the mark and the semicolon
  // gives "grid".
  EXPECT_TRUE(Tokenizer<wchar_t>::getToken(L"x data-source: grid ;", L"data-source:", L';', wide));
  EXPECT_EQ(wide, L"grid");
}

TEST(AutomaticDataSources, MadeFromTheirDescription) {
  IDataSource* grid = Find("automatic<bool>show-grid=true;");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(ValueOf<bool>(grid), true);
  EXPECT_EQ(Find("show-grid"), grid);
  // The name inside the description is looked up first, so repeating a description gives the
  // existing source and not a second one.
  EXPECT_EQ(Find("automatic<bool>show-grid=true;"), grid);
  // An existing source wins over a differing default.
  EXPECT_EQ(Find("automatic<bool>show-grid=false;"), grid);
  EXPECT_EQ(dynamic_cast<INamedDataSource*>(grid)->getName(), "show-grid");
  EXPECT_EQ(AutomaticDataSources::instance()->liveSources().count(grid), 1u);
  Release(grid);
  EXPECT_EQ(AutomaticDataSources::instance()->liveSources().count(grid), 0u);
}

TEST(AutomaticDataSources, TypesAndDefaults) {
  struct Case {
    const char* description;
    const char* name;
    std::optional<bool> asBool;
    std::optional<SInt32> asLong;
    std::optional<float> asFloat;
  };
  // An empty optional means that type is not checked for the row. Fixed values are read as SInt32
  // in 16.16 form: 1.5 * 65536 = 98304. The negative row pins -98303 exactly, so a change in
  // rounding shows there. The last row shows that the word "automatic" need not come first.
  const Case cases[] = {
      {"automatic<Fixed>scale=1.5;", "scale", {}, 98304, {}},
      {"automatic<Fixed>neg-scale=-1.5;", "neg-scale", {}, -98303, {}},
      {"automatic<Fixed>tiny=0;", "tiny", {}, 0, {}},
      {"automatic<long>count=-12;", "count", {}, -12, {}},
      {"automatic<float>ratio=0.25;", "ratio", {}, {}, 0.25f},
      {"automatic< float >  radius = 2.5 ;", "radius", {}, {}, 2.5f},
      {"automatic<bool>flag=0;", "flag", false, {}, {}},
      {"<bool>flag-first=1;automatic", "flag-first", true, {}, {}},
  };
  for (const Case& c : cases) {
    IDataSource* source = Find(c.description);
    ASSERT_NE(source, nullptr) << c.description;
    EXPECT_EQ(Find(c.name), source) << c.description;
    // Tests whether an expectation is present, not its value: the row expecting false is still
    // checked.
    if (c.asBool) {
      EXPECT_EQ(ValueOf<bool>(source), c.asBool) << c.description;
    }
    if (c.asLong) {
      EXPECT_EQ(ValueOf<SInt32>(source), c.asLong) << c.description;
    }
    if (c.asFloat) {
      EXPECT_EQ(ValueOf<float>(source), c.asFloat) << c.description;
    }
    Release(source);
    EXPECT_EQ(DataSourceRegistry::instance()->find(c.name), nullptr) << c.description;
  }
}

TEST(AutomaticDataSources, IncompleteOrUnknownDescriptionsMakeNothing) {
  // Compared again after the loop, to show that no rejected description leaves a source behind in
  // the live set.
  const size_t before = AutomaticDataSources::instance()->liveSources().size();
  const char* descriptions[] = {
      "automatic<double>x=1;",   // unknown type
      "<bool>plain=true;",       // not automatic
      "automatic<bool>=true;",   // no name
      "automatic<>nameless=1;",  // no type
      "automatic<bool>nodefault=;", "automatic<bool>unterminated=true", "automatic",
  };
  for (const char* description : descriptions) EXPECT_EQ(Find(description), nullptr) << description;
  EXPECT_EQ(AutomaticDataSources::instance()->liveSources().size(), before);
}

TEST(AutomaticDataSources, ABadDefaultIsReportedAndMakesNothing) {
  const char* descriptions[] = {
      "automatic<bool>bad-flag=yes;", "automatic<long>bad-count=1.5;", "automatic<float>bad-ratio=1,5;",
      "automatic<Fixed>huge-scale=100000;",  // beyond the 16.16 range
  };
  for (const char* description : descriptions) {
    // Captured anew for each description, so every bad default must produce its own report. The
    // failure reaches the caller as a null result, not as an exception.
    testing::internal::CaptureStderr();
    IDataSource* source = nullptr;
    EXPECT_NO_THROW(source = Find(description)) << description;
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(source, nullptr) << description;
    EXPECT_NE(report.find(" @ create["), std::string::npos) << report;
  }
  EXPECT_EQ(Find("bad-flag"), nullptr);
}

TEST(AutomaticDataSources, LiveWhileListenedTo) {
  IDataSource* source = Find("automatic<long>lifetime=3;");
  ASSERT_NE(source, nullptr);
  // The concrete type is needed for listenerCount and for assigning a new value.
  auto* automatic = dynamic_cast<AutomaticDataSource<SInt32>*>(source);
  ASSERT_NE(automatic, nullptr);
  {
    Listener a;
    Listener b;
    source->registerForChangeNotifications(&a, true);
    source->registerForChangeNotifications(&a, false);  // counted once
    source->registerForChangeNotifications(&b, false);
    EXPECT_EQ(automatic->listenerCount(), 2);
    source->unregisterForChangeNotifications(&a);
    EXPECT_EQ(Find("lifetime"), source);
    // A stray unregistration neither miscounts nor ends it.
    source->unregisterForChangeNotifications(&a);
    EXPECT_EQ(automatic->listenerCount(), 1);
    *automatic = 4;
    // b registered without an immediate call, so its one call comes from the assignment.
    EXPECT_EQ(b.calls, 1);
  }
  // b's end took the last listener: the source is gone, a later request makes a fresh one.
  IDataSource* fresh = Find("automatic<long>lifetime=3;");
  ASSERT_NE(fresh, nullptr);
  // The value tells the new source from the old one, which was last set to 4. Comparing addresses
  // would prove nothing, since freed memory can be reused.
  EXPECT_EQ(ValueOf<SInt32>(fresh), 3);
  Release(fresh);
}

TEST(AutomaticDataSources, ALastListenerMayLeaveFromItsNotification) {
  IDataSource* source = Find("automatic<bool>leave-on-change=false;");
  ASSERT_NE(source, nullptr);
  struct Leaver : Listener {
    void onSourceChanged(const IDataSource* changed) override {
      Listener::onSourceChanged(changed);
      // This removes the last change listener, so the source ends while its own assignment is
      // still notifying. The cast is needed because the callback receives a const pointer.
      const_cast<IDataSource*>(changed)->unregisterForChangeNotifications(this);
    }
  } leaver;
  Listener hasChanged;
  // Has-changed listeners do not keep an automatic source alive; leaver alone does that here.
  source->registerForHasChangedNotifications(&hasChanged, false);
  source->registerForChangeNotifications(&leaver, false);
  *dynamic_cast<AutomaticDataSource<bool>*>(source) = true;
  EXPECT_EQ(leaver.calls, 1);
  EXPECT_EQ(hasChanged.calls, 0);  // the source ended before the has-changed walk
  EXPECT_EQ(hasChanged.getDataSource(), nullptr);
  EXPECT_EQ(DataSourceRegistry::instance()->find("leave-on-change"), nullptr);
}

TEST(AutomaticDataSources, ExplicitDeletionLeavesEverythingConsistent) {
  IDataSource* source = Find("automatic<float>deleted=1;");
  ASSERT_NE(source, nullptr);
  Listener listener;
  source->registerForChangeNotifications(&listener, false);
  // Deleting the source detaches its listener, so the listener's later destructor has no dead
  // source to leave. Below, the old pointer is just a lookup key.
  delete source;
  EXPECT_EQ(listener.getDataSource(), nullptr);
  EXPECT_EQ(AutomaticDataSources::instance()->liveSources().count(source), 0u);
  EXPECT_EQ(DataSourceRegistry::instance()->find("deleted"), nullptr);
}

}  // namespace
