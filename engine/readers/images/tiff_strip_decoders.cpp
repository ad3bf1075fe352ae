#include "engine/readers/images/tiff_strip_decoders.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr SInt32 kClearCode = 256;
constexpr SInt32 kEndCode = 257;
constexpr SInt32 kFirstFreeCode = 258;
// Below this much room the decoder stops: a strip must end before its output comes this close to the end.
constexpr SInt32 kRoomReserve = 1000;

// Codes read most significant bit first: the valid bits are held at the top of a 32-bit word and bytes
// are appended below them.
class CodeReader {
 public:
  CodeReader(const UInt8* in, SInt32 size) : in_(in), end_(in + size) {}

  // The next code of `width` bits; false when the input ends first.
  bool next(int width, SInt32& code) {
    while (bits_ < width) {
      if (in_ == end_) return false;
      buffer_ |= static_cast<UInt32>(*in_++) << (24 - bits_);
      bits_ += 8;
    }
    code = static_cast<SInt32>(buffer_ >> (32 - width));
    buffer_ <<= width;
    bits_ -= width;
    return true;
  }

 private:
  const UInt8* in_;
  const UInt8* end_;
  UInt32 buffer_ = 0;
  int bits_ = 0;
};

// The code width once the next free code has reached `next`: one code earlier than plain LZW.
int code_width(SInt32 next) {
  if (next >= 2047) return 12;
  if (next >= 1023) return 11;
  if (next >= 511) return 10;
  return 9;
}

// After a clear: the entries made since the last reset go (every later entry is still empty), and the
// pool is free again above its first 256 bytes, which nothing overwrites.
void forget_entries(LzwTables& tables, SInt32 next) {
  for (SInt32 i = kFirstFreeCode; i < next; ++i) tables.LZW_decode_dictionary[i] = {0, nullptr};
  tables.LZW_dict_top = tables.LZW_dict_base.get() + 256;
  tables.LZW_dict_left = LzwTables::kPoolBytes - 256;
}

constexpr SInt32 delta3tab[8] = {0, 1, 2, 3, 0, -3, -2, -1};
constexpr SInt32 delta2tab[4] = {0, 1, 0, -1};

}  // namespace

bool LzwTables::allocate() {
  LZW_decode_dictionary.reset(new (std::nothrow) Entry[kEntries]);
  LZW_dict_base.reset(new (std::nothrow) UInt8[kPoolBytes]);
  return LZW_decode_dictionary != nullptr && LZW_dict_base != nullptr;
}

void LZW_decode_init(LzwTables& tables) {
  LzwTables::Entry* dictionary = tables.LZW_decode_dictionary.get();
  UInt8* base = tables.LZW_dict_base.get();
  for (SInt32 i = 0; i < 256; ++i) {
    base[i] = static_cast<UInt8>(i);
    dictionary[i] = {1, base + i};
  }
  for (SInt32 i = 256; i < LzwTables::kEntries; ++i) dictionary[i] = {0, nullptr};
  tables.LZW_dict_top = base + 256;
  tables.LZW_dict_left = LzwTables::kPoolBytes - 256;
}

bool LZW_uncompress(LzwTables& tables, const UInt8* in, SInt32 in_size, UInt8* out, SInt32 room,
                    SInt32* written) {
  UInt8* const out_start = out;
  const auto finish = [&](bool ok) {
    if (written != nullptr) *written = static_cast<SInt32>(out - out_start);
    return ok;
  };
  LZW_decode_init(tables);
  LzwTables::Entry* dictionary = tables.LZW_decode_dictionary.get();
  const UInt8* const pool_start = tables.LZW_dict_base.get();

  CodeReader reader(in, std::max<SInt32>(in_size, 0));
  SInt32 next = kFirstFreeCode;
  int width = 9;
  // The previous string; none at the start of the strip and after a clear.
  const UInt8* previous = nullptr;
  SInt32 previous_length = 0;

  while (room > kRoomReserve) {
    SInt32 code;
    if (!reader.next(width, code)) return finish(false);
    if (code == kClearCode) {
      // Clears in a row count as one.
      do {
        forget_entries(tables, next);
        next = kFirstFreeCode;
        width = 9;
        if (!reader.next(width, code)) return finish(false);
      } while (code == kClearCode);
      previous = nullptr;
    }
    if (code > next) return finish(false);
    if (code == kEndCode) return finish(true);

    if (previous == nullptr) {
      // The strip's first code, or the first after a clear: one byte, no new entry. (A strip that does not
      // begin with a clear is read as if it did.)
      if (code > 255) return finish(false);
      *out++ = static_cast<UInt8>(code);
      --room;
      previous = dictionary[code].string;
      previous_length = 1;
      continue;
    }

    // The string of this code, and the last byte of the new entry (the previous string plus one byte).
    const UInt8* string;
    SInt32 length;
    UInt8 last;
    if (dictionary[code].length > 0) {
      string = dictionary[code].string;
      length = dictionary[code].length;
      last = string[0];
      room -= length;
      if (room < 0) return finish(false);
      std::memcpy(out, string, static_cast<size_t>(length));
      out += length;
    } else {
      // The next free code itself: the previous string followed by its own first byte.
      last = previous[0];
      length = previous_length + 1;
      room -= length;
      if (room < 0) return finish(false);
      std::memcpy(out, previous, static_cast<size_t>(previous_length));
      out[previous_length] = last;
      out += length;
      string = nullptr;  // the new entry, set below
    }

    // The new entry.
    const SInt32 new_length = previous_length + 1;
    if (next >= LzwTables::kEntries) return finish(false);
    if (tables.LZW_dict_left < new_length) return finish(false);
    UInt8*& top = tables.LZW_dict_top;
    LzwTables::Entry& entry = dictionary[next];
    if (top - pool_start >= previous_length &&
        (previous + previous_length == top ||
         std::memcmp(top - previous_length, previous, static_cast<size_t>(previous_length)) == 0)) {
      // The previous string lies just below the free top: share it and add the one new byte.
      entry.string = top - previous_length;
      *top++ = last;
      tables.LZW_dict_left -= 1;
    } else {
      std::memcpy(top, previous, static_cast<size_t>(previous_length));
      top[previous_length] = last;
      entry.string = top;
      top += new_length;
      tables.LZW_dict_left -= new_length;
    }
    entry.length = static_cast<UInt16>(new_length);
    ++next;
    width = code_width(next);

    previous = string != nullptr ? string : entry.string;
    previous_length = length;
  }
  return finish(false);
}

void start_scan_unpack(ScanUnpack& state, const UInt8* strip, SInt32 bytes) {
  bytes = std::max<SInt32>(bytes, 0);
  state.orgstrip = strip;
  state.instrip = strip;
  state.inbytesleft = bytes;
  state.halfbytesleft = bytes / 2;
  state.byteptr = bytes > 0 ? strip + 1 : strip;
  state.val = bytes > 0 ? strip[0] : 0;
  state.bitnum = 7;
}

bool next_tscan_scan(ScanUnpack& state, UInt8* out, SInt32 pixels) {
  SInt32 last = 0;
  SInt32 left = pixels;
  bool high_nibble = true;
  // Writes the low four bits of a value into the next nibble; nothing once the row is full.
  const auto put = [&](SInt32 value) {
    if (left <= 0) return;
    const UInt8 nibble = static_cast<UInt8>(value & 15);
    if (high_nibble) {
      *out = static_cast<UInt8>(nibble << 4);
    } else {
      *out = static_cast<UInt8>(*out + nibble);
      ++out;
    }
    high_nibble = !high_nibble;
    --left;
  };

  SInt32 consumed = 0;
  while (left > 0) {
    if (consumed >= state.inbytesleft) {
      state.inbytesleft -= consumed;
      return false;
    }
    const UInt8 byte = *state.instrip++;
    ++consumed;
    switch (byte >> 6) {
      case 0:  // a run of the last value
        for (SInt32 n = byte & 63; n > 0 && left > 0; --n) put(last);
        break;
      case 1:  // three 2-bit deltas
        for (int shift = 4; shift >= 0; shift -= 2) {
          const int code = (byte >> shift) & 3;
          if (code == 2) continue;
          last += delta2tab[code];
          put(last);
        }
        break;
      case 2:  // two 3-bit deltas
        for (int shift = 3; shift >= 0; shift -= 3) {
          const int code = (byte >> shift) & 7;
          if (code == 4) continue;
          last += delta3tab[code];
          put(last);
        }
        break;
      default:  // a raw value
        last = byte & 15;
        put(last);
        break;
    }
  }
  state.inbytesleft -= consumed;
  state.halfbytesleft = state.inbytesleft / 2;
  return state.inbytesleft >= 0;
}

bool next_packbits_scan(ScanUnpack& state, UInt8* out, SInt32 count) {
  SInt32 done = 0;
  while (done < count) {
    if (state.inbytesleft < 1) return false;
    const SInt32 header = static_cast<SInt8>(*state.instrip++);
    --state.inbytesleft;
    if (header >= 0) {
      const SInt32 literal = header + 1;
      if (state.inbytesleft < literal) return false;
      const SInt32 take = std::min(literal, count - done);
      std::memcpy(out + done, state.instrip, static_cast<size_t>(take));
      done += take;
      state.instrip += literal;
      state.inbytesleft -= literal;
    } else if (header != -128) {
      if (state.inbytesleft < 1) return false;
      const UInt8 value = *state.instrip++;
      --state.inbytesleft;
      const SInt32 take = std::min(1 - header, count - done);
      std::memset(out + done, value, static_cast<size_t>(take));
      done += take;
    }
  }
  state.halfbytesleft = state.inbytesleft / 2;
  return true;
}

bool next_CCITT_scan(ScanUnpack&, UInt8*, SInt32, SInt32) { return false; }
