/*
 * Merges a row of layer heights into a row of 24-bit backdrop depths through one function pointer.
 * The pointer is shared by all callers and keeps its mode until the next setup, so
 * depth_combine_setup must run before the rows it is meant for.
 */
#include "engine/picture/compositing/depth_combine.h"

namespace {

using depth_proc = void (*)(UInt32*, const UInt32*, const UInt32*, SInt32, int);

// Depths saturate at 0 and 0xFFFFFF; the signed 64-bit argument lets a sum go below zero or past
// the top without wrapping first.
inline UInt32 with_top(UInt32 word, SInt64 depth) {
  if (depth > 0xFFFFFF) depth = 0xFFFFFF;
  if (depth < 0) depth = 0;
  return (word & 0xFF000000u) | (static_cast<UInt32>(depth) & 0xFFFFFFu);
}

void depth_composite_ignore(UInt32*, const UInt32*, const UInt32*, SInt32, int) {}

// Height 0x8000 is neutral: 0x8010 raises the depth by 16 and 0x7FF0 lowers it by 16.
void depth_composite_add(UInt32* d, const UInt32* s, const UInt32*, SInt32, int n) {
  for (int i = 0; i < n; ++i)
    d[i] = with_top(d[i], SInt64{d[i] & 0xFFFFFF} + (s[i] & 0xFFFF) - 0x8000);
}

void depth_composite_subtract(UInt32* d, const UInt32* s, const UInt32*, SInt32, int n) {
  for (int i = 0; i < n; ++i)
    d[i] = with_top(d[i], SInt64{d[i] & 0xFFFFFF} - (s[i] & 0xFFFF) + 0x8000);
}

void depth_composite_replace(UInt32* d, const UInt32* s, const UInt32* p, SInt32 offset, int n) {
  for (int i = 0; i < n; ++i) {
    const UInt32 m = p[i] >> 24;
    if (m == 255) continue;
    const UInt32 h = ((s[i] & 0xFFFF) + static_cast<UInt32>(offset)) & 0xFFFFFF;
    // The weights add up to 256, so the sum fits 32 bits even at full depth. With m 128, depth
    // 1000 and height 2000 give 384000 >> 8 = 1500.
    const UInt32 value = m == 0 ? h : (m * (d[i] & 0xFFFFFF) + (256 - m) * h) >> 8;
    d[i] = (d[i] & 0xFF000000u) | (value & 0xFFFFFF);
  }
}

depth_proc installed = &depth_composite_ignore;

}  // namespace

namespace Renderer {

void depth_combine_setup(SInt16 mode) {
  switch (mode) {
    case 0: installed = &depth_composite_ignore; break;
    case 1: installed = &depth_composite_add; break;
    case 2: installed = &depth_composite_subtract; break;
    case 3: installed = &depth_composite_replace; break;
    default: break;
  }
}

void call_depth_combine_proc(UInt32* backdrop, const UInt32* depth, const UInt32* pixels, SInt32 offset, int count) {
  if (installed && backdrop && depth && pixels && count > 0) installed(backdrop, depth, pixels, offset, count);
}

}  // namespace Renderer
