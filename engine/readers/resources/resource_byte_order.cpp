#include "engine/readers/resources/resource_byte_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <unordered_map>

#include "engine/readers/resources/resource_tags.h"

// Every conversion reverses bytes: the stored order is big-endian and the host little-endian.
static_assert(std::endian::native == std::endian::little);

void ASI_ByteSwapWORD(void* p) {
  UInt16 v;
  std::memcpy(&v, p, 2);
  v = static_cast<UInt16>((v << 8) | (v >> 8));
  std::memcpy(p, &v, 2);
}

void ASI_ByteSwapLONG(void* p) {
  UInt32 v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

void ASI_ByteSwapFLOAT(void* p) { ASI_ByteSwapLONG(p); }

void ASI_ByteSwapDOUBLE(void* p) {
  UInt64 v;
  std::memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

void ASI_ByteSwap881(void* p) {
  auto* b = static_cast<UInt8*>(p);
  std::reverse(b, b + 12);
}

void ASI_ByteSwapRect(Rect* r) {
  ASI_ByteSwapWORD(&r->top);
  ASI_ByteSwapWORD(&r->left);
  ASI_ByteSwapWORD(&r->bottom);
  ASI_ByteSwapWORD(&r->right);
}

void ASI_GetByteSwapRect(const void* source, Rect* out) {
  const auto* b = static_cast<const UInt8*>(source);
  auto word = [b](int i) { return static_cast<SInt16>((b[2 * i] << 8) | b[2 * i + 1]); };
  out->top = word(0);
  out->left = word(1);
  out->bottom = word(2);
  out->right = word(3);
}

void ASI_ByteSwapLONGS(void* p, UInt32 byte_count) {
  auto* b = static_cast<UInt8*>(p);
  for (UInt32 i = 0; i + 4 <= byte_count; i += 4) ASI_ByteSwapLONG(b + i);
}

void ASI_ByteSwapWORDS(void* p, UInt32 byte_count) {
  auto* b = static_cast<UInt8*>(p);
  for (UInt32 i = 0; i + 2 <= byte_count; i += 2) ASI_ByteSwapWORD(b + i);
}

namespace {

// The kinds of unit: 16-bit value, 32-bit integer, 32-bit float, 64-bit double, 96-bit extended value.
enum class Unit : UInt8 { W, L, F, D, X };

constexpr UInt32 UnitBytes(Unit u) {
  switch (u) {
    case Unit::W: return 2;
    case Unit::L:
    case Unit::F: return 4;
    case Unit::D: return 8;
    case Unit::X: return 12;
  }
  return 0;
}

void SwapUnit(Unit u, UInt8* p) {
  switch (u) {
    case Unit::W: ASI_ByteSwapWORD(p); break;
    case Unit::L: ASI_ByteSwapLONG(p); break;
    case Unit::F: ASI_ByteSwapFLOAT(p); break;
    case Unit::D: ASI_ByteSwapDOUBLE(p); break;
    case Unit::X: ASI_ByteSwap881(p); break;
  }
}

// `count` units at offset, offset + step, ...; with kRest every whole unit from the offset to the end of
// the data (16- and 32-bit units only). With a record size the run is repeated in every whole record of
// that many bytes from the start of the data (size / record records), its offset counted from the record.
constexpr UInt16 kRest = 0xFFFF;

struct LayoutRow {
  OSType tag;
  Unit unit;
  UInt16 offset;
  UInt16 count;
  UInt16 step;
  UInt16 record;
};

constexpr LayoutRow Row(char const (&tag)[5], Unit unit, int offset, int count = 1, int step = 0, int record = 0) {
  return {FourCC(tag), unit, static_cast<UInt16>(offset), static_cast<UInt16>(count), static_cast<UInt16>(step),
          static_cast<UInt16>(record)};
}

using enum Unit;

// A table881 of "FSEP" at `at`: a 16-bit value and three extended values, then `n` extended values from
// 42 bytes on.
#define SWAP_TABLE881(at, n) Row("FSEP", W, at), Row("FSEP", X, (at) + 2, 3, 12), Row("FSEP", X, (at) + 42, n, 12)

// The fixed-offset layouts, one run per row, applied in the order listed (the overlapping reversals of
// "GRST" depend on it). A tag's rows are consecutive. Tags that share a layout are aliases below.
constexpr LayoutRow kLayoutRows[] = {
    Row("nrct", W, 0, kRest),
    Row("FSKT", L, 0, kRest),
    Row("PCOL", L, 0),
    Row("PRTS", W, 0),
    Row("SLDS", W, 0, 2, 2),
    Row("PICT", W, 0, 5, 2),
    Row("PPIC", W, 0, 10, 2),
    Row("P3BS", W, 0, 4, 2),
    Row("FSPG", W, 0, 5, 2), Row("FSPG", L, 10, 3, 4),
    Row("FSVG", W, 0), Row("FSVG", L, 2, 13, 4), Row("FSVG", W, 54, 2, 2), Row("FSVG", L, 58), Row("FSVG", W, 62, 2, 2),
    Row("FSVG", L, 66, 10, 4), Row("FSVG", W, 106, 2, 2), Row("FSVG", L, 110), Row("FSVG", W, 114, 3, 2),
    Row("FSVG", L, 120, 4, 4), Row("FSVG", W, 136), Row("FSVG", L, 138, 3, 4), Row("FSVG", W, 154, 3, 2),
    Row("FSVG", L, 162, 2, 4), Row("FSVG", W, 170, 2, 2), Row("FSVG", W, 176, 2, 2), Row("FSVG", L, 182),
    Row("FSVG", L, 190), Row("FSVG", W, 194, 2, 2), Row("FSVG", L, 202), Row("FSVG", L, 210, 3, 4),
    Row("FSVG", W, 224), Row("FSVG", L, 226, 4, 4), Row("FSVG", L, 274), Row("FSVG", L, 354), Row("FSVG", L, 418),
    Row("FSVG", W, 422, 2, 2), Row("FSVG", L, 426), Row("FSVG", L, 442, 2, 4), Row("FSVG", W, 450),
    Row("PTRP", W, 2), Row("PTRP", W, 68), Row("PTRP", L, 644), Row("PTRP", W, 648, 2, 2), Row("PTRP", F, 656),
    Row("PTRP", L, 664, 3, 4), Row("PTRP", L, 678, 3, 4), Row("PTRP", W, 690), Row("PTRP", L, 692),
    Row("PTRP", W, 698), Row("PTRP", F, 700), Row("PTRP", W, 706),
    Row("NEWP", L, 0, 2, 4), Row("NEWP", W, 8, 2, 2), Row("NEWP", L, 12), Row("NEWP", W, 16), Row("NEWP", L, 18),
    Row("ARPL", L, 0, 4, 4, 16),
    Row("FENC", W, 2, 3, 2, 16), Row("FENC", L, 8, 2, 4, 16),
    Row("PST2", W, 0), Row("PST2", L, 2, kRest),
    Row("FSEP", W, 0, 2, 2), Row("FSEP", X, 4, 8, 12), Row("FSEP", W, 100, 10, 2),
    SWAP_TABLE881(478, 11), SWAP_TABLE881(652, 11), SWAP_TABLE881(826, 11), SWAP_TABLE881(1000, 11),
    SWAP_TABLE881(1174, 21), SWAP_TABLE881(1468, 21), SWAP_TABLE881(1762, 21), SWAP_TABLE881(2056, 21),
    Row("FSEP", W, 2350, 1025, 2),
    Row("FSMX", W, 0, 2, 2), Row("FSMX", X, 68, 6, 12), Row("FSMX", X, 204, 60, 12), Row("FSMX", W, 924, 4, 2),
    Row("FSMX", X, 932),
    Row("ANNO", W, 0, 4, 2, 40),
    Row("FLOT", W, 0, 2, 2), Row("FLOT", W, 6), Row("FLOT", L, 8), Row("FLOT", W, 12, 2, 2), Row("FLOT", W, 16, kRest),
    // The 32-bit value at 292 is converted twice, which leaves it as stored.
    Row("IPAR", L, 0, 2, 4), Row("IPAR", W, 12), Row("IPAR", W, 16, 2, 2), Row("IPAR", L, 20, 2, 4),
    Row("IPAR", W, 28, 2, 2), Row("IPAR", L, 292), Row("IPAR", L, 292), Row("IPAR", L, 296, 11, 4), Row("IPAR", W, 346),
    Row("SCDA", W, 0, 8, 2), Row("SCDA", L, 16, kRest),
    Row("WEAV", W, 0, 6, 2), Row("WEAV", W, 4108, 2, 2), Row("WEAV", L, 5136), Row("WEAV", L, 5396, 256, 4),
    Row("RULR", W, 2), Row("RULR", L, 4, 2, 4),
    Row("GUID", L, 2, 2, 4, 12),
    Row("SHPF", L, 0, 12, 4), Row("SHPF", W, 48, 4, 2), Row("SHPF", L, 56),
    Row("MASK", W, 2), Row("MASK", L, 4),
    Row("FSRA", W, 0, 4, 2), Row("FSRA", L, 8, 2, 4), Row("FSRA", L, 16, 4, 4),
    Row("P3BP", L, 2, 2, 4), Row("P3BP", W, 10, 2, 2),
    Row("WCPS", W, 2, 3, 2), Row("WCPS", L, 8, 4, 4),
    Row("PGPS", L, 0, 9, 4),
    Row("SKPS", L, 0, 5, 4),
    Row("BLSE", W, 0), Row("BLSE", W, 4), Row("BLSE", F, 8), Row("BLSE", W, 12, 4, 2), Row("BLSE", W, 20, 23, 4),
    Row("LIPR", F, 0, 8, 4), Row("LIPR", W, 32, 3, 2), Row("LIPR", L, 40), Row("LIPR", W, 44, 3, 2),
    // Bytes 36 to 51 are reversed in overlapping pieces, in this order.
    Row("GRST", F, 0, 5, 4), Row("GRST", L, 20, 2, 4), Row("GRST", W, 28, 4, 2),
    Row("GRST", L, 36), Row("GRST", L, 37), Row("GRST", W, 40), Row("GRST", W, 38), Row("GRST", W, 44),
    Row("GRST", W, 42), Row("GRST", L, 46), Row("GRST", L, 47), Row("GRST", L, 48), Row("GRST", W, 50),
    Row("GRST", L, 52, 2, 4), Row("GRST", W, 60), Row("GRST", L, 62), Row("GRST", W, 64),
    Row("GGPS", D, 2, 2, 8), Row("GGPS", L, 20), Row("GGPS", L, 26), Row("GGPS", L, 32), Row("GGPS", D, 36, 2, 8),
    Row("GGPS", W, 52, 2, 2),
    Row("LGPS", W, 2, 2, 2), Row("LGPS", D, 8, 5, 8), Row("LGPS", L, 50), Row("LGPS", L, 56), Row("LGPS", W, 60),
    Row("UPPS", D, 0, 6, 8),
};

#undef SWAP_TABLE881

// Each tag's rows are consecutive, so that one span holds its layout.
constexpr bool RowsGroupedByTag() {
  const size_t n = sizeof kLayoutRows / sizeof kLayoutRows[0];
  for (size_t i = 1; i < n; ++i) {
    if (kLayoutRows[i].tag == kLayoutRows[i - 1].tag) continue;
    for (size_t j = 0; j < i; ++j)
      if (kLayoutRows[j].tag == kLayoutRows[i].tag) return false;
  }
  return true;
}
static_assert(RowsGroupedByTag());

// Tags that share another tag's layout.
constexpr struct {
  char tag[5];
  char layout[5];
} kLayoutAliases[] = {
    {"FHUF", "nrct"}, {"PLYT", "nrct"}, {"WRAP", "nrct"}, {"ITEM", "FSKT"}, {"BTST", "FSKT"},
    {"ThSz", "FSKT"}, {"PDTA", "FSKT"}, {"BMP ", "FSKT"}, {"SIZE", "FSKT"}, {"LONG", "PCOL"},
    {"SCKS", "PRTS"}, {"BIWP", "PICT"}, {"LITP", "PICT"}, {"P3P8", "P3BS"}, {"BCVG", "FSVG"},
    {"FLO2", "FLOT"},
};

using Rows = std::span<const LayoutRow>;

void ApplyRun(const LayoutRow& row, UInt8* data, UInt32 size, UInt64 base) {
  const UInt32 unit = UnitBytes(row.unit);
  for (UInt64 i = 0, at = base + row.offset; i < row.count; ++i, at += row.step) {
    if (at + unit > size) return;  // later units lie further on
    SwapUnit(row.unit, data + at);
  }
}

void ApplyRows(Rows rows, UInt8* data, UInt32 size, UInt64 base = 0) {
  for (const LayoutRow& row : rows) {
    if (row.count == kRest) {
      if (base + row.offset >= size) continue;
      const UInt32 rest = static_cast<UInt32>(size - (base + row.offset));
      if (row.unit == W)
        ASI_ByteSwapWORDS(data + base + row.offset, rest);
      else
        ASI_ByteSwapLONGS(data + base + row.offset, rest);
    } else if (row.record == 0) {
      ApplyRun(row, data, size, base);
    } else {
      for (UInt64 start = base; start + row.record <= size; start += row.record) ApplyRun(row, data, size, start);
    }
  }
}

// `count` records of `stride` bytes from `first`, each converted by `fields` (offsets from the record);
// stops at the first record that starts past the data.
void ApplyRecords(Rows fields, UInt8* data, UInt32 size, SInt64 count, UInt32 first, UInt32 stride) {
  for (SInt64 r = 0; r < count; ++r) {
    const UInt64 base = first + static_cast<UInt64>(r) * stride;
    if (base >= size) return;
    ApplyRows(fields, data, size, base);
  }
}

SInt16 HostWord(const UInt8* p) {
  SInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}

// Converts the 16-bit value at `at` (which lies within the data) and answers it in host order: read after
// the conversion when reading, before it when writing.
SInt16 SwapCountWord(UInt8* data, UInt32 at, unsigned direction) {
  const SInt16 before = HostWord(data + at);
  ASI_ByteSwapWORD(data + at);
  return direction != kSwapToStored ? HostWord(data + at) : before;
}

// The small routines of the layouts that depend on the size or on counts in the data.
using LayoutRoutine = void (*)(Rows rows, UInt8* data, UInt32 size, unsigned direction);

// Converts every whole 32-bit unit from `at` when the rest of the data holds 4 bytes per pixel of `area`,
// else every whole 16-bit unit when it holds 2, else nothing.
void SwapPixelsFor(SInt64 area, UInt8* data, UInt32 size, UInt32 at) {
  const SInt64 rest = static_cast<SInt64>(size) - at;
  if (rest >= 4 * area)
    ASI_ByteSwapLONGS(data + at, static_cast<UInt32>(std::max<SInt64>(rest, 0)));
  else if (rest >= 2 * area)
    ASI_ByteSwapWORDS(data + at, static_cast<UInt32>(std::max<SInt64>(rest, 0)));
}

// Converts the first `n` 16-bit values into `out` in host order, read as SwapCountWord reads them; false,
// with the whole values there converted, when the data are shorter.
bool SwapCountWords(UInt8* data, UInt32 size, unsigned direction, UInt32 n, SInt16* out) {
  if (size < 2 * n) {
    ASI_ByteSwapWORDS(data, size);
    return false;
  }
  for (UInt32 i = 0; i < n; ++i) out[i] = SwapCountWord(data, 2 * i, direction);
  return true;
}

// The picture family: a rectangle (top, left, bottom, right), then pixels of 32 or 16 bits as the size
// allows.
void ByteSwapPIC(Rows, UInt8* data, UInt32 size, unsigned direction) {
  SInt16 r[4];
  if (SwapCountWords(data, size, direction, 4, r))
    SwapPixelsFor(static_cast<SInt64>(r[3] - r[1]) * (r[2] - r[0]), data, size, 8);
}

// Width and height, then pixels of 32 or 16 bits as the size allows.
void ByteSwapENVM(Rows, UInt8* data, UInt32 size, unsigned direction) {
  SInt16 d[2];
  if (SwapCountWords(data, size, direction, 2, d)) SwapPixelsFor(static_cast<SInt64>(d[0]) * d[1], data, size, 4);
}

// A count, then records of 28 or 32 bytes: 32 when the size fits that many 32-byte records (the count
// taken as stored or converted). When neither form of the count gives the number of records, only the
// count is converted.
void ByteSwapSTRK(Rows, UInt8* data, UInt32 size, unsigned) {
  if (size < 2) return;
  const SInt64 stored = HostWord(data);
  ASI_ByteSwapWORD(data);
  const SInt64 converted = HostWord(data);
  const SInt64 s = size;
  const UInt32 stride = (s == 32 * stored + 2 || s == 32 * converted + 2) ? 32 : 28;
  const SInt64 count = (s - 2) / stride;
  if (stored != count && converted != count) return;
  static constexpr LayoutRow kShort[] = {Row("STRK", L, 0, 7, 4)};
  static constexpr LayoutRow kLong[] = {Row("STRK", L, 0, 8, 4)};
  ApplyRecords(stride == 32 ? Rows(kLong) : Rows(kShort), data, size, count, 2, stride);
}

// A head, then, when the first value is 3, n records of 16 bytes and n - 1 of 8; else 32-bit units.
void ByteSwapFSRA(Rows rows, UInt8* data, UInt32 size, unsigned) {
  const SInt16 before = size >= 2 ? HostWord(data) : 0;
  ApplyRows(rows, data, size);
  const SInt16 after = size >= 2 ? HostWord(data) : 0;
  if (before != 3 && after != 3) {
    if (size > 32) ASI_ByteSwapLONGS(data + 32, size - 32);
    return;
  }
  const SInt64 n = (static_cast<SInt64>(size) - 24) / 24;
  static constexpr LayoutRow kRegion[] = {Row("FSRA", W, 0, 2, 2), Row("FSRA", L, 4, 3, 4)};
  static constexpr LayoutRow kPoint[] = {Row("FSRA", W, 0, 2, 2), Row("FSRA", L, 4)};
  ApplyRecords(kRegion, data, size, n, 32, 16);
  if (n > 1) ApplyRecords(kPoint, data, size, n - 1, static_cast<UInt32>(32 + 16 * n), 8);
}

// A head; the rest as 32-bit units when the first byte is 0.
void ByteSwapP3BP(Rows rows, UInt8* data, UInt32 size, unsigned) {
  ApplyRows(rows, data, size);
  if (size > 14 && data[0] == 0) ASI_ByteSwapLONGS(data + 14, size - 14);
}

// A count (read after its conversion, in both directions) and a word, then records of 20 bytes.
void ByteSwapENCV(Rows, UInt8* data, UInt32 size, unsigned) {
  ASI_ByteSwapWORDS(data, std::min<UInt32>(size, 4));
  if (size < 2) return;
  static constexpr LayoutRow kRecord[] = {Row("ENCV", L, 8), Row("ENCV", W, 12, 2, 2)};
  ApplyRecords(kRecord, data, size, HostWord(data), 4, 20);
}

// A count and a word, then records of 42 bytes.
void ByteSwapP5RE(Rows, UInt8* data, UInt32 size, unsigned direction) {
  if (size < 2) return;
  const SInt16 count = SwapCountWord(data, 0, direction);
  if (size >= 4) ASI_ByteSwapWORD(data + 2);
  static constexpr LayoutRow kRecord[] = {Row("P5RE", L, 10, 6, 4)};
  ApplyRecords(kRecord, data, size, count, 4, 42);
}

// A head whose second value n counts the entries of an n x n x n table of 8-byte records from 1436.
void ByteSwapFSMX(Rows rows, UInt8* data, UInt32 size, unsigned direction) {
  SInt64 n = 0;
  if (size >= 4 && direction == kSwapToStored) n = HostWord(data + 2);
  ApplyRows(rows, data, size);
  if (size >= 4 && direction != kSwapToStored) n = HostWord(data + 2);
  if (n <= 0) return;
  static constexpr LayoutRow kRecord[] = {Row("FSMX", W, 0, 4, 2)};
  ApplyRecords(kRecord, data, size, n * n * n, 1436, 8);
}

constexpr struct {
  char tag[5];
  LayoutRoutine routine;
} kLayoutRoutines[] = {
    {"P3BB", ByteSwapPIC}, {"P3PC", ByteSwapPIC}, {"X3IN", ByteSwapPIC}, {"FSBI", ByteSwapPIC},
    {"FSPI", ByteSwapPIC}, {"FSRI", ByteSwapPIC}, {"SESP", ByteSwapPIC}, {"FSWI", ByteSwapPIC},
    {"PICH", ByteSwapPIC}, {"RETP", ByteSwapPIC}, {"ENVM", ByteSwapENVM}, {"STRK", ByteSwapSTRK},
    {"FSRA", ByteSwapFSRA}, {"P3BP", ByteSwapP3BP}, {"ENCV", ByteSwapENCV}, {"P5RE", ByteSwapP5RE},
    {"FSMX", ByteSwapFSMX},
};

struct TagLayout {
  Rows rows;
  LayoutRoutine routine = nullptr;
};

const std::unordered_map<OSType, TagLayout>& Layouts() {
  static const std::unordered_map<OSType, TagLayout> layouts = [] {
    std::unordered_map<OSType, TagLayout> map;
    const Rows all(kLayoutRows);
    for (size_t i = 0; i < all.size();) {
      size_t end = i;
      while (end < all.size() && all[end].tag == all[i].tag) ++end;
      map[all[i].tag].rows = all.subspan(i, end - i);
      i = end;
    }
    for (const auto& alias : kLayoutAliases) map[FourCC(alias.tag)] = map.at(FourCC(alias.layout));
    for (const auto& r : kLayoutRoutines) map[FourCC(r.tag)].routine = r.routine;
    return map;
  }();
  return layouts;
}

}  // namespace

SInt32 ByteSwapper(unsigned direction, OSType tag, UInt32 size, char* data) {
  if (data == nullptr || size == 0) return 1;
  const auto& layouts = Layouts();
  const auto it = layouts.find(tag);
  if (it == layouts.end()) return 1;
  auto* bytes = reinterpret_cast<UInt8*>(data);
  if (it->second.routine != nullptr)
    it->second.routine(it->second.rows, bytes, size, direction);
  else
    ApplyRows(it->second.rows, bytes, size);
  return 1;
}

SInt32 ByteSwapper(unsigned direction, UInt16 index, UInt32 size, char* data) {
  if (index >= kAppResTypeCount) return 1;
  return ByteSwapper(direction, gl_AppResType[index], size, data);
}
