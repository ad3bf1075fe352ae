// Merging a layer's impasto depth row into a backdrop depth row by the four depth-combine modes.
#include "engine/picture/compositing/depth_combine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* what;
  UInt32 backdrop;  // destination depth in the low 24 bits, a top byte that must stay
  UInt32 depth;     // the layer's height in the low 16 bits
  UInt32 pixel;     // the layer's pixel; its top byte weighs a replacement (0 opaque, 255 clear)
  UInt32 expected;
};

// Runs one mode over the cases as one row, so that every word is checked in its own place.
void ExpectMode(SInt16 mode, SInt32 offset, const std::vector<Case>& cases) {
  Renderer::depth_combine_setup(mode);
  std::vector<UInt32> backdrop, depth, pixels;
  for (const Case& c : cases) {
    backdrop.push_back(c.backdrop);
    depth.push_back(c.depth);
    pixels.push_back(c.pixel);
  }
  Renderer::call_depth_combine_proc(backdrop.data(), depth.data(), pixels.data(), offset,
                                    static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(backdrop[i], cases[i].expected) << "mode " << mode << ": " << cases[i].what;
}

TEST(DepthCombine, IgnoreLeavesTheBackdrop) {
  ExpectMode(0, 0x10, {{"any", 0xAB001000, 0x9000, 0x00000000, 0xAB001000}});
}

TEST(DepthCombine, AddRaisesByTheHeightAboveTheMiddle) {
  // d + h - 0x8000 in 0 ... 0xFFFFFF; only the height's low 16 bits count.
  ExpectMode(1, 0x10,
             {
                 {"0x1000 + 0x9000 - 0x8000 = 0x2000", 0xAB001000, 0x00009000, 0xFF000000, 0xAB002000},
                 {"the height's top half is not read", 0xAB001000, 0xFFFF9000, 0x00000000, 0xAB002000},
                 {"0xFFFF00 + 0xFFFF - 0x8000 passes 0xFFFFFF", 0x12FFFF00, 0x0000FFFF, 0, 0x12FFFFFF},
                 {"0x100 + 0 - 0x8000 is below 0", 0x34000100, 0x00000000, 0, 0x34000000},
             });
}

TEST(DepthCombine, SubtractLowersByTheHeightAboveTheMiddle) {
  // d - h + 0x8000 in 0 ... 0xFFFFFF.
  ExpectMode(2, 0x10,
             {
                 {"0x5000 - 0x9000 + 0x8000 = 0x4000", 0xAB005000, 0x00009000, 0, 0xAB004000},
                 {"0x100 - 0xFFFF + 0x8000 is below 0", 0x56000100, 0x0000FFFF, 0, 0x56000000},
                 {"0xFFFFF0 - 0 + 0x8000 passes 0xFFFFFF", 0x78FFFFF0, 0x00000000, 0, 0x78FFFFFF},
             });
}

TEST(DepthCombine, ReplaceTakesTheOffsetHeightWeighedByTheMask) {
  // h' = (h + offset) & 0xFFFFFF with offset 0x10; m = the pixel's top byte.
  ExpectMode(3, 0x10,
             {
                 {"m 255: clear, unchanged", 0xAB000800, 0x00001234, 0xFF000000, 0xAB000800},
                 {"m 0: opaque, 0x1234 + 0x10", 0xAB000800, 0x00001234, 0x00FFFFFF, 0xAB001244},
                 // (64 x 0x800 + 192 x 0x1000) >> 8 = (131,072 + 786,432) >> 8 = 3,584 = 0xE00
                 {"m 64: a quarter of the backdrop", 0xCD000800, 0x00000FF0, 0x40000000, 0xCD000E00},
             });
}

TEST(DepthCombine, AnotherModeKeepsTheProcedureInstalled) {
  Renderer::depth_combine_setup(2);
  ExpectMode(7, 0, {{"still subtract", 0x00005000, 0x9000, 0, 0x00004000}});
  ExpectMode(-1, 0, {{"still subtract", 0x00005000, 0x9000, 0, 0x00004000}});
  Renderer::depth_combine_setup(0);
}

}  // namespace
