// Byte order of resource data: the unit conversions, the layouts by tag in both directions, the layouts
// that read counts and sizes from the data, and the rule that no byte outside the data is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "engine/readers/resources/resource_byte_order.h"
#include "engine/readers/resources/resource_tags.h"
#include "engine/readers/tests/resource_area.h"

namespace {

using resource_area::Bytes;
using resource_area::Tag;

// Distinct neighbouring bytes, so that every reversed unit shows.
Bytes Pattern(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<UInt8>(i * 7 + 1);
  return b;
}

// The data after ByteSwapper, converted in a buffer with guard bytes on both sides that must survive.
Bytes Swapped(unsigned direction, OSType tag, Bytes data) {
  const UInt8 kGuard = 0xA5;
  Bytes framed(data.size() + 32, kGuard);
  std::copy(data.begin(), data.end(), framed.begin() + 16);
  EXPECT_EQ(ByteSwapper(direction, tag, static_cast<UInt32>(data.size()), reinterpret_cast<char*>(framed.data() + 16)), 1);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(framed[i], kGuard) << "before the data, byte " << i;
    EXPECT_EQ(framed[framed.size() - 1 - i], kGuard) << "after the data, byte " << i;
  }
  return Bytes(framed.begin() + 16, framed.end() - 16);
}

// The model of a conversion: the listed units of `data` reversed, in order, each as (offset, bytes).
struct Unit {
  size_t at;
  size_t bytes;
};
Bytes Reversed(Bytes data, std::initializer_list<Unit> units) {
  for (const Unit& u : units) std::reverse(data.begin() + u.at, data.begin() + u.at + u.bytes);
  return data;
}
Bytes ReversedRun(Bytes data, size_t at, size_t count, size_t bytes, size_t step) {
  for (size_t i = 0; i < count; ++i) std::reverse(data.begin() + at + i * step, data.begin() + at + i * step + bytes);
  return data;
}

void PutBE16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<UInt8>(v >> 8);
  b[at + 1] = static_cast<UInt8>(v);
}

TEST(ByteOrderUnits, ReverseTheirBytesAndRunsStopAtTheLastWholeUnit) {
  Bytes b = Pattern(12);
  ASI_ByteSwap881(b.data());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[i], Pattern(12)[11 - i]);

  struct Case {
    const char* what;
    void (*swap)(void*, UInt32);
    UInt32 count;
    Bytes expected;
  };
  const Case cases[] = {
      {"LONGS over 6 bytes: bytes 0-3 reversed, 4 and 5 kept", ASI_ByteSwapLONGS, 6, {4, 3, 2, 1, 5, 6, 7}},
      {"WORDS over 3 bytes: bytes 0 and 1 swapped only", ASI_ByteSwapWORDS, 3, {2, 1, 3, 4, 5, 6, 7}},
      {"LONGS over 0 bytes", ASI_ByteSwapLONGS, 0, {1, 2, 3, 4, 5, 6, 7}},
      {"WORDS at an odd address over 6 bytes", nullptr, 6, {1, 3, 2, 5, 4, 7, 6}},
  };
  for (const Case& c : cases) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7};
    if (c.swap)
      c.swap(data.data(), c.count);
    else
      ASI_ByteSwapWORDS(data.data() + 1, c.count);
    EXPECT_EQ(data, c.expected) << c.what;
  }

  const Bytes stored = {0x00, 0x0A, 0xFF, 0xFE, 0x01, 0x00, 0x7F, 0xFF};
  Rect r;
  ASI_GetByteSwapRect(stored.data(), &r);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.bottom, 256);
  EXPECT_EQ(r.right, 32767);
  std::memcpy(&r, stored.data(), 8);
  ASI_ByteSwapRect(&r);
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.right, 32767);
}

TEST(ByteOrder, PaperColourIsReadAndWrittenBack) {
  const Bytes stored = {0x00, 0xFF, 0x80, 0x40};
  const Bytes host = Swapped(kSwapToHost, FourCC("PCOL"), stored);
  UInt32 colour;
  std::memcpy(&colour, host.data(), 4);
  EXPECT_EQ(colour, 0x00FF8040u);
  EXPECT_EQ(Swapped(kSwapToStored, FourCC("PCOL"), host), stored);
}

// Fixed layouts against their units written out from the layout, both directions alike.
TEST(ByteOrder, FixedLayoutsConvertTheirUnitsOnly) {
  struct Case {
    const char* tag;
    size_t size;
    Bytes expected;
  };
  const Bytes p64 = Pattern(64);
  const Bytes p40 = Pattern(40);
  const Case cases[] = {
      {"nrct", 7, ReversedRun(Pattern(7), 0, 3, 2, 2)},  // W(0): the odd last byte stays
      {"WRAP", 10, ReversedRun(Pattern(10), 0, 5, 2, 2)},
      {"SIZE", 10, ReversedRun(Pattern(10), 0, 2, 4, 4)},
      {"LONG", 8, Reversed(Pattern(8), {{0, 4}})},
      {"SLDS", 6, Reversed(Pattern(6), {{0, 2}, {2, 2}})},
      {"LITP", 12, ReversedRun(Pattern(12), 0, 5, 2, 2)},
      {"P3P8", 10, ReversedRun(Pattern(10), 0, 4, 2, 2)},
      {"FSPG", 24, Reversed(ReversedRun(Pattern(24), 0, 5, 2, 2), {{10, 4}, {14, 4}, {18, 4}})},
      {"NEWP", 22, Reversed(Pattern(22), {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 4}, {16, 2}, {18, 4}})},
      {"ARPL", 40, ReversedRun(Pattern(40), 0, 8, 4, 4)},  // two whole records; the last 8 bytes stay
      {"FENC", 40, [&] {
         Bytes b = p40;
         for (size_t r = 0; r < 32; r += 16) b = Reversed(b, {{r + 2, 2}, {r + 4, 2}, {r + 6, 2}, {r + 8, 4}, {r + 12, 4}});
         return b;
       }()},
      {"PST2", 13, Reversed(Pattern(13), {{0, 2}, {2, 4}, {6, 4}})},  // (13 - 2) / 4 = 2 values
      {"ANNO", 80, [] {
         Bytes b = Pattern(80);
         return ReversedRun(ReversedRun(b, 0, 4, 2, 2), 40, 4, 2, 2);
       }()},
      {"FLO2", 21, Reversed(Pattern(21), {{0, 2}, {2, 2}, {6, 2}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {18, 2}})},
      {"SCDA", 24, ReversedRun(ReversedRun(Pattern(24), 0, 8, 2, 2), 16, 2, 4, 4)},
      {"RULR", 14, Reversed(Pattern(14), {{2, 2}, {4, 4}, {8, 4}})},
      {"GUID", 24, Reversed(Pattern(24), {{2, 4}, {6, 4}, {14, 4}, {18, 4}})},
      {"MASK", 8, Reversed(Pattern(8), {{2, 2}, {4, 4}})},
      {"WCPS", 24, ReversedRun(Reversed(Pattern(24), {{2, 2}, {4, 2}, {6, 2}}), 8, 4, 4, 4)},
      {"SKPS", 20, ReversedRun(Pattern(20), 0, 5, 4, 4)},
      {"UPPS", 48, ReversedRun(Pattern(48), 0, 6, 8, 8)},
      {"BLSE", 64, ReversedRun(Reversed(p64, {{0, 2}, {4, 2}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {18, 2}}), 20, 11, 2, 4)},
      {"LIPR", 50, Reversed(ReversedRun(Pattern(50), 0, 8, 4, 4), {{32, 2}, {34, 2}, {36, 2}, {40, 4}, {44, 2}, {46, 2}, {48, 2}})},
      {"GGPS", 56, Reversed(Pattern(56), {{2, 8}, {10, 8}, {20, 4}, {26, 4}, {32, 4}, {36, 8}, {44, 8}, {52, 2}, {54, 2}})},
      {"LGPS", 62, Reversed(ReversedRun(Pattern(62), 8, 5, 8, 8), {{2, 2}, {4, 2}, {50, 4}, {56, 4}, {60, 2}})},
      // The 32-bit value at 292 is converted twice: it stays as stored.
      {"IPAR", 348, Reversed(ReversedRun(Pattern(348), 296, 11, 4, 4),
                             {{0, 4}, {4, 4}, {12, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {346, 2}})},
      // Bytes 36 to 51 reversed in overlapping pieces, in the listed order; then l 62 and w 64 overlap too.
      {"GRST", 66, Reversed(ReversedRun(Pattern(66), 0, 5, 4, 4),
                            {{20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2}, {34, 2}, {36, 4}, {37, 4}, {40, 2}, {38, 2},
                             {44, 2}, {42, 2}, {46, 4}, {47, 4}, {48, 4}, {50, 2}, {52, 4}, {56, 4}, {60, 2}, {62, 4},
                             {64, 2}})},
      {"PLOC", 16, Pattern(16)},  // no layout
      {"EIMP", 16, Pattern(16)},  // not a tag of the table
  };
  for (const Case& c : cases) {
    for (unsigned direction : {kSwapToHost, kSwapToStored})
      EXPECT_EQ(Swapped(direction, Tag(c.tag), Pattern(c.size)), c.expected) << c.tag << " direction " << direction;
  }
}

TEST(ByteOrder, LongFixedLayoutsMatchTheirUnitLists) {
  // FSEP: its four short and four long table881 groups, then 1,025 words: 4,400 bytes.
  Bytes expected = Reversed(Pattern(4400), {{0, 2}, {2, 2}});
  expected = ReversedRun(expected, 4, 8, 12, 12);
  expected = ReversedRun(expected, 100, 10, 2, 2);
  for (size_t at : {478, 652, 826, 1000, 1174, 1468, 1762, 2056}) {
    expected = Reversed(expected, {{at, 2}});
    expected = ReversedRun(expected, at + 2, 3, 12, 12);
    expected = ReversedRun(expected, at + 42, at < 1174 ? 11 : 21, 12, 12);
  }
  expected = ReversedRun(expected, 2350, 1025, 2, 2);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("FSEP"), Pattern(4400)), expected);

  // WEAV.
  expected = ReversedRun(Pattern(6420), 0, 6, 2, 2);
  expected = Reversed(expected, {{4108, 2}, {4110, 2}, {5136, 4}});
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("WEAV"), Pattern(6420)), ReversedRun(expected, 5396, 256, 4, 4));

  // FSVG and BCVG share a layout, whose last unit ends at byte 452.
  const Bytes fsvg = Swapped(kSwapToHost, FourCC("FSVG"), Pattern(460));
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("BCVG"), Pattern(460)), fsvg);
  expected = Reversed(Pattern(460), {{0, 2}, {54, 2}, {56, 2}, {58, 4}, {62, 2}, {64, 2}, {106, 2}, {108, 2}, {110, 4},
                                     {136, 2}, {162, 4}, {166, 4}, {170, 2}, {172, 2}, {176, 2}, {178, 2}, {182, 4},
                                     {190, 4}, {194, 2}, {196, 2}, {202, 4}, {224, 2}, {274, 4}, {354, 4}, {418, 4},
                                     {422, 2}, {424, 2}, {426, 4}, {442, 4}, {446, 4}, {450, 2}});
  expected = ReversedRun(expected, 2, 13, 4, 4);
  expected = ReversedRun(expected, 66, 10, 4, 4);
  expected = ReversedRun(expected, 114, 3, 2, 2);
  expected = ReversedRun(expected, 120, 4, 4, 4);
  expected = ReversedRun(expected, 138, 3, 4, 4);
  expected = ReversedRun(expected, 154, 3, 2, 2);
  expected = ReversedRun(expected, 210, 3, 4, 4);
  expected = ReversedRun(expected, 226, 4, 4, 4);
  EXPECT_EQ(fsvg, expected);

  // PTRP and SHPF.
  expected = Reversed(Pattern(708), {{2, 2}, {68, 2}, {644, 4}, {648, 2}, {650, 2}, {656, 4}, {690, 2}, {692, 4},
                                     {698, 2}, {700, 4}, {706, 2}});
  expected = ReversedRun(ReversedRun(expected, 664, 3, 4, 4), 678, 3, 4, 4);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("PTRP"), Pattern(708)), expected);
  expected = Reversed(ReversedRun(ReversedRun(Pattern(60), 0, 12, 4, 4), 48, 4, 2, 2), {{56, 4}});
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("SHPF"), Pattern(60)), expected);
}

// Records shorter than their layout: only units wholly inside the data are converted.
TEST(ByteOrder, ShortRecordsConvertOnlyWholeUnitsInside) {
  struct Case {
    const char* tag;
    size_t size;
    Bytes expected;
  };
  const Case cases[] = {
      {"PPIC", 7, ReversedRun(Pattern(7), 0, 3, 2, 2)},       // 20 bytes asked, 7 there
      {"PCOL", 3, Pattern(3)},
      {"FSPG", 13, ReversedRun(Pattern(13), 0, 5, 2, 2)},     // l 10 would end at 14
      {"GUID", 23, Reversed(Pattern(23), {{2, 4}, {6, 4}})},  // one whole record
      {"FSEP", 5, Reversed(Pattern(5), {{0, 2}, {2, 2}})},
      {"GGPS", 9, Pattern(9)},                                // d 2 would end at 10
      {"IPAR", 294, Reversed(Pattern(294), {{0, 4}, {4, 4}, {12, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 2}, {30, 2}})},
      {"P3BB", 5, Reversed(Pattern(5), {{0, 2}, {2, 2}})},
      {"ENVM", 3, Reversed(Pattern(3), {{0, 2}})},
      {"STRK", 1, Pattern(1)},
      {"BLSE", 1, Pattern(1)},
  };
  for (const Case& c : cases)
    for (unsigned direction : {kSwapToHost, kSwapToStored})
      EXPECT_EQ(Swapped(direction, Tag(c.tag), Pattern(c.size)), c.expected) << c.tag << " size " << c.size;
  // A null record converts nothing.
  EXPECT_EQ(ByteSwapper(kSwapToHost, FourCC("BLSE"), 64, nullptr), 1);
}

// A picture-family record: rectangle (top, left, bottom, right), then pixels.
Bytes PictureRecord(int top, int left, int bottom, int right, size_t pixel_bytes) {
  Bytes b = Pattern(8 + pixel_bytes);
  PutBE16(b, 0, top), PutBE16(b, 2, left), PutBE16(b, 4, bottom), PutBE16(b, 6, right);
  return b;
}

TEST(ByteOrder, PicturesAndEnvironmentMapsConvertPixelsByTheSizeTheyHave) {
  // 2 x 3 pixels: 24 bytes or more are 32-bit pixels, 12 to 23 are 16-bit, fewer are left.
  struct Case {
    size_t pixel_bytes;
    size_t unit;
  };
  for (const Case c : {Case{24, 4}, Case{26, 4}, Case{23, 2}, Case{12, 2}, Case{11, 0}, Case{0, 0}}) {
    const Bytes stored = PictureRecord(10, 20, 13, 22, c.pixel_bytes);
    Bytes expected = ReversedRun(stored, 0, 4, 2, 2);
    if (c.unit != 0) expected = ReversedRun(expected, 8, c.pixel_bytes / c.unit, c.unit, c.unit);
    EXPECT_EQ(Swapped(kSwapToHost, FourCC("SESP"), stored), expected) << c.pixel_bytes;
    // Writing reads the rectangle before converting it: the host record gives the stored one back.
    EXPECT_EQ(Swapped(kSwapToStored, FourCC("P3PC"), expected), stored) << c.pixel_bytes;
  }
  // "SESP" stands twice in the tag table; both indices convert alike.
  const Bytes stored = PictureRecord(0, 0, 2, 3, 24);
  ASSERT_EQ(gl_AppResType[42], FourCC("SESP"));
  ASSERT_EQ(gl_AppResType[50], FourCC("SESP"));
  Bytes first = stored, second = stored;
  ByteSwapper(kSwapToHost, UInt16{42}, 32, reinterpret_cast<char*>(first.data()));
  ByteSwapper(kSwapToHost, UInt16{50}, 32, reinterpret_cast<char*>(second.data()));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, Swapped(kSwapToHost, FourCC("SESP"), stored));
  EXPECT_EQ(app_res_type_index(FourCC("SESP")), 42);

  // ENVM 2 by 3 with 28 data bytes: 24 bytes after width and height, six 32-bit units.
  Bytes envm = Pattern(28);
  PutBE16(envm, 0, 2), PutBE16(envm, 2, 3);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("ENVM"), envm), ReversedRun(ReversedRun(envm, 0, 2, 2, 2), 4, 6, 4, 4));
  Bytes envm16 = Pattern(16);
  PutBE16(envm16, 0, 2), PutBE16(envm16, 2, 3);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("ENVM"), envm16), ReversedRun(envm16, 0, 8, 2, 2));
}

TEST(ByteOrder, StrokesInferTheirRecordSizeFromCountAndSize) {
  struct Case {
    const char* what;
    int count;
    size_t size;
    size_t record;  // 0: only the count is converted
  };
  const Case cases[] = {
      {"count 2, size 66: two 32-byte records", 2, 66, 32},
      {"count 2, size 58: two 28-byte records", 2, 58, 28},
      {"count 3, size 66: only the count", 3, 66, 0},
      {"count 0, size 2: nothing after the count", 0, 2, 28},
  };
  for (const Case& c : cases) {
    Bytes stored = Pattern(c.size);
    PutBE16(stored, 0, c.count);
    Bytes expected = Reversed(stored, {{0, 2}});
    if (c.record != 0)
      for (int r = 0; r < c.count; ++r) expected = ReversedRun(expected, 2 + r * c.record, c.record / 4, 4, 4);
    EXPECT_EQ(Swapped(kSwapToHost, FourCC("STRK"), stored), expected) << c.what;
    // The count is taken as stored too, so host data convert the same way back.
    EXPECT_EQ(Swapped(kSwapToStored, FourCC("STRK"), expected), stored) << c.what;
  }
}

TEST(ByteOrder, RegionsAndCountedRecordsFollowTheirCounts) {
  // FSRA whose first value is 3, size 200: seven 16-byte records from 32, six 8-byte records after them.
  Bytes fsra = Pattern(200);
  PutBE16(fsra, 0, 3);
  Bytes expected = ReversedRun(fsra, 0, 4, 2, 2);
  expected = Reversed(expected, {{8, 4}, {12, 4}});
  expected = ReversedRun(expected, 16, 4, 4, 4);
  for (size_t r = 0; r < 7; ++r) {
    const size_t at = 32 + 16 * r;
    expected = Reversed(expected, {{at, 2}, {at + 2, 2}, {at + 4, 4}, {at + 8, 4}, {at + 12, 4}});
  }
  for (size_t r = 0; r < 6; ++r) {
    const size_t at = 144 + 8 * r;
    expected = Reversed(expected, {{at, 2}, {at + 2, 2}, {at + 4, 4}});
  }
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("FSRA"), fsra), expected);
  EXPECT_EQ(Swapped(kSwapToStored, FourCC("FSRA"), expected), fsra);
  // Any other first value: 32-bit units from 32.
  PutBE16(fsra, 0, 4);
  expected = Reversed(ReversedRun(fsra, 0, 4, 2, 2), {{8, 4}, {12, 4}});
  expected = ReversedRun(ReversedRun(expected, 16, 4, 4, 4), 32, 42, 4, 4);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("FSRA"), fsra), expected);

  // P3BP: the rest as 32-bit units only when the first byte is 0.
  Bytes p3bp = Pattern(23);
  p3bp[0] = 0;
  const Bytes head = Reversed(p3bp, {{2, 4}, {6, 4}, {10, 2}, {12, 2}});
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("P3BP"), p3bp), ReversedRun(head, 14, 2, 4, 4));
  p3bp[0] = 1;
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("P3BP"), p3bp), Reversed(p3bp, {{2, 4}, {6, 4}, {10, 2}, {12, 2}}));

  // ENCV, 2 records of 20 bytes (the third, counted but missing, is not there).
  Bytes encv = Pattern(44);
  PutBE16(encv, 0, 3);
  expected = Reversed(encv, {{0, 2}, {2, 2}, {12, 4}, {16, 2}, {18, 2}, {32, 4}, {36, 2}, {38, 2}});
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("ENCV"), encv), expected);

  // P5RE, 2 records of 42 bytes; writing reads the count before converting it.
  Bytes p5re = Pattern(88);
  PutBE16(p5re, 0, 2);
  expected = ReversedRun(ReversedRun(Reversed(p5re, {{0, 2}, {2, 2}}), 14, 6, 4, 4), 56, 6, 4, 4);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("P5RE"), p5re), expected);
  EXPECT_EQ(Swapped(kSwapToStored, FourCC("P5RE"), expected), p5re);

  // FSMX with n = 2: eight 8-byte records from 1436, each four words.
  Bytes fsmx = Pattern(1436 + 64 + 8);
  PutBE16(fsmx, 2, 2);
  expected = Reversed(fsmx, {{0, 2}, {2, 2}, {932, 12}});
  expected = ReversedRun(ReversedRun(expected, 68, 6, 12, 12), 204, 60, 12, 12);
  expected = ReversedRun(ReversedRun(expected, 924, 4, 2, 2), 1436, 32, 2, 2);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("FSMX"), fsmx), expected);
  EXPECT_EQ(Swapped(kSwapToStored, FourCC("FSMX"), expected), fsmx);
  // A count whose cube is far beyond the data stops at the data's end.
  PutBE16(fsmx, 2, 32767);
  expected = Reversed(fsmx, {{0, 2}, {2, 2}, {932, 12}});
  expected = ReversedRun(ReversedRun(expected, 68, 6, 12, 12), 204, 60, 12, 12);
  expected = ReversedRun(ReversedRun(expected, 924, 4, 2, 2), 1436, 36, 2, 2);
  EXPECT_EQ(Swapped(kSwapToHost, FourCC("FSMX"), fsmx), expected);
}

TEST(ByteOrder, EveryTableTagWithoutALayoutIsLeftAndEveryOtherIsConverted) {
  const std::set<std::string> without = {
      "PLOC", "PGIN", "PBDF", "RECS", "RECC", "SCRE", "LITE", "BLKS", "BLKC", "SVSF", "EMAP", "NOTE", "P3PA", "FSCM",
      "P3IN", "UNPR", "PGFL", "P5LB", "PFKY", "INET", "PGDF", "P6RD", "TRSL", "FSVE", "PSTS", "DDSS", "MRUB", "SCKD",
      "CBID", "ABOU", "SPLA", "WELC", "SBBD", "SBBC", "PNGf", "PLIB", "SAPS", "TJPG", "NTEU", "ANOU", "SCKT"};
  ASSERT_EQ(gl_AppResType[kAppResTypeCount], 0u);
  std::set<OSType> distinct;
  for (UInt16 i = 0; i < kAppResTypeCount; ++i) {
    const OSType tag = gl_AppResType[i];
    ASSERT_NE(tag, 0u) << i;
    distinct.insert(tag);
    const std::string name = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                              static_cast<char>(tag)};
    Bytes data = Pattern(8000);
    ByteSwapper(kSwapToHost, i, static_cast<UInt32>(data.size()), reinterpret_cast<char*>(data.data()));
    EXPECT_EQ(data == Pattern(8000), without.count(name) == 1) << name;
    // A conversion only moves bytes within the data.
    Bytes sorted = data, original = Pattern(8000);
    std::sort(sorted.begin(), sorted.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sorted, original) << name;
  }
  EXPECT_EQ(distinct.size(), 107u);  // "SESP" twice
  // Past the table, nothing is converted.
  Bytes data = Pattern(16);
  EXPECT_EQ(ByteSwapper(kSwapToHost, UInt16{kAppResTypeCount}, 16, reinterpret_cast<char*>(data.data())), 1);
  EXPECT_EQ(ByteSwapper(kSwapToHost, UInt16{60000}, 16, reinterpret_cast<char*>(data.data())), 1);
  EXPECT_EQ(data, Pattern(16));
}

}  // namespace
