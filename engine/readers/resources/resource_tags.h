// Four-character resource tags and the engine's table of the tags whose data has a known byte order.
#pragma once

#include "engine/foundation/types.h"

// The tag of a four-character code, its first character in the high byte: FourCC("PCOL") == 0x50434F4C.
constexpr OSType FourCC(char const (&code)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

// The tags whose stored data the resource reader converts to host order, in their fixed order, then a
// terminating 0. "SESP" stands twice (indices 42 and 50); a search by tag finds index 42. The indices are
// those of ByteSwapper's index form.
inline constexpr int kAppResTypeCount = 108;
extern const OSType gl_AppResType[kAppResTypeCount + 1];

// The index of the tag's first entry in gl_AppResType, or -1 when the tag is not there (0 is never found).
int app_res_type_index(OSType tag);
