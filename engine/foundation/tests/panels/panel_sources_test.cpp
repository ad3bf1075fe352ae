// The sketchbook shell, the preferences dialog settings and the texture preview list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/panels/prefs_dialog_data.h"
#include "engine/foundation/panels/sketchbook.h"
#include "engine/foundation/panels/texture_previews.h"
#include "engine/foundation/services/features.h"

namespace DB = Ombrix::Tinvolo::DataBinding;
using Ombrix::Tinvolo::Sketcher::Sketchbook;
using Ombrix::Tinvolo::Utility::NativePicturePromise;
using PromiseList = std::vector<NativePicturePromise>;

namespace {

// Gives nullptr when no living source is registered under the name, which the tests use to show
// that a source is absent.
DB::IDataSource* FindSource(const std::string& name) { return DB::DataSourceRegistry::instance()->find(name); }

TEST(Sketchbook, OnlyThePageCountSourceExistsWhileTheFeatureIsOff) {
  EXPECT_FALSE(Ombrix::Tinvolo::Feature::Enabled("Sketchbook"));
  // The cast makes both sides pointers to the same base class before they are compared.
  EXPECT_EQ(FindSource("more-than-one-sketchbook-page"), static_cast<DB::IDataSource*>(&sMoreThanOnePage));
  EXPECT_FALSE(sMoreThanOnePage.getValue());
  EXPECT_EQ(FindSource("sketchbook-thumbnails-image-source"), nullptr);
  EXPECT_EQ(FindSource("current-sketchbook-page"), nullptr);
}

TEST(Sketchbook, StorageAnswersNothing) {
  Sketchbook book(false);
  EXPECT_EQ(std::string(book.getFreePageName().GetUTF8()), "0");
  // Asked twice because a free name might be expected to advance; here it stays at 0.
  EXPECT_EQ(std::string(book.getFreePageName().GetUTF8()), "0");
  EXPECT_EQ(book.createPicture(L"page"), nullptr);
  EXPECT_EQ(book.retrievePicture(L"page"), nullptr);
  EXPECT_EQ(book.getReadableString(L"page"), L"");
  EXPECT_EQ(book.getPageName(TKdStringUTF8("page")), L"");
  EXPECT_EQ(getSketchPadExtension(), L"");
  EXPECT_EQ(book.location, L"");
  EXPECT_FALSE(book.saveSketchbook());
  EXPECT_FALSE(book.loadSketchbook());
  EXPECT_FALSE(book.saveBookToLocation(L"/tmp/book"));
  EXPECT_FALSE(book.validatePath(L"/tmp/book"));
  EXPECT_FALSE(book.writePreview(nullptr, TKdStringUTF8("page"), true));
  EXPECT_EQ(book.readPage(TKdStringUTF8("page")), nullptr);
  EXPECT_EQ(book.allocatePageByIndex(3), nullptr);
  EXPECT_EQ(book.getBookName(), L"");
  EXPECT_EQ(book.getBookURL(), L"");
  EXPECT_TRUE(Sketchbook::initInstance(1));
  EXPECT_TRUE(book.pages.getValue().empty());
}

TEST(Sketchbook, ListBindingFollowsTheThumbnailSourceWhenItExists) {
  {
    Sketchbook book(false);
    // The binding looks for its source by name when the book is built, and finds none here.
    EXPECT_EQ(book.listBinding.boundDataSource(), nullptr);
  }
  // The source must exist before the book is constructed, or the binding stays unbound as above.
  // Declared first, it is also destroyed last, so the binding never outlives what it listens to.
  DB::DataSource<PromiseList> thumbnails(DB::DataSourceNames::kSketchbookPagesThumbnailSource, PromiseList(), false);
  Sketchbook book(false);
  EXPECT_TRUE(thumbnails.isChangeListener(&book.listBinding));
  // The binding reaches its book through this back pointer, so it must refer to the object that
  // contains it.
  EXPECT_EQ(book.listBinding.book, &book);
  thumbnails.notify();  // saving does nothing
}

TEST(PrefsDialogData, GlobalsKeepTheirFirstValuesAndTheStartUpObjectIsNeverRun) {
  // These are static values shared by the whole program. The expectations hold only while any
  // other test that changes them puts them back.
  EXPECT_EQ(PreferencesData::mgAtLaunch, 1);
  EXPECT_TRUE(PreferencesData::mgUpdates);
  EXPECT_FALSE(PreferencesData::mgShowScrollbars);
  EXPECT_EQ(PreferencesData::mgBrushCursor, 0);
  EXPECT_EQ(PreferencesData::mgMacMailClient, 0);
  const auto& list = DB::GeneralInitializer::getList();
  // The start-up object adds itself to the initialiser list, but being listed does not run it. The
  // missing source below confirms that.
  EXPECT_NE(std::find(list.begin(), list.end(), &gPrefsDialogFireUp), list.end());
  EXPECT_EQ(FindSource("Dialog-Prefs-AtLaunch"), nullptr);
}

TEST(PrefsDialogData, BindsEachPersistentSourceToItsGlobal) {
  {
    // Constructing the object creates the sources and ties each to its global, so all five names
    // can be looked up only during its lifetime.
    PrefsDialogData data;
    EXPECT_TRUE(data.atLaunch.isPersistent());
    EXPECT_TRUE(data.updates.isPersistent());
    EXPECT_EQ(data.atLaunch.getValue(), 1);
    EXPECT_TRUE(data.updates.getValue());
    EXPECT_EQ(data.showScrollsBinding.dataSourceName(), "Dialog-Prefs-ShowScrolls");
    EXPECT_EQ(data.atLaunchBinding.dataSourceName(), "Dialog-Prefs-AtLaunch");
    EXPECT_EQ(data.cursorBinding.dataSourceName(), "Dialog-Prefs-Cursor");
    EXPECT_EQ(data.mailClientBinding.dataSourceName(), "Dialog-Prefs-Mac-Client");
    EXPECT_EQ(data.updatesBinding.dataSourceName(), "Dialog-Prefs-Update");

    // Assigning to a source notifies its binding, which writes the global. Every new value differs
    // from the current one, for example 3 against 0 and false against true, so a binding that is
    // missing or tied to the wrong global shows up.
    data.cursor = 3;
    data.showScrolls = true;
    data.updates = false;
    data.atLaunch = 2;
    data.mailClient = 1;
    EXPECT_EQ(PreferencesData::mgBrushCursor, 3);
    EXPECT_TRUE(PreferencesData::mgShowScrollbars);
    EXPECT_FALSE(PreferencesData::mgUpdates);
    EXPECT_EQ(PreferencesData::mgAtLaunch, 2);
    EXPECT_EQ(PreferencesData::mgMacMailClient, 1);
  }
  // The globals keep their last values once the sources are gone.
  EXPECT_EQ(PreferencesData::mgBrushCursor, 3);
  // The source leaves the registry when its owner is destroyed, while the static global stays.
  EXPECT_EQ(FindSource("Dialog-Prefs-Cursor"), nullptr);

  // The AtLaunch default is the global's value at construction.
  {
    PrefsDialogData data;
    // The value is 2, left by the first block, which shows that the default is read from the
    // global and is not a fixed 1.
    EXPECT_EQ(data.atLaunch.getValue(), 2);
  }
  // Puts the starting values back, since the globals outlive this test and the test above expects
  // them whatever order the tests run in.
  PreferencesData::mgShowScrollbars = false;
  PreferencesData::mgAtLaunch = 1;
  PreferencesData::mgUpdates = true;
  PreferencesData::mgBrushCursor = 0;
  PreferencesData::mgMacMailClient = 0;
}

TEST(AppliedTexturePreviews, PublishesAnEmptyListAndMakesNoPreview) {
  AppliedTexturePreviews* previews = AppliedTexturePreviews::getInstance();
  EXPECT_EQ(AppliedTexturePreviews::getInstance(), previews);
  // The registry hands out the untyped interface, so the cast is needed to read the list. It gives
  // null if the source holds another type, hence the ASSERT before it is used.
  auto* source = dynamic_cast<DB::TypedDataSource<PromiseList>*>(FindSource("texture-image-source"));
  ASSERT_NE(source, nullptr);
  // The published source is the member of the single instance itself, not a copy of it.
  EXPECT_EQ(source, &previews->textures);
  EXPECT_TRUE(source->getValue().empty());
  EXPECT_FALSE(previews->textures.isPersistent());
  EXPECT_EQ(previews->create_applied_texture_previews(), 0);
  EXPECT_EQ(previews->createPicture(L"Basic Paper"), nullptr);
  // The name splits at the underscore into category and key. When the table lacks the text, the
  // key alone comes back between tildes as a visible marker.
  EXPECT_EQ(previews->getReadableString(L"NoSuchCategory_NoSuchKey"), L"~NoSuchKey~");
}

}  // namespace
