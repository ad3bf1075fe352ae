// Lets go of the fonts once the tests are over, so the leak checker sees only what the tests leak.
#include <gtest/gtest.h>

#include "platform/ui/text.h"

namespace {

class FontsEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { platform::ui::releaseFonts(); }
};

[[maybe_unused]] ::testing::Environment* const kFonts = ::testing::AddGlobalTestEnvironment(new FontsEnvironment);

}  // namespace
