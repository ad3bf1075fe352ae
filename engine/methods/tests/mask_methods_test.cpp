#include "engine/methods/pixel/mask_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pixel_test::full_grain;
using pixel_test::full_state;

struct Named {
  const char* name;
  VectorProc method;
};
const Named kAll[] = {
    {"pen_mask", pen_mask},
    {"mask_eraser", mask_eraser},
    {"flat_mask_overwrite", flat_mask_overwrite},
    {"grain_pen_opacity_mask", grain_pen_opacity_mask},
    {"grain_bandpass_opacity_mask", grain_bandpass_opacity_mask},
    {"grain_threshold_overwrite_mask", grain_threshold_overwrite_mask},
    {"pen_subtractive_mask", pen_subtractive_mask},
    {"grain_pen_subtractive_mask", grain_pen_subtractive_mask},
    {"grain_bandpass_subtractive_mask", grain_bandpass_subtractive_mask},
    {"bandpass_subtractive_mask", bandpass_subtractive_mask},
    {"grain_threshold_subtractive_mask", grain_threshold_subtractive_mask},
    {"pen_zbuf_mask", pen_zbuf_mask},
};

// One mask byte painted by one method: target level B (the colour's blue byte), grain amount (16.16),
// opacity (16.16, the scaled fields as the setter fills them), mode, dab byte, grain byte and the mask
// row's byte M.
struct Case {
  const char* why;
  VectorProc method;
  UInt8 level;
  SInt32 grain_amount;
  SInt32 opacity;
  UInt16 mode;
  UInt8 c, g, m, v, expected;
};

// The state's grain and opacity groups filled as the brush-state setters do: (v * k + 0x8000) >> 16.
BrushStateRec state_for(const Case& k) {
  BrushStateRec s = full_state(0x00102000u | k.level);
  auto scaled = [](SInt32 v, SInt32 f) { return static_cast<SInt16>((static_cast<SInt64>(v) * f + 0x8000) >> 16); };
  s.opacity = k.opacity;
  s.opacity_x16447 = scaled(k.opacity, 16447);
  s.opacity_x516 = scaled(k.opacity, 516);
  s.opacity_x258 = scaled(k.opacity, 258);
  s.opacity_x257 = scaled(k.opacity, 257);
  s.opacity_clamped = static_cast<UInt16>(k.opacity < 0x10000 ? k.opacity : 0xFFFF);
  s.grain = k.grain_amount;
  s.grain_x257 = scaled(k.grain_amount, 257);
  s.grain_clamped = static_cast<UInt16>(k.grain_amount < 0x10000 ? k.grain_amount : 0xFFFF);
  s.mask_step = 1;
  return s;
}

UInt8 paint_one(const Case& k) {
  BrushStateRec s = state_for(k);
  UInt8 v = k.v, dab = k.c, grain = k.g;
  UInt32 mask = static_cast<UInt32>(k.m) << 24;
  VectorBrushMessage msg{};
  msg.mode = k.mode;
  msg.count = 1;
  msg.dst = reinterpret_cast<UInt32*>(&v);
  msg.dab = &dab;
  msg.grain = &grain;
  msg.mask = &mask;
  k.method(&msg, &s);
  return v;
}

constexpr SInt32 kUnit = 0x10000;

TEST(MaskMethods, GoldenBytesFollowTheWeightOfEachMethodAndMode) {
  // Tables: A[0] = 1024, A[128] = round(-log10(128 / 255) * 1024 / 3) = 102, A[255] = 0; D[0] = 255,
  // D[32] = round(255 * 10^(-96 / 1024)) = 205, D[203] = 65, D[n >= 925] = 0.
  const Case cases[] = {
      // Mode 1 pen weight (c * 16447 + 64) >> 7: c = 255 gives 32766, (32766 * 200 + 16384) >> 15 = 200;
      // c = 128 gives 16447, (16447 * 255 + 16384) >> 15 = 128.
      {"pen full", pen_mask, 200, 0, kUnit, 1, 255, 0, 0, 0, 200},
      {"pen half coverage", pen_mask, 255, 0, kUnit, 1, 128, 0, 0, 0, 128},
      // The eraser lifts toward 255: (32766 * 255 + 16384) >> 15 = 255.
      {"eraser full", mask_eraser, 0, 0, kUnit, 1, 255, 0, 0, 0, 255},
      // Mode 2 weight (Mw * c * 516 + 512) >> 10: M = 255, c = 255 gives 32767 and the level; M = 0 gives 0.
      {"pen mode 2 full mask", pen_mask, 200, 0, kUnit, 2, 255, 0, 255, 0, 200},
      {"pen mode 2 empty mask", pen_mask, 200, 0, kUnit, 2, 255, 0, 0, 7, 7},
      {"pen mode 3 empty mask", pen_mask, 200, 0, kUnit, 3, 255, 0, 0, 0, 200},
      {"pen mode 3 full mask", pen_mask, 200, 0, kUnit, 3, 255, 0, 255, 7, 7},
      // Flat: w = 0xFFFF >> 1 = 32767 at any nonzero c: 200 + ((32767 * -123 + 16384) >> 15) = 77. Opacity
      // 0.5: w = 16384, (16384 * 255 + 16384) >> 15 = 128. Mode 2, M = 128: w = (257 * 128) >> 1 = 16448,
      // (16448 * 255 + 16384) >> 15 = 128.
      {"flat c 1", flat_mask_overwrite, 77, 0, kUnit, 1, 1, 0, 0, 200, 77},
      {"flat half opacity", flat_mask_overwrite, 255, 0, 0x8000, 1, 255, 0, 0, 0, 128},
      {"flat mode 2 half mask", flat_mask_overwrite, 255, 0, kUnit, 2, 9, 0, 128, 0, 128},
      // Grain pen: gv = 255 - ((255 - g) * F) >> 16. F = 1, g = 0: gv = 0, w = 0. F = 1, g = 255 and F = 0:
      // gv = 255, w = (255 * 255 * 516 + 512) >> 10 = 32767. F = 0.5, g = 0: gv = 128, w = 16447, 128.
      // Mode 2 at full everything: (257 * 255^3) >> 17 = 32511 (unsigned), (32511 * 255 + 16384) >> 15 = 253.
      {"grain pen no grain", grain_pen_opacity_mask, 255, kUnit, kUnit, 1, 255, 0, 0, 0, 0},
      {"grain pen full grain", grain_pen_opacity_mask, 90, kUnit, kUnit, 1, 255, 255, 0, 0, 90},
      {"grain pen amount 0", grain_pen_opacity_mask, 90, 0, kUnit, 1, 255, 0, 0, 0, 90},
      {"grain pen amount half", grain_pen_opacity_mask, 255, 0x8000, kUnit, 1, 255, 0, 0, 0, 128},
      {"grain pen mode 2", grain_pen_opacity_mask, 255, kUnit, kUnit, 2, 255, 255, 255, 0, 253},
      // Threshold (G16 = 0xFFFF): c = 32 gives (32 * 65535) >> 13 = 255, reaching g = 255; c = 31 gives 247.
      // Mode 2 ignores M = 0 even where the grain is 0; mode 3 ignores M = 255.
      {"threshold reaches", grain_threshold_overwrite_mask, 42, kUnit, kUnit, 1, 32, 255, 0, 0, 42},
      {"threshold short", grain_threshold_overwrite_mask, 42, kUnit, kUnit, 1, 31, 248, 0, 0, 0},
      {"threshold mode 2 M 0", grain_threshold_overwrite_mask, 42, kUnit, kUnit, 2, 255, 0, 0, 5, 5},
      {"threshold mode 3 M 255", grain_threshold_overwrite_mask, 42, kUnit, kUnit, 3, 255, 0, 255, 5, 5},
      {"threshold mode 2 M 255", grain_threshold_overwrite_mask, 42, kUnit, kUnit, 2, 255, 0, 255, 5, 42},
      // Bandpass (G16 = 0xFFFF): k = (c * 65535) >> 16 = c - 1; at g = 255 (g >> 3 = 31) c = 33 gives e = 1,
      // band 8, w = (257 * 8) >> 1 = 1028, (1028 * 255 + 16384) >> 15 = 8; c = 32 gives e = 0. c = 255,
      // g = 0: band 255, w = 32767, the level.
      {"bandpass just on", grain_bandpass_opacity_mask, 255, kUnit, kUnit, 1, 33, 255, 0, 0, 8},
      {"bandpass just off", grain_bandpass_opacity_mask, 255, kUnit, kUnit, 1, 32, 255, 0, 0, 0},
      {"bandpass full", grain_bandpass_opacity_mask, 99, kUnit, kUnit, 1, 255, 0, 0, 0, 99},
      // Subtractive toward black (K = A[0] = 1024) from 255 (A = 0). Pen: s = (c * 65535 * 257) >> 16:
      // c = 255 gives 65533, (1024 * 65533) >> 16 = 1023, D[1023] = 0; c = 8 gives 2055, 32, D[32] = 205.
      // Mode 2, M = 255, c = 255: s = (258 * 255 * 255) >> 8 = 65533, 0 again.
      {"pen subtractive full", pen_subtractive_mask, 0, 0, kUnit, 1, 255, 0, 0, 255, 0},
      {"pen subtractive light", pen_subtractive_mask, 0, 0, kUnit, 1, 8, 0, 0, 255, 205},
      {"pen subtractive mode 2", pen_subtractive_mask, 0, 0, kUnit, 2, 255, 0, 255, 255, 0},
      {"pen subtractive white brush", pen_subtractive_mask, 255, 0, kUnit, 1, 255, 0, 0, 255, 255},
      // Grain pen subtractive, F = 0 (gv = 255): s = (8 * 255 * 258) >> 8 = 2055, D[32] = 205.
      {"grain pen subtractive", grain_pen_subtractive_mask, 0, 0, kUnit, 1, 8, 77, 0, 255, 205},
      // Bandpass subtractive: band 8, s = 257 * 8 = 2056, (1024 * 2056) >> 16 = 32, D[32] = 205.
      {"grain bandpass subtractive on", grain_bandpass_subtractive_mask, 0, kUnit, kUnit, 1, 33, 255, 0, 255, 205},
      {"grain bandpass subtractive off", grain_bandpass_subtractive_mask, 0, kUnit, kUnit, 1, 32, 255, 0, 255, 255},
      {"bandpass subtractive c 2", bandpass_subtractive_mask, 0, kUnit, kUnit, 1, 2, 255, 0, 255, 205},
      {"bandpass subtractive c 1", bandpass_subtractive_mask, 0, kUnit, kUnit, 1, 1, 0, 0, 255, 255},
      // Threshold subtractive: K' = (A[B] * 65535) >> 16. B = 0: 1023, D[1023] = 0. B = 128 over 128:
      // K' = 101, D[102 + 101] = D[203] = 65.
      {"threshold subtractive black", grain_threshold_subtractive_mask, 0, kUnit, kUnit, 1, 32, 255, 0, 255, 0},
      {"threshold subtractive grey", grain_threshold_subtractive_mask, 128, kUnit, kUnit, 1, 32, 255, 0, 128, 65},
      {"threshold subtractive short", grain_threshold_subtractive_mask, 0, kUnit, kUnit, 1, 31, 248, 0, 255, 255},
      // Z-buffer: e = (opacity * c) >> 16 = 200 raises 100, leaves 250. Mode 2: (257 * 255 * 255) >> 16 = 254.
      {"zbuf raises", pen_zbuf_mask, 0, 0, kUnit, 1, 200, 0, 0, 100, 200},
      {"zbuf never lowers", pen_zbuf_mask, 0, 0, kUnit, 1, 200, 0, 0, 250, 250},
      {"zbuf mode 2", pen_zbuf_mask, 0, 0, kUnit, 2, 255, 0, 255, 0, 254},
      {"zbuf mode 3 full mask", pen_zbuf_mask, 0, 0, kUnit, 3, 255, 0, 255, 0, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(int(paint_one(k)), int(k.expected)) << k.why;
}

TEST(MaskMethods, NothingChangesUnderAZeroDabByteOrAModeOutsideOneToThree) {
  for (const Named& n : kAll) {
    for (UInt16 mode : {0, 1, 2, 3, 4, 15}) {
      for (UInt8 c : {0, 255}) {
        if (c == 255 && mode >= 1 && mode <= 3) continue;
        const Case k{n.name, n.method, 200, kUnit, kUnit, mode, c, 0, 128, 17, 17};
        EXPECT_EQ(int(paint_one(k)), 17) << n.name << " mode " << mode << " c " << int(c);
      }
    }
  }
}

TEST(MaskMethods, WithoutAMaskRowTheMaskedModesPaintAsModeOne) {
  // A selected mask of kind 1 while painting the canvas itself leaves the mask row unset: the span is
  // painted unmasked rather than read through a missing row.
  for (const Named& n : kAll) {
    for (UInt16 mode : {2, 3}) {
      BrushStateRec s = full_state(0x000000C8);
      full_grain(s);
      s.mask_step = 1;
      UInt8 unmasked = 17, masked = 17, dab = 255, grain = 255;
      VectorBrushMessage msg{};
      msg.mode = 1;
      msg.count = 1;
      msg.dab = &dab;
      msg.grain = &grain;
      msg.dst = reinterpret_cast<UInt32*>(&unmasked);
      n.method(&msg, &s);
      msg.mode = mode;
      msg.mask = nullptr;
      msg.dst = reinterpret_cast<UInt32*>(&masked);
      n.method(&msg, &s);
      EXPECT_EQ(int(masked), int(unmasked)) << n.name << " mode " << mode;
    }
  }
}

TEST(MaskMethods, WithStepFourOnlyTheChosenByteOfEachPixelChanges) {
  // The mask bytes of three 32-bit pixels (byte 3 of each little-endian word): colour bytes stay.
  for (const Named& n : kAll) {
    BrushStateRec s = full_state(0x00000040);
    full_grain(s);
    s.mask_step = 4;
    std::vector<UInt32> pixels = {0x10AABBCC, 0xF0112233, 0x80445566};
    std::vector<UInt8> dab = {255, 0, 255}, grain = {255, 255, 255};
    VectorBrushMessage msg{};
    msg.mode = 2;
    msg.count = 3;
    msg.dst = reinterpret_cast<UInt32*>(reinterpret_cast<UInt8*>(pixels.data()) + 3);
    msg.dab = dab.data();
    msg.grain = grain.data();
    msg.mask = pixels.data();  // a 32-bit destination is its own mask row
    n.method(&msg, &s);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xAABBCCu) << n.name;
    EXPECT_EQ(pixels[1], 0xF0112233u) << n.name << ": dab byte 0";
    EXPECT_EQ(pixels[2] & 0xFFFFFF, 0x445566u) << n.name;
    // Each method moves a mask byte it touches toward level 0x40, a darker dye or a higher z.
    if (n.method != pen_zbuf_mask && n.method != mask_eraser) {
      EXPECT_NE(pixels[2] >> 24, 0x80u) << n.name << ": the masked byte was painted";
    }
  }
}

TEST(MaskMethods, ZBufferNeverLowersAByte) {
  for (UInt16 mode : {1, 2, 3})
    for (int v = 0; v < 256; v += 15)
      for (int c = 1; c < 256; c += 31) {
        const Case k{"", pen_zbuf_mask, 0, 0, kUnit, mode, static_cast<UInt8>(c), 0, 100, static_cast<UInt8>(v), 0};
        EXPECT_GE(int(paint_one(k)), v) << "mode " << mode << " c " << c;
      }
}

}  // namespace
