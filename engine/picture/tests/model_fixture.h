// A tile pool, the application's string tables and clean engine globals for the document-model tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tests/tile_pool_fixture.h"
#include "platform/core/bundle.h"

class ModelTest : public TilePoolTest {
 protected:
  // Static because the diagnostic sink is a plain function pointer and Capture() has no test
  // object to reach; SetUp() empties it so that lines from one test do not show up in the next.
  static inline std::vector<std::string> alerts;
  static void Capture(char const* line) { alerts.emplace_back(line); }

  void SetUp() override {
    TilePoolTest::SetUp();
    const char* env = std::getenv("TINVOLO_RESOURCES");
    // An unset or empty variable falls back to the resources directory under the source root.
    platform::SetMainBundlePath(env && *env ? env : std::string(TINVOLO_SOURCE_ROOT "/resources"));
    Ombrix::Tinvolo::Utility::String::Table::instance()->initialize();
    alerts.clear();
    set_diagnostic_sink(&Capture);
    ResetGlobals();
  }

  void TearDown() override {
    // The globals are cleared before the base class tears down, so none of them still points at a
    // picture by then.
    ResetGlobals();
    set_diagnostic_sink(nullptr);
    platform::SetMainBundlePath(std::string());
    TilePoolTest::TearDown();
  }

  // Only drops the pointers and zeroes the change flag; nothing is deleted here.
  static void ResetGlobals() {
    canvas::main_buffer = nullptr;
    cruiser::active_cruiser = nullptr;
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
    main_drawing_mask = nullptr;
    clone_source = nullptr;
    current_library_pattern = nullptr;
    CChangesBool::m_MainLoopChange = 0;
  }

  // Height comes before width, as in make_picture().
  static canvas* MakeCanvas(SInt16 height, SInt16 width, UInt32 fill = 0xFFFFFFFF,
                            const char* name = "/photos/garden.jpg") {
    return make_picture(height, width, TKdStringUTF8(name), fill, true);
  }

  static std::string Text(const TKdStringUTF8& s) { return std::string(s.GetUTF8()); }
};

// Checks each side of a rectangle.
inline void ExpectRect(const Rect& r, int top, int left, int bottom, int right) {
  // EXPECT rather than ASSERT, so one call reports each side that differs.
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.right, right);
}
