// The variant catalogue, the brush selectors, the brush-class factory and the interface refresh, over a
// temporary brush tree.
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/brush_test_support.h"
#include "engine/brush/tests/catalogue_fixture.h"
#include "engine/brush/tests/pen_test_support.h"
#include "engine/brushes/brush_factory.h"

#include "engine/brush/catalogue/captured_dabs.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/category_data.h"
#include "engine/brush/interface/interface_refresh.h"
#include "engine/brush/selectors/brush_selectors.h"
#include "engine/brushes/spatter/spatter_brush.h"
#include "engine/foundation/databinding/static_sources.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The application's allocator: zeroed blocks released when the test ends, as after a painting.
std::vector<void*>& AppBlocks() {
  // A function-local static is built on first use, so the allocator, TearDown and the tests that
  // count blocks share one list whatever the order of calls.
  static std::vector<void*> blocks;
  return blocks;
}
// Only successful allocations are recorded, and nothing leaves the list before TearDown. Within a
// test its size therefore tells how many blocks were handed out through the hook.
void* AppAllocate(SInt32 size) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p != nullptr) AppBlocks().push_back(p);
  return p;
}

// Reads a Pascal string: byte 0 is the length and the characters follow, so "\005ALPHA" gives
// "ALPHA". A null pointer becomes "<null>", which lets a test tell it from an empty string.
std::string text(unsigned char const* p) { return p == nullptr ? "<null>" : std::string(reinterpret_cast<char const*>(p + 1), p[0]); }

// A brush file: the required-only document as a circular brush of the given radius and dab type.
std::string BrushFile(std::string const& radius, std::string const& dab_type = "Circular") {
  // Each step replaces one value in the XML text and hands the result to the next. Numbers stay
  // strings, so "7.5" reaches the brush reader exactly as written.
  std::string xml = brush_test::WithValue(brush_test::RequiredOnly(), "dab-type", dab_type);
  xml = brush_test::WithValue(xml, "radius", radius);
  return brush_test::WithValue(xml, "min-radius-fraction", "1");
}

// Gives each test an empty brush tree of its own. A variant whose file the test does not write is
// still in the catalogue but cannot be read, and several tests depend on that.
class CatalogueTest : public brush_test::CatalogueFixture {
 protected:
  void SetUp() override {
    brush_test::CatalogueFixture::SetUp();
    // The hook is in place before the test body runs, so every block the engine asks the
    // application for is recorded and can be freed afterwards.
    dozovAllocateMemoryFromApp = &AppAllocate;
    // The process id keeps test processes that run at the same time out of each other's tree; the
    // removal below clears what an earlier process with the same id may have left.
    root_ = fs::path(::testing::TempDir()) / ("brush_tree_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    platform::SetMainBundlePath(root_.string());
  }
  void TearDown() override {
    platform::SetMainBundlePath("");
    fs::remove_all(root_);
    // The hook is cleared before the blocks are freed, so no new block can join the list during
    // the release. Emptying the list afterwards keeps the next test from freeing the same pointers
    // again.
    dozovAllocateMemoryFromApp = nullptr;
    for (void* p : AppBlocks()) std::free(p);
    AppBlocks().clear();
    brush_test::CatalogueFixture::TearDown();
  }
  // Uses the layout that variant_file_path produces: the category as a directory and the file
  // named "c_" plus the variant key. An existing directory is no error, so one category can take
  // several files.
  void Write(std::string const& category, std::string const& variant, std::string const& xml) {
    const fs::path dir = root_ / "Default.bundle/Brushes/Tinvolo Brushes" / category;
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the engine reads it.
    std::ofstream(dir / ("c_" + variant + ".xml"), std::ios::binary) << xml;
  }
  fs::path root_;
};

TEST_F(CatalogueTest, GotoBrushByKeyReadsThePaintingCopyMakesTheCategoryCurrentAndBuildsThePens) {
  Write("AutoPainting Brushes", "Camel Oil Cloner", BrushFile("3"));
  Write("AutoPainting Brushes", "Smeary Round", BrushFile("7.5"));
  // Only two of the eleven variants have files here. The index checked below is still 8, because
  // positions come from the catalogue and not from what is on disk.
  EXPECT_TRUE(goto_brush_by_key("AutoPainting Brushes", "Smeary Round"));
  EXPECT_EQ(text(CurrentBrushSelection::getCategoryKey()), "AutoPainting Brushes");
  EXPECT_EQ(text(CurrentBrushSelection::getCategoryDisplayName()), "");  // the category list is empty
  EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Smeary Round");
  EXPECT_NEAR(engine_bdef().radius, 7.5f, 1e-3);
  // Byte order: "Smeary Round" is the 8th of the 11 variants.
  EXPECT_EQ(variant_index, 8);
  // The selector's accessor counts from 1 as the variant_index global does; the selector's own
  // GetKey, used in a later test, counts from 0.
  EXPECT_EQ(get_selected_variant_index(), 8);
  EXPECT_NE(pen_vector, nullptr);
  EXPECT_EQ(text(CVariantLabel::getInstance()->variant_display_name), "Smeary Round");
}

TEST_F(CatalogueTest, UnknownOrMissingKeysFallBackOrChangeNothing) {
  Write("AutoPainting Brushes", "Camel Oil Cloner", BrushFile("3"));
  Write("AutoPainting Brushes", "Smeary Round", BrushFile("7.5"));
  // Not in the list: the first variant is installed and the answer is false.
  EXPECT_FALSE(goto_brush_by_key("AutoPainting Brushes", "smeary round"));
  // The requested key differs from a real one only in letter case, so this also shows that lookup
  // compares bytes exactly. The radius of 3 proves that the fallback's file was really read.
  EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Camel Oil Cloner");
  EXPECT_NEAR(engine_bdef().radius, 3.0f, 1e-3);
  // An empty category key changes nothing.
  EXPECT_FALSE(goto_brush_by_key("", "Smeary Round"));
  EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Camel Oil Cloner");
  // Out-of-range indexes are refused.
  EXPECT_FALSE(install_current_variant(0));
  // Variant indexes run from 1 to 11 in this category, so 0 and 12 are the nearest values outside
  // the range.
  EXPECT_FALSE(install_current_variant(12));
  // Room for the longest Pascal string: one length byte and 255 characters.
  unsigned char key[256];
  // The call answers true even for an index past the end and reports the miss as an empty key, so
  // a caller has to look at the length byte and not at the result alone.
  EXPECT_TRUE(get_brush_variant_key(12, key));
  EXPECT_EQ(key[0], 0);
}

// A failed request normally falls back to the first variant, Camel Oil Cloner. Its file is left
// out on purpose, so the fallback fails as well and the earlier state has to survive both
// attempts.
TEST_F(CatalogueTest, AVariantThatFailsLeavesBrushSelectionAndIndexAsTheyWere) {
  Write("AutoPainting Brushes", "Smeary Round", BrushFile("7.5"));
  Write("AutoPainting Brushes", "Soft Charcoal", "<tinvolo-brush-definition>");  // does not read
  // Captured, but no compiled-in picture belongs to this variant.
  Write("AutoPainting Brushes", "Captured Bristle", BrushFile("9", "Captured"));
  ASSERT_TRUE(goto_brush_by_key("AutoPainting Brushes", "Smeary Round"));
  struct Case {
    char const* variant;
    SInt16 alert;  // stop alert raised; 0: none (the reader's own alert 540 is not a stop alert)
  };
  // Three different failures: a file that does not parse, a definition that reads but has no
  // picture to install, and a catalogued variant whose file was never written.
  for (Case c : {Case{"Soft Charcoal", 0}, Case{"Captured Bristle", 292}, Case{"New Simple Water", 0}}) {
    SCOPED_TRACE(c.variant);
    // The record is shared by all cases, so without this an alert from one case would be counted
    // in the next.
    brush_test::RecordedAlerts().clear();
    EXPECT_FALSE(goto_brush_by_key("AutoPainting Brushes", c.variant));
    // The first variant's file is missing too, so Smeary Round stays the brush.
    EXPECT_NEAR(engine_bdef().radius, 7.5f, 1e-3);
    EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Smeary Round");
    EXPECT_EQ(variant_index, 8);
    const bool alerted = std::any_of(brush_test::RecordedAlerts().begin(), brush_test::RecordedAlerts().end(),
                                     [&](auto const& a) { return a.second == c.alert; });
    EXPECT_EQ(alerted, c.alert != 0);
  }
}

TEST_F(CatalogueTest, CapturedVariantsInstallTheirCompiledInPictureOncePerPainting) {
  Write("AutoPainting Brushes", "Impressionist Cloner", BrushFile("12", "Captured"));
  Write("AutoPainting Brushes", "Square Grainy Pastel", BrushFile("20", "Captured"));
  struct Case {
    char const* variant;
    SInt16 side;
    UInt8 const* bytes;
  };
  for (Case c : {Case{"Impressionist Cloner", 48, brushImpressionistCloner()},
                 Case{"Square Grainy Pastel", 148, brushSquareGrainyPastle()}}) {
    SCOPED_TRACE(c.variant);
    ASSERT_TRUE(goto_brush_by_key("AutoPainting Brushes", c.variant));
    EXPECT_EQ(penpic_nrows, c.side);
    EXPECT_EQ(penpic_ncols, c.side);
    ASSERT_NE(pen_picture, nullptr);
    // Compares side * side bytes in one run, 48 * 48 = 2304 for the first case, so the installed
    // picture must hold its rows back to back with no padding.
    EXPECT_EQ(0, std::memcmp(*pen_picture, c.bytes, static_cast<size_t>(c.side * c.side)));
    // Rebuilding the variant reuses the painting's block.
    const size_t blocks = AppBlocks().size();
    // Changes the definition in memory, away from the 12 or 20 in the file, so that the rebuild
    // works on an edited brush.
    engine_bdef().radius = 14.0f;
    EXPECT_TRUE(build_current_variant(false));
    // The list never shrinks during a test, so an equal count means that the rebuild asked the
    // application for no memory.
    EXPECT_EQ(AppBlocks().size(), blocks);
  }
}

TEST_F(CatalogueTest, DefaultBrushesListsFifteenVariantsInByteOrder) {
  // Without a variant key the answer is the category selector's, which lists no category.
  EXPECT_FALSE(goto_brush_by_key("Default Brushes", nullptr));
  CVariantSelector* selector = CVariantSelector::getInstance();
  // An assertion rather than an expectation, because the loop below indexes the selector by
  // position and needs all fifteen cells.
  ASSERT_EQ(get_variant_count(), 15);
  const std::vector<std::string> expected = {"Linear-Angle-B", "Pattern Pen Transprnt", "airbrush", "confusion",
                                             "distortion",     "fairydust",             "feltpen",  "fire",
                                             "furrybrush",     "neonpen",               "pencil",   "smudge",
                                             "sponge",         "spraypaint",            "turbulence"};
  // In byte order capitals precede small letters, so "Linear-Angle-B" and "Pattern Pen Transprnt"
  // stand before "airbrush".
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text(selector->GetKey(i)), expected[i]);
  // No file could be read: nothing is installed and the index stays unset.
  EXPECT_EQ(text(selector->GetKey(15)), "");
  // Past the end the two accessors differ: GetKey gives an empty string that can be read, while
  // GetDisplayName gives null, which a caller must test before use.
  EXPECT_EQ(selector->GetDisplayName(15), nullptr);
}

TEST_F(CatalogueTest, TheCategoryDataFileChoosesTheVariantOfARebuild) {
  Write("AutoPainting Brushes", "Camel Oil Cloner", BrushFile("3"));
  Write("AutoPainting Brushes", "Opaque Acrylic", BrushFile("11"));
  // Writes the data file anew with the given key as the current variant. The key is first turned
  // into a Pascal string, the form passed to encode_category_key, and opening the stream drops the
  // previous contents.
  auto save = [&](std::string const& key) {
    unsigned char p[256];
    c2pstrcpy(p, key.c_str());
    std::ofstream(root_ / "Default.bundle/Brushes/Tinvolo Brushes/AutoPainting Brushes/CategoryData.xml")
        << "<tinvolo-brush-category-data><status-parameters current-variant=\"" << encode_category_key(p)
        << "\"/></tinvolo-brush-category-data>";
  };
  save("Opaque Acrylic");
  unsigned char key[256];
  // The octal length \024 is 20, the number of characters in "AutoPainting Brushes". An octal
  // escape ends after three digits, so the "A" that follows is not taken into it.
  unsigned char category[] = "\024AutoPainting Brushes";
  ASSERT_TRUE(open_category_data_file(category, key));
  EXPECT_EQ(text(key), "Opaque Acrylic");
  // False does not mean that nothing was installed: without a variant key the result comes from
  // the category selector, while the saved variant is selected and loaded all the same.
  EXPECT_FALSE(goto_brush_by_key("AutoPainting Brushes", nullptr));
  EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Opaque Acrylic");
  EXPECT_NEAR(engine_bdef().radius, 11.0f, 1e-3);
  // A saved key that is not in the list: a fresh rebuild keeps selection 0, the first variant.
  ClearSelectorCache();
  save("Gone Brush");
  EXPECT_FALSE(goto_brush_by_key("AutoPainting Brushes", nullptr));
  EXPECT_EQ(text(CurrentBrushSelection::getVariantKey()), "Camel Oil Cloner");
  // The data file of a category outside the catalogue is never opened.
  unsigned char outside[] = "\005../..";
  EXPECT_FALSE(open_category_data_file(outside, key));
}

// A path is made only when both keys are in the catalogue and hold no path syntax; otherwise the
// answer is an empty string, which callers must treat as a refusal.
TEST_F(CatalogueTest, PathsComeOnlyFromCataloguedSafeKeys) {
  EXPECT_EQ(variant_file_path("Erasers", "Hard Eraser"),
            root_.string() + "/Default.bundle/Brushes/Tinvolo Brushes/Erasers/c_Hard Eraser.xml");
  // Each pair breaks one rule. The explicit length 11 keeps the zero byte inside "Hard\0Eraser";
  // built from the literal alone, the string would end at "Hard".
  for (auto [category, variant] : std::vector<std::pair<std::string, std::string>>{
           {"Erasers", "../Hard Eraser"}, {"../Erasers", "Hard Eraser"}, {"Erasers", "Hard/Eraser"},
           {"Erasers", std::string("Hard\0Eraser", 11)}, {"Other", "Hard Eraser"}, {"Erasers", "hard eraser"}}) {
    EXPECT_EQ(variant_file_path(category, variant), "") << category << " / " << variant;
  }
  // Two dots in a row are refused even inside a name, as in "x..y", and so is the empty key.
  for (std::string bad : std::vector<std::string>{"a/b", "a\\b", "..", "x..y", std::string("a\0b", 3), std::string()}) {
    EXPECT_FALSE(brush_key_is_safe(bad));
  }
  // 15 + 38 + 20 bytes.
  const std::string key = CVariantWorkspacePath::Make("Tinvolo Brushes", "AutoPainting Brushes");
  // The parts are joined without separators around a fixed middle part of 38 bytes: 36 characters
  // and two braces.
  EXPECT_EQ(key, "Tinvolo Brushes{89400D24-F441-435a-8AE4-54BD2613A5BB}AutoPainting Brushes");
  EXPECT_EQ(key.size(), 73u);
}

TEST_F(CatalogueTest, DataSourcesNameAtMostOneKindOfBrush) {
  struct Case {
    SInt16 stroke_type;
    SInt32 dab_type;
    SInt16 source;
    SInt32 behavior;
    bool nozzle, grain, pattern;
  };
  // The first case also sets the grain flag, yet only the nozzle source may be true, so the image
  // hose takes precedence over grain. The last case shows that a rendered dab with a gradient
  // source belongs to none of the three.
  const Case cases[] = {
      {kStrokeImageHose, kDabCircular, 0, static_cast<SInt32>(kBehaviorGrain), true, false, false},
      {kStrokeSingle, kDabRendered, kSourcePattern, 0, false, false, true},
      {kStrokeSingle, kDabRendered, kSourceGradient, 0, false, false, false},
  };
  for (Case const& c : cases) {
    BrushDefinition& d = engine_bdef();
    d.stroke_type = c.stroke_type;
    d.dab_type = c.dab_type;
    d.brush_source = c.source;
    d.behavior_flags = c.behavior;
    update_brush_datasources();
    EXPECT_EQ(g_NozzleBrush.getValue(), c.nozzle);
    EXPECT_EQ(g_GrainBrush.getValue(), c.grain);
    EXPECT_EQ(g_PatternBrush.getValue(), c.pattern);
  }
}

TEST(SelectorDataCacheTest, TheSeventhKeyEvictsTheSmallestAndHitsAreFreshClones) {
  SelectorDataCache cache;
  // Builds a Pascal key for the cache calls. The length goes into one byte, so a key may have at
  // most 255 characters.
  auto pascal = [](std::string const& s) {
    std::vector<unsigned char> p(s.size() + 1);
    p[0] = static_cast<unsigned char>(s.size());
    std::copy(s.begin(), s.end(), p.begin() + 1);
    return p;
  };
  // The cell is of the derived type but held through a base pointer, so the cast near the end of
  // the test can show that a cached clone keeps its real type.
  std::vector<CDropDownListControl::CellInfo*> cells{new CVariantSelector::CVariantCellInfo()};
  cells[0]->key[0] = 1;
  cells[0]->key[1] = 'k';
  // The empty key (the category selector's) is the smallest of all.
  cache.addToCache(nullptr, cells);
  // The temporary key buffer dies at the end of each call, so the cache has to keep its own copy
  // of the key.
  for (std::string key : {"f", "b", "e", "c", "d"}) cache.addToCache(pascal(key).data(), cells);
  // The empty key and "b" to "f" make six entries, which fills the cache; adding "a" then has to
  // push one out.
  ASSERT_EQ(cache.entries.size(), 6u);
  cache.addToCache(pascal("a").data(), cells);
  EXPECT_EQ(cache.entries.size(), 6u);
  EXPECT_EQ(cache.entries.count(""), 0u);
  std::vector<CDropDownListControl::CellInfo*> out;
  ASSERT_TRUE(cache.checkCache(pascal("a").data(), out));
  ASSERT_EQ(out.size(), 1u);
  // A different address shows that a hit returns a copy, so changing or releasing it leaves the
  // original cell alone.
  EXPECT_NE(out[0], cells[0]);
  EXPECT_EQ(text(out[0]->key), "k");
  EXPECT_NE(dynamic_cast<CVariantSelector::CVariantCellInfo*>(out[0]), nullptr);
  EXPECT_FALSE(cache.checkCache(pascal("z").data(), out));
  // The clones from the hit and the cells passed in are both still the test's to clear.
  ContainerUtility::clearContainer(out);
  ContainerUtility::clearContainer(cells);
}

TEST(DropDownListTest, SelectionLookupAndDisplayNames) {
  CDropDownListControl list(0);
  for (char const* k : {"Alpha", "beta"}) {
    auto* cell = new CBrushCellInfo();
    c2pstrcpy(cell->key, k);
    list.cells.push_back(cell);
  }
  // The count is a field separate from the vector, so code that pushes cells directly has to set
  // it as well.
  list.cell_count = 2;
  list.setName("beta", "Beta brush");
  unsigned char alpha_upper[] = "\005ALPHA";
  EXPECT_FALSE(list.SelectByKey(alpha_upper));  // letter case matters
  // All bits set means that nothing is selected; index 0 cannot serve for that because it is the
  // first cell.
  EXPECT_EQ(list.GetSelectedIndex(), 0xFFFFFFFFu);
  unsigned char beta[] = "\004beta";
  EXPECT_TRUE(list.SelectByKey(beta));
  EXPECT_EQ(text(list.GetSelectedDisplayName()), "Beta brush");
  EXPECT_EQ(text(list.GetDisplayName(0)), "Alpha");  // an empty display name shows the key
  // With two cells the valid indexes are 0 and 1. A refused index leaves the selection where it
  // was and does not clear it.
  EXPECT_FALSE(list.SelectByIndex(2));
  EXPECT_EQ(list.GetSelectedIndex(), 1u);
}

TEST_F(CatalogueTest, BrushObjectsAreMadeOncePerStartAndSelectorsOutliveTheCleanUp) {
  Write("AutoPainting Brushes", "Camel Oil Cloner", BrushFile("3"));
  goto_brush_by_key("AutoPainting Brushes", "Camel Oil Cloner");
  CVariantSelector* selector = CVariantSelector::getInstance();
  // Taken before the clean-up, to be compared at the end of the test after the brush objects have
  // been freed and made again.
  const UInt32 cells = selector->GetCellCount();
  CBrushFree();
  EXPECT_EQ(fBrushes, nullptr);
  EXPECT_EQ(fBrushGlobals, nullptr);
  CBrushInit();
  ASSERT_NE(fBrushes, nullptr);
  CBrush** first = fBrushes;
  CBrush* spatter = fBrushes[13];
  CBrushInit();  // refused: the objects stay
  // Both the array and one of its objects are compared, because a second start could keep the
  // array and still replace what it holds.
  EXPECT_EQ(fBrushes, first);
  EXPECT_EQ(fBrushes[13], spatter);
  // The factory table: type codes in order, and the class of each code.
  const char* classes = "BBSSARKPSBBKPSBBKPSLLD";
  // The position of a letter is the type code, and only the letter S is tied to a class: codes 2,
  // 3, 8, 13 and 18 must be CSpatterBrush and the rest must not.
  for (int code = 0; code < kBrushTypeCount; ++code) {
    ASSERT_NE(fBrushes[code], nullptr);
    EXPECT_EQ(fBrushes[code]->type, code);
    // All brush objects point to the same globals, so a change made there through one brush is
    // seen by the others.
    EXPECT_EQ(fBrushes[code]->globals, fBrushGlobals);
    EXPECT_EQ(dynamic_cast<CSpatterBrush*>(fBrushes[code]) != nullptr, classes[code] == 'S') << code;
  }
  EXPECT_EQ(fBrushGlobals->initialized, 1);
  EXPECT_NE(fBrushGlobals->random, nullptr);
  EXPECT_EQ(fBrushGlobals->current_brush, nullptr);
  EXPECT_TRUE(fBrushes[7]->IsBristleSpray());
  EXPECT_TRUE(fBrushes[20]->IsFlat());
  EXPECT_TRUE(fBrushes[12]->IsLiquidInkBristleBrush());
  EXPECT_FALSE(fBrushes[13]->IsLiquidInkBristleBrush());
  EXPECT_EQ(CVariantSelector::getInstance(), selector);
  EXPECT_EQ(selector->GetCellCount(), cells);
  EXPECT_TRUE(CBrushCategorySelector::valid());
}

// --- the interface refresh ----------------------------------------------------------------------------

struct Recorder {
  // Each map is keyed by control id and keeps the last value sent. An id that is missing was never
  // sent, which the dry-brush test relies on.
  std::map<SInt16, bool> enabled;
  std::map<SInt16, Fixed> fixed;
  std::map<SInt16, SInt16> shorts;
  // The callbacks in the table are lambdas without captures and cannot carry a recorder, so they
  // find the running test's one through this pointer.
  static Recorder* current;
};
Recorder* Recorder::current = nullptr;

// Two of the five callbacks do nothing because no test looks at their values. The last one takes
// the on/off flag before the id, unlike the others.
InterfaceUpdates const kRecording = {
    [](SInt16 id, SInt16 v, bool) { Recorder::current->shorts[id] = v; },
    [](SInt16 id, Fixed v, bool) { Recorder::current->fixed[id] = v; },
    [](SInt16, bool, bool) {},
    [](SInt16, bool) {},
    [](bool on, SInt16 id, bool) { Recorder::current->enabled[id] = on; },
};

class InterfaceRefreshTest : public brush_test::BrushEngineTest {
 protected:
  void SetUp() override {
    BrushEngineTest::SetUp();
    // Set before the table is registered, because the callbacks follow this pointer without
    // checking it.
    Recorder::current = &recorder;
    set_interface_updates(&kRecording);
    engine_bdef() = pen_test::RoundBrush(5.0f);
  }
  void TearDown() override {
    // The reverse of SetUp: the table is withdrawn first, so no callback can run once the pointer
    // is null.
    set_interface_updates(nullptr);
    Recorder::current = nullptr;
    BrushEngineTest::TearDown();
  }
  Recorder recorder;
};

TEST_F(InterfaceRefreshTest, ImageHoseEnablesTheRankControlsAndDisablesColourRadiusLogAndVariability) {
  engine_bdef().stroke_type = kStrokeImageHose;
  // A value that a plain reset to 0 or 1 would not reproduce, so finding 7 afterwards shows that
  // the refresh leaves the caller's setting intact.
  stop_update = 7;
  reset_interface();
  EXPECT_EQ(stop_update, 7);
  // The at() call throws for a missing id, so these lines also prove that the refresh sent a state
  // for each control.
  for (SInt16 id : {236, 237, 238, 239, 240, 241}) EXPECT_TRUE(recorder.enabled.at(id)) << id;
  for (SInt16 id : {160, 161, 82, 111}) EXPECT_FALSE(recorder.enabled.at(id)) << id;
  EXPECT_EQ(recorder.shorts.at(306), kStrokeImageHose);
}

TEST_F(InterfaceRefreshTest, ADryBrushSendsNoWaterValuesAndDisablesTheWetControls) {
  engine_bdef().wet = 0;
  reset_interface();
  // Leaving a value unsent is different from sending zero: these controls receive no number at
  // all, and the next line checks that they are disabled too.
  for (SInt16 id : {90, 76, 45, 46, 28, 20, 51, 27}) EXPECT_EQ(recorder.fixed.count(id), 0u) << id;
  for (SInt16 id : {90, 76, 45, 46, 28, 20, 51, 346, 347, 27, 25, 26}) EXPECT_FALSE(recorder.enabled.at(id)) << id;
  // The pen method sets the "wet" byte: the wet pen types make it 1.
  engine_bdef().pen_type = kPenGrainWetSubtractive;
  // The recorder is not cleared between the two refreshes. Control 90 had no value after the
  // first, so the one found below comes from this call.
  reset_interface();
  ASSERT_EQ(engine_bdef().wet, 1);
  EXPECT_EQ(recorder.fixed.count(90), 1u);
  EXPECT_TRUE(recorder.enabled.at(346));
}

TEST_F(InterfaceRefreshTest, ValueProceduresAreZeroBased) {
  BrushDefinition& d = engine_bdef();
  // The value is the mask minus 1, but a mask of 0 gives 0 and not -1.
  for (auto [mask, expected] : std::vector<std::pair<SInt16, SInt16>>{{3, 2}, {2, 1}, {1, 0}, {0, 0}}) {
    d.z_drawing_mask = mask;
    EXPECT_EQ(draw_to_valueproc(), expected) << mask;
  }
  d.radius_animator = 0;
  // Here 0 is not held at zero as it is for the drawing mask: 0 - 1 = -1 is passed on.
  EXPECT_EQ(radius_valueproc(), -1);
  d.volume_animator = 4;
  EXPECT_EQ(volume_valueproc(), 3);
  // A digital oil brush with "oil-profile" 9: 9 - 8 = 1 on the oil control, 7 (not used) on the profile.
  d.dab_type = kDabDigitalOilTool;
  d.oil_profile = 9;
  EXPECT_EQ(get_oil_profile_value(), 1);
  EXPECT_EQ(get_profile_value(), 7);
  d.oil_profile = 5;  // 5 - 1
  // The two profile controls exclude each other: 5 belongs to the ordinary one, so the oil control
  // now answers 7.
  EXPECT_EQ(get_profile_value(), 4);
  EXPECT_EQ(get_oil_profile_value(), 7);
  // A dab shape of the engine: its own "profile" - 1; a single-pixel dab has no profile (7).
  d.dab_type = kDabCircular;
  d.profile = 3;
  EXPECT_EQ(get_profile_value(), 2);
  d.dab_type = kDabSinglePixel;
  // The definition still holds profile 3 from above, so the dab type alone decides this answer.
  EXPECT_EQ(get_profile_value(), 7);
}

// Looks at the captured pictures: written as PNG beside the test's temporary files.
TEST(CapturedDabTest, StampsAreRoundBristleAndSquarePastelWithEmptyCorners) {
  struct Case {
    char const* name;
    UInt8 const* bytes;
    int side;
  };
  for (Case c : {Case{"impressionist_cloner", brushImpressionistCloner(), kImpressionistClonerSize},
                 Case{"square_grainy_pastel", brushSquareGrainyPastle(), kSquareGrainyPastelSize}}) {
    SCOPED_TRACE(c.name);
    const int n = c.side;
    EXPECT_EQ(c.bytes[0], 0);
    EXPECT_EQ(c.bytes[n * n - 1], 0);
    int full = 0, empty = 0, partial = 0;
    // All three counters are ints, so the conditional expression yields the chosen variable itself
    // and can be incremented. Bytes from 1 to 199 count as partial.
    for (int i = 0; i < n * n; ++i) (c.bytes[i] == 0 ? empty : c.bytes[i] >= 200 ? full : partial)++;
    // The limits grow with the area. For a side of 48 there are 2304 bytes, so more than 115 must
    // be full, more than 230 partial and more than 230 empty.
    EXPECT_GT(full, n * n / 20);
    EXPECT_GT(partial, n * n / 10);  // textured, not a flat disc or square
    EXPECT_GT(empty, n * n / 10);
    platform::PixelBuffer buffer(n * 4, n * 4);
    // Enlarges each stamp byte to a 4 by 4 block and inverts it into grey: 0 becomes white
    // 0xFFFFFF, 200 becomes 55 in each channel, 0x373737, and 255 becomes black.
    for (int y = 0; y < n * 4; ++y)
      for (int x = 0; x < n * 4; ++x) buffer.Row(y)[x] = 0x010101u * (255u - c.bytes[(y / 4) * n + x / 4]);
    platform::WritePngFile(platform::Image(std::move(buffer)), fixture::TestOutputPath(std::string(c.name) + ".png"));
  }
}

}  // namespace
