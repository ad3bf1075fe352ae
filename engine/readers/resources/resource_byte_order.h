// Byte order of resource data: a document stores every resource big-endian; this converts a resource's
// data in place between that order and the host's (little-endian), by the layout of its tag.
//
// A layout says which bytes of the record are 16-bit values, 32-bit integers or floats, 64-bit doubles,
// 96-bit extended values (the 12-byte 68881 format) and rectangles (four 16-bit values); each such unit
// is converted by reversing its bytes, every other byte is left alone. Only units that lie wholly within
// the data are converted, whatever the tag, the size and the counts read from the data: a record shorter
// than its layout has its other bytes untouched, and no byte outside the data is ever read or written.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// Directions of ByteSwapper. They matter only to the layouts that read a count or a size from the data:
// the value is always read while the data are in host order (after its own conversion when reading,
// before it when writing); "ENCV" reads its count after the conversion in both directions.
inline constexpr unsigned kSwapToHost = 1;    // stored (big-endian) data made host order
inline constexpr unsigned kSwapToStored = 0;  // host data made big-endian

// Converts `size` bytes at `data` in place by the layout of `tag`. A tag without a layout, and null data,
// leave the bytes as they are. Answers 1 in every case.
SInt32 ByteSwapper(unsigned direction, OSType tag, UInt32 size, char* data);
// The same for the tag at `index` of gl_AppResType; an index past the table's last tag converts nothing.
SInt32 ByteSwapper(unsigned direction, UInt16 index, UInt32 size, char* data);

// Unit conversions, in place, at any alignment.
void ASI_ByteSwapWORD(void* p);    // 2 bytes
void ASI_ByteSwapLONG(void* p);    // 4 bytes
void ASI_ByteSwapFLOAT(void* p);   // 4 bytes
void ASI_ByteSwapDOUBLE(void* p);  // 8 bytes
void ASI_ByteSwap881(void* p);     // 12 bytes, all reversed
// The rectangle's four 16-bit values.
void ASI_ByteSwapRect(Rect* r);
// Fills `out` from four big-endian 16-bit values at `source` (top, left, bottom, right).
void ASI_GetByteSwapRect(const void* source, Rect* out);
// Every whole 32-bit (LONGS) or 16-bit (WORDS) unit of the first `byte_count` bytes, in one pass; the
// bytes after the last whole unit are left alone.
void ASI_ByteSwapLONGS(void* p, UInt32 byte_count);
void ASI_ByteSwapWORDS(void* p, UInt32 byte_count);
