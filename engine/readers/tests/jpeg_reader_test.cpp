// The JPEG reader over files libjpeg writes here: mask rules, refused colour spaces, truncated and empty
// files, the ICC profile collected from APP2 markers, the source's skipping across refills, density and
// wide images.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/picture/model/picture_model.h"
#include "engine/readers/files/tfile.h"
#include "engine/readers/images/jpeg_reader.h"
#include "engine/readers/tests/jpeg_writer.h"
#include "engine/readers/tests/reader_fixture.h"

// libjpeg's message numbers, after the reader's header has brought in the library's.
#include <jerror.h>

namespace readers_test {
namespace {

// Feeds JPEG bytes made by WriteJpeg to the reader and checks the canvas together with what the
// reader reports. The fixture's hook copies each report into a shared list, which has to be
// cleared before a read whose reports are to be told apart. Helpers patch finished files to
// declare larger sides, coarser sampling or more scans than were written, so that refusals can be
// tried without large inputs. The profile and skipping cases go below the reader and drive the
// marker processor and the data source directly.
struct Report {
  JpegReport kind;
  SInt32 code;
  std::string message;
  std::string detail;
};

// A file object over a temporary file holding `bytes`.
class MemoryFile {
 public:
  // The stream is rewound before the TFile is made over it, since writing leaves the position at
  // the end and a read would find nothing.
  explicit MemoryFile(const std::string& bytes) : stream_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    std::rewind(stream_);
    file_ = std::make_unique<TFile>(stream_);
  }
  // Closing a tmpfile stream also deletes its file. The object must therefore outlive any reader
  // record made over file().
  ~MemoryFile() { std::fclose(stream_); }
  TFile& file() { return *file_; }

 private:
  std::FILE* stream_;
  std::unique_ptr<TFile> file_;
};

class JpegReaderTest : public ReaderTest {
 protected:
  // Static because the hook is a lambda without captures and cannot reach the fixture object.
  static inline std::vector<Report> reports;

  void SetUp() override {
    ReaderTest::SetUp();
    reports.clear();
    // A null message is stored as an empty string, as building a std::string from a null pointer
    // is undefined.
    set_jpeg_report_hook([](JpegReport kind, SInt32 code, const char* message, const std::string& detail) {
      reports.push_back({kind, code, message != nullptr ? message : "", detail});
    });
  }
  void TearDown() override {
    set_jpeg_report_hook(nullptr);
    ReaderTest::TearDown();
  }

  canvas* Read(const std::string& bytes, bool zero_mask = false) {
    MemoryFile memory(bytes);
    // A global switch, set on every call so that one case's choice does not carry over into the
    // next.
    jpeg_zero_frisket = zero_mask;
    return Keep(jpeg_read_tfile(memory.file(), TKdStringUTF8("/photos/test.jpg"), false, false, false));
  }

  // Kind and code must both match; an empty `message` matches whatever text was reported.
  static bool Reported(JpegReport kind, SInt32 code, const std::string& message = "") {
    for (const Report& r : reports)
      if (r.kind == kind && r.code == code && (message.empty() || r.message == message)) return true;
    return false;
  }
};

// Gives a flat picture, which survives JPEG's loss nearly unchanged: Repeat({0x40}, 12) is a 4 x 3
// grey of 0x40.
std::vector<uint8_t> Repeat(std::vector<uint8_t> pixel, int count) {
  std::vector<uint8_t> all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
  return all;
}

TEST_F(JpegReaderTest, MaskRulesByKindAndRefusedColourSpaces) {
  struct Case {
    const char* what;
    J_COLOR_SPACE colour;
    std::vector<uint8_t> pixel;
    bool zero_mask;
    bool read;
    UInt32 mask;
  };
  // Grey pixels get a zero top byte either way. Colour pixels get 0xFF there unless the zero mask
  // is asked for, and CMYK gives no canvas.
  const Case cases[] = {
      {"grey", JCS_GRAYSCALE, {0x80}, false, true, 0x00000000},
      {"grey, zero mask", JCS_GRAYSCALE, {0x80}, true, true, 0x00000000},
      {"colour", JCS_RGB, {200, 100, 50}, false, true, 0xFF000000},
      {"colour, zero mask", JCS_RGB, {200, 100, 50}, true, true, 0x00000000},
      {"CMYK", JCS_CMYK, {10, 20, 30, 40}, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reports.clear();
    JpegSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.colour = k.colour;
    canvas* c = Read(WriteJpeg(spec, Repeat(k.pixel, 16 * 8)), k.zero_mask);
    if (!k.read) {
      EXPECT_EQ(c, nullptr);
      EXPECT_TRUE(Reported(JpegReport::kReport, 0, "JPEG CMYK Not Supported"));
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 16);
    EXPECT_EQ(c->height, 8);
    for (UInt32 p : Pixels(c)) {
      EXPECT_EQ(p & 0xFF000000u, k.mask);
      if (k.colour == JCS_GRAYSCALE) {
        // One level of rounding is allowed for grey. Colour gets three, because it also passes
        // through YCbCr and back.
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80, 1);
        // Grey must be spread equally over the three channels, whatever the decoder rounded it to.
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
      } else {
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 3);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 3);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 3);
      }
    }
    // A good read is silent: a library warning would land in the list as well.
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(JpegReaderTest, EmptyAndTruncatedFiles) {
  // An empty file: the library error "Empty input file" on the first fill, caught by the record's guard.
  {
    MemoryFile memory("");
    // A failed start still returns a record, with `error` set, and the caller has to destroy it.
    JpegReadInfo* info = JpegReadCreateTFile(memory.file());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->error, 1);
    EXPECT_EQ(info->error_manager->pub.msg_code, JERR_INPUT_EMPTY);
    JpegReadDestroy(info);
  }
  reports.clear();
  EXPECT_EQ(Read(""), nullptr);
  // Exactly one report: the library's own error does not appear beside the reader's. Its detail is
  // the error code followed by the file name without the directory.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, JpegReport::kReport);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].message, "JPEG Decoding Error");
  EXPECT_EQ(reports[0].detail, "1, test.jpg");

  // Cut inside the scan data: the library completes the image from what it has.
  JpegSpec spec;
  spec.width = 64;
  spec.height = 64;
  std::vector<uint8_t> samples;
  // Red wraps at 256 and so varies along each row, which gives the scan enough data to be cut in
  // the middle.
  for (int i = 0; i < 64 * 64; ++i) samples.insert(samples.end(), {static_cast<uint8_t>(i), 90, 200});
  const std::string whole = WriteJpeg(spec, samples);
  reports.clear();
  canvas* c = Read(whole.substr(0, whole.size() / 2));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(Reported(JpegReport::kLibraryWarning, JWRN_JPEG_EOF));
  EXPECT_FALSE(Reported(JpegReport::kReport, 1));

  // Cut inside the header: a decoding error.
  reports.clear();
  // The start marker and the JFIF segment take 20 bytes, so 30 ends inside the first quantisation
  // table, before the frame header has given any size.
  EXPECT_EQ(Read(whole.substr(0, 30)), nullptr);
  EXPECT_TRUE(Reported(JpegReport::kReport, 1, "JPEG Decoding Error"));
}

TEST_F(JpegReaderTest, SidesBeyondTheCanvasAreRefusedAndWideImagesDecode) {
  JpegSpec wide;
  wide.width = 3000;
  wide.height = 2;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 3000 * 2; ++i) samples.insert(samples.end(), {10, 20, static_cast<uint8_t>(i % 3 == 0 ? 255 : 0)});
  canvas* c = Read(WriteJpeg(wide, samples));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 3000);
  // Pixel (2999, 1) is sample 5999, and 5999 % 3 is 2, so its blue was written as 0. The margin is
  // wide because blue is carried largely by the chroma, which neighbouring pixels share.
  EXPECT_NEAR(static_cast<int>(Pixel(c, 2999, 1) & 0xFF), 0, 40);

  // One side past the largest canvas, the other a pixel: whole files, every block there.
  const struct {
    const char* what;
    int width, height;
  } too_large[] = {{"too wide", 32768, 1}, {"too tall", 1, 32768}, {"a pixel too tall", 1, kLargestPictureSide + 1}};
  for (const auto& k : too_large) {
    SCOPED_TRACE(k.what);
    JpegSpec spec;
    spec.width = k.width;
    spec.height = k.height;
    reports.clear();
    // WriteJpeg fills the empty sample list with zeros, so the file is complete and the refusal
    // rests on the side alone.
    EXPECT_EQ(Read(WriteJpeg(spec, {})), nullptr);
    EXPECT_TRUE(Reported(JpegReport::kReport, 1, "JPEG Decoding Error"));
  }
}

// The file with the sides of its frame header replaced.
std::string WithSides(std::string file, int width, int height) {
  // Stops at the first match and returns the file unchanged if there is none. The bound keeps i +
  // 8, the last byte written, inside the string.
  for (size_t i = 0; i + 9 < file.size(); ++i) {
    const auto marker = static_cast<uint8_t>(file[i + 1]);
    // Baseline, progressive, and arithmetic-coded sequential and progressive frames.
    if (static_cast<uint8_t>(file[i]) != 0xFF || (marker != 0xC0 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA))
      continue;
    // After the marker come two length bytes and one of precision, then height before width, each
    // with its high byte first: 32767 is written as 7F FF.
    file[i + 5] = static_cast<char>(height >> 8);
    file[i + 6] = static_cast<char>(height);
    file[i + 7] = static_cast<char>(width >> 8);
    file[i + 8] = static_cast<char>(width);
    break;
  }
  return file;
}

// A small picture of a few flat colours.
std::string SmallJpeg(J_COLOR_SPACE colour, bool progressive) {
  JpegSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.colour = colour;
  spec.progressive = progressive;
  // Samples of 128 are the zero level of JPEG, so each block codes to almost nothing and the file
  // is mostly tables. The vector is sized for three components; WriteJpeg cuts it to 256 samples
  // for grey.
  return WriteJpeg(spec, std::vector<uint8_t>(16 * 16 * 3, 128));
}

// The declared sides are weighed against the bytes present, at a bit a block. At libjpeg's default
// 2 x 2 sampling, 16 x 16382 is 1,024 MCUs of six blocks: 6,144 blocks or 768 bytes, more than the
// small file has after its header. The other cases declare more still.
TEST_F(JpegReaderTest, SmallFilesDeclaringLargePicturesAreRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"progressive, 32767 x 32767", WithSides(SmallJpeg(JCS_RGB, true), 32767, 32767)},
      {"progressive, 16368 x 16368", WithSides(SmallJpeg(JCS_RGB, true), 16368, 16368)},
      {"progressive grey, 16382 x 16382", WithSides(SmallJpeg(JCS_GRAYSCALE, true), 16382, 16382)},
      {"baseline, 16368 x 16368", WithSides(SmallJpeg(JCS_RGB, false), 16368, 16368)},
      {"baseline, 32767 x 16", WithSides(SmallJpeg(JCS_RGB, false), 32767, 16)},
      {"baseline, 16 x 16382 of blocks the file cannot hold", WithSides(SmallJpeg(JCS_RGB, false), 16, 16382)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reports.clear();
    ExpectRefusedCheaply(k.file, [this](const std::string& file) { return Read(file); });
    EXPECT_TRUE(Reported(JpegReport::kReport, 1, "JPEG Decoding Error"));
  }
}

// The file with its frame's first component sampled `factor` x `factor` (the scans are left as they are:
// the header alone is read), padded after its end to `size` bytes.
std::string WithFirstSampling(std::string file, int factor, size_t size) {
  // The same search as in WithSides, reaching further: i + 9 is the component count, i + 10 the
  // first component's number and i + 11 its sampling.
  for (size_t i = 0; i + 12 < file.size(); ++i) {
    const auto marker = static_cast<uint8_t>(file[i + 1]);
    if (static_cast<uint8_t>(file[i]) != 0xFF || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA))
      continue;
    // The horizontal factor is the high half of the byte and the vertical the low half, so 4 gives
    // 0x44 and an MCU of 32 x 32 pixels.
    file[i + 11] = static_cast<char>(factor << 4 | factor);
    break;
  }
  // The zeros follow the end marker, so they lengthen the file without changing what it decodes
  // to. A file that is already longer is not cut.
  if (file.size() < size) file.resize(size, '\0');
  return file;
}

// Small files declaring large pictures of colour spaces the reader does not read: refused with the
// colour space's notice before decompression starts, which would make a whole-image buffer per component.
// A colour file whose data is enough for one bit per MCU but not one per block is refused too.
TEST_F(JpegReaderTest, SmallFilesOfComponentsNotReadAreRefusedBeforeDecompression) {
  const auto small = [](J_COLOR_SPACE colour, int components, bool progressive, bool arithmetic) {
    JpegSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.colour = colour;
    spec.components = components;
    spec.progressive = progressive;
    spec.arithmetic = arithmetic;
    // Enough samples for ten components; WriteJpeg drops the surplus for three or four.
    return WriteJpeg(spec, std::vector<uint8_t>(16 * 16 * 10, 128));
  };
  struct Case {
    const char* what;
    std::string file;
    const char* notice;
  };
  // The colour file: 720 x 720 at 2 x 2 sampling is 2,025 MCUs, 254 bytes at a bit each, which its data
  // after the header holds, but 12,150 blocks (1,519 bytes), which it does not.
  const Case cases[] = {
      {"ten components, progressive", WithFirstSampling(WithSides(small(JCS_UNKNOWN, 10, true, false), 2688, 2688), 4, 1000),
       "JPEG CMYK Not Supported"},
      {"ten components, sequential", WithFirstSampling(WithSides(small(JCS_UNKNOWN, 10, false, false), 2624, 2624), 4, 1000),
       "JPEG CMYK Not Supported"},
      {"ten components, arithmetic", WithFirstSampling(WithSides(small(JCS_UNKNOWN, 10, true, true), 2688, 2688), 4, 1000),
       "JPEG CMYK Not Supported"},
      {"CMYK, progressive", WithFirstSampling(WithSides(small(JCS_CMYK, 4, true, false), 2688, 2688), 4, 1000),
       "JPEG CMYK Not Supported"},
      {"colour, 2 x 2 sampling", WithFirstSampling(WithSides(small(JCS_RGB, 3, false, false), 720, 720), 2, 1000),
       "JPEG Decoding Error"},
  };
  // With 4 x 4 sampling, 2688 x 2688 is 84 x 84 = 7,056 MCUs, 882 bytes at a bit each, and 2624 x
  // 2624 is 6,724 MCUs, 841 bytes. The MCU count alone therefore does not outrun 1,000 bytes, and
  // the notice has to come from the colour space.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reports.clear();
    ExpectRefusedCheaply(k.file, [this](const std::string& file) { return Read(file); }, 30LL << 20);
    bool noticed = false;
    // Matches the text alone, because the two notices carry different codes: 0 for the colour
    // space and 1 for a decoding error.
    for (const Report& r : reports) noticed = noticed || r.message == k.notice;
    EXPECT_TRUE(noticed) << k.notice;
  }
}

// The progressive file with its last scan repeated: each repeat is a scan the library goes through again.
std::string WithRepeatedLastScan(const std::string& file, int repeats) {
  // The last start-of-scan marker can be found by its bytes, as the coder follows an FF inside
  // scan data with 00. The length 2 is given explicitly for the two raw bytes.
  const size_t last = file.rfind(std::string("\xFF\xDA", 2));
  // Leaves out the two-byte end marker, which goes back after the repeats. The copies start at the
  // scan header and rely on the Huffman tables the file has already defined.
  const std::string scan = file.substr(last, file.size() - 2 - last);
  std::string more = file.substr(0, file.size() - 2);
  for (int i = 0; i < repeats; ++i) more += scan;
  return more + file.substr(file.size() - 2);
}

TEST_F(JpegReaderTest, AFileOfTooManyScansIsADecodingError) {
  const std::string file = SmallJpeg(JCS_RGB, true);
  // The file has scans of its own, ten in libjpeg's progression for three components, so 20 fewer
  // repeats stay under the limit, while the full number below goes over it.
  EXPECT_NE(Read(WithRepeatedLastScan(file, kMostJpegScans - 20)), nullptr);
  reports.clear();
  EXPECT_EQ(Read(WithRepeatedLastScan(file, kMostJpegScans)), nullptr);
  EXPECT_TRUE(Reported(JpegReport::kReport, 1, "JPEG Decoding Error"));
}

// The counterpart to the refused files: 512 x 512 = 262,144 blocks need 32,768 bytes at a bit
// each, and a file that really codes them has to pass that measure.
TEST_F(JpegReaderTest, ALargeProgressivePictureReadsWhole) {
  constexpr int kSide = 4096;
  JpegSpec spec;
  spec.width = kSide;
  spec.height = kSide;
  spec.colour = JCS_GRAYSCALE;
  spec.quality = 50;
  spec.progressive = true;
  std::vector<uint8_t> samples(static_cast<size_t>(kSide) * kSide);
  // The change at row 2048 falls on a multiple of 8, so each block is flat and no ringing disturbs
  // the values checked below.
  for (int y = 0; y < kSide; ++y) std::fill_n(samples.begin() + static_cast<ptrdiff_t>(y) * kSide, kSide, y < kSide / 2 ? 40 : 200);
  canvas* c = Read(WriteJpeg(spec, samples));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, kSide);
  EXPECT_EQ(c->height, kSide);
  // The last row shows that decoding reached the bottom, where a picture cut short would not hold
  // 200.
  for (int y : {0, kSide - 1}) {
    const std::vector<UInt32> row = Row(c, y, kSide);
    EXPECT_NEAR(static_cast<int>(row.front() & 0xFF), y == 0 ? 40 : 200, 3) << y;
    EXPECT_EQ(row.front(), row.back()) << y;
  }
}

TEST_F(JpegReaderTest, DensityGivesTheResolution) {
  // Taken from a fresh canvas, so that the unit 0 case follows whatever default a canvas has.
  const float untouched = Keep(MakeCanvas(1, 1))->resolution;
  struct Case {
    int unit;
    int x_density;
    float resolution;
  };
  // Unit 2 is dots a centimetre: 118 x 2.54 = 299.72. Unit 1 is dots an inch and is kept as it is.
  // Unit 0 gives an aspect ratio alone, so the canvas keeps its own resolution.
  const Case cases[] = {{2, 118, 299.72f}, {1, 300, 300.0f}, {0, 300, untouched}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.unit);
    JpegSpec spec;
    spec.density_unit = k.unit;
    spec.x_density = k.x_density;
    // Differs from each horizontal density, so a resolution taken from the wrong axis would show.
    spec.y_density = 17;
    canvas* c = Read(WriteJpeg(spec, {1, 2, 3}));
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->resolution, k.resolution);
    EXPECT_EQ(c->resolution_unit, 1);
  }
}

// ---- APP2 markers ------------------------------------------------------------------------------------

std::vector<SInt32> writes;
// Notes the size and hands the piece on, returning the real writer's result so that the marker
// processor behaves as usual. The list is global because a plain function pointer carries no
// state.
SInt32 RecordingWriter(membuffer* sink, const UInt8* bytes, SInt32 count) {
  writes.push_back(count);
  return WriteProfileToMyBuffer(sink, bytes, count);
}

// Reads the header of `file` with the recording writer; the profile collected, or "failed".
std::string HeaderProfile(const std::string& file) {
  writes.clear();
  MemoryFile memory(file);
  JpegReadInfo* info = JpegReadCreateTFile(memory.file());
  if (info == nullptr || info->error != 0) {
    if (info != nullptr) JpegReadDestroy(info);
    return "failed";
  }
  const UInt8* bytes = nullptr;
  SInt32 size = 0;
  std::string profile;
  // The bytes are copied out before the record is destroyed. A file without a profile gives an
  // empty string, which stays distinct from "failed".
  if (JpegReadGetColorProfileBuffer(info, &bytes, &size)) profile.assign(reinterpret_cast<const char*>(bytes), size);
  JpegReadDestroy(info);
  return profile;
}

// The same markers through a decompressor whose writer records each piece it is handed.
std::string RecordedProfile(const std::string& file) {
  writes.clear();
  JpegDecompress decompressor{};
  JpegErrorManager errors{};
  // libjpeg's standard handler ends the process on a fatal error, so this helper suits well-formed
  // files only.
  decompressor.cinfo.err = jpeg_std_error(&errors.pub);
  jpeg_create_decompress(&decompressor.cinfo);
  membuffer sink;
  // The marker processor is handed just the cinfo inside this struct, so the sink and writer have
  // to be in place before jpeg_read_header meets the markers.
  decompressor.profile_sink = &sink;
  decompressor.profile_writer = RecordingWriter;
  jpeg_set_marker_processor(&decompressor.cinfo, JPEG_APP0 + 2, get_app2);
  jpeg_mem_src(&decompressor.cinfo, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
  const int header = jpeg_read_header(&decompressor.cinfo, TRUE);
  jpeg_destroy_decompress(&decompressor.cinfo);
  if (header != JPEG_HEADER_OK) return "failed";
  return std::string(reinterpret_cast<const char*>(sink.buffer()), static_cast<size_t>(sink.size()));
}

std::string Filled(size_t count, int seed) {
  std::string s(count, '\0');
  // 31 is odd, so the bytes run through 256 values before repeating, and the seed shifts them,
  // which makes swapped pieces visible.
  for (size_t i = 0; i < count; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) % 256);
  return s;
}

TEST_F(JpegReaderTest, IccMarkersMakeTheProfileInFileOrder) {
  const std::string a = Filled(3000, 1), b = Filled(3000, 2), c = Filled(3000, 3), big = Filled(10000, 4);
  struct Case {
    const char* what;
    std::vector<std::string> app2;
    std::string profile;
    std::vector<SInt32> pieces;
  };
  // Pieces are handed on in at most 4,096 bytes: 10,000 becomes 4,096 + 4,096 + 1,808. The
  // sequence numbers do not reorder anything, so markers 2 and 1 give b + a. Markers that are too
  // short for the 14-byte ICC header or carry another name add nothing.
  const Case cases[] = {
      {"three markers", {IccMarker(1, 3, a), IccMarker(2, 3, b), IccMarker(3, 3, c)}, a + b + c, {3000, 3000, 3000}},
      {"numbered out of order", {IccMarker(2, 2, b), IccMarker(1, 2, a)}, b + a, {3000, 3000}},
      {"one large marker", {IccMarker(1, 1, big)}, big, {4096, 4096, 1808}},
      {"ten bytes", {std::string("ICC_PROFI\0\1", 10)}, "", {}},
      {"not ICC", {"XMP_DATA_1234567890"}, "", {}},
      {"ICC among others", {"XMP_DATA_1234567890", IccMarker(1, 1, a)}, a, {3000}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    JpegSpec spec;
    spec.app2 = k.app2;
    const std::string file = WriteJpeg(spec, {1, 2, 3});
    EXPECT_EQ(RecordedProfile(file), k.profile);
    EXPECT_EQ(writes, k.pieces);
    EXPECT_EQ(HeaderProfile(file), k.profile) << "through the reader record";
  }
}

TEST_F(JpegReaderTest, SkippingAcrossTwoRefills) {
  std::string bytes(4 * TFileRead::kBufferSize, '\0');
  // i * 7 repeats from one 65,536-byte block to the next, but i / 251 grows by 261 or 262, so the
  // same offset in a neighbouring block holds another byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  MemoryFile memory(bytes);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_tfile_src(&cinfo, &memory.file());
  (*cinfo.src->init_source)(&cinfo);
  // The first fill is called by hand, as no header is read here. Its start address is kept to
  // measure the position after later refills, which reuse the same buffer.
  ASSERT_TRUE((*cinfo.src->fill_input_buffer)(&cinfo));
  const JOCTET* block = cinfo.src->next_input_byte;
  // Pointer and count move together, as the source trusts both: ten bytes are left of the first
  // block.
  cinfo.src->next_input_byte += TFileRead::kBufferSize - 10;
  cinfo.src->bytes_in_buffer = 10;

  (*cinfo.src->skip_input_data)(&cinfo, 100000);
  // 100,000 less the ten bytes left is 99,990; one whole block of 65,536 goes by, and 34,454 are
  // taken from the next.
  EXPECT_EQ(cinfo.src->next_input_byte - block, 34454);
  EXPECT_EQ(cinfo.src->bytes_in_buffer, static_cast<size_t>(TFileRead::kBufferSize - 34454));
  // Counted from the start of the file: 65,526 + 100,000 = 165,526, which is two blocks and 34,454
  // bytes.
  const size_t position = 3 * static_cast<size_t>(TFileRead::kBufferSize) - 65536 + 34454;
  EXPECT_EQ(static_cast<char>(*cinfo.src->next_input_byte), bytes[position]) << "two refills, then 34,454 bytes in";
  jpeg_destroy_decompress(&cinfo);
}

TEST_F(JpegReaderTest, OpenJpegReadsAFileByPathAndRefusesWhatCannotBeOpened) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / ("open_jpeg_test_" + std::to_string(::getpid()) + ".jpg");
  JpegSpec spec;
  spec.width = 4;
  spec.height = 3;
  spec.colour = JCS_GRAYSCALE;
  {
    // The stream lives in its own block, so it is closed and its bytes are on disk before the
    // reader opens the path.
    std::ofstream out(path, std::ios::binary);
    out << WriteJpeg(spec, Repeat({0x40}, 12));
  }
  canvas* c = Keep(open_JPEG(TKdStringUTF8(path.string()), false, true, false, false));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 4);
  // The zero-mask argument of open_JPEG ends up in the same global that Read sets directly.
  EXPECT_TRUE(jpeg_zero_frisket);
  std::filesystem::remove(path);

  reports.clear();
  // The path has just been removed. A file that cannot be opened is reported like a broken one,
  // and the global still follows this call's argument instead of keeping the earlier true.
  EXPECT_EQ(open_JPEG(TKdStringUTF8(path.string()), false, false, false, false), nullptr);
  EXPECT_TRUE(Reported(JpegReport::kReport, 1, "JPEG Decoding Error"));
  EXPECT_FALSE(jpeg_zero_frisket);
}

}  // namespace
}  // namespace readers_test
