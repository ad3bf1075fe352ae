/*
 * Checks the process-wide registry that maps names to data sources: which sources exist before any
 * test runs, how lookup, initialisation and removal behave, and how general initialisers are
 * listed. Named sources enter the registry when constructed and leave it when destroyed, so each
 * test controls the contents through the scope of its local objects. The registry is one shared
 * instance whose initialised state carries over from test to test, so a test that depends on that
 * state calls initialize() itself.
 */
#include "engine/foundation/databinding/data_source_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/databinding/static_sources.h"

namespace {

using namespace Ombrix::Tinvolo::DataBinding;

// A named source that only records its initialisations.
class InitRecorder : public INamedDataSource {
 public:
  // Both members are set before the body runs. That matters because add() leads to initialize() at
  // once when the registry is already initialised, and that call writes name to journal from
  // inside this constructor. The journal must outlive the recorder.
  InitRecorder(std::string name, std::vector<std::string>* journal) : name(std::move(name)), journal(journal) {
    DataSourceRegistry::instance()->add(this);
  }
  ~InitRecorder() override { DataSourceRegistry::instance()->remove(this); }
  void registerForChangeNotifications(IDataListener*, bool) override {}
  void unregisterForChangeNotifications(IDataListener*) override {}
  void registerForHasChangedNotifications(IDataListener*, bool) override {}
  void notify() const override {}
  const std::string& getName() const override { return name; }
  void initialize() override { journal->push_back(name); }
  void finalize() override {}

 private:
  void dropListener(IDataListener*) override {}
  std::string name;
  std::vector<std::string>* journal;
};

// Checks that the registry returns the very object passed as holder, not just an equal one, then
// its value type, value and persistence. A failed ASSERT_NE leaves only this helper; the calling
// test goes on with its next source.
template <class T>
void ExpectStatic(const std::string& name, const T& expected, const DataSource<T>& holder, bool persistent = false) {
  IDataSource* found = DataSourceRegistry::instance()->find(name);
  EXPECT_EQ(found, static_cast<const IDataSource*>(&holder)) << name;
  // The registry hands out the untyped base, so the value can be read only after this cast, which
  // gives null when the source holds another type than T.
  const auto* typed = dynamic_cast<TypedDataSource<T>*>(found);
  ASSERT_NE(typed, nullptr) << name;
  EXPECT_TRUE(typed->getValue() == expected) << name;
  EXPECT_EQ(holder.isPersistent(), persistent) << name;
}

// No test constructs these: they come from static initialisation.
TEST(DataSourceRegistry, StaticSourcesExistFromProgramStart) {
  namespace N = DataSourceNames;
  // The expected values are the start values, so a test in the same program that writes to one of
  // these globals has to put the old value back.
  ExpectStatic(N::kAutopaintingEnabled, false, gAutopaintingEnabled);
  ExpectStatic(N::kAutopaintingPlaying, false, gAutopaintingPlaying);
  ExpectStatic(N::kAutopaintingDone, false, gAutopaintingDone);
  // The type is spelled out because the literal 1 would make T an int, which conflicts with the T
  // deduced from a DataSource<short>.
  ExpectStatic<short>(N::kCurrentAutopaintingStyle, 1, g_CurrentAutoPaintingStyle);
  ExpectStatic(N::kCurrentAutopaintingPreset, TKdStringUTF8(), g_CurrentAutopaintingPreset);
  ExpectStatic(N::kCurrentGrainBrush, false, g_GrainBrush);
  ExpectStatic(N::kCurrentNozzleBrush, false, g_NozzleBrush);
  ExpectStatic(N::kCurrentPatternBrush, false, g_PatternBrush);
  ExpectStatic(std::string("layer-selected"), false, sLayerSelected);
  ExpectStatic(N::kEnableCutSource, false, g_CutState);
  ExpectStatic(N::kEnableCopySource, false, g_CopyState);
  ExpectStatic(N::kEnablePasteSource, false, g_PasteState);
  ExpectStatic(N::kCurrentColorFill, false, g_ColorFillVisibility);
  ExpectStatic(N::kCurrentGradienFill, false, g_GradientFillVisibility);
  ExpectStatic<short>("Dialog-FileSave-DefaultFormat-Override", 0, gNewFilesFormatOverride, true);
  ExpectStatic<short>(N::kBackgroundWindowSource, kBackgroundWindowMaximized, backgroundWindowStateDS);
  ExpectStatic<UInt32>(N::kCurrentColorRGB, 0x00FF0000u, g_CurrentColorRGB);
  ExpectStatic<UInt32>(N::kCurrentColor, 0x55FF8000u, g_CurrentColorHSV);
  ExpectStatic<SInt32>(N::kBrushSubstitutionOpacity, 0, subst_opacity);
  ExpectStatic<SInt32>(N::kBrushSubstitutionRadius, 0, subst_max_radius_log);
  ExpectStatic<SInt32>(N::kPaintingFocusCount, 0, g_PaintingFocusCount);
}

// A name constant does not imply a source: looking up a name without one gives null, and so does
// the empty name.
TEST(DataSourceRegistry, NamesThatNoSourceHas) {
  DataSourceRegistry* registry = DataSourceRegistry::instance();
  EXPECT_EQ(registry->find(DataSourceNames::kCurrentBrush), nullptr);
  EXPECT_EQ(registry->find(DataSourceNames::kCurrentPaperColor), nullptr);
  EXPECT_EQ(registry->find(""), nullptr);
}

TEST(DataSourceRegistry, NameConstants) {
  namespace N = DataSourceNames;
  namespace R = EventResponderNames;
  EXPECT_EQ(N::kBrushTrackerDataSource, "brush-tracker-source");
  // The text cannot be derived from the identifier, here even in word order, so the literals are
  // compared directly.
  EXPECT_EQ(N::kCurrentGradienFill, "current-fill-gradient");
  EXPECT_EQ(N::kJPEGFileTypeSelected, "JPEG-file-type-selected");
  EXPECT_EQ(N::kSketchbookPagesThumbnailSource, "sketchbook-thumbnails-image-source");
  EXPECT_EQ(N::kShowHidePanelsToolTip, "show-hide-panels-tooltip");
  EXPECT_EQ(kEventResponderTag, "event-responder:");
  EXPECT_EQ(R::kCurrentColorClickEvent, "current-color-click");
  EXPECT_EQ(R::kNewSketchbookChangeLocationClickEvent, "onSketchbookSaveLocation");
  EXPECT_EQ(R::kSelectLayerEvent, "onSelectLayer");
  EXPECT_EQ(R::kAutopaintingPresetClickEvent, "autopainting-preset-click");
}

TEST(DataSourceRegistry, InitializeVisitsNamesInByteOrderAndLaterSourcesAtOnce) {
  std::vector<std::string> journal;
  {
    // The recorders are built in an order that differs from the sorted one, so the result cannot
    // come from the order of registration.
    InitRecorder lower("test-init-alpha", &journal);
    InitRecorder upper("Test-init-Zulu", &journal);
    InitRecorder middle("test-init-Mike", &journal);
    journal.clear();  // the registry may already be initialised by an earlier test
    DataSourceRegistry::instance()->initialize();
    std::vector<std::string> ours;
    for (const std::string& name : journal)
      if (name.find("nit-") != std::string::npos) ours.push_back(name);
    // Capital letters sort before lower-case ones.
    EXPECT_EQ(ours, (std::vector<std::string>{"Test-init-Zulu", "test-init-Mike", "test-init-alpha"}));
    EXPECT_TRUE(DataSourceRegistry::instance()->isInitialized());

    journal.clear();
    // The registry is initialised by now, so construction alone leads to initialize(). The older
    // sources are not visited again, which is why the journal holds one name.
    InitRecorder late("test-init-late", &journal);
    EXPECT_EQ(journal, std::vector<std::string>{"test-init-late"});

    // Each start-up initialises again.
    journal.clear();
    DataSourceRegistry::instance()->initialize();
    // The journal holds the other recorders as well, so only this name is counted: a repeated
    // initialize() visits it again, but once.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "test-init-alpha"), 1);
  }
  EXPECT_EQ(DataSourceRegistry::instance()->find("test-init-alpha"), nullptr);
}

TEST(DataSourceRegistry, PersistentSourceWithoutStoredValueKeepsItsDefault) {
  // With the registry initialised beforehand, the source below is initialised while it is
  // constructed, so its value is read after that step.
  DataSourceRegistry::instance()->initialize();
  DataSource<bool> source("test-persistent-flag", true, true);
  EXPECT_TRUE(source.getValue());
  EXPECT_FALSE(DataSourceSerializer::Validate());
}

TEST(DataSourceRegistry, TheEndOfAnEarlierSourceKeepsALaterOneUnderTheSameName) {
  DataSourceRegistry* registry = DataSourceRegistry::instance();
  // The unique_ptr lets the first source end while the second, which took over the name, is still
  // alive.
  auto first = std::make_unique<DataSource<SInt32>>("test-shared-name", 1, false);
  DataSource<SInt32> second("test-shared-name", 2, false);
  EXPECT_EQ(registry->find("test-shared-name"), static_cast<IDataSource*>(&second));
  first.reset();
  // Removal has to compare the source and not only the name: by name alone, the end of first would
  // drop the entry that now belongs to second.
  EXPECT_EQ(registry->find("test-shared-name"), static_cast<IDataSource*>(&second));
}

TEST(DataSourceRegistry, RemovalOfUnknownOrUnnamedSourcesChangesNothing) {
  DataSourceRegistry* registry = DataSourceRegistry::instance();
  DataSource<bool> registered("test-remove-keep", false, false);
  DataSource<bool> unnamed(false);
  // Neither of these two calls has an entry to remove: a source built without a name is not
  // registered, and null is accepted.
  registry->remove(&unnamed);
  registry->remove(nullptr);
  std::vector<std::string> journal;
  InitRecorder stranger("test-remove-stranger", &journal);
  registry->remove(&stranger);
  // The call before this one removed the entry, so this one finds nothing; the destructor then
  // makes a third call.
  registry->remove(&stranger);
  EXPECT_EQ(registry->find("test-remove-keep"), static_cast<IDataSource*>(&registered));
}

class CountingInitializer : public GeneralInitializer {
 public:
  void OnInitialize() const override { ++runs; }
  // Mutable because OnInitialize() is const.
  mutable int runs = 0;
};

TEST(DataSourceRegistry, GeneralInitializersAreListedButNotRunAtStartUp) {
  CountingInitializer initializer;
  const std::size_t before = GeneralInitializer::getList().size();
  GeneralInitializer::Add(&initializer);
  ASSERT_EQ(GeneralInitializer::getList().size(), before + 1);
  EXPECT_EQ(GeneralInitializer::getList().back(), &initializer);
  DataSourceRegistry::instance()->initialize();
  EXPECT_EQ(initializer.runs, 0);
  // The list holds a pointer to a local object, so it has to leave before the test returns.
  // pop_back() takes the right one because back() was just found to be it.
  GeneralInitializer::getList().pop_back();
}

}  // namespace
