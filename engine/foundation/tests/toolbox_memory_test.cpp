/*
 * Checks the block allocators and the tick counter by the values they hand back. Blocks are
 * written over their requested size and then released by the matching call. The fixture's tests
 * replace the tick clock with one that reads gFakeTime, so they set that variable before calling
 * TickCount.
 */
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/foundation/toolbox/toolbox_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/clock.h"

namespace {

TEST(ToolboxMemory, PointerBlocks) {
  Ptr p = NewPtr(100);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 100);
  DisposePtr(p);
  Ptr empty = NewPtr(0);
  EXPECT_NE(empty, nullptr);
  DisposePtr(empty);
  EXPECT_EQ(NewPtr(-1), nullptr);
  DisposePtr(nullptr);
}

TEST(ToolboxMemory, HandlesHoldWholePointers) {
  Handle h = NewHandle(64);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(*h, nullptr);
  static_assert(sizeof(*h) == sizeof(void*));
  std::memset(*h, 1, 64);
  DisposeHandle(h);

  // A block that cannot be had gives a handle to null.
  Handle none = NewHandle(-1);
  // The failure shows in *none, not in the handle, so a caller has to look at both. The handle
  // itself still needs DisposeHandle.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(*none, nullptr);
  DisposeHandle(none);
}

TEST(SMmalloc, SizeWordPrecedesAnAlignedBlock) {
  for (SInt32 n : {0, 1, 10, 15, 16, 17, 4096}) {
    char* p = SMmalloc(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
    SInt32 size;
    // The word before the block holds the size as requested, not rounded up: 17 reads back as 17.
    std::memcpy(&size, p - 4, sizeof size);
    EXPECT_EQ(size, n);
    if (n > 0) std::memset(p, 0x5A, static_cast<size_t>(n));
    SMmfree(p);
  }
}

TEST(SMmalloc, RefusesSizesItCannotRepresent) {
  EXPECT_EQ(SMmalloc(-1), nullptr);
  // Adding even a four-byte size word to INT32_MAX would overflow a signed 32-bit total.
  EXPECT_EQ(SMmalloc(INT32_MAX), nullptr);
  SMmfree(nullptr);
}

double gFakeTime = 0;
double FakeClock() { return gFakeTime; }

class TickCountTest : public ::testing::Test {
 protected:
  // SetTickClock returns the clock it replaces, which TearDown puts back so that the fake does not
  // outlive the test.
  void SetUp() override { previous_ = SetTickClock(&FakeClock); }
  void TearDown() override { SetTickClock(previous_); }
  TickClock previous_ = nullptr;
};

TEST_F(TickCountTest, WholeSecondsTowardZero) {
  struct Case {
    double time;
    UInt32 ticks;
  };
  // Truncation, not floor: -3.5 gives -3 rather than -4, which as a UInt32 is 4294967293.
  const Case cases[] = {
      {0.0, 0}, {12.9, 12}, {12.0, 12}, {799999999.75, 799999999}, {-3.5, static_cast<UInt32>(-3)},
  };
  for (const Case& c : cases) {
    gFakeTime = c.time;
    EXPECT_EQ(TickCount(), c.ticks) << c.time;
  }
}

TEST_F(TickCountTest, SameSecondSameTicks) {
  gFakeTime = 1000.1;
  const UInt32 first = TickCount();
  gFakeTime = 1000.95;
  EXPECT_EQ(TickCount(), first);
  gFakeTime = 1001.0;
  EXPECT_EQ(TickCount(), first + 1);
}

TEST(TickCount, FollowsThePlatformClock) {
  SetTickClock(nullptr);
  const double before = platform::AbsoluteTimeNow();
  const UInt32 ticks = TickCount();
  const double after = platform::AbsoluteTimeNow();
  // A second may turn between the readings, so ticks is only bounded: with 5.9 before and 6.1
  // after, both 5 and 6 pass.
  EXPECT_GE(static_cast<double>(ticks), std::floor(before));
  EXPECT_LE(static_cast<double>(ticks), after);
}

}  // namespace
