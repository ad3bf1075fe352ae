// The painting-style editor: the fields show the styles' values, parse what is typed, keep edits across
// style switches, and reach the shared values on Save only.
#include "app/slideshow/autotinvolo_style_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/tests/panel_test_support.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using platform::ui::Point;  // not the engine's, which a neighbour in a unity batch may bring
using testing::PanelScreen;

// Each test gets its own screen and a new editor built over the global cache. The editor works on
// a private copy of the style settings, so the tests compare two places: what the fields or
// `tinvoloStyleSettings()` hold, and what `shared()` holds after Save.
class StyleEditorTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    cache = &Cache::cache();
    screen = std::make_unique<PanelScreen>();
    screen->showPainting();
    editor = std::make_shared<AutotinvoloStyleController>(*cache);
    View& panel = editor->view();
    // Centres a 470 by 260 panel on a 1024 by 768 screen, putting its origin at (277, 254). The
    // literals must agree with `kSize`, or the panel is off centre.
    panel.setFrame(Rect(Point{(1024 - 470) / 2.0f, (768 - 260) / 2.0f}, AutotinvoloStyleController::kSize));
    screen->root->addSubview(editor->sharedView());
    screen->window.display();
  }
  void TearDown() override {
    editor.reset();
    screen.reset();
    AppDataTest::TearDown();
  }

  // Skips hidden fields, so the length of the result tells how many loops the style uses. An index
  // here matches `loopField(i)` only while the hidden fields come last.
  std::vector<std::string> LoopTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < AutotinvoloStyleController::kLoopFieldCount; ++i)
      if (!editor->loopField(i).hidden()) texts.push_back(editor->loopField(i).text());
    return texts;
  }
  // Switches by tapping the middle of the segment, not by setting the index. `style` doubles as
  // the segment index, so the style constants must follow the order of the segments.
  void Select(int style) {
    SegmentedControl& selector = editor->styleSelector();
    screen->tap(selector.convertPoint(Point{selector.segmentRect(style).midX(), selector.bounds().midY()}, nullptr));
  }
  // Types `text` into the field as the user does: a tap, erasing what is there, typing.
  void Type(TextField& field, std::string const& text) {
    screen->tapView(field);
    // A failed ASSERT leaves only this helper; the calling test carries on. The field is still
    // being edited on return, so the text is committed by whatever the test does next.
    ASSERT_TRUE(field.isEditing());
    while (!field.text().empty()) field.keyDown(KeyEvent{Key::kBackspace});
    field.insertText(text);
  }
  AutotinvoloStyleSettings& shared() { return *cache->tinvoloStyleSettings; }

  Cache* cache = nullptr;
  std::unique_ptr<PanelScreen> screen;
  std::shared_ptr<AutotinvoloStyleController> editor;
};

TEST_F(StyleEditorTest, OpeningShowsTheOilValuesAndTheBatchTexts) {
  EXPECT_EQ(editor->styleSelector().selectedSegmentIndex(), 0);
  EXPECT_EQ(editor->previousStyleIndex(), 0);
  EXPECT_EQ(LoopTexts(), (std::vector<std::string>{"1", "1", "1", "2", "4", "7", "11", "16"}));
  EXPECT_EQ(editor->batchStartField().text(), "30");
  EXPECT_EQ(editor->batchStepField().text(), "1");
  screen->save("style-editor.png");
}

TEST_F(StyleEditorTest, TheConversionsOfTheFields) {
  struct LoopCase {
    const char* text;
    int32_t value;
  };
  // Loop values are 16.16 fixed point: the leading whole number times 0x10000, with any fraction
  // dropped. "  12abc" gives 12, or 0xC0000. Results are limited to -32768..32767, so "-99999"
  // becomes INT32_MIN, and the last case is too long even for 64 bits yet must still clamp high.
  const LoopCase loops[] = {
      {"2.7", 0x20000},     {"letters", 0},        {"", 0},          {"  12abc", 0xC0000},  {"-3", -0x30000},
      {"+5", 0x50000},      {"32767", 0x7FFF0000}, {"99999", 0x7FFF0000}, {"-99999", INT32_MIN},
      {"99999999999999999999", 0x7FFF0000},
  };
  for (const LoopCase& c : loops) EXPECT_EQ(AutotinvoloStyleController::LoopValueFromText(c.text), c.value) << c.text;
  EXPECT_EQ(AutotinvoloStyleController::LoopText(0x18000), "2");  // 1.5 rounds up
  EXPECT_EQ(AutotinvoloStyleController::LoopText(0x17FFF), "1");
  EXPECT_EQ(AutotinvoloStyleController::LoopText(0x7FFF0000), "32767");
  // Just under 32768, so it rounds up to a number that parsing would clamp back to 32767. Adding
  // the rounding half in 32 bits would overflow here.
  EXPECT_EQ(AutotinvoloStyleController::LoopText(INT32_MAX), "32768");
  // Halves round upwards, not away from zero: -1.5 shows as -1.
  EXPECT_EQ(AutotinvoloStyleController::LoopText(-0x18000), "-1");

  // Batch fields hold percentages, stored as fractions: 12.5 / 100 = 0.125.
  EXPECT_EQ(AutotinvoloStyleController::BatchValueFromText("12.5"), 0.125f);
  EXPECT_EQ(AutotinvoloStyleController::BatchValueFromText(" 30%"), 0.3f);
  EXPECT_EQ(AutotinvoloStyleController::BatchValueFromText("abc"), 0.0f);
  // The standard float parsers accept "nan" as a number, so it has to be turned into 0 explicitly.
  EXPECT_EQ(AutotinvoloStyleController::BatchValueFromText("nan"), 0.0f);
  EXPECT_EQ(AutotinvoloStyleController::BatchText(0.3f), "30");
  EXPECT_EQ(AutotinvoloStyleController::BatchText(0.01f), "1");
  EXPECT_EQ(AutotinvoloStyleController::BatchText(0.125f), "12");  // "%.0f" rounds half to even
}

TEST_F(StyleEditorTest, TypedValuesAreParsedAndClampedAndShownBack) {
  Type(editor->loopField(0), "2.7");
  Type(editor->loopField(1), "letters");
  Type(editor->loopField(2), "99999");
  Type(editor->batchStartField(), "12.5");
  editor->saveButtonClicked();
  EXPECT_EQ(shared().oilPaintingLoop0(), 0x20000);
  EXPECT_EQ(shared().oilPaintingLoop1(), 0);
  EXPECT_EQ(shared().oilPaintingLoop2(), 0x7FFF0000);
  EXPECT_EQ(shared().oilPaintingBatchStart(), 0.125f);
  EXPECT_TRUE(editor->view().hidden());
  // Shown again: the values as stored.
  editor->view().setHidden(false);
  editor->updateTextFields();
  EXPECT_EQ(LoopTexts()[0], "2");
  EXPECT_EQ(LoopTexts()[1], "0");
  EXPECT_EQ(LoopTexts()[2], "32767");
  // The stored 0.125 keeps its half percent; only the text loses it.
  EXPECT_EQ(editor->batchStartField().text(), "12");
}

TEST_F(StyleEditorTest, SwitchingStylesKeepsTheEditsOfBothAndHidesTheUnusedFields) {
  Type(editor->loopField(0), "9");
  // The tap comes while field 0 is still being edited. The 9 must be filed under oil, the style
  // being left, before the fields are refilled.
  Select(AutotinvoloStyleController::kPenAndInk);
  EXPECT_EQ(editor->styleSelector().selectedSegmentIndex(), 4);
  EXPECT_EQ(LoopTexts(), (std::vector<std::string>{"6", "12", "24"}));
  for (int i = 3; i < 8; ++i) EXPECT_TRUE(editor->loopField(i).hidden()) << i;
  // Hidden fields keep their old text.
  EXPECT_EQ(editor->loopField(7).text(), "16");
  Type(editor->loopField(2), "30");

  Select(AutotinvoloStyleController::kOil);
  EXPECT_EQ(LoopTexts(), (std::vector<std::string>{"9", "1", "1", "2", "4", "7", "11", "16"}));
  Select(AutotinvoloStyleController::kPenAndInk);
  EXPECT_EQ(LoopTexts(), (std::vector<std::string>{"6", "12", "30"}));
  Select(AutotinvoloStyleController::kModern);
  EXPECT_EQ(LoopTexts().size(), 6u);
  EXPECT_TRUE(editor->loopField(6).hidden());
  // Nothing reached the shared values yet.
  EXPECT_EQ(shared().oilPaintingLoop0(), 0x10000);
  EXPECT_EQ(shared().penAndInkPaintingLoop2(), 0x180000);
  // The private copy has the typed 30 (0x1E0000), while the shared value above is still 24
  // (0x180000).
  EXPECT_EQ(editor->tinvoloStyleSettings()->penAndInkPaintingLoop2(), 0x1E0000);
}

TEST_F(StyleEditorTest, SaveWhileAFieldIsBeingEditedTakesTheTextTypedSoFar) {
  Select(AutotinvoloStyleController::kImpressionist);
  Type(editor->loopField(5), "8");
  ASSERT_TRUE(editor->loopField(5).isEditing());
  // No other field is tapped first, so Save itself has to end the editing and take in the 8 before
  // copying.
  screen->tapView(editor->saveButton());
  EXPECT_FALSE(editor->loopField(5).isEditing());
  EXPECT_EQ(shared().impressionistPaintingLoop5(), 0x80000);
  EXPECT_EQ(shared().paintingStyleConfig().impressionistPaintingLoop5, 0x80000);  // the next painting's block
  EXPECT_TRUE(editor->view().hidden());
}

TEST_F(StyleEditorTest, CancelLeavesTheSharedValuesButALaterSaveAppliesTheTypedOnes) {
  Type(editor->loopField(3), "5");
  Type(editor->batchStepField(), "2");
  screen->tapView(editor->cancelButton());
  EXPECT_TRUE(editor->view().hidden());
  EXPECT_EQ(shared().oilPaintingLoop3(), 0x20000);
  EXPECT_EQ(shared().oilPaintingBatchStep(), 0.01f);
  // Readable although the panel is hidden, because `LoopTexts` checks each field's own hidden
  // flag.
  EXPECT_EQ(LoopTexts()[3], "5");  // the private copy kept it

  editor->view().setHidden(false);
  Type(editor->loopField(4), "6");
  screen->tapView(editor->saveButton());
  // This 5 was typed before Cancel. Save copies the whole private set, not just the fields changed
  // since reopening, so the earlier loop and batch step edits arrive along with the new 6.
  EXPECT_EQ(shared().oilPaintingLoop3(), 0x50000);
  EXPECT_EQ(shared().oilPaintingLoop4(), 0x60000);
  EXPECT_EQ(shared().oilPaintingBatchStep(), 0.02f);
}

}  // namespace
}  // namespace lumavista
