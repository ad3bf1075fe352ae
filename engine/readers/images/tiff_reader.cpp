#include "engine/readers/images/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/picture_revert.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/selection/masks.h"
#include "engine/readers/cm_document.h"
#include "engine/readers/colour/colour_separation.h"
#include "engine/readers/images/resolution_units.h"
#include "engine/readers/images/tiff_mask.h"
#include "engine/readers/images/tiff_strip_decoders.h"

namespace {

constexpr SInt16 kAlertNoMemory = 11;
constexpr SInt16 kAlertNoImage = 36;
constexpr SInt16 kAlertNotRead = 37;
constexpr SInt16 kAlertBits = 38;
constexpr SInt16 kAlertPlanar = 39;
constexpr SInt16 kAlertHeader = 40;
constexpr SInt16 kAlertCompression32865 = 41;
constexpr SInt16 kAlertStripFailed = 42;
constexpr SInt16 kAlertNoCanvas = 73;
constexpr SInt16 kAlertPhotometric = 211;
constexpr SInt16 kCautionExtraSamples = 584;

// The progress caption: indexed string 27 of list 1.
constexpr short kCaptionList = 1;
constexpr short kCaptionIndex = 27;

constexpr int kMostIfds = 64;
constexpr UInt32 kLargestSide = kLargestPictureSide;
// Buffers beyond this are refused as out of memory: the LZW room and the row counts are 32-bit.
constexpr UInt64 kLargestBuffer = 0x7FFF0000u;

constexpr UInt16 kTypeShort = 3;

enum Compression : UInt32 {
  kNone = 1,
  kCcitt = 2,
  kLzw = 5,
  kPackBits = 32773,
  kThunderScan = 32809,
  kCompression32865 = 32865,
};

enum Photometric : UInt32 {
  kWhiteIsZero = 0,
  kRgb = 2,
  kPalette = 3,
  kCmyk = 5,
};

UInt32 le16(const UInt8* b) { return UInt32{b[0]} | UInt32{b[1]} << 8; }
UInt32 le32(const UInt8* b) { return le16(b) | le16(b + 2) << 16; }

template <class T>
std::unique_ptr<T[]> allocate(UInt64 count) {
  if (count > kLargestBuffer) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]);
}

// The file through bounded reads: nothing is read from beyond its end.
class TiffFile {
 public:
  explicit TiffFile(std::istream& stream) : stream_(stream) {
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    length_ = end > 0 ? static_cast<UInt64>(end) : 0;
  }

  UInt64 length() const { return length_; }
  bool holds(UInt64 offset, UInt64 count) const { return offset <= length_ && count <= length_ - offset; }

  bool read(UInt64 offset, void* out, UInt64 count) {
    if (!holds(offset, count)) return false;
    if (count == 0) return true;
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<UInt64>(stream_.gcount()) == count;
  }
  bool read16(UInt64 offset, UInt32& value) {
    UInt8 b[2];
    if (!read(offset, b, 2)) return false;
    value = le16(b);
    return true;
  }
  bool read32(UInt64 offset, UInt32& value) {
    UInt8 b[4];
    if (!read(offset, b, 4)) return false;
    value = le32(b);
    return true;
  }

 private:
  std::istream& stream_;
  UInt64 length_ = 0;
};

// One IFD entry: field type, count and the value field (a value of at most 4 bytes, left-justified, or
// the offset of the values).
struct Field {
  bool present = false;
  UInt16 type = 0;
  UInt32 count = 0;
  UInt32 value = 0;

  // The first value held in the field: a SHORT is its low half.
  UInt32 first() const { return type == kTypeShort ? (value & 0xFFFF) : value; }
  UInt32 unit() const { return type == kTypeShort ? 2 : 4; }
  bool inline_values() const { return UInt64{count} * unit() <= 4; }
  // Value i of the field's own values (i below count, inline_values()).
  UInt32 inline_value(UInt32 i) const { return type == kTypeShort ? (i == 0 ? value & 0xFFFF : value >> 16) : value; }
};

// The tags of one IFD that the reader looks at, with their defaults.
struct Ifd {
  UInt32 new_subfile_type = 0;
  UInt32 subfile_type = 1;
  Field width;
  Field length;
  Field bits{false, kTypeShort, 1, 1};
  Field compression{false, kTypeShort, 1, 1};
  UInt32 photometric = 0;
  Field strip_offsets;
  UInt32 samples = 1;
  Field rows_per_strip;
  Field strip_byte_counts;
  Field x_resolution;
  UInt32 resolution_unit = 2;
  UInt32 planar = 1;
  UInt32 predictor = 1;
  Field colour_map;
  Field icc;

  void take(UInt32 tag, const Field& f) {
    switch (tag) {
      case 254: new_subfile_type = f.first(); break;
      case 255: subfile_type = f.first(); break;
      case 256: width = f; break;
      case 257: length = f; break;
      case 258: bits = f; break;
      case 259: compression = f; break;
      case 262: photometric = f.first(); break;
      case 273: strip_offsets = f; break;
      case 277: samples = f.first(); break;
      case 278: rows_per_strip = f; break;
      case 279: strip_byte_counts = f; break;
      case 282: x_resolution = f; break;
      case 284: planar = f.first(); break;
      case 296: resolution_unit = f.first(); break;
      case 317: predictor = f.first(); break;
      case 320: colour_map = f; break;
      case 34675: icc = f; break;
      default: break;  // 263, 264, 265, 274, 280, 281, 283 are read and not used; others skipped
    }
  }
  // A full-resolution image: SubfileType 1, NewSubfileType neither reduced (bit 0) nor a mask (bit 2).
  bool full_resolution() const { return subfile_type == 1 && (new_subfile_type & 5) == 0; }
};

// One sample plane: its strip table and cursor, row buffer, compressed and uncompressed strip.
struct Plane {
  std::unique_ptr<UInt32[]> strips;  // s_sptr
  UInt32 sptr = 0;
  std::unique_ptr<UInt8[]> scanbuf;
  std::unique_ptr<UInt8[]> packscan;
  std::unique_ptr<UInt8[]> unpackscan;
  SInt32 unpacked = 0;   // bytes the last LZW strip gave
  SInt32 unpackrun = 0;  // bytes of it used
  UInt64 position = 0;   // read position of an uncompressed strip
  ScanUnpack unpack;
};

// The state of one read.
class TiffRead {
 public:
  TiffRead(std::istream& stream, const TKdStringUTF8& name, bool revert, bool zero_mask, bool flag3, bool flag4)
      : file_(stream),
        name_(name),
        file_name_(static_cast<std::wstring>(name.GetFileNameFromPathName())),
        revert_(revert),
        flag3_(flag3),
        flag4_(flag4),
        converter_(file_name_),
        f_byte_(zero_mask ? 0 : 255),
        f_mask_(zero_mask ? 0u : 0xFF000000u) {}

  canvas* read() {
    if (Ombrix::Tinvolo::Feature::Enabled("ft_TIFF_Separations")) {
      static const unsigned char kStandard[] = "\x08Standard";
      tiff_seps_ = seps_going() ? -1 : separation_setup(kStandard) ? 1 : 0;
    }
    canvas* c = read_image();
    if (tiff_seps_ == 1) separation_terminate();
    tiff_seps_ = 0;
    return c;
  }

 private:
  // Raises a fatal alert; the read ends with no canvas.
  static canvas* alert(SInt16 number) {
    stop_alert(number);
    return nullptr;
  }

  canvas* read_image();
  bool find_image(UInt32 offset, Ifd& ifd);
  UInt32 first_short(const Field& f);
  bool read_colour_map(UInt32 offset);
  SInt16 read_strip_tables(const Ifd& ifd);
  bool strips_hold_picture() const;
  UInt64 least_strip_bytes(UInt64 rows, UInt64 len) const;
  SInt16 allocate_buffers();
  canvas* make_canvas();
  canvas* place_rows(canvas* c);

  UInt64 scan_length() const;
  SInt32 strip_rows(UInt32 strip) const;
  void init_TIFF_read();
  void gettiffscan(UInt32* out);
  void next_TIFF_scan(UInt32* out);
  bool start_strip();
  bool read_row_bytes(UInt64 len);
  void convert(UInt32* out);
  void white_row(UInt32* out) const { std::fill(out, out + imagewidth_, 0x00FFFFFFu); }

  TiffFile file_;
  const TKdStringUTF8& name_;
  std::wstring file_name_;
  bool revert_;
  bool flag3_;
  bool flag4_;
  CMConvertFromCMYK converter_;
  UInt8 f_byte_;
  UInt32 f_mask_;
  SInt32 tiff_seps_ = 0;

  UInt32 imagewidth_ = 0;
  UInt32 imagelength_ = 0;
  UInt32 bitspixel_ = 1;
  UInt32 samplesperpixel_ = 1;
  UInt32 photometric_ = 0;
  UInt32 compression_ = kNone;
  SInt64 rowsperstrip_ = -1;
  UInt32 stripoffset_ = 0;
  UInt32 nstrips_ = 0;
  bool horiz_diff_ = false;
  bool color_tiff_ = false;
  bool color_masked_ = false;
  bool inverted_ = false;
  bool tiff_palette_ = false;
  bool tiff_planar_ = false;
  int maxcolor_ = 0;
  UInt32 palette_map_[256] = {};
  UInt8 tiff_map_[256] = {};
  UInt64 scanwidth_ = 0;
  UInt64 packsize_ = 0;
  UInt64 unpacksize_ = 0;
  Plane planes_[3];
  std::unique_ptr<UInt32[]> buffer_;
  UInt32* gts_inbuf_ = nullptr;
  UInt32 gts_pixellength_ = 0;
  UInt32 gts_offset_ = 0;
  SInt64 strip_num_ = -1;
  SInt32 rows_ = 0;
  SInt32 row_num_ = 0;
  bool tiff_abort_ = false;
  LzwTables lzw_;
  std::unique_ptr<UInt8[]> icc_;
  SInt32 icc_length_ = 0;
  UInt32 resolution_ = 0;
  bool centimetres_ = false;
};

canvas* TiffRead::read_image() {
  ::f_mask = f_mask_;
  std::fill(std::begin(palette_map_), std::end(palette_map_), f_mask_);

  UInt8 header[8];
  if (!file_.read(0, header, sizeof header) ||
      !((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')) || le16(header + 2) != 42)
    return alert(kAlertHeader);

  Ifd ifd;
  if (!find_image(le32(header + 4), ifd)) return alert(kAlertNoImage);

  // The sizes are read whole and checked before anything is allocated for them.
  imagewidth_ = ifd.width.present ? ifd.width.first() : 0;
  imagelength_ = ifd.length.present ? ifd.length.first() : 0;
  if (imagewidth_ == 0 || imagewidth_ > kLargestSide || imagelength_ == 0 || imagelength_ > kLargestSide)
    return alert(kAlertNoCanvas);

  // These are 16-bit fields, whatever the type an entry gives them.
  bitspixel_ = first_short(ifd.bits) & 0xFFFF;
  compression_ = first_short(ifd.compression) & 0xFFFF;
  photometric_ = ifd.photometric & 0xFFFF;
  samplesperpixel_ = ifd.samples & 0xFFFF;
  if (ifd.rows_per_strip.present) rowsperstrip_ = ifd.rows_per_strip.first();

  if (ifd.x_resolution.present) {
    UInt32 numerator = 0;
    UInt32 denominator = 0;
    if (file_.read32(ifd.x_resolution.value, numerator) && file_.read32(UInt64{ifd.x_resolution.value} + 4, denominator))
      resolution_ = denominator != 0 ? numerator / denominator : 0;
  }
  centimetres_ = ifd.resolution_unit == 3;

  if (ifd.colour_map.present && !read_colour_map(ifd.colour_map.value)) return alert(kAlertNotRead);

  switch (compression_) {
    case kNone:
    case kCcitt:
    case kPackBits:
    case kThunderScan:
      break;
    case kLzw:
      if (ifd.predictor != 1 && ifd.predictor != 2) return alert(kAlertNotRead);
      break;
    case kCompression32865:
      return alert(kAlertCompression32865);
    default:
      return alert(kAlertNotRead);
  }

  // An embedded profile is kept for colour management; one that runs past the end of the file is left out.
  if (ifd.icc.present && ifd.icc.count < kLargestBuffer && file_.holds(ifd.icc.value, ifd.icc.count)) {
    icc_ = allocate<UInt8>(UInt64{ifd.icc.count} + 1);
    if (icc_ == nullptr) return alert(kAlertNoMemory);
    if (file_.read(ifd.icc.value, icc_.get(), ifd.icc.count)) {
      icc_length_ = static_cast<SInt32>(ifd.icc.count);
    } else {
      icc_.reset();
    }
  }

  horiz_diff_ = compression_ == kLzw && ifd.predictor == 2;
  tiff_palette_ = photometric_ == kPalette;
  inverted_ = photometric_ == kWhiteIsZero;
  color_tiff_ = (photometric_ == kRgb && samplesperpixel_ == 3) || tiff_palette_ ||
                (photometric_ == kCmyk && samplesperpixel_ == 4);
  color_masked_ = (photometric_ == kRgb && samplesperpixel_ > 3) || tiff_palette_ ||
                  (photometric_ == kCmyk && samplesperpixel_ > 4);
  if (color_masked_ && samplesperpixel_ > (photometric_ == kCmyk ? 5u : 4u)) caution_alert(kCautionExtraSamples);

  if (photometric_ == kCmyk && !Ombrix::Tinvolo::Feature::Enabled("ft_TIFF_CMYK")) return nullptr;
  if (photometric_ > kPalette && photometric_ != kCmyk) return alert(kAlertPhotometric);

  bool bits_read;
  if (tiff_palette_) {
    bits_read = bitspixel_ == 8 || bitspixel_ == 4;
  } else if (color_tiff_ || color_masked_) {
    bits_read = bitspixel_ == 8;
  } else {
    bits_read = bitspixel_ == 8 || bitspixel_ == 6 || bitspixel_ == 4 || bitspixel_ == 1;
  }
  if (!bits_read) return alert(kAlertBits);

  if (ifd.planar == 2 && (color_tiff_ || color_masked_)) {
    tiff_planar_ = true;
    maxcolor_ = 2;
  } else if (ifd.planar != 1) {
    return alert(kAlertPlanar);
  }

  scanwidth_ = (UInt64{imagewidth_} * bitspixel_ + 7) / 8;
  if (const SInt16 failure = read_strip_tables(ifd); failure != 0) return alert(failure);
  // A strip that is missing, or whose data cannot hold its rows, is a strip failure, found before anything
  // is reserved for the picture.
  if (!strips_hold_picture()) return alert(kAlertStripFailed);
  if (const SInt16 failure = allocate_buffers(); failure != 0) return alert(failure);

  const UInt32 levels = 1u << bitspixel_;
  for (UInt32 i = 0; i < 256; ++i) tiff_map_[i] = static_cast<UInt8>(std::min<UInt32>(i * 256 / levels, 255));

  canvas* c = make_canvas();
  if (c == nullptr) return nullptr;
  return place_rows(c);
}

bool TiffRead::find_image(UInt32 offset, Ifd& ifd) {
  UInt32 visited[kMostIfds];
  for (int n = 0; n < kMostIfds; ++n) {
    if (offset == 0 || std::find(visited, visited + n, offset) != visited + n) return false;
    visited[n] = offset;
    UInt32 entries = 0;
    if (!file_.read16(offset, entries)) return false;
    const UInt64 table = UInt64{offset} + 2;
    auto bytes = allocate<UInt8>(UInt64{entries} * 12);
    if (bytes == nullptr || !file_.read(table, bytes.get(), UInt64{entries} * 12)) return false;
    ifd = Ifd();
    for (UInt32 i = 0; i < entries; ++i) {
      const UInt8* e = bytes.get() + i * 12;
      ifd.take(le16(e), Field{true, static_cast<UInt16>(le16(e + 2)), le32(e + 4), le32(e + 8)});
    }
    if (ifd.full_resolution()) return true;
    if (!file_.read32(table + UInt64{entries} * 12, offset)) return false;
  }
  return false;
}

// The first value of BitsPerSample or Compression: in the field when the values fit, else at its offset
// (0 when that cannot be read, which the later tests refuse).
UInt32 TiffRead::first_short(const Field& f) {
  if (f.inline_values()) return f.inline_value(0);
  UInt32 value = 0;
  return file_.read16(f.value, value) ? value : 0;
}

bool TiffRead::read_colour_map(UInt32 offset) {
  if (bitspixel_ > 16) return false;
  const UInt64 entries = UInt64{1} << bitspixel_;
  const UInt64 kept = std::min<UInt64>(entries, 256);
  UInt8 values[3][512];
  for (int channel = 0; channel < 3; ++channel)
    if (!file_.read(offset + channel * 2 * entries, values[channel], kept * 2)) return false;
  for (UInt64 i = 0; i < kept; ++i)
    palette_map_[i] = (UInt32{values[0][2 * i + 1]} << 16) | (UInt32{values[1][2 * i + 1]} << 8) |
                      UInt32{values[2][2 * i + 1]} | f_mask_;
  return true;
}

// Builds each plane's strip table and the largest compressed strip; an alert number, or 0.
SInt16 TiffRead::read_strip_tables(const Ifd& ifd) {
  const Field& offsets = ifd.strip_offsets;
  const UInt32 count = offsets.present ? offsets.count : 0;
  stripoffset_ = offsets.value;
  const int plane_count = maxcolor_ + 1;

  if (count == 1 && !tiff_planar_ && (rowsperstrip_ < 0 || rowsperstrip_ >= imagelength_)) {
    // One strip: the rest of the file from its offset.
    nstrips_ = 1;
    rowsperstrip_ = imagelength_;
    planes_[0].strips = allocate<UInt32>(1);
    if (planes_[0].strips == nullptr) return kAlertNoMemory;
    planes_[0].strips[0] = offsets.first();
    packsize_ = offsets.first() < file_.length() ? file_.length() - offsets.first() : 0;
    return 0;
  }

  nstrips_ = tiff_planar_ ? count / 3 : count;
  if (rowsperstrip_ <= 0 || rowsperstrip_ > imagelength_) rowsperstrip_ = imagelength_;
  const UInt64 total = UInt64{nstrips_} * static_cast<UInt64>(plane_count);
  if (!offsets.inline_values() && !file_.holds(offsets.value, total * offsets.unit())) return kAlertNotRead;
  for (int p = 0; p < plane_count; ++p) {
    planes_[p].strips = allocate<UInt32>(std::max<UInt32>(nstrips_, 1));
    if (planes_[p].strips == nullptr) return kAlertNoMemory;
  }
  // The planes' tables lie one after another.
  auto table = allocate<UInt8>(offsets.inline_values() ? 0 : total * offsets.unit());
  if (!offsets.inline_values() &&
      (table == nullptr || !file_.read(offsets.value, table.get(), total * offsets.unit())))
    return table == nullptr ? kAlertNoMemory : kAlertNotRead;
  for (UInt64 i = 0; i < total; ++i) {
    UInt32 value;
    if (offsets.inline_values()) {
      value = offsets.inline_value(static_cast<UInt32>(i));
    } else {
      const UInt8* at = table.get() + i * offsets.unit();
      value = offsets.unit() == 2 ? le16(at) : le32(at);
    }
    planes_[i / nstrips_].strips[i % nstrips_] = value;
  }

  if (compression_ != kNone) {
    const Field& counts = ifd.strip_byte_counts;
    const UInt64 n = counts.present ? std::min<UInt64>(counts.count, total) : 0;
    if (counts.present && counts.inline_values()) {
      for (UInt64 i = 0; i < n; ++i) packsize_ = std::max<UInt64>(packsize_, counts.inline_value(static_cast<UInt32>(i)));
    } else if (n != 0) {
      if (!file_.holds(counts.value, n * counts.unit())) return kAlertNotRead;
      auto values = allocate<UInt8>(n * counts.unit());
      if (values == nullptr) return kAlertNoMemory;
      if (!file_.read(counts.value, values.get(), n * counts.unit())) return kAlertNotRead;
      for (UInt64 i = 0; i < n; ++i) {
        const UInt8* at = values.get() + i * counts.unit();
        packsize_ = std::max<UInt64>(packsize_, counts.unit() == 2 ? le16(at) : le32(at));
      }
    }
    // No strip holds more than the file.
    packsize_ = std::min(packsize_, file_.length());
  }
  return 0;
}

// The fewest bytes a strip of `rows` rows of `len` bytes (one plane) can take in the file.
UInt64 TiffRead::least_strip_bytes(UInt64 rows, UInt64 len) const {
  switch (compression_) {
    case kNone:
      return rows * len;
    case kLzw: {
      // The n-th code after a clear yields at most n bytes (each new string is one byte longer than the
      // last), so c codes yield at most c (c + 1) / 2 bytes; a code takes at least 9 bits.
      const UInt64 bytes = rows * len;
      UInt64 codes = 0;
      for (UInt64 step = UInt64{1} << 24; step != 0; step >>= 1)
        if ((codes + step) * (codes + step + 1) / 2 < bytes) codes += step;
      return (codes * 9 + 7) / 8;
    }
    case kPackBits:
      // A run of at most 128 bytes in two bytes; runs do not go on into the next row.
      return rows * 2 * ((len + 127) / 128);
    case kThunderScan:
      // A run byte gives at most 63 pixels; runs do not go on into the next row.
      return rows * ((UInt64{imagewidth_} + 62) / 63);
    default:
      return 0;
  }
}

// Whether every strip the picture needs is there and its data can hold its rows: each strip on its own
// from its offset, and all of them together within the file.
bool TiffRead::strips_hold_picture() const {
  if (compression_ == kCcitt) return false;  // never decoded: its first row fails
  // ThunderScan data gives one 4-bit sample a pixel: rows of more samples than that (colour, or a palette of
  // several samples a pixel) cannot be filled from it, however few bytes their decoded part takes.
  if (compression_ == kThunderScan && scan_length() > scanwidth_) return false;
  const auto per_strip = static_cast<UInt64>(rowsperstrip_);
  const UInt64 needed = (UInt64{imagelength_} + per_strip - 1) / per_strip;
  if (nstrips_ < needed) return false;
  // A row takes at least its width in bytes, even where a sample count of 0 makes its scan length none.
  const UInt64 len = std::max(scan_length(), scanwidth_);
  UInt64 total = 0;
  for (int p = 0; p <= maxcolor_; ++p) {
    for (UInt64 s = 0; s < needed; ++s) {
      const UInt64 offset = planes_[p].strips[s];
      const UInt64 available = offset < file_.length() ? file_.length() - offset : 0;
      const UInt64 least = least_strip_bytes(std::min(per_strip, imagelength_ - s * per_strip), len);
      if (least > (compression_ == kNone ? available : std::min(available, packsize_))) return false;
      total += least;
    }
  }
  return total <= file_.length();
}

// The row buffers, strip buffers, LZW tables and the row of engine pixels; an alert number, or 0.
SInt16 TiffRead::allocate_buffers() {
  UInt64 factor = 1;
  if (!tiff_planar_) {
    if (color_masked_) {
      factor = samplesperpixel_;
    } else if (color_tiff_ && !tiff_palette_) {
      factor = photometric_ == kCmyk ? 4 : 3;
    }
  }
  unpacksize_ = scanwidth_ * static_cast<UInt64>(rowsperstrip_) * factor + 2000;
  // A chunky row holds what the row step reads (SamplesPerPixel counts only where the samples are used) and
  // at least four bytes a pixel's byte, for ThunderScan's 4-bit samples of any depth.
  const UInt64 row_bytes = tiff_planar_ ? scanwidth_ + 128 : std::max(scan_length(), scanwidth_ * 4) + 512;
  for (int p = 0; p <= maxcolor_; ++p) {
    Plane& plane = planes_[p];
    plane.scanbuf = allocate<UInt8>(row_bytes);
    if (plane.scanbuf == nullptr) return kAlertNoMemory;
    // Every row step fills the row's bytes but ThunderScan, which writes 4-bit samples whatever the depth:
    // what it leaves stays white.
    if (compression_ == kThunderScan) std::memset(plane.scanbuf.get(), 0xFF, std::min(row_bytes, scan_length()));
    if (compression_ != kNone) {
      plane.packscan = allocate<UInt8>(std::max<UInt64>(packsize_, 1));
      if (plane.packscan == nullptr) return kAlertNoMemory;
    }
    if (compression_ == kLzw) {
      plane.unpackscan = allocate<UInt8>(unpacksize_);
      if (plane.unpackscan == nullptr) return kAlertNoMemory;
    }
  }
  if (compression_ == kLzw && !lzw_.allocate()) return kAlertNoMemory;
  buffer_ = allocate<UInt32>(imagewidth_);
  if (buffer_ == nullptr) return kAlertNoMemory;
  return 0;
}

canvas* TiffRead::make_canvas() {
  const auto rows = static_cast<SInt16>(imagelength_);
  const auto columns = static_cast<SInt16>(imagewidth_);
  canvas* c = revert_ ? static_cast<canvas*>(revert_picture(rows, columns, false))
                      : make_picture(rows, columns, name_, 0, true);
  if (c == nullptr) return alert(kAlertNoCanvas);
  if (revert_) return c;

  // Colour management, for a canvas made new.
  const auto release = [c] {
    dispose_picture(c);
    return static_cast<canvas*>(nullptr);
  };
  if (photometric_ == kCmyk && !converter_.prepare(c->getCMDoc(), icc_.get(), icc_length_, flag3_, flag4_))
    return release();
  if (photometric_ == kRgb && c->getCMDoc() != nullptr) {
    UInt8 out = 0;
    if (!c->getCMDoc()->ApplyProfile(flag3_ ? canvas::main_buffer : nullptr, icc_.get(), icc_length_, file_name_,
                                     &out, flag3_, flag4_))
      return release();
  }
  return c;
}

canvas* TiffRead::place_rows(canvas* c) {
  // What has been made here goes again when the read ends without a canvas; a reverted canvas stays the
  // document's.
  const auto release = [this, c] {
    if (!revert_) dispose_picture(c);
    return static_cast<canvas*>(nullptr);
  };

  init_TIFF_read();
  gts_pixellength_ = imagewidth_;
  gts_inbuf_ = buffer_.get();
  gts_offset_ = 0;

  user_mask* mask = nullptr;
  if (color_masked_) {
    mask = new_user_mask(c, c, TKdStringUTF8(""));
    if (mask == nullptr || new_mask(c, c, mask_type_user, mask->name, mask) == nullptr) return release();
  }

  unsigned char caption[256];
  GetIndexString(caption, kCaptionList, kCaptionIndex);
  wk_start(caption);
  const auto columns = static_cast<SInt16>(imagewidth_);
  for (UInt32 r = 0; r < imagelength_; ++r) {
    gettiffscan(buffer_.get());
    const auto row = static_cast<SInt16>(r);
    if (color_masked_) {
      RIP_pb_put_mask(mask->plane, row, 0, columns, buffer_.get(), 3, false);
      for (UInt32 x = 0; x < imagewidth_; ++x) buffer_[x] &= 0x00FFFFFFu;
    }
    RIP_pb_put(c->image, row, 0, columns, buffer_.get());

    const bool saved_block_abort = block_abort;
    if (revert_) block_abort = true;
    const UInt64 fraction = (UInt64{r} * 65536) / imagelength_;
    const bool aborted = wk_fraction(static_cast<unsigned short>(std::min<UInt64>(fraction, 65535)), true);
    block_abort = saved_block_abort;
    if (aborted) {
      wk_done();
      return release();
    }
    // After a failed strip a new canvas is dropped anyway: its white rows need not be written.
    if (tiff_abort_ && !revert_) break;
  }
  wk_done();

  if (resolution_ != 0) {
    c->resolution = static_cast<float>(centimetres_ ? dpcm_to_dpu(resolution_) : dpi_to_dpu(resolution_));
  } else {
    c->resolution = 72.0f;
  }
  c->resolution_unit = centimetres_ ? 2 : 1;

  if (tiff_abort_) {
    stop_alert(kAlertStripFailed);
    return release();
  }
  if (color_masked_) {
    c->mask_bounds = Rect{0, 0, static_cast<SInt16>(imagelength_), static_cast<SInt16>(imagewidth_)};
    c->mask_state = 0;
  }
  return c;
}

UInt64 TiffRead::scan_length() const {
  if (tiff_planar_) return scanwidth_;
  if (color_masked_) return scanwidth_ * samplesperpixel_;
  if (color_tiff_) return scanwidth_ * (photometric_ == kCmyk ? 4 : 3);
  return scanwidth_;
}

// Rows of strip `strip`: the last of several strips holds what remains of the image.
SInt32 TiffRead::strip_rows(UInt32 strip) const {
  if (nstrips_ > 1 && strip == nstrips_ - 1)
    return static_cast<SInt32>((imagelength_ - 1) % static_cast<UInt64>(rowsperstrip_) + 1);
  return static_cast<SInt32>(rowsperstrip_);
}

void TiffRead::init_TIFF_read() {
  tiff_abort_ = false;
  strip_num_ = -1;
  rows_ = 0;
  row_num_ = rows_;
  for (Plane& plane : planes_) plane.sptr = 0;
}

void TiffRead::gettiffscan(UInt32* out) {
  next_TIFF_scan(buffer_.get());
  std::memmove(out, gts_inbuf_ + gts_offset_, sizeof(UInt32) * gts_pixellength_);
}

// Moves every plane to its next strip; false when a strip cannot be read or decoded.
bool TiffRead::start_strip() {
  ++strip_num_;
  rows_ = strip_rows(static_cast<UInt32>(strip_num_));
  row_num_ = 0;
  for (int p = 0; p <= maxcolor_; ++p) {
    Plane& plane = planes_[p];
    const UInt32 offset = plane.strips[plane.sptr++];
    if (compression_ == kNone) {
      plane.position = offset;
      continue;
    }
    if (offset >= file_.length()) return false;
    const auto bytes = static_cast<SInt32>(std::min<UInt64>(packsize_, file_.length() - offset));
    if (!file_.read(offset, plane.packscan.get(), static_cast<UInt64>(bytes))) return false;
    if (compression_ == kLzw) {
      plane.unpackrun = 0;
      if (!LZW_uncompress(lzw_, plane.packscan.get(), bytes, plane.unpackscan.get(),
                          static_cast<SInt32>(unpacksize_), &plane.unpacked))
        return false;
    } else {
      start_scan_unpack(plane.unpack, plane.packscan.get(), bytes);
    }
  }
  return true;
}

// The next row's bytes of every plane; false when they cannot be had.
bool TiffRead::read_row_bytes(UInt64 len) {
  switch (compression_) {
    case kNone:
      for (int p = 0; p <= maxcolor_; ++p) {
        if (!file_.read(planes_[p].position, planes_[p].scanbuf.get(), len)) return false;
        planes_[p].position += len;
      }
      return true;
    case kLzw:
      // A strip that decoded to fewer rows than it holds is short: a strip failure.
      for (int p = 0; p <= maxcolor_; ++p) {
        Plane& plane = planes_[p];
        if (static_cast<UInt64>(std::max(plane.unpacked - plane.unpackrun, 0)) < len) return false;
        std::memcpy(plane.scanbuf.get(), plane.unpackscan.get() + plane.unpackrun, len);
        plane.unpackrun += static_cast<SInt32>(len);
      }
      return true;
    case kThunderScan:
      return next_tscan_scan(planes_[0].unpack, planes_[0].scanbuf.get(), static_cast<SInt32>(imagewidth_));
    case kPackBits:
      for (int p = 0; p <= maxcolor_; ++p)
        if (!next_packbits_scan(planes_[p].unpack, planes_[p].scanbuf.get(), static_cast<SInt32>(len))) return false;
      return true;
    default:
      return next_CCITT_scan(planes_[0].unpack, planes_[0].scanbuf.get(), static_cast<SInt32>(len),
                             static_cast<SInt32>(imagewidth_));
  }
}

void TiffRead::next_TIFF_scan(UInt32* out) {
  const UInt64 len = scan_length();
  if (tiff_abort_) {
    white_row(out);
    return;
  }
  if (row_num_ >= rows_) {
    // No strip left, or one that cannot be read: a strip failure.
    if (strip_num_ + 1 >= static_cast<SInt64>(nstrips_) || !start_strip()) {
      tiff_abort_ = true;
      white_row(out);
      return;
    }
  }
  ++row_num_;
  if (!read_row_bytes(len)) {
    tiff_abort_ = true;
    white_row(out);
    return;
  }

  if (horiz_diff_) {
    UInt64 step = 1;
    if (!tiff_planar_ && !tiff_palette_) {
      if (color_masked_) {
        step = samplesperpixel_;
      } else if (color_tiff_) {
        step = photometric_ == kCmyk ? 4 : 3;
      }
    }
    for (int p = 0; p <= maxcolor_; ++p) {
      UInt8* bytes = planes_[p].scanbuf.get();
      for (UInt64 i = step; i < len; ++i) bytes[i] = static_cast<UInt8>(bytes[i] + bytes[i - step]);
    }
  }
  if (inverted_) {
    UInt8* bytes = planes_[0].scanbuf.get();
    for (UInt64 i = 0; i < len; ++i) bytes[i] = static_cast<UInt8>(~bytes[i]);
  }
  convert(out);
}

void TiffRead::convert(UInt32* out) {
  const UInt8* s = planes_[0].scanbuf.get();
  const UInt32 w = imagewidth_;
  const UInt32 m = UInt32{f_byte_} << 24;
  if (tiff_palette_) {
    for (UInt32 x = 0; x < w; ++x)
      out[x] = palette_map_[bitspixel_ == 4 ? (s[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15 : s[x]];
    return;
  }
  if (photometric_ == kCmyk && !tiff_planar_ && (color_tiff_ || color_masked_)) {
    const UInt32 step = samplesperpixel_;
    for (UInt32 x = 0; x < w; ++x) out[x] = le32(s + UInt64{x} * step);
    tiff_cmyk_to_rgb(converter_, tiff_seps_, out, out, static_cast<SInt32>(w));
    if (color_masked_)
      for (UInt32 x = 0; x < w; ++x) out[x] = (out[x] & 0x00FFFFFFu) | UInt32{255u - s[UInt64{x} * step + 4]} << 24;
    return;
  }
  if (photometric_ == kRgb || photometric_ == kCmyk) {
    if (color_tiff_ || color_masked_) {
      if (tiff_planar_) {
        const UInt8* g = planes_[1].scanbuf.get();
        const UInt8* b = planes_[2].scanbuf.get();
        for (UInt32 x = 0; x < w; ++x) out[x] = m | UInt32{s[x]} << 16 | UInt32{g[x]} << 8 | b[x];
      } else if (color_masked_) {
        for (UInt32 x = 0; x < w; ++x) {
          const UInt8* p = s + UInt64{x} * samplesperpixel_;
          out[x] = UInt32{255u - p[3]} << 24 | UInt32{p[0]} << 16 | UInt32{p[1]} << 8 | p[2];
        }
      } else {
        for (UInt32 x = 0; x < w; ++x) out[x] = m | UInt32{s[3 * x]} << 16 | UInt32{s[3 * x + 1]} << 8 | s[3 * x + 2];
      }
      return;
    }
  }
  // Grey and bilevel.
  for (UInt32 x = 0; x < w; ++x) {
    UInt32 g;
    switch (bitspixel_) {
      case 1:
        g = (s[x / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0;
        break;
      case 4:
        g = tiff_map_[(s[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15];
        break;
      case 6: {
        const UInt64 bit = UInt64{x} * 6;
        const UInt32 pair = UInt32{s[bit / 8]} << 8 | (bit % 8 > 2 ? s[bit / 8 + 1] : 0);
        g = tiff_map_[(pair >> (10 - bit % 8)) & 63];
        break;
      }
      default:
        g = s[x];
        break;
    }
    out[x] = m | g * 0x010101u;
  }
}

}  // namespace

void tiff_cmyk_to_rgb(CMConvertFromCMYK& converter, SInt32 tiff_seps, const UInt32* in, UInt32* out, SInt32 count) {
  if (tiff_seps != 0) {
    converter.performConvert(in, out, count);
  } else {
    for (SInt32 i = 0; i < count; ++i) {
      const UInt32 word = in[i];
      make_RGB_pixel_from_CMYK(&out[i], static_cast<SInt16>(word & 0xFF), static_cast<SInt16>((word >> 8) & 0xFF),
                               static_cast<SInt16>((word >> 16) & 0xFF), static_cast<SInt16>(word >> 24));
    }
  }
  for (SInt32 i = 0; i < count; ++i) out[i] = (out[i] & 0x00FFFFFFu) | f_mask;
}

canvas* open_TIFF(std::istream& stream, const TKdStringUTF8& name, bool revert, bool zero_mask, bool flag3,
                  bool flag4) {
  TiffRead read(stream, name, revert, zero_mask, flag3, flag4);
  return read.read();
}
