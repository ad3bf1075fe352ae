// The underpainting's brush-state scope keeps nothing.
#include <gtest/gtest.h>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_state_helper.h"

namespace {

// Pins that an edit of the global bdef made between capture and restore is still there afterwards.
TEST(BrushStateHelper, CaptureAndRestoreKeepNothing) {
  CBrushStateHelper helper;
  ASSERT_NE(helper.definition, nullptr);
  EXPECT_TRUE(helper.name.empty());
  const SInt16 pen = bdef.pen_type;
  helper.capture();
  bdef.pen_type = static_cast<SInt16>(pen + 1);
  helper.restore();
  EXPECT_EQ(bdef.pen_type, pen + 1);  // not restored
  // bdef outlives the test, so the edit is undone by hand.
  bdef.pen_type = pen;
}

}  // namespace
