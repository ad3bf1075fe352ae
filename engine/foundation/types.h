// Engine-wide scalar types.
//
// The engine was designed around a 32-bit `long`. On 64-bit Linux `long` is 64 bits wide, so every
// engine value that is a 32-bit quantity uses the fixed-width names below instead of `long`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tinvolo {}

using SInt8 = int8_t;
using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using UInt64 = uint64_t;

// 16.16 fixed point: 0x10000 is 1.0.
using Fixed = int32_t;
// 2.30 fraction: 0x40000000 is 1.0, range [-2, 2).
using Fract = int32_t;

// Toolbox memory: a pointer block, and a handle (a pointer to a pointer-sized master pointer).
using Ptr = char*;
using Handle = char**;

// Four-character code, first character in the high byte.
using OSType = uint32_t;
