#include "engine/foundation/types.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(EngineTypes, ThirtyTwoBitQuantitiesStayThirtyTwoBits) {
  static_assert(sizeof(SInt32) == 4 && sizeof(Fixed) == 4 && sizeof(Fract) == 4);
  static_assert(sizeof(SInt16) == 2 && sizeof(UInt16) == 2);
  static_assert(std::is_signed_v<Fixed> && std::is_unsigned_v<OSType>);
  // Handles hold whole pointers, never a 32-bit truncation of one.
  static_assert(sizeof(*static_cast<Handle>(nullptr)) == sizeof(void*));
  SUCCEED();
}
