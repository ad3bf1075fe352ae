// Float-to-integer conversions toward zero that are defined for every input.
//
// The engine converts doubles to 32-bit integers "toward zero" everywhere. In C++ a value outside
// the target range is undefined behaviour; here it saturates to the nearest end of the range, an
// answer that keeps the order of the inputs, and a NaN becomes 0. Inside the range the result is the
// plain truncation.
#pragma once

#include <cmath>
#include <cstdint>

namespace toolbox_detail {

inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Truncation to a 16-bit value: values beyond 16 bits keep their low 16 bits (they wrap).
inline int16_t TruncToInt16(double v) { return static_cast<int16_t>(TruncToInt32(v)); }

// 32-bit two's-complement arithmetic without signed-overflow undefined behaviour.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace toolbox_detail
