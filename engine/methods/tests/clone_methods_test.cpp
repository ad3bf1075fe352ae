#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

namespace {

using namespace pixel_test;

class CloneMethods : public CloneFlagsTest {};

TEST_F(CloneMethods, FullDabsBlendTowardTheSourceByEachModesWeight) {
  // Full opacity, d = 255, full mask weight, grain amount 0 (g2 = 255):
  // clone_flat_overwrite: mode 1 0xFFFF >> 1 = 32767; modes 2, 3 (255 * 16447 + 64) >> 7 = 32766.
  // clone_pen_opacity: mode 1 (255 * 16447 + 64) >> 7 = 32766; modes 2, 3 (255 * 255 * 516 + 512) >> 10 = 32767.
  // grain_clone_opacity: mode 1 (255 * 255 * 516 + 512) >> 10 = 32767; modes 2, 3 (255^3 * 257) >> 17 = 32512.
  // A weight of 32766 or more reaches the source exactly (the error 2 * 255 stays under 0x4000); 32512
  // from black to 255 gives (32512 * 255 + 16384) >> 15 = 253. The destination is fully visible, so the
  // transparency path, where taken, gives the same colour; the mask byte stays.
  struct Case {
    VectorProc method;
    SInt32 w1, w23;
  } cases[] = {{clone_flat_overwrite, 32767, 32766}, {clone_pen_opacity, 32766, 32767}, {grain_clone_opacity, 32767, 32512}};
  const UInt32 source = 0x00FF8040;
  for (const Case& k : cases) {
    for (const Config& c : all_configs()) {
      BrushStateRec s = full_state(0);
      Span span = configure(c, s, 1, 0x00000000);
      span.src = {source};
      span.point();
      k.method(&span.msg, &s);
      const SInt32 w = c.mode == 1 ? k.w1 : k.w23;
      EXPECT_EQ(span.dst[0], c.own_mask() | lerp_rgb(0, source, w)) << c.name();
    }
  }
  EXPECT_EQ(lerp_rgb(0, source, 32512), 0x00FD7F40u);
}

TEST_F(CloneMethods, ObeySourceSelectionHidesOrScalesByTheSourceMask) {
  // clone_flat_overwrite skips a source mask byte of 128 or more. The weighted methods scale w by
  // (255 - source mask) / 255, truncated: mask 255 gives w = 0 (the pixel is rewritten unchanged); mask 51
  // gives clone_pen_opacity (204 * 32766) / 255 = 26212 and grain_clone_opacity (204 * 32767) / 255 = 26213.
  bdef.clone_flags = kCloneObeySourceSelection;
  BrushStateRec s = full_state(0);
  struct Case {
    VectorProc method;
    UInt32 source_mask;
    UInt32 expected;
  } cases[] = {
      {clone_flat_overwrite, 0x80, 0x00000000},
      {clone_flat_overwrite, 0x7F, 0x00FFFFFF},
      {clone_pen_opacity, 0xFF, 0x00000000},
      {clone_pen_opacity, 0x33, lerp_rgb(0, 0xFFFFFF, 26212)},
      {grain_clone_opacity, 0x33, lerp_rgb(0, 0xFFFFFF, 26213)},
  };
  for (const Case& c : cases) {
    Span span(1, 0x00000000, 255, 1);
    span.src = {c.source_mask << 24 | 0x00FFFFFF};
    span.point();
    c.method(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.expected) << std::hex << c.source_mask;
  }
  EXPECT_EQ(lerp_rgb(0, 0xFFFFFF, 26212), 0x00CCCCCCu);  // (26212 * 255 + 16384) >> 15 = 204
}

TEST_F(CloneMethods, CopySourceSelectionWritesTheSmallerMaskByteOnThePlainPath) {
  // On the canvas the destination's mask byte becomes min(source, destination): it never grows. Without the
  // flag it stays whatever the source's mask.
  struct Case {
    UInt8 flags;
    UInt32 dst_mask, src_mask, expected_mask;
  } cases[] = {
      {kCloneCopySourceSelection, 0x80, 0x40, 0x40},
      {kCloneCopySourceSelection, 0x80, 0xC0, 0x80},
      {0, 0x80, 0x00, 0x80},
      {0, 0x10, 0xFF, 0x10},
  };
  for (VectorProc method : {clone_flat_overwrite, clone_pen_opacity, grain_clone_opacity}) {
    for (const Case& c : cases) {
      bdef.clone_flags = c.flags;
      BrushStateRec s = full_state(0);
      Span span(1, c.dst_mask << 24, 255, 1);
      span.src = {c.src_mask << 24 | 0x00FFFFFF};
      span.point();
      method(&span.msg, &s);
      EXPECT_EQ(span.dst[0], c.expected_mask << 24 | 0x00FFFFFF);
    }
  }
}

TEST_F(CloneMethods, CopySourceSelectionDecidesThePathInALayer) {
  // A half-transparent layer pixel (mask 0x80) in mode 2 under a full mask, source white with mask 0x20.
  // Transparency path: coverage w >> 7 = 255 makes the pixel opaque (mask 0) and the colour reaches the
  // source: 0x00FFFFFF. Plain path with copy: the smaller mask byte 0x20 is written: 0x20FFFFFF. Plain
  // path without copy: the mask byte stays: 0x80FFFFFF.
  paint_into_layer();
  struct Case {
    VectorProc method;
    UInt8 flags;
    UInt8 into_layer;
    UInt32 expected;
  } cases[] = {
      {clone_flat_overwrite, kCloneCopySourceSelection, 1, 0x00FFFFFF},  // copy is not consulted here
      {clone_pen_opacity, kCloneCopySourceSelection, 1, 0x20FFFFFF},
      {grain_clone_opacity, kCloneCopySourceSelection, 1, 0x20FDFDFD},  // w = 32512: 0 -> 253
      {clone_pen_opacity, 0, 1, 0x00FFFFFF},
      {clone_pen_opacity, 0, 2, 0x80FFFFFF},  // modes 2 and 3 need into_layer exactly 1
      {clone_flat_overwrite, 0, 2, 0x00FFFFFF},
  };
  for (const Case& c : cases) {
    bdef.clone_flags = c.flags;
    BrushStateRec s = full_state(0);
    s.into_layer = c.into_layer;
    Span span(1, 0x80000000, 255, 2);
    span.src = {0x20FFFFFF};
    span.mask = {0xFF000000};
    span.point();
    c.method(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.expected) << int(c.flags) << " " << int(c.into_layer);
  }
  // Mode 1: copy source selection keeps every method off the transparency path.
  for (VectorProc method : {clone_flat_overwrite, clone_pen_opacity, grain_clone_opacity}) {
    bdef.clone_flags = kCloneCopySourceSelection;
    BrushStateRec s = full_state(0);
    s.into_layer = 1;
    Span span(1, 0x80000000, 255, 1);
    span.src = {0x20FFFFFF};
    span.point();
    method(&span.msg, &s);
    EXPECT_EQ(span.dst[0], 0x20FFFFFFu);
  }
}

TEST_F(CloneMethods, GrainCloneOpacityFollowsThePaperAtFullGrainAmount) {
  // Grain amount 1.0, grain byte 100: g2 = 255 - ((155 * 65536) >> 16) = 100; mode 1 at d = 255:
  // w = (255 * 100 * 516 + 512) >> 10 = 12850, black toward white (12850 * 255 + 16384) >> 15 = 100.
  BrushStateRec s = full_state(0);
  full_grain(s);
  Span span(2, 0x00000000, 255, 1);
  span.grain = {100, 255};
  span.src = {0x00FFFFFF, 0x00FFFFFF};
  span.point();
  grain_clone_opacity(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x00646464, 0x00FFFFFF}));
}

}  // namespace
