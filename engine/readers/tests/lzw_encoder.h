// TIFF LZW strips for the reader tests: codes packed most significant bit first, and a small encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace readers_test {

// Packs codes of the given widths, most significant bit first; the last byte is padded with zeros.
class CodeWriter {
 public:
  void Put(uint32_t code, int width) {
    // As many of the code's highest bits left as the last byte has room for, a byte at a time.
    while (width > 0) {
      if (used_ == 0) bytes_.push_back(0);
      const int room = 8 - used_;
      const int take = width < room ? width : room;
      const uint32_t part = (code >> (width - take)) & ((1u << take) - 1);
      bytes_.back() |= static_cast<uint8_t>(part << (room - take));
      used_ = (used_ + take) % 8;
      width -= take;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Codes at the widths the decoder reads them: after a clear the first code adds no entry and each later
// one adds the next, and the width grows once the next free code has reached 511, 1023 and 2047.
inline std::vector<uint8_t> PackCodes(const std::vector<uint32_t>& codes) {
  CodeWriter writer;
  uint32_t next = 258;
  bool after_clear = true;
  for (uint32_t code : codes) {
    const int width = next >= 2047 ? 12 : next >= 1023 ? 11 : next >= 511 ? 10 : 9;
    writer.Put(code, width);
    if (code == 256) {
      next = 258;
      after_clear = true;
    } else if (after_clear) {
      after_clear = false;
    } else {
      ++next;
    }
  }
  return writer.bytes();
}

// The TIFF LZW strip of the data: a clear first, a clear again whenever the table would fill, the end code
// last. The table maps (code of a string, next byte) to the code of the longer string: a flat table of
// 4096 x 256 codes, 0 where there is none (no string's code is below 258), cleared entry by entry.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data) {
  CodeWriter writer;
  std::vector<uint16_t> table(size_t{4096} * 256);
  std::vector<size_t> filled;
  uint32_t next = 258;
  int width = 9;
  const auto reset = [&] {
    for (size_t at : filled) table[at] = 0;
    filled.clear();
    next = 258;
    width = 9;
  };
  // After each code the encoder's next code is one ahead of the decoder's, so it widens at 512, 1024, 2048.
  const auto advance = [&] {
    ++next;
    if (next == 512) width = 10;
    if (next == 1024) width = 11;
    if (next == 2048) width = 12;
  };
  reset();
  writer.Put(256, width);
  bool have_current = false;
  uint32_t current = 0;
  for (uint8_t byte : data) {
    if (!have_current) {
      current = byte;
      have_current = true;
      continue;
    }
    const size_t at = size_t{current} * 256 + byte;
    if (table[at] != 0) {
      current = table[at];
      continue;
    }
    writer.Put(current, width);
    table[at] = static_cast<uint16_t>(next);
    filled.push_back(at);
    advance();
    if (next == 4094) {
      writer.Put(256, width);
      reset();
    }
    current = byte;
  }
  if (have_current) {
    writer.Put(current, width);
    advance();
  }
  writer.Put(257, width);
  return writer.bytes();
}

}  // namespace readers_test
