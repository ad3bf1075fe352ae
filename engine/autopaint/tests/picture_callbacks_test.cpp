// The brush engine's host callbacks: picture rows and pixels by plane, the canvas under a picture, status
// codes, and the host's block allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/autopaint/interface/picture_callbacks.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

TEST(BlockAllocator, BlocksCarryTheirSizeJustBeforeAnAlignedAddressAtAnySize) {
  for (SInt32 size : {0, 1, 100, 8192, 8193, 1 << 20}) {
    void* block = reinterpret_cast<void*>(1);
    ASSERT_EQ(fdcAllocateBlock(size, &block), 0) << size;
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
    SInt32 stored = -1;
    std::memcpy(&stored, static_cast<char*>(block) - sizeof stored, sizeof stored);
    EXPECT_EQ(stored, size);
    std::memset(block, 0xA5, static_cast<size_t>(size));  // every byte is the caller's
    EXPECT_EQ(fdcDisposeBlock(block), 0);
  }
}

TEST(BlockAllocator, RefusesNegativeSizesAndDisposesNull) {
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(fdcAllocateBlock(-1, &block), kStatusNoMemory);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(fdcDisposeBlock(nullptr), 0);
}

TEST(StatusCodes, AreTheFourCharacterCodes) {
  // '!MEM' = 0x21 0x4D 0x45 0x4D, '!IMP' = 0x21 0x49 0x4D 0x50, 'PARM' = 0x50 0x41 0x52 0x4D,
  // 'DOC?' = 0x44 0x4F 0x43 0x3F.
  EXPECT_EQ(kStatusNoMemory, 0x214D454D);
  EXPECT_EQ(kStatusNotImplemented, 0x21494D50);
  EXPECT_EQ(kStatusBadParameter, 0x5041524D);
  EXPECT_EQ(kStatusNoPicture, 0x444F433F);
}

class PictureCallbacksTest : public ModelTest {
 protected:
  // Canvas pixel (x, y) of the 5 x 3 test canvas: distinct per position, mask byte 0.
  static UInt32 Pixel(int x, int y) { return 0x00100000u * (y + 1) + 0x00000100u * (x + 1) + 0x10u; }

  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(3, 5);
    ASSERT_NE(c, nullptr);
    for (int y = 0; y < 3; ++y) {
      UInt32 row[5];
      for (int x = 0; x < 5; ++x) row[x] = Pixel(x, y);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 5, row);
    }
    canvas::main_buffer = c;
  }

  void TearDown() override {
    for (layer* l : layers) dispose_picture(l);
    canvas::main_buffer = nullptr;
    dispose_picture(c);
    ModelTest::TearDown();
  }

  layer* Layer(SInt16 height, SInt16 width, SInt16 h, SInt16 v, UInt32 fill) {
    layer* l = make_picture_scrap(height, width, fill);
    if (l) {
      l->offset_h = h;
      l->offset_v = v;
      layers.push_back(l);
    }
    return l;
  }

  canvas* c = nullptr;
  std::vector<layer*> layers;
};

constexpr UInt32 X = kOutsideCanvasPixel;

TEST_F(PictureCallbacksTest, TheCanvasUnderAPictureReadsBlackWithFullMaskOutsideTheCanvas) {
  layer* shifted = Layer(2, 4, 2, 1, 0);  // at canvas column 2, row 1
  ASSERT_NE(shifted, nullptr);
  struct Case {
    picture* over;
    SInt16 row, x, count;
    std::vector<UInt32> expected;
  };
  const Case cases[] = {
      // 10 pixels from x = -3 over a 5-wide canvas: three outside, the row, two outside.
      {c, 1, -3, 10, {X, X, X, Pixel(0, 1), Pixel(1, 1), Pixel(2, 1), Pixel(3, 1), Pixel(4, 1), X, X}},
      {c, 3, 0, 10, std::vector<UInt32>(10, X)},   // below the canvas
      {c, -1, 0, 3, std::vector<UInt32>(3, X)},    // above it
      {c, 0, 5, 2, {X, X}},                        // right of it
      // The layer's row 0, columns 0-3 lie over canvas row 1, columns 2-5; column 5 is outside.
      {shifted, 0, 0, 4, {Pixel(2, 1), Pixel(3, 1), Pixel(4, 1), X}},
  };
  for (const Case& k : cases) {
    std::vector<UInt32> out(static_cast<size_t>(k.count), 0x12345678);
    EXPECT_EQ(fdcGetPictureRow(k.over, kPlaneCanvasUnder, k.row, k.x, k.count, out.data()), 0);
    EXPECT_EQ(out, k.expected) << "row " << k.row << " x " << k.x;
  }
  UInt32 p = 0;
  EXPECT_EQ(fdcGetPicturePixel(shifted, kPlaneCanvasUnder, &p, 1, 1), 0);
  EXPECT_EQ(p, Pixel(3, 2));
  EXPECT_EQ(fdcGetPicturePixel(shifted, kPlaneCanvasUnder, &p, 3, 0), 0);
  EXPECT_EQ(p, X);
}

TEST_F(PictureCallbacksTest, PlanesWithoutAnOperationAnswerTheirStatusAndChangeNothing) {
  UInt32 row[3] = {1, 2, 3};
  EXPECT_EQ(fdcPutPictureRow(c, kPlaneNone, 0, 0, 3, row), kStatusNotImplemented);
  EXPECT_EQ(fdcPutPictureRow(c, kPlaneCanvasUnder, 0, 0, 3, row), kStatusBadParameter);
  EXPECT_EQ(fdcPutPictureRow(c, static_cast<PictureLayerType>(9), 0, 0, 3, row), 0);
  UInt32 back[3] = {};
  RIP_pb_get(c->image, 0, 0, 3, back);
  EXPECT_EQ(back[0], Pixel(0, 0));
  EXPECT_EQ(back[2], Pixel(2, 0));

  UInt32 p = 7;
  EXPECT_EQ(fdcGetPicturePixel(c, kPlaneNone, &p, 0, 0), kStatusNotImplemented);
  EXPECT_EQ(p, 0u);
  p = 7;
  EXPECT_EQ(fdcGetPicturePixelInterp(c, kPlaneCanvasUnder, &p, 0, 0), kStatusNotImplemented);
  EXPECT_EQ(p, 0u);

  // Plane 2 reads the image; the wet plane of a picture without one reads zeros and takes no writes.
  UInt32 out[3] = {9, 9, 9};
  EXPECT_EQ(fdcGetPictureRow(c, kPlaneNone, 2, 1, 3, out), 0);
  EXPECT_EQ(out[0], Pixel(1, 2));
  EXPECT_EQ(fdcGetPictureRow(c, kPlaneWet, 2, 1, 3, out), 0);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(fdcPutPictureRow(c, kPlaneWet, 0, 0, 3, row), 0);

  SInt16 rows = 7, columns = 9;
  EXPECT_EQ(fdcGetPictureSize(nullptr, &rows, &columns), kStatusNoPicture);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(columns, 9);
  EXPECT_EQ(fdcGetPictureSize(c, &rows, &columns), 0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 5);
}

TEST_F(PictureCallbacksTest, ImageRowsRoundTripAndTouchingMarksTheCanvasModified) {
  UInt32 row[2] = {0x00ABCDEF, 0x00123456};
  EXPECT_EQ(fdcPutPictureRow(c, kPlaneImage, 2, 3, 2, row), 0);
  UInt32 back[2] = {};
  EXPECT_EQ(fdcGetPictureRow(c, kPlaneImage, 2, 3, 2, back), 0);
  EXPECT_EQ(back[0], 0x00ABCDEFu);
  EXPECT_EQ(back[1], 0x00123456u);
  EXPECT_FALSE(c->changes);
  EXPECT_EQ(fdcTouchCanvas(), 0);
  EXPECT_TRUE(c->changes);
  Rect r{0, 0, 3, 5};
  EXPECT_EQ(fdcTouchRect(&r, c, 0), 0);
}

}  // namespace
