// The TIFF reader's strip decoders: LZW (compression 5) decoded a whole strip at a time, and the row
// decoders of ThunderScan 4-bit (32809), PackBits (32773) and CCITT (2) data.
//
// Every decoder is told how many input bytes it may read; running out of input is a failure (false),
// never a read past the strip. A failure makes the TIFF reader turn the rest of the image white and end
// with alert 42. No decoder shows a message.
#pragma once

#include <memory>

#include "engine/foundation/types.h"

// The LZW string table: 4,096 entries (a length and the string's first byte in the pool) over one string
// pool whose first 256 bytes hold the values 0 to 255. Made once per read by the TIFF reader.
struct LzwTables {
  struct Entry {
    UInt16 length;
    const UInt8* string;
  };
  static constexpr SInt32 kEntries = 4096;
  static constexpr SInt32 kPoolBytes = 262144;

  std::unique_ptr<Entry[]> LZW_decode_dictionary;
  std::unique_ptr<UInt8[]> LZW_dict_base;
  UInt8* LZW_dict_top = nullptr;  // the next free byte of the pool
  SInt32 LZW_dict_left = 0;       // pool bytes still free

  // Allocates the dictionary and the pool; false when either cannot be had.
  bool allocate();
};

// Resets the dictionary: entries 0 to 255 are the one-byte strings, 256 to 4095 empty; the pool's free
// top is its byte 256 and 261,888 bytes are free.
void LZW_decode_init(LzwTables& tables);

// Decodes one strip of `in_size` bytes (TIFF LZW: codes of 9 to 12 bits, most significant bit first, the
// width growing one code early at 511, 1023 and 2047; 256 clears, 257 ends) into `out`, which may receive
// `room` bytes. True when the end code was read. False when the input ends first, when room falls to
// 1,000 bytes or below before the end code (so a room of 1,000 or less fails without reading), on a code
// above the next free code, when the pool or the 4,096 entries run out, or when a string does not fit.
// `written` (optional) receives the number of bytes written, on failure too.
bool LZW_uncompress(LzwTables& tables, const UInt8* in, SInt32 in_size, UInt8* out, SInt32 room,
                    SInt32* written = nullptr);

// The input of a row decoder: a strip's packed bytes and what is left of them.
struct ScanUnpack {
  const UInt8* orgstrip = nullptr;  // first byte of the strip
  const UInt8* instrip = nullptr;   // next byte to decode
  SInt32 inbytesleft = 0;           // input budget in bytes
  SInt32 halfbytesleft = 0;
  // A bit cursor for a bit-serial decoder: the byte after the first, the first byte's value, bit 7.
  const UInt8* byteptr = nullptr;
  UInt8 val = 0;
  SInt16 bitnum = 7;
};

// Sets the row-decoder input to the start of a strip of `bytes` bytes.
void start_scan_unpack(ScanUnpack& state, const UInt8* strip, SInt32 bytes);

// Decodes one row of `pixels` 4-bit ThunderScan samples into `out`, two a byte, the first in the high
// nibble (an odd last pixel leaves its byte's low nibble 0). The last value starts at 0 for each row; no
// code writes past the row. True when the row was completed within the input budget; false when the
// input ends first.
bool next_tscan_scan(ScanUnpack& state, UInt8* out, SInt32 pixels);

// Decodes `count` bytes of PackBits data (a header byte n: 0 to 127 copies the next n + 1 bytes, -1 to
// -127 repeats the next byte 1 - n times, -128 is skipped) into `out`. A run that reaches beyond the row
// is cut at its end. False when the input ends before the row is complete.
bool next_packbits_scan(ScanUnpack& state, UInt8* out, SInt32 count);

// CCITT data is not decoded: always false, so such an image fails on its first row.
bool next_CCITT_scan(ScanUnpack& state, UInt8* out, SInt32 count, SInt32 width);
