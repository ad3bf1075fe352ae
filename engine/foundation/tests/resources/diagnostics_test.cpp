// Alerts and progress hooks.
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/kd_string.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The sink and the hook are plain function pointers and cannot carry state, so what they receive
// is collected in these globals.
std::vector<std::string> g_lines;
std::vector<std::pair<SInt16, SInt16>> g_stops;

// The line is copied into a string, so the record does not depend on how long the caller's buffer
// lives.
void CaptureLine(char const* line) { g_lines.emplace_back(line); }
void CaptureStop(SInt16 list, SInt16 index) { g_stops.emplace_back(list, index); }

// Each test starts with empty records, the capturing sink installed and no stop hook. Both
// pointers are process-wide, so they are cleared afterwards; otherwise later tests would go on
// adding to these records.
class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    g_stops.clear();
    set_diagnostic_sink(CaptureLine);
  }
  void TearDown() override {
    set_diagnostic_sink(nullptr);
    set_stop_alert_hook(nullptr);
  }
};

TEST_F(AlertsTest, AlertsReturnAtOnceWithTheirTexts) {
  // The form with one number uses list 1, which is why the expected line reads 1_606.
  EXPECT_EQ(stop_alert(606), 0);
  EXPECT_EQ(stop_alert(9876, 5, nullptr), 0);
  EXPECT_EQ(stop_alrt(540), 0);
  EXPECT_EQ(caution_alert(584), 0);
  EXPECT_EQ(caution_alrt(136), 0);  // callers go on only on 1, so the operation is cancelled
  EXPECT_EQ(note_alert(569), 0);
  EXPECT_EQ(stop_alert(1, 5, nullptr), 0);
  error("ShapeRen: Can't allocate picture for rasterized shape");
  // This call has no counterpart in the expected lines: debug output does not reach the sink.
  dbg_printf("Error opening %s in %s @ %s[%d]\n", "x", __FILE__, __func__, __LINE__);

  diagnostic_line("Insufficient memory for image size 3x4.");

  // Each alert names the subsystem of the file that raised it: this test's folder, engine/foundation.
  const std::vector<std::string> expected = {
      "stop alert 1_606 (foundation): The drawing surface could not be prepared, so nothing was painted.",
      "stop alert 9876_5 (foundation): Lumavista Show could not start painting: the document reader could not be "
      "set up.",
      "stop alert 1_540 (foundation): A brush definition file contains a setting that cannot be read.",
      "caution alert 1_584 (foundation): This TIFF image has more colour channels than can be used. The extra "
      "channels are ignored.",
      "caution alert 1_136 (foundation): This brush paints with a nozzle image, and none is open. Do you want to "
      "open one?",
      "note alert 1_569 (foundation): A picture can have at most 32 masks. Delete a mask before adding another.",
      "stop alert 1_5 (foundation)",  // no text: the numbers alone
      "error: ShapeRen: Can't allocate picture for rasterized shape",
      "Insufficient memory for image size 3x4.",
  };
  // Comparing the whole list checks order and count as well as text: ten calls above, nine lines
  // here.
  EXPECT_EQ(g_lines, expected);
}

TEST(AlertSubsystem, IsTheEngineFolderOfTheRaisingFile) {
  const struct {
    const char* file;
    const char* tag;
  } cases[] = {
      {"/work/src/engine/autopaint/smart/smart_strokes.cpp", "autopaint"},
      {"engine/readers/images/tiff_reader.cpp", "readers"},
      {"/home/me/engine/build/engine/brush/host/host_tables.cpp", "brush"},  // the last engine/ counts
      {"/src/myengine/brush/x.cpp", ""},                                   // not an engine/ folder
      {"tools/lumavista-paint/main.cpp", ""},
      {"engine/alerts.cpp", ""},  // no subsystem folder
      {"", ""},
  };
  // A tag needs a whole path component named engine and a folder after it. In "engine/alerts.cpp"
  // a file name follows directly, so the tag is empty, and "myengine" does not match as a
  // component.
  for (const auto& k : cases) EXPECT_EQ(alert_subsystem(k.file), k.tag) << k.file;
  EXPECT_EQ(alert_subsystem(nullptr), "");
}

TEST_F(AlertsTest, OnlyStopAlertsCallTheStopHook) {
  stop_alert(11);  // no hook set: returns all the same
  set_stop_alert_hook(CaptureStop);
  EXPECT_EQ(get_stop_alert_hook(), &CaptureStop);
  stop_alert(24);
  stop_alert(9876, 3, nullptr);
  // Despite its name, stop_alrt does not reach the hook: 218 is missing from the stops expected
  // below. The first alert, 11, is missing because it was raised before the hook was set.
  stop_alrt(218);
  caution_alert(584);
  caution_alrt(136);
  note_alert(569);
  error("text");
  EXPECT_EQ(g_stops, (std::vector<std::pair<SInt16, SInt16>>{{1, 24}, {9876, 3}}));
}

TEST(Progress, HooksKeepTheirGlobalsAndNeverAskToAbort) {
  // The flag is set beforehand so that the check after wk_start proves that starting an operation
  // clears it.
  g_lastOperationWasAborted = true;
  unsigned char title[256];
  c2pstrcpy(title, "Filling");
  wk_start(title);
  EXPECT_FALSE(g_lastOperationWasAborted);
  EXPECT_FALSE(wk_fraction(0.5f, true));
  // The cast selects the 16-bit overload; a plain int would convert equally well to float.
  EXPECT_FALSE(wk_fraction(static_cast<unsigned short>(65535), true));
  wk_done();

  // The value n maps to (n + 0.5) / 65535. So 0 gives a small positive number, 32767 gives 32767.5
  // / 65535 = 0.5 exactly, and 65535 ends slightly above 1. Users of the result must not take 1 as
  // its upper limit.
  EXPECT_FLOAT_EQ(wk_fraction_from_16bit(0), static_cast<float>(0.5 / 65535.0));
  EXPECT_NEAR(wk_fraction_from_16bit(0), 7.63e-6f, 1e-8f);
  EXPECT_EQ(wk_fraction_from_16bit(32767), 0.5f);
  EXPECT_EQ(wk_fraction_from_16bit(65535), static_cast<float>(65535.5 / 65535.0));
  EXPECT_GT(wk_fraction_from_16bit(65535), 1.0f);

  // Starting a preview gives a null pointer, yet the scan and end calls can still follow with a
  // row of four pixels.
  EXPECT_EQ(preview_write_start(), nullptr);
  unsigned int row[4] = {};
  EXPECT_EQ(preview_write_next_scan(row, 4), 0);
  preview_write_end(row, 4);
}

}  // namespace
