/*
 * Checks small building blocks of the engine: rectangles, float bounds, pixel buckets and the
 * picture and mask views over them, a linked queue, word fills, thread queries, command parameters
 * and colour constants. Each test builds what it needs locally, so no state passes from one to the
 * next and their order does not matter. Buckets and views work on raw pointers into buffers the
 * test supplies, which must therefore outlive them unless ownership is handed over. Expected
 * offsets follow from the row step, width, height and pixel size passed in.
 */
#include "engine/foundation/toolbox/color_rgb.h"
#include "engine/foundation/toolbox/command_params.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/word_fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CRect, ConstructorsTakeTopLeftBottomRight) {
  const CRect zero;
  EXPECT_EQ(zero, CRect(0, 0, 0, 0));
  // Four different values make any swapped pair of edges show up.
  const CRect r(1, 2, 3, 4);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 3);
}

TEST(CRect, NullifyThenAddGivesTheAddedRectangle) {
  CRect acc;
  // The minima start at INT32_MAX and the maxima at INT32_MIN, so the first Add replaces every
  // edge. Starting from a zero rectangle instead would wrongly keep the origin inside the union.
  acc.Nullify();
  EXPECT_EQ(acc.left, INT32_MAX);
  EXPECT_EQ(acc.bottom, INT32_MIN);
  EXPECT_TRUE(acc.Null());
  const CRect r(-5, 10, 20, 30);
  acc.Add(r);
  EXPECT_EQ(acc, r);
  // Each edge is widened on its own: top stays min(-5, 0) = -5, left becomes min(10, 0) = 0,
  // bottom max(20, 40) = 40 and right max(30, 12) = 30.
  acc.Add(CRect(0, 0, 40, 12));
  EXPECT_EQ(acc, CRect(-5, 0, 40, 30));
}

TEST(CRect, IntersectMayLeaveAnEmptyRectangle) {
  CRect a(0, 0, 10, 10);
  a.Intersect(CRect(5, 5, 20, 20));
  EXPECT_EQ(a, CRect(5, 5, 10, 10));
  CRect b(0, 0, 10, 10);
  // The two rectangles do not meet horizontally: left becomes max(0, 20) = 20 and right min(10,
  // 30) = 10. Intersect leaves the edges crossed instead of resetting them, so callers must ask
  // Null() before using the result.
  b.Intersect(CRect(0, 20, 10, 30));
  EXPECT_EQ(b.left, 20);
  EXPECT_EQ(b.right, 10);
  EXPECT_TRUE(b.Null());
}

TEST(CRect, NullInsideOutside) {
  CRect r(0, 5, 10, 5);  // right == left
  // Null() needs right strictly below left, so a rectangle of zero width does not count as null.
  EXPECT_FALSE(r.Null());
  r.right = 4;
  EXPECT_TRUE(r.Null());

  const CRect a(0, 0, 10, 10);
  EXPECT_TRUE(a.Inside(a));
  EXPECT_TRUE(CRect(2, 2, 8, 8).Inside(a));
  EXPECT_FALSE(CRect(2, 2, 11, 8).Inside(a));
  EXPECT_TRUE(a.Outside(CRect(0, 10, 10, 20)));  // shares an edge
  EXPECT_TRUE(a.Outside(CRect(10, 0, 20, 10)));
  // These overlap by a single unit, from 9 to 10 on both axes, which is enough to not be outside.
  EXPECT_FALSE(a.Outside(CRect(9, 9, 20, 20)));
}

TEST(CBounds2D, ConvertToRectFloorsMinimaAndCeilsMaxima) {
  struct Case {
    CBounds2D bounds;
    CRect expected;  // top, left, bottom, right
  };
  // The bounds list left, top, right, bottom, while CRect takes top, left, bottom, right. The
  // third row tells flooring from truncation: -0.1 must become -1, not 0, and -7.9 must become -8.
  // Whole numbers, as in -3.0, stay as they are.
  const Case cases[] = {
      {{0.5f, -0.5f, 9.2f, 10.0f}, CRect(-1, 0, 10, 10)},
      {{-3.0f, 2.0f, -2.5f, 2.0f}, CRect(2, -3, 2, -2)},
      {{-0.1f, -7.9f, 0.0f, -7.1f}, CRect(-8, -1, -7, 0)},
  };
  for (const Case& c : cases) {
    // No expected edge is 9, so an edge that ConvertToRect failed to write would be noticed.
    CRect r(9, 9, 9, 9);
    c.bounds.ConvertToRect(r);
    EXPECT_EQ(r, c.expected);
  }
}

TEST(PixelBucket, ConstructorLeavesItUnbuilt) {
  TKdPixelBucket b;
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.base_address, nullptr);
  EXPECT_EQ(b.reserved, 0u);
  b.BuildCache();  // nothing to cache before it is built
  EXPECT_EQ(b.row_step, 0);
}

TEST(PixelBucket, TopDownPicture) {
  std::vector<UInt32> pixels(6 * 4);
  TKdPixelBucket b;
  // The row step is 4 * 6 + 8 = 32 bytes, or 8 words, and five four-byte pixels use 20 of them.
  // The other 12 bytes are both slack and skip, and row 2 starts 2 * 8 = 16 words in.
  b.BuildCore(reinterpret_cast<UInt8*>(pixels.data()), 4 * 6 + 8, 5, 4, 32, 4, true, kPixelBucketDefault);
  EXPECT_TRUE(b.IsValid());
  // This call passes a single depth, which serves as second_depth too.
  EXPECT_EQ(b.second_depth, 32);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(b.RowInc(), 32);
  EXPECT_EQ(b.RowInc32(), 8);
  EXPECT_EQ(b.row_data_bytes, 20);
  EXPECT_EQ(b.row_slack, 12);
  EXPECT_EQ(b.row_skip, 12);
  EXPECT_EQ(b.BaseAddress32(), pixels.data());
  EXPECT_EQ(b.RowPtr32(0), pixels.data());
  EXPECT_EQ(b.RowPtr32(2), pixels.data() + 16);
  EXPECT_EQ(b.RowPtr(1), reinterpret_cast<UInt8*>(pixels.data()) + 32);
}

TEST(PixelBucket, BottomUpRowsCountFromTheTop) {
  std::vector<UInt8> bytes(3 * 8);
  TKdPixelBucket b;
  // A negative height is stored positive.
  b.BuildCore(bytes.data(), 8, 6, -3, 8, 16, 1, false, kPixelBucketDefault);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.depth, 8);
  EXPECT_EQ(b.second_depth, 16);
  // The step is negative because the next row down the picture lies 8 bytes earlier in memory. Row
  // 0 therefore starts at (3 - 1) * 8 = 16.
  EXPECT_EQ(b.RowInc(), -8);
  EXPECT_EQ(b.RowInc32(), -2);
  // After the 6 bytes of a row the pointer must go back over them and then one more step, -14 in
  // all, to reach the next row.
  EXPECT_EQ(b.row_skip, -8 - 6);
  // The top row is the last one in memory, the bottom row the first.
  EXPECT_EQ(b.RowPtr(0), bytes.data() + 16);
  EXPECT_EQ(b.RowPtr(1), bytes.data() + 8);
  EXPECT_EQ(b.RowPtr(2), bytes.data());
}

TEST(PixelViews, PictureAndMaskForwardToTheirBucket) {
  std::vector<UInt32> pixels(10 * 7);
  CPicture picture;
  EXPECT_FALSE(picture.bucket.IsValid());
  EXPECT_EQ(picture.owns_buffer, 0);
  // Init takes the number of rows before the row length: 7 rows of 10 words, so row 3 starts at
  // word 30.
  picture.Init(7, 10, pixels.data());
  EXPECT_EQ(picture.RowIncrement(), 10);
  EXPECT_EQ(picture.RowPointer(3), pixels.data() + 30);
  EXPECT_EQ(picture.bucket.depth, 32);

  std::vector<UInt8> mask(12 * 5);
  CMask8 m;
  m.bucket.BuildCore(mask.data(), 12, 12, 5, 8, 1, true, kPixelBucketDefault);
  EXPECT_EQ(m.RowPointer(4), mask.data() + 48);
  // A mask counts its increment in bytes, a picture in 32-bit words.
  EXPECT_EQ(m.RowIncrement(), 12);
}

TEST(PixelViews, OwnedBuffersAreFreedWithTheView) {
  // Leak checking under the address sanitizer fails this test if the owned buffers are not freed.
  {
    CPicture picture;
    auto* buffer = reinterpret_cast<UInt32*>(SMmalloc(4 * 4 * 4));
    picture.Init(4, 4, buffer);
    // Ownership is opt-in, since the flag starts at 0 and Init does not raise it. Once it is set
    // the view frees the buffer, and nobody else may.
    picture.owns_buffer = 1;
  }
  {
    CMask8 mask;
    auto* buffer = reinterpret_cast<UInt8*>(SMmalloc(16));
    mask.bucket.BuildCore(buffer, 4, 4, 4, 8, 1, true, kPixelBucketDefault);
    mask.owns_buffer = 1;
  }
  {
    // Not owned: the caller's buffer survives the view.
    std::vector<UInt32> pixels(16, 7u);
    {
      CPicture picture;
      picture.Init(4, 4, pixels.data());
    }
    EXPECT_EQ(pixels[15], 7u);
  }
}

TEST(Queue, InsertCountRemove) {
  queue head;
  // The ring is circular: an empty head points to itself in both directions, so it must be
  // initialised before any other call.
  initqueue(&head);
  EXPECT_TRUE(emptyqueue(&head));
  EXPECT_EQ(countqueue(&head), 0);
  EXPECT_TRUE(emptyqueue(nullptr));

  // Elements are linked in place and nothing is allocated, so each one must stay alive while it is
  // in the queue.
  queue first, second, third;
  insqueue(&head, &first);
  EXPECT_FALSE(emptyqueue(&head));
  EXPECT_EQ(countqueue(&head), 1);
  insqueue(&head, &second);  // before first: head is the predecessor
  EXPECT_EQ(head.next, &second);
  EXPECT_EQ(second.next, &first);
  EXPECT_EQ(first.next, &head);
  EXPECT_EQ(head.prev, &first);
  // insqueue links the element right after the given one. Passing head.prev, the last element,
  // thus appends, and passing the head prepends.
  insqueue(head.prev, &third);  // appended at the end
  EXPECT_EQ(head.prev, &third);
  EXPECT_EQ(countqueue(&head), 3);

  remqueue(&second);
  EXPECT_EQ(head.next, &first);
  EXPECT_EQ(first.prev, &head);
  // The stale link means that an element's own pointers cannot tell whether it is still queued.
  EXPECT_EQ(second.next, &first);  // its own links are left as they were
  remqueue(&first);
  remqueue(&third);
  EXPECT_TRUE(emptyqueue(&head));
  EXPECT_EQ(head.prev, &head);
}

TEST(WordFills, FillExactlyTheGivenCount) {
  // One extra word on each side stays 0 and reveals a fill that starts early or runs over.
  std::vector<SInt32> words(100002, 0);
  filllong(words.data() + 1, 100000, 0x12345678);
  EXPECT_EQ(words.front(), 0);
  EXPECT_EQ(words.back(), 0);
  for (size_t i = 1; i <= 100000; ++i) ASSERT_EQ(words[i], 0x12345678) << i;

  std::vector<SInt32> small(6, 0);
  longfilllong(small.data() + 1, 4, -1);
  EXPECT_EQ(small, (std::vector<SInt32>{0, -1, -1, -1, -1, 0}));
  longfilllong(small.data(), 0, 5);
  // A negative count must write nothing; taken as unsigned it would run far past the buffer.
  longfilllong(small.data(), -3, 5);
  EXPECT_EQ(small[0], 0);
}

TEST(EngineThreads, OneThread) {
  EXPECT_EQ(omp_get_max_threads_t(), 1);
  EXPECT_EQ(omp_get_max_threads_t<int>(), 1);
  EXPECT_EQ(omp_get_thread_num_t<int>(), 0);
}

TEST(CommandParams, FlagStoredFirstKeyEventZeroed) {
  const CMDParams p(3, -4, true);
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.first, 3);
  EXPECT_EQ(p.second, -4);
  // The constructor is given no key event, so its data must be cleared rather than left with
  // whatever was in memory.
  for (SInt32 v : p.key.data) EXPECT_EQ(v, 0);
}

TEST(ColorRGB, Constants) {
  EXPECT_EQ(kRGB_White.g, 1.0f);
  EXPECT_EQ(kRGB_Gray.b, 0.5f);
  EXPECT_EQ(kRGB_Red.r, 1.0f);
  EXPECT_EQ(kRGB_Red.g, 0.0f);
  EXPECT_EQ(kRGB_Green.g, 1.0f);
  EXPECT_EQ(kRGB_Blue.b, 1.0f);
  EXPECT_EQ(kRGB_Black.r + kRGB_Black.g + kRGB_Black.b, 0.0f);
}

}  // namespace
