// Text fields: focus by a tap, typing through the window's text and key path, editing keys and the
// return action.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/text_field.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using widget_test::Screen;

// Puts one field in a window for each test and records what its actions report: the text at every
// Return, and the number of edits. Keys go in through the window, so they take the same route as
// real ones and depend on which view has the focus.
struct Field : ::testing::Test {
  void SetUp() override {
    field = std::make_shared<TextField>(Rect(20, 20, 240, TextField::kDefaultHeight));
    field->setPlaceholder("Album name");
    field->addAction(kControlEventEditingDidEndOnExit, [this](Control& sender) {
      returned.push_back(static_cast<TextField&>(sender).text());
    });
    field->addAction(kControlEventEditingChanged, [this](Control&) { ++edits; });
    screen.root->addSubview(field);
  }
  void key(Key k) { screen.window.keyDown(KeyEvent{k, kModifierNone}); }

  Screen screen;
  std::shared_ptr<TextField> field;
  std::vector<std::string> returned;
  int edits = 0;
};

TEST_F(Field, TypingThenReturnGivesTheStringAndTheAction) {
  screen.save("widgets_text_field_empty.png");
  screen.window.insertText("lost");  // no focus yet: dropped
  screen.tap({100, 30});
  ASSERT_TRUE(field->isEditing());
  EXPECT_TRUE(screen.window.wantsTextInput());
  // One insertText per piece, the two bytes of "ë" together, which makes the six edits counted
  // below; Return adds none.
  for (char const* piece : {"Z", "o", "\xC3\xAB", " ", "4", "2"}) screen.window.insertText(piece);
  EXPECT_EQ(field->text(), "Zo\xC3\xAB 42");
  screen.save("widgets_text_field_typing.png");
  key(Key::kReturn);
  EXPECT_EQ(returned, (std::vector<std::string>{"Zo\xC3\xAB 42"}));
  EXPECT_EQ(edits, 6);
  EXPECT_FALSE(field->isEditing());
  EXPECT_FALSE(screen.window.wantsTextInput());
}

TEST_F(Field, EditingKeysWorkOnWholeCharacters) {
  screen.tap({100, 30});
  screen.window.insertText("Zo\xC3\xAB");
  key(Key::kBackspace);  // the two bytes of "ë"
  EXPECT_EQ(field->text(), "Zo");
  // The text is now "Zoë!", with Z at byte 0, o at 1, ë at 2 and 3, and ! at 4. From the end at 5,
  // the first Left goes to 4 and the second skips both bytes of ë to 2, so Delete removes the
  // whole character.
  screen.window.insertText("\xC3\xAB!");
  key(Key::kLeft);
  key(Key::kLeft);
  EXPECT_EQ(field->caret(), 2u);
  key(Key::kDelete);
  EXPECT_EQ(field->text(), "Zo!");
  key(Key::kHome);
  // The single bad byte turns into the three bytes of U+FFFD, inserted at the caret, which Home
  // has put at 0.
  screen.window.insertText("\xFF");  // not UTF-8: kept as U+FFFD
  EXPECT_EQ(field->text(), "\xEF\xBF\xBDZo!");
  key(Key::kEnd);
  EXPECT_EQ(field->caret(), field->text().size());
  field->setText("Set by code");
  EXPECT_EQ(field->caret(), field->text().size());
  EXPECT_TRUE(returned.empty());
}

TEST_F(Field, ADisabledFieldTakesNoFocusOrText) {
  field->setEnabled(false);
  screen.tap({100, 30});
  EXPECT_FALSE(field->isEditing());
  // Called on the field directly, past the window's focus check, so the field's own test for being
  // enabled has to drop the text.
  field->insertText("x");
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(edits, 0);
}

}  // namespace
