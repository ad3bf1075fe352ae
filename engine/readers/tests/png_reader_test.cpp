// The PNG reader over files libpng writes here: what each kind of PNG becomes, floaters, transparency,
// interlacing, 16-bit samples, resolution, damaged and refused files, and the revert path.
#include <zlib.h>

#include <optional>
#include <sstream>
#include <utility>
#include <vector>


#include "engine/readers/images/png_reader.h"
#include "engine/readers/tests/png_writer.h"
#include "engine/readers/tests/reader_fixture.h"

namespace readers_test {
namespace {

// Checks what open_PNG makes of PNG files built in memory, by comparing the canvas and its first
// floater with pixels worked out by hand. WritePng supplies files libpng is willing to write;
// Signature, Chunk, FewRows and StoredRows join chunks by hand for headers and lengths that do not
// match their data. A file goes through a string stream to the reader, mostly by way of Open.
// Pixels are 32-bit, with a mask byte above red, green and blue. gPngStatus, alerts and
// canvas::main_buffer outlive a single read, so tests set or clear them before the read they
// judge.
class PngReaderTest : public ReaderTest {
 protected:
  canvas* Open(const std::string& file, bool revert = false) {
    std::istringstream stream(file);
    canvas* c = open_PNG(stream, TKdStringUTF8("/photos/test.png"), revert, false, false, false);
    // A revert can return the canvas that was already current, which the test that made it has
    // handed to Keep itself, so only a new canvas is handed over here.
    return revert ? c : Keep(c);
  }
};

// PngSpec's constructor takes no palette, so this lets a case in a braced table carry one without
// a separate statement.
PngSpec WithPalette(PngSpec spec, std::vector<png_color> palette) {
  spec.palette = std::move(palette);
  return spec;
}

// A row of 8-bit samples.
std::vector<uint8_t> Bytes(std::initializer_list<unsigned> values) {
  return PackSamples(8, std::vector<unsigned>(values));
}

// The mask byte depends on the kind: 0x00 for grey and palette, 0xFF for plain RGB, and 255 minus
// alpha on a floater. So alpha 0xF0 gives 0x0F and alpha 0x30 gives 0xCF.
TEST_F(PngReaderTest, EachColourTypeGetsTheMaskByteAndPlaceOfItsKind) {
  struct Case {
    const char* what;
    PngSpec spec;
    std::vector<uint8_t> row;  // one pixel
    bool floater;
    UInt32 pixel;  // on the canvas, or on the floater
  };
  const Case cases[] = {
      {"grey", {1, 1, PNG_COLOR_TYPE_GRAY, 8}, Bytes({0x40}), false, 0x00404040},
      {"palette", WithPalette({1, 1, PNG_COLOR_TYPE_PALETTE, 8}, {{10, 20, 30}}), Bytes({0}), false, 0x000A141E},
      {"RGB", {1, 1, PNG_COLOR_TYPE_RGB, 8}, Bytes({1, 2, 3}), false, 0xFF010203},
      {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, Bytes({0x40, 0xF0}), true, 0x0F404040},
      {"RGB with alpha", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8}, Bytes({1, 2, 3, 0x30}), true, 0xCF010203},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    canvas* c = Open(WritePng(k.spec, {k.row}));
    ASSERT_NE(c, nullptr);
    layer* f = FirstFloater(c);
    EXPECT_EQ(f != nullptr, k.floater);
    // The attribute has to be set exactly when a floater was made, so both sides are compared as
    // bools, whatever bit the flag uses.
    EXPECT_EQ((c->attributes & kCruiserHidden) != 0, k.floater);
    if (k.floater) {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(Pixel(f, 0, 0), k.pixel);
      EXPECT_EQ(Pixel(c, 0, 0), 0x00FFFFFFu) << "the canvas under the floater stays white";
    } else {
      EXPECT_EQ(Pixel(c, 0, 0), k.pixel);
    }
  }
}

TEST_F(PngReaderTest, RgbWithAlphaGoesOntoANamedFloaterOverTheWholeCanvas) {
  PngSpec spec{3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  canvas* c = Open(WritePng(spec, {Bytes({255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}),
                                   Bytes({9, 9, 9, 1, 8, 8, 8, 2, 7, 7, 7, 254})}));
  ASSERT_NE(c, nullptr);
  layer* f = FirstFloater(c);
  ASSERT_NE(f, nullptr);
  // The picture is 3 wide and 2 high, so the last two numbers are the bottom and then the right
  // edge.
  ExpectRect(f->bounds, 0, 0, 2, 3);
  EXPECT_NE(f->name.Length(), 0u);
  // Alphas 255, 128, 0, 1, 2 and 254 become masks 00, 7F, FF, FE, FD and 01. The colour is stored
  // unmultiplied: the third pixel keeps its blue although its alpha is 0.
  EXPECT_EQ(Pixels(f), (std::vector<UInt32>{0x00FF0000, 0x7F00FF00, 0xFF0000FF, 0xFE090909, 0xFD080808, 0x01070707}));
  EXPECT_EQ(Pixels(c), std::vector<UInt32>(6, 0x00FFFFFF));
}

// A sample is stretched so that its highest value becomes 255: times 255 for 1 bit, 85 for 2 bits
// and 17 for 4 bits, so the 4-bit 7 becomes 119, or 0x77. The nine 1-bit samples run into a second
// byte, which tests a row that ends partway through one.
TEST_F(PngReaderTest, GreySamplesNarrowerThanAByteAreScaled) {
  struct Case {
    int bits;
    std::vector<unsigned> samples;
    std::vector<UInt32> pixels;
  };
  const Case cases[] = {
      {1, {0, 1, 1, 0, 1, 0, 0, 1, 1}, {0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF}},
      {2, {0, 1, 2, 3}, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
      {4, {0, 1, 7, 15, 8}, {0, 0x111111, 0x777777, 0xFFFFFF, 0x888888}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bits);
    const int width = static_cast<int>(k.samples.size());
    canvas* c = Open(WritePng({width, 1, PNG_COLOR_TYPE_GRAY, k.bits}, {PackSamples(k.bits, k.samples)}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Row(c, 0, width), k.pixels);
  }
}

TEST_F(PngReaderTest, AGreyKeyMasksItsSamplesOnAFloater) {
  PngSpec spec{4, 1, PNG_COLOR_TYPE_GRAY, 4};
  // The key is in the file's own 4-bit units. The two samples equal to 5 become fully masked with
  // their colour set to 0, not 0x555555, while 6 is scaled to 0x66 as usual.
  spec.grey_key = 5;
  canvas* c = Open(WritePng(spec, {PackSamples(4, {5, 6, 15, 5})}));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->attributes & kCruiserHidden, 0u);
  layer* f = FirstFloater(c);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Row(f, 0, 4), (std::vector<UInt32>{0xFF000000, 0x666666, 0xFFFFFF, 0xFF000000}));
  EXPECT_EQ(Row(c, 0, 4), std::vector<UInt32>(4, 0xFFFFFF));
}

TEST_F(PngReaderTest, ASixteenBitGreyKeyIsMatchedByItsHighByte) {
  PngSpec spec{2, 1, PNG_COLOR_TYPE_GRAY, 16};
  spec.grey_key = 0x1234;
  canvas* c = Open(WritePng(spec, {PackSamples(16, {0x1234, 0x5678})}));
  ASSERT_NE(c, nullptr);
  layer* f = FirstFloater(c);
  ASSERT_NE(f, nullptr);
  // 0x5678 shows as its high byte 0x56 in the three channels, and the sample equal to the key
  // becomes masked black.
  EXPECT_EQ(Row(f, 0, 2), (std::vector<UInt32>{0xFF000000, 0x565656}));
}

TEST_F(PngReaderTest, PaletteTransparencyIsBlendedOverWhite) {
  PngSpec spec{4, 1, PNG_COLOR_TYPE_PALETTE, 8};
  spec.palette = {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {10, 20, 30}};
  // Alpha 0 turns entry 0 into plain white and alpha 255 leaves entry 2 blue. The list is shorter
  // than the palette, which PNG allows: the entries after it are opaque.
  spec.trans_alpha = {0, 128, 255};  // entry 3 has no transparency
  canvas* c = Open(WritePng(spec, {Bytes({0, 1, 2, 3})}));
  ASSERT_NE(c, nullptr);
  // Unlike a grey key, palette transparency leaves no floater, since the blend has already used it
  // up.
  EXPECT_EQ(FirstFloater(c), nullptr);
  // alpha 128: 255 stays 255; 0 becomes (t + (t >> 8)) >> 8 with t = 255 * 127 + 128 = 32513: 127.
  EXPECT_EQ(Row(c, 0, 4), (std::vector<UInt32>{0xFFFFFF, 0xFF7F7F, 0x0000FF, 0x0A141E}));
}

// A 4-bit index can name 16 entries but the palette has two. Index 2 is the first one beyond it
// and 15 the highest possible, so both ends of the gap are tried.
TEST_F(PngReaderTest, APaletteIndexBeyondThePaletteIsBlack) {
  PngSpec spec{3, 1, PNG_COLOR_TYPE_PALETTE, 4};
  spec.palette = {{200, 100, 50}, {1, 2, 3}};
  canvas* c = Open(WritePng(spec, {PackSamples(4, {1, 2, 15})}));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Row(c, 0, 3), (std::vector<UInt32>{0x010203, 0, 0}));
}

TEST_F(PngReaderTest, AnRgbColourKeyIsIgnored) {
  PngSpec spec{1, 1, PNG_COLOR_TYPE_RGB, 8};
  // The key is the very colour of the only pixel, so a reader that honoured it could not return
  // this pixel opaque on the canvas. The fields are index, red, green, blue and grey.
  spec.colour_key = png_color_16{0, 1, 2, 3, 0};
  canvas* c = Open(WritePng(spec, {Bytes({1, 2, 3})}));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FirstFloater(c), nullptr);
  EXPECT_EQ(Pixel(c, 0, 0), 0xFF010203u);
}

// A picture whose every pixel differs, as rows of the given colour type and 8-bit depth.
std::vector<std::vector<uint8_t>> PatternRows(int width, int height, int samples_per_pixel) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    // Here x counts samples, not pixels, and values wrap at 256: x = 2, y = 1 gives 74 + 11 + 2 =
    // 87. The x * y term makes the step between rows change along the row, so a shifted or swapped
    // row shows up.
    for (int x = 0; x < width * samples_per_pixel; ++x) row.push_back(static_cast<uint8_t>(x * 37 + y * 11 + x * y));
    rows.push_back(row);
  }
  return rows;
}

TEST_F(PngReaderTest, AnInterlacedImageEqualsItsNonInterlacedTwin) {
  for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
    SCOPED_TRACE(type);
    const int samples = type == PNG_COLOR_TYPE_GRAY ? 1 : type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    // Neither 13 nor 11 is a multiple of 8, so the Adam7 passes end in incomplete blocks, and the
    // picture is large enough for all seven passes to hold pixels.
    const auto rows = PatternRows(13, 11, samples);
    PngSpec plain{13, 11, type, 8};
    PngSpec interlaced = plain;
    interlaced.interlaced = true;
    canvas* a = Open(WritePng(plain, rows));
    canvas* b = Open(WritePng(interlaced, rows));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With alpha the picture is on the floater and the canvas is just white, so comparing the
    // canvases would prove nothing; the other types are compared on the canvas itself.
    picture* pa = FirstFloater(a) ? static_cast<picture*>(FirstFloater(a)) : a;
    picture* pb = FirstFloater(b) ? static_cast<picture*>(FirstFloater(b)) : b;
    EXPECT_EQ(Pixels(pa), Pixels(pb));
  }
}

TEST_F(PngReaderTest, SixteenBitSamplesReadAsTheirHighBytes) {
  const int width = 5;
  const int height = 3;
  std::vector<std::vector<uint8_t>> wide;
  std::vector<std::vector<uint8_t>> narrow;
  for (const auto& row : PatternRows(width, height, 3)) {
    std::vector<unsigned> samples;
    // The high byte is the 8-bit twin's sample and the low byte is filler the reader must drop.
    // Sample 6 of row 0 is 222 * 256 + 42 = 56874: its high byte is 222, whereas scaling by 1/257
    // with rounding would give 221.
    for (size_t i = 0; i < row.size(); ++i) samples.push_back(row[i] * 256u + static_cast<unsigned>(i * 7 % 256));
    wide.push_back(PackSamples(16, samples));
    narrow.push_back(row);
  }
  canvas* a = Open(WritePng({width, height, PNG_COLOR_TYPE_RGB, 16}, wide));
  canvas* b = Open(WritePng({width, height, PNG_COLOR_TYPE_RGB, 8}, narrow));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST_F(PngReaderTest, ResolutionComesFromPixelsPerMetre) {
  PngSpec spec{1, 1, PNG_COLOR_TYPE_GRAY, 8};
  canvas* plain = Open(WritePng(spec, {Bytes({0})}));
  spec.pixels_per_metre = 11811;
  canvas* dense = Open(WritePng(spec, {Bytes({0})}));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(dense, nullptr);
  // 72 is what a file without a pHYs chunk gets; otherwise the pixels per metre are multiplied by
  // 0.0254, the metres in an inch.
  EXPECT_EQ(plain->resolution, 72.0f);
  EXPECT_EQ(dense->resolution, 299.9994f);  // 11811 x 0.0254
}

TEST_F(PngReaderTest, ProgressCountsTwoEventsARowAndOneMoreWhenInterlaced) {
  for (bool interlaced : {false, true}) {
    PngSpec spec{8, 9, PNG_COLOR_TYPE_RGB, 8};
    spec.interlaced = interlaced;
    ASSERT_NE(Open(WritePng(spec, PatternRows(8, 9, 3))), nullptr);
    // Nine rows make 2 * 9 = 18 events, or 3 * 9 = 27 when interlaced. The status is global and
    // describes the latest read, so it is looked at before the next file is opened.
    EXPECT_EQ(gPngStatus.total, interlaced ? 27u : 18u);
    if (!interlaced) {
      EXPECT_EQ(gPngStatus.counted, 18u);
    }
  }
}

TEST_F(PngReaderTest, NotAPngIsRefusedWithoutTouchingTheCurrentCanvas) {
  canvas* current = Keep(MakeCanvas(4, 4, 0x00123456));
  // With revert on, the reader may reuse this canvas, so a refusal has to come before it is
  // resized or painted. The inputs are an empty file, another format's start, and a PNG signature
  // one byte short.
  canvas::main_buffer = current;
  for (const std::string& file : {std::string(), std::string("GIF89a..."), std::string("\x89PNG\r\n\x1a", 7)}) {
    std::istringstream stream(file);
    EXPECT_EQ(open_PNG(stream, TKdStringUTF8("x.png"), true, false, false, false), nullptr);
  }
  EXPECT_EQ(current->width, 4);
  EXPECT_EQ(Pixel(current, 3, 3), 0x00123456u);
}

// The file with the IHDR width replaced (and its checksum made good again).
std::string WithWidth(std::string file, uint32_t width) {
  // The signature takes bytes 0 to 7, the chunk's length 8 to 11 and its type 12 to 15, so the
  // width starts at 16, high byte first.
  for (int i = 0; i < 4; ++i) file[16 + i] = static_cast<char>(width >> (24 - 8 * i));
  // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from offset
  // 12, which puts the checksum itself at 29.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17);
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return file;
}

TEST_F(PngReaderTest, AZeroOrTooLargeWidthIsRefused) {
  const std::string file = WritePng({40000, 1, PNG_COLOR_TYPE_GRAY, 1}, {std::vector<uint8_t>(5000, 0)});
  EXPECT_EQ(Open(file), nullptr);
  EXPECT_EQ(Open(WithWidth(file, 0)), nullptr);
  // Rewriting a good file with its own width must leave it readable, which shows that the zero
  // width was refused for its value and not for a bad checksum.
  EXPECT_NE(Open(WithWidth(WritePng({8, 1, PNG_COLOR_TYPE_GRAY, 1}, {{0x0F}}), 8)), nullptr);
}

TEST_F(PngReaderTest, ATruncatedFileEndsTheReadAndLeavesTheUndecodedRowsWhite) {
  const int width = 256;
  const int height = 128;
  std::vector<std::vector<uint8_t>> rows;
  // Noise, so that the compressed data is long and a cut lands inside it.
  uint32_t state = 1;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width * 3; ++x) row.push_back(static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24));
    rows.push_back(row);
  }
  const std::string file = WritePng({width, height, PNG_COLOR_TYPE_RGB, 8}, rows);
  // Six tenths of the file keeps the header and the first rows but loses the last ones, so both
  // decoded and untouched rows can be checked.
  canvas* c = Open(file.substr(0, file.size() * 6 / 10));
  ASSERT_NE(c, nullptr);
  // Rows that were not reached are white with the mask byte 0xFF of an RGB canvas.
  EXPECT_EQ(Row(c, height - 1, width), std::vector<UInt32>(width, 0xFFFFFFFF));
  EXPECT_EQ(Pixel(c, 0, 0), 0xFF000000u | (UInt32{rows[0][0]} << 16) | (UInt32{rows[0][1]} << 8) | rows[0][2]);
  // Cut inside the header: nothing.
  EXPECT_EQ(Open(file.substr(0, 20)), nullptr);
}

// A chunk with its checksum; its length field says `declared` bytes when given, whatever the data holds.
std::string Chunk(const char* type, const std::string& data, std::optional<uint32_t> declared = std::nullopt) {
  const uint32_t length = declared.value_or(static_cast<uint32_t>(data.size()));
  std::string chunk;
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(length >> (24 - 8 * i));
  chunk += std::string(type, 4) + data;
  // The checksum is taken over the type and the data really present, skipping the four length
  // bytes, so it stays the same when the declared length is false.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(4 + data.size()));
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(crc >> (24 - 8 * i));
  return chunk;
}

// The signature and the header chunk of a picture.
std::string Signature(uint32_t width, uint32_t height, int depth, int colour_type, bool interlaced = false) {
  std::string header;
  for (uint32_t side : {width, height})
    for (int i = 0; i < 4; ++i) header += static_cast<char>(side >> (24 - 8 * i));
  // The two zeros are the compression and filter methods, for which PNG defines only 0; an
  // interlace byte of 1 means Adam7. With the two sides this makes the 13 bytes of an IHDR.
  header += {static_cast<char>(depth), static_cast<char>(colour_type), 0, 0, static_cast<char>(interlaced)};
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header);
}

// Image data of a few zero bytes, and the end.
std::string FewRows() {
  Bytef data[64];
  // zlib reads this as the room in the buffer and overwrites it with the length produced, so only
  // that many bytes go into the chunk.
  uLongf size = sizeof data;
  const Bytef zeros[16] = {};
  compress(data, &size, zeros, sizeof zeros);
  return Chunk("IDAT", std::string(reinterpret_cast<char*>(data), size)) + Chunk("IEND", "");
}

// Image data holding `bytes` zero bytes stored without compression (every row black while they last),
// and the end.
std::string StoredRows(size_t bytes) {
  const std::vector<Bytef> zeros(bytes, 0);
  std::vector<Bytef> data(compressBound(bytes));
  uLongf size = data.size();
  // Level 0 stores the bytes as they are, so the data ends up slightly longer than `bytes` and a
  // case can choose its size closely.
  compress2(data.data(), &size, zeros.data(), bytes, 0);
  return Chunk("IDAT", std::string(reinterpret_cast<char*>(data.data()), size)) + Chunk("IEND", "");
}

// Deflate yields at most about 1032 bytes for one, so FewRows cannot fill these pictures. The
// 1-bit one needs 16382 rows of 1 + 2048 bytes, 33,566,718 in all, hence over 32,000 bytes of
// data. The last three cases have a tiny picture instead, and a chunk whose declared length is far
// beyond the file.
TEST_F(PngReaderTest, SmallFilesDeclaringLargePicturesAreRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"32767 x 32767 RGBA", Signature(32767, 32767, 8, PNG_COLOR_TYPE_RGB_ALPHA) + FewRows()},
      {"16368 x 16368 RGBA", Signature(16368, 16368, 8, PNG_COLOR_TYPE_RGB_ALPHA) + FewRows()},
      {"16382 x 16382 1-bit grey", Signature(16382, 16382, 1, PNG_COLOR_TYPE_GRAY) + FewRows()},
      {"16368 x 16368 interlaced RGB", Signature(16368, 16368, 8, PNG_COLOR_TYPE_RGB, true) + FewRows()},
      {"16368 x 16368 palette",
       Signature(16368, 16368, 8, PNG_COLOR_TYPE_PALETTE) + Chunk("PLTE", std::string(3, '\x7f')) + FewRows()},
      {"16368 x 16368 grey with alpha, 16 bits", Signature(16368, 16368, 16, PNG_COLOR_TYPE_GRAY_ALPHA) + FewRows()},
      // Just over the bound: its rows take 700 x (1 + 2100) bytes, and 1,470,700 / 1032 is 1,425 bytes of
      // data; it has some 900 (an eighth of the rows would fit in 179).
      {"700 x 700 RGB over 0.9 kB", Signature(700, 700, 8, PNG_COLOR_TYPE_RGB) + StoredRows(880)},
      {"a text chunk declaring 1.16 GB",
       Signature(1, 1, 8, PNG_COLOR_TYPE_GRAY) + Chunk("tEXt", std::string("Comment\0x", 9), 0x45000000u) + FewRows()},
      {"a compressed text chunk declaring 2 GB",
       Signature(1, 1, 8, PNG_COLOR_TYPE_GRAY) + Chunk("zTXt", std::string("Comment\0\0x", 10), 0x7FFFFFFFu) + FewRows()},
      {"a profile chunk declaring 2 GB",
       Signature(1, 1, 8, PNG_COLOR_TYPE_GRAY) + Chunk("iCCP", std::string("icc\0\0x", 6), 0x7FFFFFFFu) + FewRows()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Cleared for each case, so that a total of 0 afterwards speaks for this file and not for an
    // earlier read.
    gPngStatus = {nullptr, 0, 0};
    ExpectRefusedCheaply(k.file, [this](const std::string& file) { return Open(file); });
    EXPECT_TRUE(stop_alerts.empty()) << "the PNG reader shows no alert";
    EXPECT_EQ(gPngStatus.total, 0u) << "no row decoded";
  }
}

TEST_F(PngReaderTest, TheLibrarysMessagesGoToTheEnginesLog) {
  alerts.clear();
  EXPECT_EQ(Open(Signature(32767, 32767, 8, PNG_COLOR_TYPE_RGB_ALPHA) + FewRows()), nullptr);
  // Both sides exceed libpng's limit, which gives a warning for each before the error that ends
  // the read.
  ASSERT_EQ(alerts.size(), 3u) << ::testing::PrintToString(alerts);
  EXPECT_EQ(alerts[0], "PNG warning (readers): Image width exceeds user limit in IHDR");
  EXPECT_EQ(alerts[2], "PNG error (readers): Invalid IHDR data");
  // A damaged ancillary chunk is a warning: the picture is read.
  alerts.clear();
  std::string damaged = Chunk("pHYs", std::string(9, '\1'));
  // The last byte belongs to the checksum, so flipping one bit spoils it while the chunk's length
  // and data stay intact.
  damaged[damaged.size() - 1] ^= 1;
  const std::string file = WritePng({1, 1, PNG_COLOR_TYPE_GRAY, 8}, {{7}});
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk, so the damaged chunk lands straight
  // after the header, ahead of the image data.
  EXPECT_NE(Open(file.substr(0, 33) + damaged + file.substr(33)), nullptr);
  ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
  // Only the engine's prefix is checked, as the rest of the wording is libpng's.
  EXPECT_EQ(alerts[0].rfind("PNG warning (readers): ", 0), 0u) << alerts[0];
}

// Large real pictures, one a test: the test's tile pool has room for one.
constexpr int kLargeSide = 4096;

TEST_F(PngReaderTest, ALargeRgbPictureReadsWhole) {
  // Rows of one colour each: quick to write.
  std::vector<std::vector<uint8_t>> rows;
  // The byte wraps at 256 and fills the whole row, so neighbouring rows differ by 7 and a
  // misplaced row is noticed. The rows hold 48 MiB of samples before compression.
  for (int y = 0; y < kLargeSide; ++y) rows.emplace_back(kLargeSide * 3, static_cast<uint8_t>(y * 7));
  PngSpec spec{kLargeSide, kLargeSide, PNG_COLOR_TYPE_RGB, 8};
  spec.compression_level = 1;
  canvas* c = Open(WritePng(spec, rows));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, kLargeSide);
  EXPECT_EQ(c->height, kLargeSide);
  // The first two rows, the middle and the last stand for the whole. Multiplying by 0x010101
  // copies the byte into three channels: row 4095 has 28665 & 0xFF = 0xF9, so its pixels are
  // 0xFFF9F9F9.
  for (int y : {0, 1, kLargeSide / 2, kLargeSide - 1})
    EXPECT_EQ(Row(c, y, kLargeSide), std::vector<UInt32>(kLargeSide, 0xFF000000u | (y * 7 & 0xFF) * 0x010101u)) << y;
}

TEST_F(PngReaderTest, ALargeBlankPictureReadsWhole) {
  // Its data is about as short as deflate makes a picture, and still enough.
  const std::string blank =
      WritePng({kLargeSide, kLargeSide, PNG_COLOR_TYPE_GRAY, 1},
               std::vector<std::vector<uint8_t>>(kLargeSide, std::vector<uint8_t>(kLargeSide / 8, 0xFF)));
  // This guards the other side of the size check: 4096 rows of 1 + 512 bytes are 2,101,248 bytes,
  // which deflate cannot bring below about 2,037. A real file this close to the minimum must still
  // be read.
  EXPECT_LT(blank.size(), 10000u);
  canvas* c = Open(blank);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->height, kLargeSide);
  EXPECT_EQ(Row(c, kLargeSide - 1, kLargeSide), std::vector<UInt32>(kLargeSide, 0x00FFFFFF));
}

TEST_F(PngReaderTest, RevertReusesTheCurrentCanvasAtTheImageSize) {
  // The size and colour both differ from the file's, so the checks below show that the same canvas
  // object was resized and repainted.
  canvas* current = Keep(MakeCanvas(4, 6, 0x00123456));
  canvas::main_buffer = current;
  std::istringstream stream(WritePng({3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8}, PatternRows(3, 2, 4)));
  canvas* c = open_PNG(stream, TKdStringUTF8("/photos/test.png"), true, false, false, false);
  ASSERT_EQ(c, current);
  EXPECT_EQ(c->width, 3);
  EXPECT_EQ(c->height, 2);
  EXPECT_EQ(Pixels(c), std::vector<UInt32>(6, 0x00FFFFFF)) << "white under the floater";
  ASSERT_NE(FirstFloater(c), nullptr);
}

}  // namespace
}  // namespace readers_test
