/*
 * Converts between Pascal strings (a length byte, then up to 255 bytes) and zero-terminated C
 * strings. A null source gives an empty string, and memmove lets source and destination overlap.
 */
#include "engine/foundation/strings/kd_string.h"

#include <cstring>

void pstrcpy(unsigned char* dst, unsigned char const* src) {
  if (src == nullptr) {
    dst[0] = 0;
    return;
  }
  std::memmove(dst, src, static_cast<size_t>(src[0]) + 1);
}

char* p2cstrcpy(char* dst, unsigned char const* src) {
  if (src == nullptr) {
    dst[0] = 0;
    return dst;
  }
  // Read before the move, which overwrites the length byte when converting in place.
  const size_t n = src[0];
  std::memmove(dst, src + 1, n);
  dst[n] = 0;
  return dst;
}

unsigned char* c2pstrcpy(unsigned char* dst, char const* src) {
  if (src == nullptr) {
    dst[0] = 0;
    return dst;
  }
  const size_t n = strnlen(src, 255);
  std::memmove(dst + 1, src, n);
  // Written last: when converting in place, this byte is the first character until the move is
  // done.
  dst[0] = static_cast<unsigned char>(n);
  return dst;
}

std::string p2string(unsigned char const* p) {
  if (p == nullptr) return std::string();
  char buffer[256];
  return std::string(p2cstrcpy(buffer, p));
}

char* cpystr(char* dst, char const* src) {
  if (src == nullptr) {
    dst[0] = 0;
    return dst;
  }
  const size_t n = std::strlen(src);
  std::memmove(dst, src, n + 1);
  // The address of the terminator, so a following call can append there.
  return dst + n;
}

bool cmpbuf(char const* a, char const* b, short n) {
  return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}
