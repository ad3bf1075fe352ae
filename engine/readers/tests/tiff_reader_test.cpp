// The TIFF reader over files written here: the alerts of refused and damaged files as one table, then the
// conversions of each kind of image, the strip layouts, compressions, extra samples and resolution.
#include <functional>
#include <optional>
#include <sstream>

#include "engine/picture/selection/masks.h"
#include "engine/readers/colour/colour_separation.h"
#include "engine/readers/images/tiff_mask.h"
#include "engine/readers/images/tiff_reader.h"
#include "engine/readers/tests/lzw_encoder.h"
#include "engine/readers/tests/reader_fixture.h"
#include "engine/readers/tests/tiff_writer.h"

namespace readers_test {
namespace {

// The fixture's two ways into open_TIFF: Read asks for a new canvas, while Revert has the picture
// read into the current one. Tests judge a read by the canvas that comes back and by the alerts
// gathered in the base class, which pile up until a test clears them.
class TiffReaderTest : public ReaderTest {
 protected:
  // Refused files come through here too, so Keep is handed null for them and the tests expect that
  // null back. Of the four flags a test can set just the one that decides the mask byte of grey
  // pixels.
  canvas* Read(const std::string& file, bool zero_mask = false) {
    std::istringstream stream(file);
    return Keep(open_TIFF(stream, TKdStringUTF8("/photos/scan.tif"), false, zero_mask, false, false));
  }
  // Reads into the current document's canvas (made here), which is returned whatever the reader answers.
  canvas* Revert(const std::string& file, canvas** answer = nullptr) {
    // The 2 x 2 size and the odd pixel value 0x00123456 let a test tell an untouched canvas from
    // one that was resized or painted.
    canvas* current = Keep(MakeCanvas(2, 2, 0x00123456));
    // open_TIFF gets no canvas argument, so main_buffer has to point at the target before the
    // call. It still points there after Revert returns.
    canvas::main_buffer = current;
    std::istringstream stream(file);
    canvas* c = open_TIFF(stream, TKdStringUTF8("/photos/scan.tif"), true, false, false, false);
    if (answer != nullptr) *answer = c;
    return current;
  }
};

// Rows of 8-bit samples: value (x * 40 + y * 7 + sample * 90) mod 256.
std::vector<std::vector<uint8_t>> TiffPatternRows(uint32_t width, uint32_t height, uint32_t samples) {
  // Samples are interleaved by pixel, and the cast wraps them to a byte. Pixel (1, 1) of an RGB
  // row gives 47, 137 and 227. With one sample and the default 4 x 3 size the largest value is
  // 134, so nothing wraps.
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t s = 0; s < samples; ++s) row.push_back(static_cast<uint8_t>(x * 40 + y * 7 + s * 90));
    rows.push_back(row);
  }
  return rows;
}

// An uncompressed 8-bit grey image in one strip.
TiffImage Grey(uint32_t width = 4, uint32_t height = 3) {
  // Fields not set here keep TiffImage's defaults. The strips are built now, so a test that later
  // changes width or height alone gets a file whose declared size no longer matches its data.
  TiffImage image;
  image.width = width;
  image.height = height;
  image.strips = Strips(TiffPatternRows(width, height, 1), height);
  return image;
}

// Takes the image by value, so the change works on a copy and a whole variant can be written as
// one expression inside a table row.
TiffImage With(TiffImage image, const std::function<void(TiffImage&)>& change) {
  change(image);
  return image;
}

// A chain of `reduced` reduced-resolution IFDs, then a full-resolution one.
std::string ChainOfIfds(int reduced) {
  // The chain is built back to front, since an IFD needs the offset of its successor. The
  // full-resolution IFD is written first, each reduced one links to the IFD written before it, and
  // the last one written becomes the head.
  TiffBytes file;
  const uint32_t strip = file.Append({0x80});
  const std::vector<TiffEntry> image{Long(256, 1), Long(257, 1), Short(258, 8), Short(262, 1), Long(273, strip),
                                     Long(279, 1)};
  uint32_t next = file.AddIfd(image);
  for (int i = 0; i < reduced; ++i) {
    std::vector<TiffEntry> entries = image;
    // Bit 0 of tag 254 marks a reduced-resolution image, which the reader passes over for the next
    // IFD. With 63 of these the image is the 64th IFD and is found; with 64 it is the 65th and the
    // file is refused with alert 36.
    entries.push_back(Long(254, 1));
    next = file.AddIfd(entries, next);
  }
  file.SetFirstIfd(next);
  return file.str();
}

// Each row is a file, the stop alerts it must raise in order, whether a canvas comes back, and any
// cautions. Most rows spoil one property of the small grey image, so the alert can be traced to
// that property.
TEST_F(TiffReaderTest, RefusedAndDamagedFilesRaiseTheirAlerts) {
  const std::string grey = WriteTiff(Grey());
  // Copies the good file and overwrites one byte. Offset 2 is the low byte of the version number
  // in a little-endian header, so writing 43 there turns version 42 into 43.
  const auto patched = [&](size_t at, char value) {
    std::string file = grey;
    file[at] = value;
    return file;
  };
  // 256 clears the table, 65 is a literal and 257 ends the data. The first free code after a clear
  // is 258, so 300 cannot have been defined when it turns up.
  std::vector<uint32_t> bad_strip_codes{256, 65, 300, 257};
  struct Case {
    const char* what;
    std::string file;
    std::vector<SInt16> alerts;
    bool canvas;
    // Defaulted so that rows without cautions can leave it out; the loop then expects an empty
    // list.
    std::vector<int> cautions = {};
  };
  const Case cases[] = {
      {"a good file", grey, {}, true},
      {"version 43", patched(2, 43), {40}, false},
      {"big-endian", std::string("MM\0*", 4) + grey.substr(4), {40}, false},
      {"8 bytes missing", grey.substr(0, 6), {40}, false},
      {"no full-resolution IFD", WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {Long(254, 1)}; })), {36}, false},
      {"a transparency mask only", WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {Long(254, 4)}; })), {36}, false},
      {"SubfileType 2", WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {Short(255, 2)}; })), {36}, false},
      {"a cyclic IFD chain",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        // Marking the image as reduced makes the reader follow the link to the
                        // next IFD, which is what the damage below spoils.
                        i.extra = {Long(254, 1)};
                        // The file's last four bytes are the IFD's link to its successor. Pointing
                        // it back at the IFD itself gives a chain without end, which the reader
                        // must give up on with the alert for no usable image.
                        i.damage = [](TiffBytes& f, uint32_t ifd) { f.Patch32(f.size() - 4, ifd); };
                      })),
       {36},
       false},
      {"the next IFD past the end",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        i.extra = {Long(254, 1)};
                        i.damage = [](TiffBytes& f, uint32_t) { f.Patch32(f.size() - 4, 0x7FFFFFF0); };
                      })),
       {36},
       false},
      {"the first IFD past the end",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.damage = [](TiffBytes& f, uint32_t) { f.SetFirstIfd(f.size() + 2); }; })),
       {36},
       false},
      {"an entry table past the end",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.damage = [](TiffBytes& f, uint32_t ifd) { f.Patch16(ifd, 5000); }; })),
       {36},
       false},
      {"63 reduced IFDs before the image", ChainOfIfds(63), {}, true},
      {"64 reduced IFDs before the image", ChainOfIfds(64), {36}, false},
      {"ImageWidth 0", WriteTiff(With(Grey(), [](TiffImage& i) { i.width = 0; })), {73}, false},
      {"ImageWidth 40,000", WriteTiff(With(Grey(), [](TiffImage& i) { i.width = 40000; })), {73}, false},
      {"ImageLength 70,000", WriteTiff(With(Grey(), [](TiffImage& i) { i.height = 70000; })), {73}, false},
      {"ImageLength 32,767", WriteTiff(With(Grey(), [](TiffImage& i) { i.height = 32767; })), {73}, false},
      {"compression 32865", WriteTiff(With(Grey(), [](TiffImage& i) { i.compression = 32865; })), {41}, false},
      {"compression 7", WriteTiff(With(Grey(), [](TiffImage& i) { i.compression = 7; })), {37}, false},
      {"LZW with predictor 3",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        i.compression = 5;
                        i.predictor = 3;
                      })),
       {37},
       false},
      {"photometric 4", WriteTiff(With(Grey(), [](TiffImage& i) { i.photometric = 4; })), {211}, false},
      {"photometric 6", WriteTiff(With(Grey(), [](TiffImage& i) { i.photometric = 6; })), {211}, false},
      {"a 1-bit palette",
       WriteTiff(With(Grey(8, 1),
                      [](TiffImage& i) {
                        // The colour map has the right size for one bit, 3 x 2 entries, so alert
                        // 38 answers the depth and not a malformed map.
                        i.photometric = 3;
                        i.bits = 1;
                        i.strips = {{0x0F}};
                        i.colour_map = {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
                      })),
       {38},
       false},
      {"a colour map beyond 256 entries",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        // Nine bits call for 512 entries per colour, and the map really holds 3 x
                        // 512. It is complete and inside the file, yet refused with 38 because of
                        // its size.
                        i.photometric = 3;
                        i.bits = 9;
                        i.colour_map = std::vector<uint32_t>(3 * 512, 0x8000);
                      })),
       {38},
       false},
      {"a colour map past the end",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        i.photometric = 3;
                        // The count of 768 is right for 8 bits (3 x 256); just the offset is
                        // wrong. The answer is therefore 37, as for other tables that cannot be
                        // read, and not 38.
                        i.extra = {{320, kShort, 768, 0x00FFFFF0}};
                      })),
       {37},
       false},
      {"planar grey", WriteTiff(With(Grey(), [](TiffImage& i) { i.planar = 2; })), {39}, false},
      {"planar configuration 3",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        // The image is otherwise a sound RGB one, so the alert comes from the
                        // planar value alone.
                        i.photometric = 2;
                        i.samples = 3;
                        i.planar = 3;
                        i.strips = Strips(TiffPatternRows(4, 3, 3), 3);
                      })),
       {39},
       false},
      {"a strip table past the end",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {{273, kLong, 3, 0x00FFFFF0}, Long(278, 1)}; })),
       {37},
       false},
      {"a strip table of a billion entries",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {{273, kLong, 0x40000000, 8}, Long(278, 1)}; })),
       {37},
       false},
      {"a strip offset past the end",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.extra = {Long(273, 0x7FFFFFF0)}; })),
       {42},
       false},
      {"an LZW strip past the end",
       WriteTiff(With(Grey(),
                      [&](TiffImage& i) {
                        // The same bad offset as in the uncompressed case above, taken through the
                        // LZW path, must end in the same alert.
                        i.compression = 5;
                        i.extra = {Long(273, 0x7FFFFFF0)};
                      })),
       {42},
       false},
      {"an LZW strip with a code above the next free code",
       WriteTiff(With(Grey(),
                      [&](TiffImage& i) {
                        i.compression = 5;
                        i.strips = {PackCodes(bad_strip_codes)};
                      })),
       {42},
       false},
      {"StripByteCounts of 4 GiB",
       WriteTiff(With(Grey(),
                      [&](TiffImage& i) {
                        i.compression = 5;
                        i.rows_per_strip = 2;
                        i.strips = Strips(TiffPatternRows(4, 3, 1), 2, LzwEncode);
                        // One absurd count stands for two strips, yet the picture reads without an
                        // alert. A declared count beyond the file's size is not in itself a reason
                        // to refuse.
                        i.extra = {{279, kLong, 1, 0xFFFFFFFF}};
                      })),
       {},
       true},
      {"too many extra samples: a caution, and the read goes on",
       WriteTiff(With(Grey(2, 2),
                      [](TiffImage& i) {
                        i.photometric = 2;
                        i.samples = 6;
                        i.strips = Strips(TiffPatternRows(2, 2, 6), 2);
                      })),
       {},
       true,
       {584}},
      {"a failing LZW strip after a good one",
       WriteTiff(With(Grey(2, 6),
                      [](TiffImage& i) {
                        i.compression = 5;
                        i.rows_per_strip = 2;
                        // The third strip is sound, but the failure of the second already decides
                        // the result: a read into a new canvas gives null. A later test reads the
                        // same strips into the current canvas and looks at what remains there.
                        i.strips = {LzwEncode({10, 11, 12, 13}), PackCodes({256, 65, 300, 257}), LzwEncode({1, 2, 3, 4})};
                      })),
       {42},
       false},
      {"ImageLength 5 with RowsPerStrip 3",
       WriteTiff(With(Grey(3, 5),
                      [](TiffImage& i) {
                        i.rows_per_strip = 3;
                        i.strips = Strips(TiffPatternRows(3, 5, 1), 3);
                      })),
       {},
       true},
      {"an odd-width 4-bit palette",
       WriteTiff(With(Grey(3, 1),
                      [](TiffImage& i) {
                        i.photometric = 3;
                        i.bits = 4;
                        i.colour_map = std::vector<uint32_t>(3 * 16, 0x8000);
                        // Three 4-bit indices fill a byte and a half: 1, 15 and 2, then a padding
                        // nibble. A row must be rounded up to 2 bytes, not down to 1.
                        i.strips = {{0x1F, 0x20}};
                      })),
       {},
       true},
      {"a single StripOffsets with a smaller RowsPerStrip: the later strips are missing",
       WriteTiff(With(Grey(2, 4),
                      [](TiffImage& i) {
                        i.rows_per_strip = 2;
                        i.strips = {{1, 2, 3, 4}};
                      })),
       {42},
       false},
      {"an LZW strip that decodes to fewer rows than it holds",
       WriteTiff(With(Grey(2, 4),
                      [](TiffImage& i) {
                        i.compression = 5;
                        // The codes themselves are valid but give 4 samples where 2 x 4 pixels
                        // need 8, so the shortage must be reported although no code is bad.
                        i.strips = {LzwEncode({1, 2, 3, 4})};
                      })),
       {42},
       false},
      {"an XResolution denominator of 0",
       WriteTiff(With(Grey(), [](TiffImage& i) { i.x_resolution = std::make_pair(300u, 0u); })),
       {},
       true},
      {"CCITT", WriteTiff(With(Grey(), [](TiffImage& i) { i.compression = 2; })), {42}, false},
      {"CMYK",
       WriteTiff(With(Grey(),
                      [](TiffImage& i) {
                        // The one refusal in this table without any alert: null comes back and the
                        // alert list stays empty.
                        i.photometric = 5;
                        i.samples = 4;
                        i.strips = Strips(TiffPatternRows(4, 3, 4), 3);
                      })),
       {},
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The fixture lives through the whole loop, so both lists must be emptied here or a row would
    // also see the alerts of the rows before it.
    stop_alerts.clear();
    alerts.clear();
    canvas* c = Read(k.file);
    EXPECT_EQ(c != nullptr, k.canvas);
    EXPECT_EQ(stop_alerts, k.alerts);
    EXPECT_EQ(CautionAlerts(), k.cautions);
  }
}

TEST_F(TiffReaderTest, TooManyExtraSamplesRaiseACautionAndTheReadGoesOn) {
  TiffImage image = Grey(2, 2);
  image.photometric = 2;
  // Three colours and three extra samples. The first extra is taken as alpha and the other two are
  // skipped, so the reader must still step 6 bytes from pixel to pixel.
  image.samples = 6;
  image.strips = Strips(TiffPatternRows(2, 2, 6), 2);
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CautionAlerts(), std::vector<int>{584});
  EXPECT_TRUE(stop_alerts.empty());
  // R, G, B, A of each pixel, the rest skipped: sample s of pixel (x, y) is x * 40 + y * 7 + s * 90.
  EXPECT_EQ(Pixel(c, 1, 1), 0x002F89E3u);
}

TEST_F(TiffReaderTest, CmykIsNotReadIntoANewCanvasAndRaisesNoAlert) {
  TiffImage image = Grey(2, 1);
  image.photometric = 5;
  image.samples = 4;
  image.strips = Strips(TiffPatternRows(2, 1, 4), 1);
  EXPECT_EQ(Read(WriteTiff(image)), nullptr);
  canvas* answer = nullptr;
  Revert(WriteTiff(image), &answer);
  EXPECT_EQ(answer, nullptr);
  // The list was not cleared between the two reads, so this covers the new canvas and the current
  // one together.
  EXPECT_TRUE(stop_alerts.empty());
}

// Each case is one row of packed samples with the pixel words expected from it. The top byte of a
// word is the mask byte, 0xFF unless zero_mask is asked for; the other three repeat the grey
// value.
TEST_F(TiffReaderTest, GreyAndBilevelSamplesBecomeGreyPixels) {
  struct Case {
    const char* what;
    uint32_t bits;
    uint32_t photometric;
    std::vector<uint8_t> row;
    uint32_t width;
    bool zero_mask;
    std::vector<UInt32> pixels;
  };
  // Samples are packed from the high bit down and moved to the top of the byte. The 6-bit row FC
  // 08 01 splits into 63, 0, 32 and 1, which shifted left by 2 give FC, 00, 80 and 04. So 4-bit
  // white is F0, not FF, while a set 1-bit sample does become FF. White-is-zero inverts the
  // result: 80 becomes 7F.
  const Case cases[] = {
      {"8-bit grey", 8, 1, {0, 0x80, 0xFF}, 3, false, {0xFF000000, 0xFF808080, 0xFFFFFFFF}},
      {"8-bit grey, mask byte 0", 8, 1, {0, 0x80, 0xFF}, 3, true, {0x00000000, 0x00808080, 0x00FFFFFF}},
      {"8-bit white is zero", 8, 0, {0, 0x80, 0xFF}, 3, false, {0xFFFFFFFF, 0xFF7F7F7F, 0xFF000000}},
      {"1-bit", 1, 1, {0xA0}, 3, false, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"1-bit white is zero", 1, 0, {0xA0}, 3, false, {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      {"4-bit, odd width", 4, 1, {0xF0, 0x80}, 3, false, {0xFFF0F0F0, 0xFF000000, 0xFF808080}},
      {"6-bit", 6, 1, {0xFC, 0x08, 0x01}, 4, false, {0xFFFCFCFC, 0xFF000000, 0xFF808080, 0xFF040404}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TiffImage image = Grey(k.width, 1);
    image.bits = k.bits;
    image.photometric = k.photometric;
    image.strips = {k.row};
    canvas* c = Read(WriteTiff(image), k.zero_mask);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Row(c, 0, static_cast<int>(k.width)), k.pixels);
  }
}

TEST_F(TiffReaderTest, PaletteIndicesTakeTheColourMapsHighBytes) {
  // A TIFF colour map stores all reds, then all greens, then all blues, as 16-bit values. Hence
  // the offsets 16 and 32 below for a 16-colour map.
  std::vector<uint32_t> map(3 * 16, 0);
  for (uint32_t i = 0; i < 16; ++i) {
    // The high and low bytes are made to differ in green and blue, so taking the wrong one shows.
    // Index 1 has red 0x1111, green 0xEFFF and blue 0x00FF, whose high bytes give 0x11EF00.
    map[i] = i * 0x1111;              // red
    map[16 + i] = 0xFFFF - i * 0x1000;  // green
    map[32 + i] = 0x00FF;             // blue: high byte 0
  }
  TiffImage image = Grey(3, 1);  // odd width: the last index is the high nibble of the last byte
  image.photometric = 3;
  image.bits = 4;
  image.colour_map = map;
  image.strips = {{0x1F, 0x20}};
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  // The palette is read with its user mask: the canvas pixels keep mask 0, the mask holds 255.
  EXPECT_EQ(Row(c, 0, 3), (std::vector<UInt32>{0x11EF00, 0xFF0F00, 0x22DF00}));

  // With 8 bits the colour planes lie 256 entries apart, and an index is a whole byte. Index 0
  // keeps its zero entries and must come out black.
  std::vector<uint32_t> map8(3 * 256, 0);
  map8[200] = 0xAB00;
  map8[256 + 200] = 0xCD00;
  map8[512 + 200] = 0xEF00;
  image.bits = 8;
  image.colour_map = map8;
  image.strips = {{200, 0, 200}};
  c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Row(c, 0, 3), (std::vector<UInt32>{0xABCDEF, 0x000000, 0xABCDEF}));
}

TEST_F(TiffReaderTest, RgbChunkyAndPlanarGiveTheSamePixels) {
  const auto rows = TiffPatternRows(5, 4, 3);
  TiffImage chunky = Grey(5, 4);
  chunky.photometric = 2;
  chunky.samples = 3;
  chunky.strips = Strips(rows, 4);
  TiffImage planar = chunky;
  planar.planar = 2;
  // Four rows in strips of two give two strips per plane, six in all, while the chunky twin holds
  // everything in one strip. Strip layout and sample layout are thus tested together.
  planar.rows_per_strip = 2;
  planar.strips.clear();
  // The strip order matters: all strips of the red plane come first, then green, then blue.
  // Interleaving them by row group would swap colours between rows.
  for (int s = 0; s < 3; ++s) {
    std::vector<std::vector<uint8_t>> plane;
    for (const auto& row : rows) {
      std::vector<uint8_t> samples;
      // Picks sample s of pixel x out of the interleaved row, where a pixel takes three bytes.
      for (size_t x = 0; x < 5; ++x) samples.push_back(row[3 * x + static_cast<size_t>(s)]);
      plane.push_back(samples);
    }
    for (auto& strip : Strips(plane, 2)) planar.strips.push_back(strip);
  }
  canvas* a = Read(WriteTiff(chunky));
  canvas* b = Read(WriteTiff(planar));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One pixel is checked against a worked value first, since two reads that were wrong in the same
  // way would still equal each other.
  EXPECT_EQ(Pixel(a, 2, 3), 0xFF65BF19u);  // 2 * 40 + 3 * 7 = 101, + 90, + 180 (mod 256)
  EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST_F(TiffReaderTest, AnAlphaSampleBecomesTheUserMask) {
  TiffImage image = Grey(3, 2);
  image.photometric = 2;
  image.samples = 4;
  image.strips = Strips(TiffPatternRows(3, 2, 4), 2);
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  // One extra sample is within what the reader takes, so no caution is raised, unlike with the
  // six-sample image.
  EXPECT_TRUE(CautionAlerts().empty());
  // Canvas pixels carry mask 0; the user mask holds 255 - alpha (alpha = x * 40 + y * 7 + 270 mod 256).
  EXPECT_EQ(Pixel(c, 1, 1), 0x002F89E3u);
  user_mask* mask = first_in<user_mask>(&c->user_masks);
  ASSERT_NE(mask, nullptr);
  uint8_t values[3];
  // Fetches row 1 from column 0, three values. The alphas there are 277, 317 and 357 mod 256, that
  // is 21, 61 and 101, and the mask holds their complements.
  RIP_pb_get_mask_packed(mask->plane, 1, 0, 3, values, false);
  EXPECT_EQ(values[0], 255 - 21);
  EXPECT_EQ(values[1], 255 - 61);
  EXPECT_EQ(values[2], 255 - 101);
  // The bounds are given as top, left, bottom, right: the picture is 2 rows high and 3 columns
  // wide.
  ExpectRect(c->mask_bounds, 0, 0, 2, 3);
}

// Packs a row as PackBits literal runs without looking for repeats. A run is a byte holding its
// length minus 1, then up to 128 bytes. The 111-byte rows used below become one run headed by 110;
// a row of 130 bytes would give runs of 128 and 2.
std::vector<uint8_t> PackBitsLiterals(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < row.size(); i += 128) {
    const size_t n = std::min<size_t>(128, row.size() - i);
    packed.push_back(static_cast<uint8_t>(n - 1));
    packed.insert(packed.end(), row.begin() + static_cast<std::ptrdiff_t>(i), row.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  return packed;
}

TEST_F(TiffReaderTest, CompressedStripsReadAsTheirUncompressedTwins) {
  // Eleven rows in strips of four leave a last strip of three, so each compression is also tried
  // on a short strip. The odd width keeps rows from ending on a round byte count.
  const uint32_t width = 37;
  const uint32_t height = 11;
  const auto rgb_rows = TiffPatternRows(width, height, 3);
  TiffImage plain = Grey(width, height);
  plain.photometric = 2;
  plain.samples = 3;
  plain.rows_per_strip = 4;
  plain.strips = Strips(rgb_rows, 4);
  canvas* expected = Read(WriteTiff(plain));
  ASSERT_NE(expected, nullptr);

  TiffImage lzw = plain;
  lzw.compression = 5;
  lzw.strips = Strips(rgb_rows, 4, LzwEncode);
  TiffImage differenced = lzw;
  // Predictor 2 stores each sample as its difference from the same sample of the pixel to the
  // left.
  differenced.predictor = 2;
  std::vector<std::vector<uint8_t>> difference_rows;
  for (const auto& row : rgb_rows) {
    std::vector<uint8_t> d = row;
    // The first pixel stays as it is, and the loop stops at 3 so that the unsigned index cannot
    // fall below zero. The subtraction wraps as a byte: 14 after 230 gives 40, and the reader's
    // addition must wrap the same way.
    for (size_t i = d.size() - 1; i >= 3; --i) d[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
    difference_rows.push_back(d);
  }
  differenced.strips = Strips(difference_rows, 4, LzwEncode);
  TiffImage packbits = plain;
  packbits.compression = 32773;
  packbits.strips.clear();
  for (size_t first = 0; first < height; first += 4) {
    std::vector<uint8_t> strip;
    // The end is capped at the height, so the strip starting at row 8 takes rows 8 to 10.
    for (size_t r = first; r < std::min<size_t>(height, first + 4); ++r) {
      // Rows are packed one by one because TIFF does not let a PackBits run cross a row boundary.
      const auto packed = PackBitsLiterals(rgb_rows[r]);
      strip.insert(strip.end(), packed.begin(), packed.end());
    }
    packbits.strips.push_back(strip);
  }
  for (const TiffImage* image : {&lzw, &differenced, &packbits}) {
    canvas* c = Read(WriteTiff(*image));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Pixels(c), Pixels(expected)) << image->compression << " predictor " << image->predictor;
  }
}

TEST_F(TiffReaderTest, ThunderScanRowsAreDecoded) {
  TiffImage image = Grey(4, 2);
  image.bits = 4;
  image.compression = 32809;
  image.rows_per_strip = 2;
  // The top two bits of a byte select the operation. C7 is the raw value 7 and 03 repeats it three
  // times. C1 is the raw value 1, and 45 holds the 2-bit deltas 0, +1 and +1, giving 1, 2 and 3.
  image.strips = {{0xC7, 0x03, 0xC1, 0x45}};  // row 0: 7, 7, 7, 7; row 1: 1, 1, 2, 3
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  // A 4-bit sample lands in the high nibble, so 7 is shown as 0x70.
  EXPECT_EQ(Row(c, 0, 4), std::vector<UInt32>(4, 0xFF707070));
  EXPECT_EQ(Row(c, 1, 4), (std::vector<UInt32>{0xFF101010, 0xFF101010, 0xFF202020, 0xFF303030}));
}

TEST_F(TiffReaderTest, FiveRowsInStripsOfThreeReadAsTwoStrips) {
  TiffImage image = Grey(3, 5);
  image.rows_per_strip = 3;
  image.strips = Strips(TiffPatternRows(3, 5, 1), 3);
  // These two asserts check the input itself: strips of 9 and 6 bytes. If the last strip were
  // padded to three rows, the read would not test a short strip at all.
  ASSERT_EQ(image.strips.size(), 2u);
  ASSERT_EQ(image.strips[1].size(), 6u);
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  // Multiplying by 0x010101 copies the grey byte into all three colours. This works without
  // wrapping because the largest value is 2 * 40 + 4 * 7 = 108.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(c, x, y), 0xFF000000u | (x * 40 + y * 7) * 0x010101u);
}

TEST_F(TiffReaderTest, AMissingStripIsAStripFailureFoundBeforeTheCanvasIsTouched) {
  TiffImage image = Grey(2, 4);
  image.rows_per_strip = 2;
  image.strips = {{1, 2, 3, 4}};
  // Starts from a value that is not null, so the null found below must have been put there by the
  // read.
  canvas* answer = reinterpret_cast<canvas*>(1);
  canvas* current = Revert(WriteTiff(image), &answer);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(stop_alerts, std::vector<SInt16>{42});
  EXPECT_EQ(current->width, 2);
  // Exactly four pixels of the starting value show that the canvas was neither resized to 2 x 4
  // nor painted.
  EXPECT_EQ(Pixels(current), std::vector<UInt32>(4, 0x00123456));
}

// A picture of `count` rows of `width` grey samples in strips of one row, every strip on the same bytes.
std::string StripsOnTheSameBytes(uint32_t width, uint32_t count, const std::vector<uint8_t>& strip, uint32_t compression) {
  TiffBytes file;
  const uint32_t offset = file.Append(strip);
  const TiffEntry offsets = file.Values(273, kShort, std::vector<uint32_t>(count, offset));
  const TiffEntry counts = file.Values(279, kShort, std::vector<uint32_t>(count, static_cast<uint32_t>(strip.size())));
  file.SetFirstIfd(file.AddIfd({Long(256, width), Long(257, count), Short(258, 8), Short(259, compression), Short(262, 1),
                                offsets, Long(278, 1), counts}));
  return file.str();
}

TEST_F(TiffReaderTest, SmallFilesDeclaringLargePicturesAreRefusedBeforeAnythingIsMade) {
  // Declares a square picture on top of four bytes of data. The change is applied last, so a case
  // can override any of these values, the strips included.
  const auto large = [](uint32_t side, const std::function<void(TiffImage&)>& change) {
    TiffImage image;
    image.width = side;
    image.height = side;
    image.strips = {{1, 2, 3, 4}};
    change(image);
    return WriteTiff(image);
  };
  // A full row of zeros. Taken alone it is a sound strip for a picture 16368 wide, so in the
  // 150-strip case the fault lies in sharing the bytes, not in the strip.
  const std::vector<uint8_t> zero_row = LzwEncode(std::vector<uint8_t>(16368, 0));
  struct Case {
    const char* what;
    std::string file;
    SInt16 alert;
  };
  // A side of 32767 is turned down for its size with 73. Sides of 16368 and 16382 pass that check
  // and must fall on the comparison between the declared pixels and the bytes in the file, with
  // 42.
  const Case cases[] = {
      {"32767 x 32767", large(32767, [](TiffImage&) {}), 73},
      {"16368 x 16368 in one short strip", large(16368, [](TiffImage&) {}), 42},
      {"16368 x 16368 in one strip offset of RowsPerStrip 1", large(16368, [](TiffImage& i) { i.rows_per_strip = 1; }), 42},
      {"16382 x 16382 in one short LZW strip",
       large(16382, [](TiffImage& i) {
         i.compression = 5;
         i.strips = {LzwEncode({1, 2, 3, 4})};
       }),
       42},
      {"16368 x 16368 RGBA in one short LZW strip",
       large(16368, [](TiffImage& i) {
         i.compression = 5;
         i.photometric = 2;
         i.samples = 4;
         i.strips = {LzwEncode({1, 2, 3, 4})};
       }),
       42},
      {"16368 x 16368 planar RGB in short LZW strips",
       large(16368, [](TiffImage& i) {
         i.compression = 5;
         i.photometric = 2;
         i.samples = 3;
         i.planar = 2;
         // One strip per plane, so the strip table is complete; each strip is merely far too short
         // for its plane.
         i.strips = {LzwEncode({1, 2}), LzwEncode({3, 4}), LzwEncode({5, 6})};
       }),
       42},
      {"16368 x 16368 PackBits", large(16368, [](TiffImage& i) { i.compression = 32773; }), 42},
      {"16368 x 16368 ThunderScan", large(16368, [](TiffImage& i) { i.compression = 32809; i.bits = 4; }), 42},
      {"16368 x 16368 CCITT", large(16368, [](TiffImage& i) { i.compression = 2; }), 42},
      {"16368 x 150, 150 LZW strips on the same bytes", StripsOnTheSameBytes(16368, 150, zero_row, 5), 42},
      {"a palette of 65,536 colours", large(16368, [](TiffImage& i) {
         i.photometric = 3;
         i.bits = 16;
         // A 16-bit palette needs 3 * 65536 entries of two bytes, 393,216 bytes in all. From
         // offset 8 that runs past the end of this short file, so the alert is 37, not the 38
         // given for a complete map that is too large.
         i.extra = {{320, kShort, 3 * 65536, 8}};
       }),
       37},
      {"16368 x 16368 palette of 0 samples a pixel in one short strip", large(16368, [](TiffImage& i) {
         i.photometric = 3;
         // With 0 samples a pixel a row works out to no bytes at all, so a plain comparison of
         // sizes would accept four bytes for about 268 million pixels.
         i.extra = {Short(277, 0)};
       }),
       42},
      // The decoded part of each row takes 260 of the file's bytes; the row itself would hold 536 MB.
      {"16368 x 2 ThunderScan palette of 65,535 samples a pixel", large(16368, [](TiffImage& i) {
         i.height = 2;
         i.photometric = 3;
         i.bits = 4;
         i.compression = 32809;
         // 0x3F is a run of 63 pixels, and 260 of them cover 16380, just enough for a row of
         // 16368. The codes therefore look sufficient for both rows, and the refusal has to come
         // from the size of a full row.
         i.strips = {std::vector<uint8_t>(520, 0x3F)};
         i.extra = {Short(277, 65535)};
       }),
       42},
      {"a strip table of 65,535 entries", large(16368, [](TiffImage& i) { i.extra = {{273, kShort, 65535, 8}, Long(278, 1)}; }), 37},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stop_alerts.clear();
    // The read is passed as a callback so that the helper can run it itself; the alert it raised
    // is checked afterwards.
    ExpectRefusedCheaply(k.file, [this](const std::string& file) { return Read(file); });
    EXPECT_EQ(stop_alerts, std::vector<SInt16>{k.alert});
  }
}

TEST_F(TiffReaderTest, StripsOnTheSameBytesReadWhenTheFileHoldsThemAll) {
  // Each of these strips could be read alone; the file holds enough bytes for all of them only when few.
  const std::vector<uint8_t> row(64, 9);
  EXPECT_NE(Read(StripsOnTheSameBytes(64, 2, row, 1)), nullptr);
  stop_alerts.clear();
  // The 64 strips ask for 4096 bytes in total, while the file holds one strip of 64 bytes, two
  // tables of 128 bytes and the directory.
  EXPECT_EQ(Read(StripsOnTheSameBytes(64, 64, row, 1)), nullptr);
  EXPECT_EQ(stop_alerts, std::vector<SInt16>{42});
}

TEST_F(TiffReaderTest, ALargeRealPictureReadsWhole) {
  constexpr uint32_t kSide = 4096;
  TiffImage image = Grey(kSide, kSide);
  image.rows_per_strip = 64;
  std::vector<std::vector<uint8_t>> rows;
  // The row number wraps at 256, so neighbouring rows differ and a row put in the wrong place
  // shows, unless it is off by a multiple of 256.
  for (uint32_t y = 0; y < kSide; ++y) rows.emplace_back(kSide, static_cast<uint8_t>(y));
  image.strips = Strips(rows, 64);
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, static_cast<SInt16>(kSide));
  EXPECT_EQ(c->height, static_cast<SInt16>(kSide));
  // The last row is 4095, whose low byte is 0xFF, and it comes from the last of the 64 strips.
  for (uint32_t y : {0u, 1u, kSide - 1})
    EXPECT_EQ(Row(c, static_cast<int>(y), kSide), std::vector<UInt32>(kSide, 0xFF000000u | (y & 0xFF) * 0x010101u)) << y;
}

TEST_F(TiffReaderTest, ABlankLzwStripAtItsDensestReads) {
  // One code a row longer than the last: as few bytes as LZW gives these rows.
  constexpr uint32_t kSide = 1024;
  TiffImage image = Grey(kSide, kSide);
  image.compression = 5;
  // The counterpart to the refused short LZW strips. In a run of zeros successive codes stand for
  // 1, 2, 3 and more bytes, so about 1,450 codes cover all 1,048,576 pixels. An estimate of the
  // least size of an LZW strip must stay below that, or this valid file would be refused.
  image.strips = {LzwEncode(std::vector<uint8_t>(kSide * kSide, 0))};
  canvas* c = Read(WriteTiff(image));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Row(c, kSide - 1, kSide), std::vector<UInt32>(kSide, 0xFF000000u));
}

// Unlike a missing strip, a bad code shows up only while decoding, when the canvas has already
// been resized to 2 x 6 and its first rows filled.
TEST_F(TiffReaderTest, AFailingStripTurnsItsRowsAndAllLaterOnesWhite) {
  TiffImage image = Grey(2, 6);
  image.compression = 5;
  image.rows_per_strip = 2;
  image.strips = {LzwEncode({10, 11, 12, 13}), PackCodes({256, 65, 300, 257}), LzwEncode({1, 2, 3, 4})};
  canvas* answer = reinterpret_cast<canvas*>(1);
  canvas* current = Revert(WriteTiff(image), &answer);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(stop_alerts, std::vector<SInt16>{42});
  // The first strip's four pixels stay, and the other eight turn white with mask byte 0. The
  // values 1 to 4 of the sound third strip do not appear, so decoding does not resume after the
  // failure.
  EXPECT_EQ(Pixels(current), (std::vector<UInt32>{0xFF0A0A0A, 0xFF0B0B0B, 0xFF0C0C0C, 0xFF0D0D0D, 0x00FFFFFF,
                                                  0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                                  0x00FFFFFF, 0x00FFFFFF}));
}

TEST_F(TiffReaderTest, RevertReadsIntoTheCurrentCanvasAtTheImageSize) {
  canvas* answer = nullptr;
  canvas* current = Revert(WriteTiff(Grey(4, 3)), &answer);
  EXPECT_EQ(answer, current);
  EXPECT_EQ(current->width, 4);
  EXPECT_EQ(current->height, 3);
  // Pixel (3, 2) lies outside the 2 x 2 canvas that Revert starts with, so it can come only from
  // the new picture. Its grey is 134, or 0x86.
  EXPECT_EQ(Pixel(current, 3, 2), 0xFF000000u | (3 * 40 + 2 * 7) * 0x010101u);
}

TEST_F(TiffReaderTest, ResolutionComesFromXResolutionAndItsUnit) {
  struct Case {
    const char* what;
    std::optional<std::pair<uint32_t, uint32_t>> x_resolution;
    std::optional<uint32_t> unit;
    float resolution;
    SInt16 resolution_unit;
  };
  // The file's unit 2 is the inch and 3 the centimetre; the canvas counts them as 1 and 2. The
  // stored resolution is per inch in either case, so 118 per centimetre becomes 299.72. 601/2
  // gives 300, not 300.5, and a zero denominator or a missing tag falls back to 72.
  const Case cases[] = {
      {"300/1 per inch", std::make_pair(300u, 1u), std::nullopt, 300.0f, 1},
      {"601/2 per inch, divided as integers", std::make_pair(601u, 2u), 2u, 300.0f, 1},
      {"118/1 per centimetre", std::make_pair(118u, 1u), 3u, static_cast<float>(118 * 2.54), 2},
      {"a denominator of 0", std::make_pair(300u, 0u), std::nullopt, 72.0f, 1},
      {"none", std::nullopt, std::nullopt, 72.0f, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TiffImage image = Grey();
    image.x_resolution = k.x_resolution;
    image.resolution_unit = k.unit;
    canvas* c = Read(WriteTiff(image));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->resolution, k.resolution);
    EXPECT_EQ(c->resolution_unit, k.resolution_unit);
  }
  // Checks the table's own arithmetic for the centimetre case, not the reader.
  EXPECT_FLOAT_EQ(static_cast<float>(118 * 2.54), 299.72f);
}

TEST(TiffCmykToRgb, SubtractsBlackFromEachInkAndTakesTheMaskWord) {
  // f_mask is a global that the conversion reads, so it is put back at the end. The checks between
  // are EXPECTs, which do not leave the test on failure, so the restoring line is still reached.
  const UInt32 saved = f_mask;
  f_mask = 0xFF000000u;
  CMConvertFromCMYK converter(L"scan.tif");
  const UInt32 in[3] = {0x40302010u, 0xFF000000u, 0x00000000u};  // C 0x10, M 0x20, Y 0x30, K 0x40
  UInt32 out[3] = {};
  // With 0 as the second argument the plain formula applies: 255 minus the sum of ink and black.
  // For the first word cyan gives 255 - (16 + 64) = 175, or 0xAF, which lands in the red byte.
  tiff_cmyk_to_rgb(converter, 0, in, out, 3);
  EXPECT_EQ(out[0], 0xFFAF9F8Fu);  // 255 - 80, 255 - 96, 255 - 112
  // Full black without any ink already brings all three colours down to 0.
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFFFFFFFu);
  // While separations run the converter converts (here it leaves the words) and the mask word is set.
  UInt32 kept[1] = {0x12345678u};
  // Input and output are the same array, so the conversion also has to work in place. The top byte
  // 0x12 gives way to the mask's 0xFF and the other three bytes stay.
  tiff_cmyk_to_rgb(converter, 1, kept, kept, 1);
  EXPECT_EQ(kept[0], 0xFF345678u);
  f_mask = saved;
}

}  // namespace
}  // namespace readers_test
