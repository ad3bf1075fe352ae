// TIFF fixtures for the reader tests: a small writer of little-endian files. Blobs (strips, tables,
// rationals) are appended first, then the IFDs, so that every entry knows its offsets; entries may also
// carry any raw value field, to make damaged files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace readers_test {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kUndefined = 7;

struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t field;  // the value field as written: a value of at most 4 bytes, or an offset
};

class TiffBytes {
 public:
  // "II", 42 and a first IFD offset of 0 (set later).
  TiffBytes() : bytes_{'I', 'I', 42, 0, 0, 0, 0, 0} {}

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

  // Appends the blob at an even offset; its offset.
  uint32_t Append(const std::vector<uint8_t>& blob) {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    const uint32_t offset = size();
    bytes_.insert(bytes_.end(), blob.begin(), blob.end());
    return offset;
  }
  void Patch16(uint32_t offset, uint32_t value) {
    bytes_[offset] = static_cast<uint8_t>(value);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  void Patch32(uint32_t offset, uint32_t value) {
    Patch16(offset, value & 0xFFFF);
    Patch16(offset + 2, value >> 16);
  }
  void SetFirstIfd(uint32_t offset) { Patch32(4, offset); }

  // Writes an IFD of the entries (in tag order) and its next-IFD offset; its offset.
  uint32_t AddIfd(std::vector<TiffEntry> entries, uint32_t next = 0) {
    std::stable_sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> ifd(2 + 12 * entries.size() + 4, 0);
    const auto put16 = [&](size_t at, uint32_t v) {
      ifd[at] = static_cast<uint8_t>(v);
      ifd[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
      put16(at, v & 0xFFFF);
      put16(at + 2, v >> 16);
    };
    put16(0, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t at = 2 + 12 * i;
      put16(at, entries[i].tag);
      put16(at + 2, entries[i].type);
      put32(at + 4, entries[i].count);
      put32(at + 8, entries[i].field);
    }
    put32(2 + 12 * entries.size(), next);
    return Append(ifd);
  }

  // Entries of SHORT or LONG values: in the value field when they fit, else appended.
  TiffEntry Values(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) {
    const uint32_t unit = type == kShort ? 2 : 4;
    const auto count = static_cast<uint32_t>(values.size());
    if (count * unit <= 4) {
      uint32_t field = 0;
      for (uint32_t i = 0; i < count; ++i) field |= values[i] << (16 * i);
      if (type != kShort && count == 1) field = values[0];
      return {tag, type, count, field};
    }
    std::vector<uint8_t> blob;
    for (uint32_t v : values)
      for (uint32_t b = 0; b < unit; ++b) blob.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return {tag, type, count, Append(blob)};
  }
  TiffEntry Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    const TiffEntry e = Values(0, kLong, {numerator, denominator});
    return {tag, kRational, 1, e.field};
  }

 private:
  std::vector<uint8_t> bytes_;
};

inline TiffEntry Short(uint16_t tag, uint32_t value) { return {tag, kShort, 1, value}; }
inline TiffEntry Long(uint16_t tag, uint32_t value) { return {tag, kLong, 1, value}; }

// One image: its tags and its strips (already packed as the compression says; for planar images the
// strips of each plane one after another).
struct TiffImage {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t bits = 8;
  uint32_t samples = 1;
  uint32_t photometric = 1;
  uint32_t compression = 1;
  uint32_t predictor = 1;
  uint32_t planar = 1;
  std::optional<uint32_t> rows_per_strip;
  std::vector<std::vector<uint8_t>> strips;
  std::vector<uint32_t> colour_map;  // 2^bits red values, then green, then blue
  std::optional<std::pair<uint32_t, uint32_t>> x_resolution;
  std::optional<uint32_t> resolution_unit;
  std::vector<TiffEntry> extra;  // further entries; an entry of a tag already written replaces it
  // Changes the file after it was written (offsets of the IFD and its strips given).
  std::function<void(TiffBytes&, uint32_t ifd)> damage;
};

inline std::string WriteTiff(const TiffImage& image) {
  TiffBytes file;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> counts;
  for (const auto& strip : image.strips) {
    offsets.push_back(file.Append(strip));
    counts.push_back(static_cast<uint32_t>(strip.size()));
  }
  std::vector<TiffEntry> entries{Long(256, image.width), Long(257, image.height),
                                 file.Values(258, kShort, std::vector<uint32_t>(image.samples, image.bits)),
                                 Short(259, image.compression), Short(262, image.photometric),
                                 file.Values(273, kLong, offsets), Short(277, image.samples),
                                 file.Values(279, kLong, counts), Short(284, image.planar)};
  if (image.rows_per_strip) entries.push_back(Long(278, *image.rows_per_strip));
  if (image.predictor != 1) entries.push_back(Short(317, image.predictor));
  if (!image.colour_map.empty()) entries.push_back(file.Values(320, kShort, image.colour_map));
  if (image.x_resolution) entries.push_back(file.Rational(282, image.x_resolution->first, image.x_resolution->second));
  if (image.resolution_unit) entries.push_back(Short(296, *image.resolution_unit));
  for (const TiffEntry& e : image.extra) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const TiffEntry& x) { return x.tag == e.tag; }),
                  entries.end());
    entries.push_back(e);
  }
  const uint32_t ifd = file.AddIfd(entries);
  file.SetFirstIfd(ifd);
  if (image.damage) image.damage(file, ifd);
  return file.str();
}

// Cuts rows (each row's bytes) into strips of `rows_per_strip` rows, each passed through `pack`.
inline std::vector<std::vector<uint8_t>> Strips(const std::vector<std::vector<uint8_t>>& rows, size_t rows_per_strip,
                                                const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>&
                                                    pack = nullptr) {
  std::vector<std::vector<uint8_t>> strips;
  for (size_t first = 0; first < rows.size(); first += rows_per_strip) {
    std::vector<uint8_t> strip;
    for (size_t r = first; r < std::min(rows.size(), first + rows_per_strip); ++r)
      strip.insert(strip.end(), rows[r].begin(), rows[r].end());
    strips.push_back(pack ? pack(strip) : strip);
  }
  return strips;
}

}  // namespace readers_test
