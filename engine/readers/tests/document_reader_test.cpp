// Reading documents through read_file: the empty path, files refused by the PNG reader, unopenable
// paths, the resolution floor, the paper colour, a PNG with alpha under "NoLayers", the one-document rule,
// the same path twice; and one picture read back through each reader.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine_globals.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/files/document_reader.h"
#include "engine/readers/images/jpeg_reader.h"
#include "engine/readers/images/tiff_reader.h"
#include "engine/readers/tests/jpeg_writer.h"
#include "engine/readers/tests/png_writer.h"
#include "engine/readers/tests/reader_fixture.h"
#include "engine/readers/tests/tiff_writer.h"

using Ombrix::Tinvolo::Tools::CToolSelector;
using Ombrix::Tinvolo::Tools::ITool;

namespace readers_test {
namespace {

// Reads small files, written into a folder of this process, through read_file or
// open_and_read_buffer, and checks the canvas or null that comes back. Success is judged together
// with shared state: the alerts and stop_alerts lists, the active canvas in canvas::main_buffer,
// and the buffers queue of opened documents. Some cases steer the outcome from outside by a
// resource step, the tile manager's overflow field or a tool that refuses to close. These outlive
// a single case, so TearDown resets them before it disposes the windows left open and removes the
// folder.
struct ClosingTool : ITool {
  bool accept = true;
  bool IsInterestedInStateChange(unsigned) override { return true; }
  bool AcceptsStateChange(unsigned) override { return accept; }
  void BeginStateChange(unsigned) override {}
  void EndStateChange() override {}
};

class DocumentReaderTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    dozov_gAppWindowLocalRect = TKdRect(0, 0, 1024, 768);
    // One folder per process: test programs of other trees may run this case at the same time.
    folder_ = std::filesystem::path(::testing::TempDir()) / ("document_reader_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // The loop takes the head of the queue afresh on each pass, so it ends only because disposing a
  // window takes its canvas out of `buffers`. The hooks go first, so that no case's refusal or
  // overflow is still in force while windows are disposed.
  void TearDown() override {
    set_resource_step(nullptr);
    ITileManager::instance()->temp_file_overflow = 0;
    CToolSelector::Instance()->SetCurrentTool(nullptr);
    while (!emptyqueue(&buffers)) owner_of<canvas>(buffers.next)->GetEditArea()->GetDocWindow()->Dispose();
    TnvlEditArea::SetCurrent(nullptr);
    std::filesystem::remove_all(folder_);
    ReaderTest::TearDown();
  }

  // Writes the bytes to a file of the test's folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Every switch but `reopen` is off. The canvas comes back without a window and outside
  // `buffers`, so the caller has to pass it to Keep or open a window for it.
  canvas* ReadFile(const std::string& path, bool reopen = false) {
    TKdStringUTF8 p(path);
    return read_file(p, false, reopen, false, false, false, false, false, false, nullptr, nullptr);
  }

  // A canvas read by read_file and then opened in a document window.
  canvas* OpenDocument(const std::string& path) {
    canvas* c = ReadFile(path);
    // Null stands for a failed read and for a failed window alike. A successful call leaves the
    // canvas in `buffers` and active, which the one-document cases build on.
    if (c != nullptr && !make_edit_window(c, false, nullptr)) return nullptr;
    return c;
  }

  // One row of six bytes: two pixels, (1, 2, 3) and (4, 5, 6).
  static std::string SmallPng() { return WritePng({2, 1, PNG_COLOR_TYPE_RGB, 8}, {{1, 2, 3, 4, 5, 6}}); }

  std::filesystem::path folder_;
};

TEST_F(DocumentReaderTest, PathsThatGiveNoCanvas) {
  JpegSpec jpeg;
  const std::string jpeg_path = Write("photo.jpg", WriteJpeg(jpeg, {1, 2, 3}));
  TiffImage tiff;
  tiff.strips = {{7}};
  const std::string tiff_path = Write("photo.tif", WriteTiff(tiff));
  struct Case {
    const char* what;
    std::string path;
    short type_out;
    std::vector<std::string> lines;
  };
  const std::string missing = (folder_ / "missing.png").string();
  const Case cases[] = {
      {"empty path", "", -5, {}},
      {"a JPEG file", jpeg_path, 3, {}},
      {"a TIFF file", tiff_path, 3, {}},
      {"no such file", missing, 3, {"error: File open(" + missing + ") failed in FileIO @ open_and_read_buffer[4186]"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Cleared for each case, since the ReadFile call at the end of the previous one can add lines
    // of its own.
    alerts.clear();
    // A non-null starting value, so that the null checked below must have been written by the
    // call.
    canvas* out = reinterpret_cast<canvas*>(this);
    // -5 marks a type that was not touched: the empty path leaves it, while the refused and
    // missing files still come back with 3.
    short type = -5;
    EXPECT_FALSE(open_and_read_buffer(TKdStringUTF8(k.path), false, true, &out, &type, false, false, false, false, false));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(type, k.type_out);
    EXPECT_EQ(alerts, k.lines);
    // The same path through the outer entry point gives null too, and raises no stop alert.
    EXPECT_EQ(ReadFile(k.path), nullptr);
    EXPECT_TRUE(stop_alerts.empty());
  }
}

// The floor is 0.2 and is itself kept: 0.1999 and 0 become 72, while 0.2 and 300 stay as stored.
TEST_F(DocumentReaderTest, TheResolutionFloor) {
  const struct {
    float stored;
    float kept;
  } cases[] = {{0.1999f, 72.0f}, {0.2f, 0.2f}, {300.0f, 300.0f}, {0.0f, 72.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    canvas* c = Keep(MakeCanvas(2, 2));
    c->resolution = k.stored;
    finish_read_canvas(c, TKdStringUTF8("/photos/a.png"), 3);
    EXPECT_EQ(c->resolution, k.kept);
    EXPECT_EQ(static_cast<std::string>(c->getFileName()), "a.png");
  }
  // Through a whole read: 7 pixels a metre is below the floor.
  PngSpec spec{1, 1, PNG_COLOR_TYPE_GRAY, 8};
  // 7 x 0.0254 is about 0.178 pixels an inch, under 0.2; 8 a metre would be about 0.203 and above
  // it.
  spec.pixels_per_metre = 7;
  canvas* c = Keep(ReadFile(Write("low.png", WritePng(spec, {{9}}))));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->resolution, 72.0f);
}

TEST_F(DocumentReaderTest, APngReadsWithWhitePaperAndItsFloaterDropped) {
  canvas* c = Keep(ReadFile(Write("alpha.png", WritePng({2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8}, {{10, 20, 30, 255, 40, 50, 60, 0}}))));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->paper_color, 0xFFFFFFu) << "no paper colour source is registered";
  EXPECT_EQ(FirstFloater(c), nullptr);
  EXPECT_EQ(c->attributes & kCruiserHidden, 0u);
  // The first pixel's 10, 20, 30 are 0A, 14, 1E. The top byte holds the mask and is left out of
  // the comparison.
  EXPECT_EQ(Pixel(c, 0, 0) & 0x00FFFFFFu, 0x000A141Eu);
  EXPECT_EQ(c->loaded, 1);
  EXPECT_EQ(static_cast<std::string>(c->getFileName()), "alpha.png");
}

// The two failures after the reader made its canvas: the canvas is disposed (a disposed canvas stops being
// the active one, which the resource step made it) and null comes back.
TEST_F(DocumentReaderTest, RefusedResourcesDisposeTheNewCanvas) {
  // Making the canvas active before refusing it is what lets the null main_buffer below prove the
  // disposal.
  set_resource_step([](canvas* c, RIFF_IO_Block*, bool, bool, bool) {
    canvas::main_buffer = c;
    return false;
  });
  EXPECT_EQ(ReadFile(Write("refused.png", SmallPng())), nullptr);
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_TRUE(stop_alerts.empty());
}

TEST_F(DocumentReaderTest, AnOverflowedTileFileDisposesTheNewCanvas) {
  set_resource_step([](canvas* c, RIFF_IO_Block*, bool, bool, bool) {
    canvas::main_buffer = c;
    // The step itself succeeds here, so the refusal comes from the overflow alone, and unlike a
    // refused resource it raises stop alert 19.
    ITileManager::instance()->temp_file_overflow = 1;
    return true;
  });
  EXPECT_EQ(ReadFile(Write("overflow.png", SmallPng())), nullptr);
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_EQ(stop_alerts, std::vector<SInt16>{19});
}

TEST_F(DocumentReaderTest, OneDocumentAtATime) {
  canvas* first = OpenDocument(Write("first.png", SmallPng()));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(canvas::main_buffer, first);

  // The open document refuses to close: it stays, is current, and nothing new comes back.
  auto* tool = new ClosingTool();
  tool->accept = false;
  CToolSelector::Instance()->SetCurrentTool(tool);
  // The file is written although the read is refused, and the agreeing read further down uses it
  // again by path.
  EXPECT_EQ(ReadFile(Write("second.png", SmallPng())), nullptr);
  EXPECT_EQ(countqueue(&buffers), 1);
  EXPECT_EQ(canvas::main_buffer, first);

  // It agrees: it is closed and the new canvas comes back.
  tool->accept = true;
  canvas* second = Keep(ReadFile((folder_ / "second.png").string()));
  ASSERT_NE(second, nullptr);
  // Empty shows two things: the first document has left the queue, and read_file does not put the
  // new canvas there, as that comes with its window.
  EXPECT_TRUE(emptyqueue(&buffers));
}

TEST_F(DocumentReaderTest, TheSamePathTwiceActivatesTheOpenDocument) {
  const std::string path = Write("same.png", SmallPng());
  canvas* first = OpenDocument(path);
  ASSERT_NE(first, nullptr);
  // Made in memory instead of read, because a second read_file would close the first document.
  canvas* other = MakeCanvas(2, 2);
  ASSERT_TRUE(make_edit_window(other, false, nullptr));
  ASSERT_EQ(canvas::main_buffer, other);

  // Null here is not a failure: the path is already open, and the effect to look for is the change
  // of active canvas.
  EXPECT_EQ(ReadFile(path), nullptr);
  EXPECT_EQ(canvas::main_buffer, first);
  // The directory is compared without case; the file name exactly.
  std::string upper = folder_.string();
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Puts the other document in front again; otherwise the next check would pass without any
  // activation.
  make_buffer_active(other);
  EXPECT_EQ(ReadFile(upper + "/same.png"), nullptr);
  EXPECT_EQ(canvas::main_buffer, first);

  // Reopening reads it again (and, one document at a time, closes the others).
  canvas* again = Keep(ReadFile(path, true));
  EXPECT_NE(again, nullptr);
}

TEST_F(DocumentReaderTest, OnePictureThroughEachReader) {
  constexpr int kWidth = 24;
  constexpr int kHeight = 16;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> samples;
  // The largest samples are 23 x 10 = 230 and 15 x 15 = 225, so nothing wraps in a byte, and red
  // tells the column while green tells the row.
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kWidth; ++x)
      row.insert(row.end(), {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), static_cast<uint8_t>(128)});
    samples.insert(samples.end(), row.begin(), row.end());
    rows.push_back(std::move(row));
  }
  // Packs red, green and blue as the canvas does, without the mask: (2, 1) has 20, 15, 128 and
  // gives 0x140F80.
  const auto expected = [&](int x, int y) {
    return static_cast<UInt32>(rows[y][x * 3]) << 16 | static_cast<UInt32>(rows[y][x * 3 + 1]) << 8 | rows[y][x * 3 + 2];
  };

  canvas* png = Keep(ReadFile(Write("picture.png", WritePng({kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8}, rows))));
  TiffImage tiff;
  tiff.width = kWidth;
  tiff.height = kHeight;
  tiff.samples = 3;
  tiff.photometric = 2;
  tiff.strips = Strips(rows, kHeight);
  std::istringstream tiff_stream(WriteTiff(tiff));
  // TIFF and JPEG go to their own readers, since read_file gives no canvas for either.
  canvas* tif = Keep(open_TIFF(tiff_stream, TKdStringUTF8("/photos/picture.tif"), false, false, false, false));
  JpegSpec jpeg;
  jpeg.width = kWidth;
  jpeg.height = kHeight;
  jpeg.quality = 100;
  canvas* jpg = Keep(open_JPEG(TKdStringUTF8(Write("picture.jpg", WriteJpeg(jpeg, samples))), false, false, false, false));
  ASSERT_NE(png, nullptr);
  ASSERT_NE(tif, nullptr);
  ASSERT_NE(jpg, nullptr);
  // PNG and TIFF must match exactly, but JPEG is lossy, so its largest channel difference over the
  // whole picture is gathered and judged once.
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const UInt32 want = expected(x, y);
      EXPECT_EQ(Pixel(png, x, y) & 0x00FFFFFFu, want);
      EXPECT_EQ(Pixel(tif, x, y) & 0x00FFFFFFu, want);
      const UInt32 got = Pixel(jpg, x, y);
      // Shifts 0, 8 and 16 visit blue, green and red; stopping at 24 leaves the mask byte out.
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)));
    }
  }
  EXPECT_LE(worst, 8) << "the JPEG within its quantisation error";
}

}  // namespace
}  // namespace readers_test
