// The strip decoders: LZW code streams written code by code and by a small encoder, ThunderScan and
// PackBits rows, and the bounds on input, output room, the string pool and the table.
#include <gtest/gtest.h>

#include <vector>

#include "engine/readers/images/tiff_strip_decoders.h"
#include "engine/readers/tests/lzw_encoder.h"

namespace readers_test {
namespace {

// The bytes are kept on failure too, cut to the count the decoder reported, so a test can check
// how far a bad strip got before it was refused.
struct Decoded {
  bool ok;
  std::vector<uint8_t> bytes;
};

// The tables are allocated once and shared by all calls, so each strip runs on whatever the strip
// before it left there, and the outcome must not depend on that.
Decoded Decode(const std::vector<uint8_t>& strip, SInt32 room) {
  static LzwTables tables;
  if (tables.LZW_decode_dictionary == nullptr) {
    EXPECT_TRUE(tables.allocate());
  }
  std::vector<uint8_t> out(static_cast<size_t>(std::max<SInt32>(room, 0)) + 16, 0xEE);
  // Starts at -1 so that a decoder which returns without setting the count fails the check for 0
  // or more.
  SInt32 written = -1;
  const bool ok = LZW_uncompress(tables, strip.data(), static_cast<SInt32>(strip.size()), out.data(), room, &written);
  EXPECT_GE(written, 0);
  EXPECT_LE(written, room);
  EXPECT_EQ(out[static_cast<size_t>(std::max<SInt32>(room, 0))], 0xEE) << "nothing written beyond the room";
  out.resize(static_cast<size_t>(written));
  return {ok, out};
}

TEST(LzwUncompress, CodeStreams) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
    SInt32 room;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  // Code 256 clears the table, 257 ends the strip and 258 is the first free entry. In the first
  // case 66 defines 258 as "AB", so 258 then gives 65, 66. In the second, 258 is used while still
  // being defined, so it means the previous string plus its own first byte: "AA". Room must be
  // above 1,000 before each code: from 1,002, two bytes leave exactly 1,000, and the end code is
  // no longer reached.
  const Case cases[] = {
      {"a known entry", {256, 65, 66, 258, 257}, 5000, true, {65, 66, 65, 66}},
      {"the next free code itself", {256, 65, 258, 257}, 5000, true, {65, 65, 65}},
      {"no leading clear", {65, 66, 258, 257}, 5000, true, {65, 66, 65, 66}},
      {"clears in a row", {256, 256, 65, 257}, 5000, true, {65}},
      {"a clear inside the strip", {256, 65, 66, 256, 67, 258, 257}, 5000, true, {65, 66, 67, 67, 67}},
      {"a code above the next free code", {256, 65, 260, 257}, 5000, false, {65}},
      {"the free code right after a clear", {256, 258, 257}, 5000, false, {}},
      {"no end code", {256, 65, 66}, 5000, false, {65, 66}},
      {"room of 1,000", {256, 65, 257}, 1000, false, {}},
      {"room stays above 1,000 up to the end", {256, 65, 257}, 1002, true, {65}},
      {"room falls to 1,000 before the end", {256, 65, 66, 257}, 1002, false, {65, 66}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Decoded d = Decode(PackCodes(k.codes), k.room);
    EXPECT_EQ(d.ok, k.ok);
    EXPECT_EQ(d.bytes, k.bytes);
  }
}

TEST(LzwUncompress, InputThatEndsInsideACodeFails) {
  std::vector<uint8_t> strip = PackCodes({256, 65, 66, 258, 257});
  // Five codes of 9 bits take 45 bits, so six bytes; without the last byte only 4 bits of the end
  // code remain.
  strip.pop_back();
  EXPECT_FALSE(Decode(strip, 5000).ok);
  EXPECT_FALSE(Decode({}, 5000).ok);
}

TEST(LzwUncompress, TheTableEndsAtEntry4095WithoutAClear) {
  // After the first 65 each further code adds one entry: 3,838 of them fill entries 258 to 4095.
  std::vector<uint32_t> codes{256};
  codes.insert(codes.end(), 3839, 65);
  // Copied before the end code is added, so the two streams differ by a single 65.
  std::vector<uint32_t> one_more = codes;
  codes.push_back(257);
  one_more.push_back(65);
  one_more.push_back(257);
  EXPECT_TRUE(Decode(PackCodes(codes), 100000).ok);
  EXPECT_FALSE(Decode(PackCodes(one_more), 100000).ok);
}

// Clear, "A", then the strings "AA" to "A" x 200 (codes 258 to 456), then `pairs` times the code of
// "A" x 200 and "B". Each pair stores "BA" (sharing the pool's top) and "A" x 200 + "B" (a copy of 201
// bytes, since the pool's top then ends in "BA"), so the pool's 261,888 free bytes last about 1,296 pairs.
std::vector<uint32_t> PoolFillingCodes(int pairs) {
  std::vector<uint32_t> codes{256, 65};
  // Each code is sent while it is the next free one, so each string is one "A" longer than the
  // last: 258 stands for 2 of them, 456 for 200.
  for (uint32_t code = 258; code <= 456; ++code) codes.push_back(code);
  for (int i = 0; i < pairs; ++i) {
    codes.push_back(456);
    codes.push_back(66);
  }
  codes.push_back(257);
  return codes;
}

TEST(LzwUncompress, AnExhaustedStringPoolFailsTheStrip) {
  const Decoded fits = Decode(PackCodes(PoolFillingCodes(1200)), 1000000);
  EXPECT_TRUE(fits.ok);
  // The opening run gives 1 + 2 + ... + 200 = 20,100 bytes and each pair 201 more.
  EXPECT_EQ(fits.bytes.size(), 200u * 201 / 2 + 1200u * 201);
  // Only the pool can run out here: 1,400 pairs bring the table to about entry 3,256 of 4,095, and
  // the output of 301,500 bytes is far below the room.
  EXPECT_FALSE(Decode(PackCodes(PoolFillingCodes(1400)), 1000000).ok);
}

TEST(LzwUncompress, DecodesWhatTheEncoderWrote) {
  std::vector<uint8_t> noise(30000);
  uint32_t state = 7;
  for (auto& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 25);  // 7-bit
  std::vector<uint8_t> text;
  // The text has 17 characters, so the index never reaches the terminating zero.
  for (int i = 0; i < 30000; ++i) text.push_back(static_cast<uint8_t>("a painted garden "[i % 17]));
  std::vector<uint8_t> zeros(60000, 0);
  for (const std::vector<uint8_t>* data : {&noise, &text, &zeros}) {
    const std::vector<uint8_t> strip = LzwEncode(*data);
    // The extra 2,000 keeps the room above the 1,000 the decoder insists on up to the end code.
    const Decoded d = Decode(strip, static_cast<SInt32>(data->size()) + 2000);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, *data);
  }
}

struct RowCase {
  const char* what;
  std::vector<uint8_t> input;
  SInt32 pixels;
  bool ok;
  // ThunderScan packs two pixels into a byte, the first in the high half; PackBits rows are plain
  // bytes. Compared only when the row is expected to succeed, as is the count left.
  std::vector<uint8_t> row;
  SInt32 left;  // input bytes left after the row
};

TEST(ThunderScan, Rows) {
  // The top two bits choose the kind: 0 a run, 1 three 2-bit deltas, 2 two 3-bit deltas, 3 a raw
  // value. 0x45 is 01 00 01 01, deltas 0, 1, 1, so pixels 0, 1, 2 and bytes 0x01, 0x20.
  const RowCase cases[] = {
      {"a raw value and a run", {0xC7, 0x03}, 4, true, {0x77, 0x77}, 0},
      {"a 2-bit delta row starts from 0", {0x45}, 3, true, {0x01, 0x20}, 0},
      {"3-bit deltas", {0x8A, 0x81}, 4, true, {0x13, 0x34}, 0},
      {"negative deltas wrap to four bits", {0xBF}, 2, true, {0xFE}, 0},
      {"2-bit code 2 and 3-bit code 4 write nothing", {0x66, 0xA2, 0xC1}, 3, true, {0x13, 0x10}, 0},
      {"a run stops at the row's end", {0xC5, 0x3F, 0xC9}, 4, true, {0x55, 0x55}, 1},
      {"deltas stop at the row's end", {0x55}, 2, true, {0x12}, 0},
      {"input ends before the row", {0xC7}, 4, false, {0x70}, -1},
      {"no input", {}, 1, false, {0x00}, -1},
  };
  for (const RowCase& k : cases) {
    SCOPED_TRACE(k.what);
    ScanUnpack state;
    start_scan_unpack(state, k.input.data(), static_cast<SInt32>(k.input.size()));
    std::vector<uint8_t> out(k.row.size() + 1, 0);
    EXPECT_EQ(next_tscan_scan(state, out.data(), k.pixels), k.ok);
    out.pop_back();
    if (k.ok) {
      EXPECT_EQ(out, k.row);
      EXPECT_EQ(state.inbytesleft, k.left);
    }
  }
}

TEST(ThunderScan, EachRowStartsFromZeroAndTheBudgetFallsByTheBytesUsed) {
  // If the 9 were carried into row 2, the deltas in 0x45 would give 9, 10, 11 instead.
  const std::vector<uint8_t> strip{0xC9, 0x01, 0x45};  // row 1: 9, 9; row 2: 0, 1, 2
  ScanUnpack state;
  start_scan_unpack(state, strip.data(), 3);
  uint8_t out[2] = {};
  ASSERT_TRUE(next_tscan_scan(state, out, 2));
  EXPECT_EQ(out[0], 0x99);
  EXPECT_EQ(state.inbytesleft, 1);
  ASSERT_TRUE(next_tscan_scan(state, out, 3));
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0x20);
  EXPECT_EQ(state.inbytesleft, 0);
}

TEST(PackBits, Rows) {
  // A header of 0 to 127 copies that many bytes plus one; a negative one repeats the next byte 1 -
  // n times, so 0xFD (-3) gives four. A cut literal is still consumed whole: 0x03 and its four
  // bytes go, though the row takes two, and the next header stays in step.
  const RowCase cases[] = {
      {"literal bytes", {0x02, 1, 2, 3}, 3, true, {1, 2, 3}, 0},
      {"a repeated byte", {0xFD, 9}, 4, true, {9, 9, 9, 9}, 0},
      {"-128 is skipped", {0x80, 0x00, 5, 0xFF, 6}, 3, true, {5, 6, 6}, 0},
      {"a run longer than the row is cut", {0xF9, 7, 0x00, 8}, 3, true, {7, 7, 7}, 2},
      {"a literal longer than the row is cut", {0x03, 1, 2, 3, 4, 0x00, 8}, 2, true, {1, 2}, 2},
      {"literal bytes missing", {0x05, 1, 2}, 6, false, {}, 0},
      {"the repeated byte missing", {0xFE}, 3, false, {}, 0},
      {"input ends before the row", {0x00, 1}, 2, false, {}, 0},
  };
  for (const RowCase& k : cases) {
    SCOPED_TRACE(k.what);
    ScanUnpack state;
    start_scan_unpack(state, k.input.data(), static_cast<SInt32>(k.input.size()));
    std::vector<uint8_t> out(static_cast<size_t>(k.pixels), 0);
    EXPECT_EQ(next_packbits_scan(state, out.data(), k.pixels), k.ok);
    if (k.ok) {
      EXPECT_EQ(out, k.row);
      EXPECT_EQ(state.inbytesleft, k.left);
    }
  }
}

TEST(CcittScan, AlwaysFails) {
  const uint8_t strip[4] = {0, 0, 0, 0};
  ScanUnpack state;
  // Four bytes are available, so the failure expected below is not that of an empty strip.
  start_scan_unpack(state, strip, 4);
  uint8_t out[4] = {};
  EXPECT_FALSE(next_CCITT_scan(state, out, 4, 32));
}

}  // namespace
}  // namespace readers_test
