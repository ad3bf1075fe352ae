/*
 * Copies runs of bytes in a chosen direction, four at a time where a routine permits it. Kdmemmove
 * compares the two addresses and delegates to the other routines, which make no checks of their
 * own and rely on their caller for the right direction. Nothing is stored between calls.
 */
#include "engine/foundation/strings/byte_copy.h"

#include <cstring>

namespace {

inline void CopyWord(unsigned char* dst, const unsigned char* src) {
  UInt32 word;
  std::memcpy(&word, src, 4);
  std::memcpy(dst, &word, 4);
}

void CopyWordsForward(unsigned char* d, const unsigned char* s, UInt32 n) {
  const UInt32 words = n / 4;
  for (UInt32 i = 0; i < words; ++i) CopyWord(d + 4 * i, s + 4 * i);
  for (UInt32 i = words * 4; i < n; ++i) d[i] = s[i];
}

}  // namespace

void Kdmemcpy(void* dst, void const* src, UInt32 n) {
  CopyWordsForward(static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), n);
}

void KdmemcpyUP4(void* dst, void const* src, UInt32 n) {
  CopyWordsForward(static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), n);
}

void KdmemMove1ByteUP(void* dst, void const* src, UInt32 n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (UInt32 i = 0; i < n; ++i) d[i] = s[i];
}

void KdmemMove1ByteDown(void* dst, void const* src, UInt32 n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  // i is unsigned and cannot pass below 0, so it runs from n to 1 and the index is i - 1.
  for (UInt32 i = n; i > 0; --i) d[i - 1] = s[i - 1];
}

void KdmemcpyDown4(void* dst, void const* src, UInt32 n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  const UInt32 words = n / 4;
  // The odd bytes lie highest, so a backward copy takes them first: for n = 11, bytes 10, 9 and 8,
  // then words 1 and 0.
  for (UInt32 i = n; i > words * 4; --i) d[i - 1] = s[i - 1];
  for (UInt32 w = words; w > 0; --w) CopyWord(d + 4 * (w - 1), s + 4 * (w - 1));
}

void Kdmemmove(void* dst, void const* src, UInt32 n) {
  if (n == 0 || dst == src) return;
  // Compare addresses as integers: the regions need not belong to one array.
  const auto d = reinterpret_cast<uintptr_t>(dst);
  const auto s = reinterpret_cast<uintptr_t>(src);
  if (d < s) {
    const uintptr_t gap = s - d;
    if (gap >= 32) {
      Kdmemcpy(dst, src, n);
    } else if (gap >= 4) {
      KdmemcpyUP4(dst, src, n);
    } else {
      KdmemMove1ByteUP(dst, src, n);
    }
  } else {
    // Here dst is above src, and a forward copy would destroy unread source: with dst 2 above src,
    // writing d[0] overwrites s[2].
    if (d - s < 4) {
      KdmemMove1ByteDown(dst, src, n);
    } else {
      KdmemcpyDown4(dst, src, n);
    }
  }
}
