// Byte copy and move routines of the engine's portability layer.
//
// The word copies move 32-bit words through memcpy, so they need no alignment and break no aliasing
// rule; each word is read before it is written, which keeps them correct for overlapping regions in
// the direction each routine documents.
#pragma once

#include "engine/foundation/types.h"

// Copies n bytes: n / 4 words in ascending order, then the remaining 0 to 3 bytes. The regions must
// not overlap, except that dst may lie at least 4 bytes below src.
void Kdmemcpy(void* dst, void const* src, UInt32 n);

// Copies n bytes correctly whether or not the regions overlap: forward when dst lies below src (word by
// word when they are at least 4 bytes apart, byte by byte otherwise), backward when dst lies above src
// (byte by byte when fewer than 4 bytes apart, else the trailing bytes first and then the words from
// the highest down). Nothing happens when n is 0 or dst equals src.
void Kdmemmove(void* dst, void const* src, UInt32 n);

// The forward and backward steps of Kdmemmove.
void KdmemcpyUP4(void* dst, void const* src, UInt32 n);         // forward, words; dst at least 4 below src
void KdmemMove1ByteUP(void* dst, void const* src, UInt32 n);    // forward, byte by byte; dst below src
void KdmemMove1ByteDown(void* dst, void const* src, UInt32 n);  // backward, byte by byte; dst above src
void KdmemcpyDown4(void* dst, void const* src, UInt32 n);       // backward, words; dst at least 4 above src
