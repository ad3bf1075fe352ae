// The layers list: rebuilding from the main canvas, the current layer, visibility and the refresh tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/databinding/event_responders.h"
#include "engine/panels/layers_palette.h"
#include "engine/picture/model/picture_model.h"

namespace DB = Ombrix::Tinvolo::DataBinding;

namespace {

// Counts notifications. The tests register it after the setup they want to leave out and expect it
// to start from zero, so the count covers only what happens later.
class Counter : public DB::IDataListener {
 public:
  void onSourceChanged(const DB::IDataSource*) override { ++count; }
  int count = 0;
};

// Runs each test on a fresh canvas but on the one shared panel, so the flags are reset by hand
// before each test. The thumbs map and currentLayer are not reset here; a test that reads them
// calls Initialize first.
class LayersPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    panel = Layers::getInstance();
    panel->dirty = false;
    panel->suspended = false;
    panel->enabled = true;
    doc = new canvas();
    doc->name = "Canvas";
    canvas::main_buffer = doc;
  }
  void TearDown() override {
    // The global pointer is cleared before the canvas is deleted, so it never points at freed
    // memory.
    canvas::main_buffer = nullptr;
    delete doc;
    // The list names layers that are gone now.
    panel->thumbnails->clear();
  }

  // Appends a new item to the group's child list.
  template <class T>
  static T* Add(cruiser_group* parent, const char* name, SInt16 kind = kKindPixelLayer) {
    // The kind is a plain field that the C++ type does not set here, so callers adding a group or
    // a shape must pass the matching kind themselves.
    T* item = new T();
    item->name = name;
    item->kind = kind;
    // The list is circular with children as its head, so children.prev is the last item, and
    // inserting there keeps list order equal to the order of the Add calls.
    insqueue(parent->children.prev, &item->link);
    return item;
  }

  std::vector<std::wstring> Keys() const {
    std::vector<std::wstring> keys;
    for (const auto& p : panel->thumbnails.getValue()) keys.push_back(p.getKey());
    return keys;
  }
  std::string Current() const { return std::string(panel->currentLayer.getValue().GetUTF8()); }

  Layers* panel = nullptr;
  canvas* doc = nullptr;
};

// The responders and sources are compared by address: the registries must hand out the panel's own
// members, not copies. The casts give the base pointer type that find is compared with.
TEST_F(LayersPanel, RegistersItsSourcesAndResponders) {
  EXPECT_EQ(DB::DataSourceRegistry::instance()->find("layers-thumbnail-source"),
            static_cast<DB::IDataSource*>(&panel->thumbnails));
  EXPECT_EQ(DB::DataSourceRegistry::instance()->find("current-layer"),
            static_cast<DB::IDataSource*>(&panel->currentLayer));
  EXPECT_EQ(DB::EventResponderRegistry::instance()->find("onSelectLayer"), &panel->selectLayerResponder);
  EXPECT_EQ(DB::EventResponderRegistry::instance()->find("visibility-badge-click"), &panel->visibilityResponder);
  EXPECT_FALSE(panel->thumbnails.isPersistent());
  EXPECT_EQ(Layers::getInstance(), panel);
}

TEST_F(LayersPanel, WithoutMainCanvasOrWhileDisabledNothingChanges) {
  // The marker would vanish in a rebuild, so finding it alone at the end proves that neither call
  // touched the list.
  panel->thumbnails->push_back(Ombrix::Tinvolo::Utility::NativePicturePromise(L"marker", panel));
  Counter counter;
  panel->thumbnails.registerForChangeNotifications(&counter, false);
  canvas::main_buffer = nullptr;
  panel->Initialize();
  // The canvas is put back so that the second call can be stopped only by the enabled flag.
  canvas::main_buffer = doc;
  panel->enabled = false;
  panel->Initialize();
  EXPECT_EQ(Keys(), std::vector<std::wstring>{L"marker"});
  EXPECT_EQ(counter.count, 0);
}

TEST_F(LayersPanel, CanvasThenFloatersInListOrderAndTheLastSelectedIsCurrent) {
  layer* first = Add<layer>(doc, "Layer 1");
  layer* second = Add<layer>(doc, "Layer 2");
  second->attributes |= kCruiserHidden;
  Counter counter;
  panel->thumbnails.registerForChangeNotifications(&counter, false);

  panel->Initialize();
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"Canvas", L"Layer 1", L"Layer 2"}));
  // Three entries go in but one notification comes out: listeners hear of the finished list, not
  // of each promise.
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(Current(), "Canvas");  // nothing selected
  // An assertion that ends the test, because at() below throws when a key is missing.
  ASSERT_EQ(panel->thumbs.size(), 3u);
  EXPECT_EQ(panel->thumbs.at(L"Layer 1").layer, first);
  EXPECT_TRUE(panel->thumbs.at(L"Layer 1").visible->getValue());
  EXPECT_FALSE(panel->thumbs.at(L"Layer 2").visible->getValue());  // hidden
  for (const auto& p : panel->thumbnails.getValue()) EXPECT_EQ(p.getKeeper(), panel);

  // With both selected, the later one in list order wins, so the answer is "Layer 2" and not the
  // first match.
  first->selected = 1;
  second->selected = 1;
  panel->Initialize();
  EXPECT_EQ(Current(), "Layer 2");
  EXPECT_EQ(panel->thumbnails.getValue().size(), 3u);  // rebuilt, not appended
}

TEST_F(LayersPanel, GroupsAreListedAndOnlyOpenGroupsAreSearchedForSelection) {
  cruiser_group* group = Add<cruiser_group>(doc, "Group", kKindGroup);
  layer* inner = Add<layer>(group, "Inner");
  Add<layer>(doc, "Top");
  inner->selected = 1;

  panel->Initialize();
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"Canvas", L"Group", L"Inner", L"Top"}));
  EXPECT_EQ(Current(), "Canvas");  // a closed group is not entered

  // Opening the group changes only the search for the current layer; "Inner" was already listed
  // while the group was closed.
  group->open = 1;
  panel->Initialize();
  EXPECT_EQ(Current(), "Inner");

  // A selected picture layer makes everything inside it count.
  inner->selected = 0;
  // "Top" was added to the canvas last, so it is the last child, and the cast back to layer
  // matches the type it was created with.
  layer* top = static_cast<layer*>(last_in<cruiser>(&doc->children));
  Add<shape>(top, "Shape inside", kKindShape);
  // The shape itself stays unselected. It counts through its parent and comes after it in the
  // walk, so it replaces "Top" as the current layer.
  top->selected = 1;
  panel->Initialize();
  EXPECT_EQ(Keys().back(), L"Shape inside");
  EXPECT_EQ(Current(), "Shape inside");
}

TEST_F(LayersPanel, EqualNamesShareOneEntryButGetOnePromiseEach) {
  Add<layer>(doc, "Twin");
  layer* later = Add<layer>(doc, "Twin");
  panel->Initialize();
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"Canvas", L"Twin", L"Twin"}));
  // The map is keyed by name, so the second "Twin" overwrites the first: "Canvas" and "Twin" make
  // two entries against three promises.
  EXPECT_EQ(panel->thumbs.size(), 2u);
  EXPECT_EQ(panel->thumbs.at(L"Twin").layer, later);
}

TEST_F(LayersPanel, SelectingALayerNotifiesOnlyOnChange) {
  layer* item = Add<layer>(doc, "Paint");
  panel->Initialize();
  Counter counter;
  panel->currentLayer.registerForChangeNotifications(&counter, false);
  SetSelectedLayer(item);
  EXPECT_EQ(Current(), "Paint");
  // The value is already "Paint", so this second call must add nothing to the count of 1.
  SetSelectedLayer(item);
  EXPECT_EQ(counter.count, 1);
}

TEST_F(LayersPanel, TickRefreshesOnlyStaleThumbnails) {
  Add<layer>(doc, "Layer 1");
  panel->Initialize();
  Counter counter;
  panel->thumbnails.registerForChangeNotifications(&counter, false);

  panel->Tick();  // not stale
  EXPECT_EQ(counter.count, 0);

  // Only marks the list stale; the zero count checked after the suspended tick shows that
  // listeners are not told yet.
  panel->UpdateLayerThumb(*doc);
  EXPECT_TRUE(panel->dirty);
  panel->suspended = true;
  panel->Tick();
  EXPECT_EQ(counter.count, 0);
  // A suspended tick must leave the flag up, or the refresh would be lost instead of delayed.
  EXPECT_TRUE(panel->dirty);

  panel->suspended = false;
  panel->Tick();
  EXPECT_EQ(counter.count, 1);
  EXPECT_FALSE(panel->dirty);
}

TEST_F(LayersPanel, MakesNoThumbnailAndReadsKeysFromTheStringTable) {
  EXPECT_EQ(panel->createPicture(L"Canvas"), nullptr);
  // A missing entry comes back as the part after the underscore between tildes, which keeps the
  // missing key visible.
  EXPECT_EQ(panel->getReadableString(L"NoSuchCategory_NoSuchKey"), L"~NoSuchKey~");
}

}  // namespace
