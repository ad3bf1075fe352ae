// The template-stroke library and the random-strokes paintings that play it: reading the library (the
// shipped one and damaged ones), loading a style's stroke, and whole paintings in engine styles 7 and 8
// through the engine interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/playback/template_strokes.h"
#include "engine/autopaint/styles/auto_painting_style.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/display/draw_picture.h"
#include "fuzz/regressions.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image.h"

namespace {

namespace fs = std::filesystem;

std::string Library(const std::string& strokes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template-strokes version=\"1\">\n" + strokes +
         "</template-strokes>\n";
}

// Hands over pointer and length, so the empty text of the damage cases is simply a length of 0.
bool Parse(const std::string& text, std::vector<TemplateStroke>& strokes, TemplateStrokeError& error) {
  return parse_template_strokes(text.data(), text.size(), strokes, error);
}

// A folder for one test's files, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tinvolo-strokes-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the six X's, so it needs the
    // string's writable buffer. When it fails, the constructor throws, the destructor does not
    // run, and there is no folder to remove.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload taking an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates the folders named in the path and replaces a file already there, which lets a test
  // swap one library for another.
  void Write(const fs::path& name, const std::string& text) const {
    fs::create_directories((path_ / name).parent_path());
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before the next line reads it.
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// ---------------------------------------------------------------------------------------------------------
// Reading

TEST(TemplateStrokeLibrary, AStrokeReadsAsPlayerPointsIn16Dot16) {
  std::vector<TemplateStroke> strokes;
  TemplateStrokeError error;
  ASSERT_TRUE(Parse(Library("  <stroke number=\"11\" name=\"Hatch\" points=\"2\">\n"
                            "    1.5 -2.25 0.5\n"
                            "    -0.00001 3 1\n"
                            "  </stroke>\n  <stroke number=\"0\" points=\"1\">0 0 0</stroke>\n"),
                    strokes, error))
      << error.message;
  ASSERT_EQ(strokes.size(), 2u);
  // The strokes keep the order of the file and are not sorted by number: 11 comes before 0.
  EXPECT_EQ(strokes[0].number, 11);
  EXPECT_EQ(strokes[0].name, "Hatch");
  ASSERT_EQ(strokes[0].points.size(), 2u);
  const BrushSavePnt& p = strokes[0].points[0];
  EXPECT_EQ(p.x, 98304);  // 1.5 x 65536
  EXPECT_EQ(p.y, -147456);
  EXPECT_EQ(p.pressure, 32768);
  EXPECT_EQ(p.wheel, 65536);  // as the smart strokes play their points
  EXPECT_EQ(p.carried, 0);
  EXPECT_EQ(p.tilt, 0);
  EXPECT_EQ(p.bearing, 0);
  EXPECT_EQ(p.rotation, 0);
  EXPECT_EQ(strokes[0].points[1].x, -1);  // -0.65536 rounds to -1
  EXPECT_EQ(strokes[0].points[1].pressure, 65536);
  EXPECT_EQ(strokes[1].number, 0);
  // The name is optional and stays empty when the attribute is absent.
  EXPECT_EQ(strokes[1].name, "");
}

// One faulty library, with the line and the part of the message that the reader has to report for
// it.
struct Damage {
  const char* what;
  std::string text;
  // Counted from 1 over the whole text, including the two lines that Library puts in front.
  long line;
  const char* message;  // a part of the message
};

TEST(TemplateStrokeLibrary, ADamagedLibraryIsRefusedWithItsFirstFaultAndLine) {
  const std::string ok_stroke = "  <stroke number=\"1\" points=\"1\">0 0 1</stroke>\n";
  const Damage cases[] = {
      {"empty file", "", 1, "not well-formed XML"},
      {"cut short", Library(ok_stroke).substr(0, 80), 3, "not well-formed XML"},
      {"another root", "<strokes version=\"1\"/>", 1, "root element is <strokes>"},
      {"no version", "<template-strokes/>", 1, "has no version"},
      {"a later version", "<template-strokes version=\"2\"/>", 1, "version \"2\" is not supported"},
      {"unknown root attribute", "<template-strokes version=\"1\" scale=\"2\"/>", 1, "unknown attribute \"scale\""},
      {"unknown element", Library("  <line/>\n"), 3, "unexpected element <line>"},
      {"element inside a stroke", Library("  <stroke number=\"1\" points=\"1\"><p/></stroke>\n"), 3, "inside a stroke"},
      {"text between strokes", Library(ok_stroke + "  12 12 1\n"), 4, "text outside a stroke"},
      {"no number", Library("  <stroke points=\"1\">0 0 1</stroke>\n"), 3, "has no number"},
      {"negative number", Library("  <stroke number=\"-1\" points=\"1\">0 0 1</stroke>\n"), 3, "not a whole number"},
      {"number too large", Library("  <stroke number=\"40000\" points=\"1\">0 0 1</stroke>\n"), 3, "not a whole number"},
      {"fractional number", Library("  <stroke number=\"1.5\" points=\"1\">0 0 1</stroke>\n"), 3, "not a whole number"},
      {"number twice", Library(ok_stroke + ok_stroke), 4, "stroke 1 appears twice"},
      {"unknown stroke attribute", Library("  <stroke number=\"1\" points=\"1\" tilt=\"0\">0 0 1</stroke>\n"), 3,
       "unknown attribute \"tilt\""},
      {"no point count", Library("  <stroke number=\"1\">0 0 1</stroke>\n"), 3, "how many points"},
      {"no points", Library("  <stroke number=\"1\" points=\"0\"></stroke>\n"), 3, "count from 1 to 1200"},
      {"more than the buffer", Library("  <stroke number=\"1\" points=\"1201\"></stroke>\n"), 3, "count from 1 to 1200"},
      {"fewer points than declared", Library("  <stroke number=\"1\" points=\"3\">\n0 0 1\n1 1 1\n</stroke>\n"), 6,
       "declares 3 points but holds 2"},
      {"more points than declared", Library("  <stroke number=\"1\" points=\"1\">\n0 0 1\n1 1 1\n</stroke>\n"), 5,
       "more than the 1 point it declares"},
      {"half a point", Library("  <stroke number=\"1\" points=\"2\">\n0 0 1\n1 1\n</stroke>\n"), 6,
       "ends in the middle of a point"},
      {"a comma", Library("  <stroke number=\"1\" points=\"2\">\n0 0 1\n1,5 1 1\n</stroke>\n"), 5,
       "\"1,5\" is not a number"},
      {"not a number", Library("  <stroke number=\"1\" points=\"1\">\n\n0 nan 1\n</stroke>\n"), 5, "\"nan\" is not a number"},
      {"infinite", Library("  <stroke number=\"1\" points=\"1\">0 inf 1</stroke>\n"), 3, "\"inf\" is not a number"},
      {"pressure above 1", Library("  <stroke number=\"7\" points=\"1\">\n0 0 1.5\n</stroke>\n"), 4,
       "stroke 7: the pressure of point 1 is not from 0 to 1"},
      {"negative pressure", Library("  <stroke number=\"7\" points=\"1\">0 0 -0.1</stroke>\n"), 3, "pressure of point 1"},
      {"far out", Library("  <stroke number=\"7\" points=\"2\">0 0 1 5000 0 1</stroke>\n"), 3,
       "point 2 lies more than 4096 pixels out"},
  };
  for (const Damage& c : cases) {
    std::vector<TemplateStroke> strokes;
    TemplateStrokeError error;
    EXPECT_FALSE(Parse(c.text, strokes, error)) << c.what;
    // This has to hold even when valid strokes precede the fault, as in "number twice": the caller
    // gets the whole library or nothing.
    EXPECT_TRUE(strokes.empty()) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what << ": " << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
  }
}

TEST(TemplateStrokeLibrary, AFileThatCannotBeReadIsAFaultOfNoLine) {
  ScratchFolder folder;
  std::vector<TemplateStroke> strokes;
  TemplateStrokeError error;
  const std::string missing = (folder.path() / "none.xml").string();
  EXPECT_FALSE(read_template_strokes(missing, strokes, error));
  EXPECT_EQ(error.line, 0);
  EXPECT_EQ(format_template_stroke_error(missing, error), missing + ": cannot be opened (No such file or directory)");

  EXPECT_FALSE(read_template_strokes(folder.path().string(), strokes, error));  // a folder
  EXPECT_EQ(error.line, 0);

  // The padding alone fills the limit, so the wrapper around it takes the file over.
  folder.Write("big.xml", Library(std::string(kMaxTemplateStrokeLibraryBytes, ' ')));
  EXPECT_FALSE(read_template_strokes((folder.path() / "big.xml").string(), strokes, error));
  EXPECT_EQ(error.message, "the library is larger than 4 MiB");

  // The message is still the one from big.xml; only the line is changed, to show the form with a
  // line number.
  error.line = 12;
  EXPECT_EQ(format_template_stroke_error("a.xml", error), "a.xml:12: the library is larger than 4 MiB");
}

// The library the application ships: every stroke a real pen stroke, centred where the painting puts it.
TEST(TemplateStrokeLibrary, TheShippedLibraryHoldsSixteenCentredPenStrokes) {
  const std::string path = std::string(TINVOLO_SOURCE_ROOT) + "/resources/" + kTemplateStrokeLibraryName;
  std::vector<TemplateStroke> strokes;
  TemplateStrokeError error;
  ASSERT_TRUE(read_template_strokes(path, strokes, error)) << format_template_stroke_error(path, error);
  // An ASSERT, because strokes[11] is read after the loop.
  ASSERT_EQ(strokes.size(), 16u);
  for (size_t i = 0; i < strokes.size(); ++i) {
    const TemplateStroke& s = strokes[i];
    SCOPED_TRACE(s.name);
    // Number and position agree in the shipped library, which is what lets strokes[11] below stand
    // for stroke number 11.
    EXPECT_EQ(s.number, static_cast<SInt16>(i));
    EXPECT_FALSE(s.name.empty());
    ASSERT_GE(s.points.size(), 10u);
    // The limits start inverted, so the first point replaces both ends of each range.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9, path_length = 0;
    Fixed lightest = 0x10000, heaviest = 0;
    for (size_t k = 0; k < s.points.size(); ++k) {
      const BrushSavePnt& p = s.points[k];
      x0 = std::min(x0, p.x / 65536.0), x1 = std::max(x1, p.x / 65536.0);
      y0 = std::min(y0, p.y / 65536.0), y1 = std::max(y1, p.y / 65536.0);
      lightest = std::min(lightest, p.pressure), heaviest = std::max(heaviest, p.pressure);
      // Differences are taken in 16.16 units and the length is scaled to pixels afterwards. The
      // reader refuses points more than 4096 pixels out, so a difference is at most 8192 x 65536 =
      // 2^29 and fits in 32 bits.
      if (k > 0) path_length += std::hypot(p.x - s.points[k - 1].x, p.y - s.points[k - 1].y) / 65536.0;
      EXPECT_GT(p.pressure, 0);
    }
    // Centred on its bounding box, between a touch and a long sweep in size.
    EXPECT_NEAR(x0 + x1, 0.0, 0.01);
    // The two ends of a range add up to twice its centre, so a sum near 0 means the stroke is
    // centred; 0.01 leaves room for the rounding of the points.
    EXPECT_NEAR(y0 + y1, 0.0, 0.01);
    EXPECT_GE(std::max(x1 - x0, y1 - y0), 7.0);
    EXPECT_LE(std::max(x1 - x0, y1 - y0), 130.0);
    // The pen's samples are a few pixels apart at most, so a stroke played at every third point keeps its
    // shape; and the pressure varies along the stroke.
    EXPECT_LT(path_length / static_cast<double>(s.points.size() - 1), 2.5);
    // The pressure has to vary by more than 0.25 of the full range.
    EXPECT_GT(heaviest - lightest, 0x10000 / 4);
  }
  // The random-strokes styles' hatch: it swells to nearly full pressure early and thins out to its flick.
  const std::vector<BrushSavePnt>& hatch = strokes[11].points;
  // Points to the first of the heaviest points; the size check in the loop has already made sure
  // that the stroke is not empty.
  const auto peak = std::max_element(hatch.begin(), hatch.end(),
                                     [](const BrushSavePnt& a, const BrushSavePnt& b) { return a.pressure < b.pressure; });
  // In 16.16, 0xC000 is a pressure of 0.75, and the 0x2000 below is 0.125.
  EXPECT_GE(peak->pressure, 0xC000);
  EXPECT_LT(peak - hatch.begin(), static_cast<long>(hatch.size() / 2));
  EXPECT_LT(hatch.back().pressure, 0x2000);
  EXPECT_LT(hatch.front().pressure, peak->pressure / 2);
}

TEST(TemplateStrokeLibrary, LoadingCopiesTheStrokeOfTheNumberOrExplainsWhyNot) {
  ScratchFolder bundle;
  platform::SetMainBundlePath(bundle.path().string());
  const std::string path = template_stroke_library_path();
  EXPECT_EQ(path, (bundle.path() / "Default.bundle/Strokes/TemplateStrokes.xml").string());
  // Filled with sevens, so that any point the loader writes, or wrongly touches, can be told
  // apart.
  std::vector<BrushSavePnt> buffer(kMaxTemplateStrokePoints, BrushSavePnt{7, 7, 7, 7, 7, 7, 7, 7});
  std::string problem;

  // The result is the number of points copied, so 0 stands for failure and the reason is in
  // problem.
  EXPECT_EQ(load_template_stroke(11, buffer.data(), problem), 0);
  EXPECT_EQ(problem, "template strokes: " + path + ": cannot be opened (No such file or directory)");

  bundle.Write(kTemplateStrokeLibraryName, Library("  <stroke number=\"3\" points=\"2\">\n1 2 0.5\n3 4 0.25\n</stroke>\n"
                                                   "  <stroke number=\"11\" points=\"2\">\n1 2 0.5\n3 four 0.25\n</stroke>\n"));
  EXPECT_EQ(load_template_stroke(3, buffer.data(), problem), 0);
  EXPECT_EQ(problem, "template strokes: " + path + ":9: stroke 11: \"four\" is not a number");

  bundle.Write(kTemplateStrokeLibraryName, Library("  <stroke number=\"3\" points=\"2\">\n1 2 0.5\n3 4 0.25\n</stroke>\n"));
  // The file was replaced between two loads and the answer changes with it, so a load has to read
  // the library afresh.
  EXPECT_EQ(load_template_stroke(11, buffer.data(), problem), 0);
  EXPECT_EQ(problem, "template strokes: " + path + ": holds no stroke number 11");
  EXPECT_EQ(buffer[0].x, 7);  // untouched

  EXPECT_EQ(load_template_stroke(3, buffer.data(), problem), 2);
  EXPECT_EQ(buffer[0].x, 0x10000);
  EXPECT_EQ(buffer[1].y, 0x40000);
  EXPECT_EQ(buffer[1].pressure, 0x4000);
  EXPECT_EQ(buffer[2].x, 7);  // past the stroke: untouched
  // The bundle path is shared by the whole process and this folder is about to be removed, so it
  // must not stay set.
  platform::SetMainBundlePath(std::string());
}

TEST(FuzzRegressions, TemplateStrokeLibraries) {
  const auto inputs = fuzz::RegressionInputs("template_strokes");
  // Without this check an empty list of inputs would pass with nothing read.
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    std::vector<TemplateStroke> strokes;
    TemplateStrokeError error;
    const bool read = read_template_strokes(path.string(), strokes, error);
    // Whatever the input, the result and the message have to agree: success leaves no message and
    // failure always gives one.
    EXPECT_EQ(read, error.message.empty()) << path;
    // An external entity is never loaded: the stroke it would fill is empty.
    if (path.filename() == "external-entity.xml") {
      EXPECT_FALSE(read);
      EXPECT_EQ(error.message, "stroke 1 declares 1 point but holds 0");
    }
  }
}

// The answer is the smallest count, at least 1, whose float value reaches the budget: for 19660.8,
// 19660 falls short and 19661 is the first to reach it.
TEST(RandomStrokesBudget, CountsTheStrokesTheLoopPlays) {
  EXPECT_EQ(random_strokes_in_budget(0.0f), 1);  // the comparison follows the stroke
  EXPECT_EQ(random_strokes_in_budget(0.5f), 1);
  EXPECT_EQ(random_strokes_in_budget(1.0f), 1);
  EXPECT_EQ(random_strokes_in_budget(19660.8f), 19661);
  EXPECT_EQ(random_strokes_in_budget(39321.6f), 39322);
  // Above 2^24 not every count is a float: the first count whose float reaches the budget.
  const float big = 33554436.0f;  // 2^25 + 4
  // Floats in this range are 4 apart. 33554434 lies halfway and rounds to the even neighbour
  // 33554432, below the budget, while 33554435 rounds up to 33554436, so n is 33554435. Checking n
  // and n - 1 as floats proves the boundary without writing the number down.
  const int n = random_strokes_in_budget(big);
  EXPECT_GE(static_cast<float>(n), big);
  EXPECT_LT(static_cast<float>(n - 1), big);
}

// ---------------------------------------------------------------------------------------------------------
// Paintings

constexpr int kPhotoWidth = 160;
// Both sides are multiples of 8, so BlockDrift covers the whole picture with 20 x 15 = 300 blocks.
constexpr int kPhotoHeight = 120;

platform::Image Photo() { return ShapesPhoto(kPhotoWidth, kPhotoHeight); }

class RandomStrokesPainting : public EngineInterfaceTest {
 protected:
  // Static, because Shown is passed as a plain function and has no fixture object to write to.
  static inline std::vector<float> shown;  // the progress handed with each refresh of the view
  static void Shown(const platform::Image&, PaintViewRect, float p) { shown.push_back(p); }

  // One painting as the application makes it; the paint result, or -1 when not painted.
  int Paint(int style, SInt32 seed) {
    // A test may paint several times; clearing the records first keeps Finished and the progress
    // checks to the latest painting.
    progress.clear();
    completed.clear();
    shown.clear();
    // Set anew for every painting, so a second run with the same seed starts from the same random
    // state as the first.
    set_painting_seed(seed);
    return PaintWhole(Photo(), style, &Shown, &Progress);
  }
  platform::Image Finished() const { return completed.empty() ? platform::Image() : completed.back(); }
  void TearDown() override {
    // The seed is global and would otherwise fix the paintings of later tests as well.
    clear_painting_seed();
    EngineInterfaceTest::TearDown();
  }

  // A bundle for a damaged installation: the shipped resources, with the stroke library as given (none
  // when empty).
  void UseBundleWithLibrary(const ScratchFolder& bundle, const std::string& library) {
    const fs::path shipped = ResourcePath();
    // Default.bundle is left out of the links and built below as a real folder. Were it a link,
    // writing the library would go through it into the shipped resources.
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "Default.bundle") fs::create_symlink(entry.path(), bundle.path() / entry.path().filename());
    fs::create_directories(bundle.path() / "Default.bundle");
    // The brushes are still the shipped ones, so a painting that fails does so because of the
    // stroke library.
    fs::create_symlink(shipped / "Default.bundle/Brushes", bundle.path() / "Default.bundle/Brushes");
    if (!library.empty()) bundle.Write(kTemplateStrokeLibraryName, library);
    // Later paintings read their resources from here, so the caller's ScratchFolder has to live
    // until the last of them is done.
    resource_path = bundle.path().string();
  }

  bool Reported(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

// Share of pixels that differ from white paper by more than a faint tint.
double PaintedShare(const platform::Image& image) {
  int painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t p = image.Pixel(x, y);
      // The darkest channel decides, so a pure yellow counts as painted through its blue of 0,
      // while a light grey of 240 counts as paper. The comparison adds 0 or 1.
      painted += std::min({platform::PixelRed(p), platform::PixelGreen(p), platform::PixelBlue(p)}) < 235;
    }
  // The image must not be empty, since its area is the divisor; the callers check the size first.
  return static_cast<double>(painted) / (image.width() * image.height());
}

// Mean colour distance between the painting's and the photograph's 8 x 8 block means: the painting
// follows the photograph's colours.
double BlockDrift(const platform::Image& a, const platform::Image& b) {
  double total = 0;
  int blocks = 0;
  // Only whole blocks are compared, so a strip narrower than 8 pixels at the right or bottom edge
  // is left out. The second image must be at least as large as the first.
  for (int by = 0; by + 8 <= a.height(); by += 8)
    for (int bx = 0; bx + 8 <= a.width(); bx += 8) {
      double d[3] = {0, 0, 0};
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
          // Differences are summed with their sign over the block, so texture cancels out: +10 at
          // one pixel and -10 at another add nothing, and only a shift of the block's mean colour
          // remains.
          d[0] += platform::PixelRed(p) - platform::PixelRed(q);
          d[1] += platform::PixelGreen(p) - platform::PixelGreen(q);
          d[2] += platform::PixelBlue(p) - platform::PixelBlue(q);
        }
      // 64 pixels and 3 channels, which brings the sum to a mean difference per channel on the 0
      // to 255 scale.
      total += (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2])) / (3 * 64);
      ++blocks;
    }
  return total / blocks;
}

// Joins the painting fixture with a style number that each instantiation supplies through
// GetParam.
class RandomStrokesStyle : public RandomStrokesPainting, public ::testing::WithParamInterface<int> {};

TEST_P(RandomStrokesStyle, PaintsThePhotographWithProgressUpToOne) {
  const int style = GetParam();
  AutoPainting* painting = AutoPainting::instance();
  // The styles are read in before one of them is looked up by its number.
  painting->ReadAutoPaintingStyles();
  AutoPaintingStyle record;
  painting->GetCurrentAutoPaintingStyle(record, static_cast<SInt16>(style));
  ASSERT_EQ(record.kind, 3) << "a random-strokes style";

  ASSERT_EQ(Paint(style, 5), 1);
  const platform::Image finished = Finished();
  ASSERT_EQ(finished.width(), kPhotoWidth);
  ASSERT_EQ(finished.height(), kPhotoHeight);
  const double painted = PaintedShare(finished);
  EXPECT_GT(painted, 0.6) << "the canvas stayed nearly blank";
  const platform::Image white = Uniform(kPhotoWidth, kPhotoHeight, 0xFFFFFF);
  // Closer to the photograph's colours than the paper is (the lighter style 7 keeps about half the
  // paper's distance, style 8 a quarter).
  EXPECT_LT(BlockDrift(finished, Photo()), 0.65 * BlockDrift(white, Photo()));

  // The budget's strokes were all played: the engine's own measure ends at 1.0, and the reports rise to it
  // in steps (the last one the end of the painting).
  EXPECT_EQ(painting_progress(), 1.0f);
  // At least ten reports show that progress came in steps, and they also make the size() - 2 index
  // below valid.
  ASSERT_GE(progress.size(), 10u);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  // The last report marks the end of the painting, so the one before it shows how far the strokes
  // themselves carried the progress.
  EXPECT_GE(progress[progress.size() - 2], 0.9f);
  EXPECT_EQ(progress.back(), 1.0f);
  ASSERT_FALSE(shown.empty());
  EXPECT_GE(shown.back(), 0.99f);
  // The message is built only when the check fails, and then there is a line for front() to
  // return.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

// Another style added here has to be of kind 3 as well, or the test stops at its first ASSERT.
INSTANTIATE_TEST_SUITE_P(EngineStyles, RandomStrokesStyle, ::testing::Values(7, 8));

TEST_F(RandomStrokesPainting, ASeededPaintingRepeatsExactlyAndAnotherSeedDiffers) {
  ASSERT_EQ(Paint(7, 1234), 1);
  const platform::Image first = Finished();
  ASSERT_EQ(Paint(7, 1234), 1);
  const platform::Image second = Finished();
  ASSERT_EQ(Paint(7, 4321), 1);
  const platform::Image other = Finished();
  int differing = 0, differing_seed = 0;
  for (int y = 0; y < kPhotoHeight; ++y)
    for (int x = 0; x < kPhotoWidth; ++x) {
      differing += first.Pixel(x, y) != second.Pixel(x, y);
      differing_seed += first.Pixel(x, y) != other.Pixel(x, y);
    }
  EXPECT_EQ(differing, 0) << "the same seed painted a different picture";
  // More than a quarter of the picture, 4800 of its 19200 pixels, has to differ, so a few stray
  // pixels are not enough.
  EXPECT_GT(differing_seed, kPhotoWidth * kPhotoHeight / 4);
}

TEST_F(RandomStrokesPainting, WithoutItsLibraryARandomStrokesStyleFailsAndSaysWhy) {
  ScratchFolder bundle;
  UseBundleWithLibrary(bundle, "");
  // The result 0 means that the painting ran and failed; -1 would mean that it was not painted at
  // all.
  EXPECT_EQ(Paint(7, 5), 0);
  EXPECT_TRUE(Reported("error: template strokes: " + resource_path + "/" + kTemplateStrokeLibraryName +
                       ": cannot be opened (No such file or directory)"));
  EXPECT_TRUE(Reported("stop alert 1_641 (autopaint): The template stroke of this painting style could not be loaded"));
  // Nothing was painted: the canvas is the white paper.
  ASSERT_FALSE(Finished().empty());
  // An exact comparison works here, because a count of 0 divided by the area is exactly 0.
  EXPECT_EQ(PaintedShare(Finished()), 0.0);
}

TEST_F(RandomStrokesPainting, ADamagedLibraryOrAMissingStrokeStopsThePaintingWithTheFault) {
  ScratchFolder bundle;
  UseBundleWithLibrary(bundle, Library("  <stroke number=\"11\" points=\"2\">\n0 0 0.5\n1 1 5\n</stroke>\n"));
  EXPECT_EQ(Paint(8, 5), 0);
  EXPECT_TRUE(Reported(kTemplateStrokeLibraryName + std::string(":5: stroke 11: the pressure of point 2 is not from 0 to 1")));

  // The lines of the first painting are dropped, so the report found below must come from the
  // second.
  lines.clear();
  // This library is valid in itself but lacks number 11, the stroke that style 8 asks for. It
  // replaces the damaged file in the same bundle, so the resource path stays as it is.
  bundle.Write(kTemplateStrokeLibraryName, Library("  <stroke number=\"12\" points=\"1\">0 0 0.5</stroke>\n"));
  EXPECT_EQ(Paint(8, 5), 0);
  EXPECT_TRUE(Reported("holds no stroke number 11"));
}

TEST_F(RandomStrokesPainting, TheApplicationsStylesNeverReadTheLibrary) {
  ScratchFolder bundle;
  // With the library absent, any attempt to load a stroke would leave a "template strokes" line,
  // so a painting without one shows that this style did not ask for it.
  UseBundleWithLibrary(bundle, "");
  EXPECT_EQ(Paint(9, 5), 1);  // pen and ink, the quickest
  EXPECT_FALSE(Reported("template strokes"));
}

}  // namespace
