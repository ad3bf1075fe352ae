// A one-span harness for the pixel methods: the destination, dab, grain, source and mask rows of one span,
// the drawing target (canvas or layer), and the configurations of mask mode x target x `into_layer` in
// which a pixel gets the full mask weight.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/model/picture_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pixel_test {

// Opacity 1.0 and grain amount 0 as the brush-state setters fill them: each scaled field is
// (65536 * factor + 0x8000) >> 16 = factor, the clamped field 0xFFFF. The constant colour-mix tables.
inline BrushStateRec full_state(UInt32 colour) {
  BrushStateRec s;
  s.cur_color = colour;
  s.opacity = 0x10000;
  s.opacity_x16447 = 16447;
  s.opacity_x516 = 516;
  s.opacity_x258 = 258;
  s.opacity_clamped = 0xFFFF;
  s.opacity_x257 = 257;
  s.absorption_table = Renderer::getAbsorptionTable();
  s.density_table = Renderer::getDensityTable();
  return s;
}

// Grain amount 1.0: x16447 16447, x516 516, x258 258, clamped 0xFFFF, x257 257.
inline void full_grain(BrushStateRec& s) {
  s.grain = 0x10000;
  s.grain_x16447 = 16447;
  s.grain_x516 = 516;
  s.grain_x258 = 258;
  s.grain_clamped = 0xFFFF;
  s.grain_x257 = 257;
}

struct Span {
  std::vector<UInt32> dst;
  std::vector<UInt8> dab, grain;
  std::vector<UInt32> src, mask;
  VectorBrushMessage msg{};

  Span(std::vector<UInt32> pixels, std::vector<UInt8> coverage, UInt16 mode)
      : dst(std::move(pixels)), dab(std::move(coverage)), grain(dst.size(), 0), src(dst.size(), 0),
        mask(dst.size(), 0) {
    msg.mode = mode;
    msg.count = static_cast<SInt16>(dst.size());
    point();
  }
  Span(size_t n, UInt32 pixel, UInt8 coverage, UInt16 mode)
      : Span(std::vector<UInt32>(n, pixel), std::vector<UInt8>(n, coverage), mode) {}
  // Points the message at the rows again (after a row was replaced).
  void point() {
    msg.dst = dst.data();
    msg.dab = dab.data();
    msg.grain = grain.data();
    msg.src = src.data();
    msg.mask = mask.data();
  }
};

// One combination of mask mode, drawing target and `into_layer`.
struct Config {
  UInt16 mode;
  bool layer;
  UInt8 into_layer;
  std::string name() const {
    return "mode " + std::to_string(mode) + (layer ? " layer" : " canvas") + " into_layer " + std::to_string(into_layer);
  }
  // The mask byte the destination pixel carries so that the mask weight is full: on the canvas 255 in
  // mode 2 and 0 in mode 3; in a layer (and in mode 1) 0, a fully visible pixel.
  UInt32 own_mask() const { return !layer && mode == 2 ? 0xFF000000u : 0u; }
  // The mask row's byte that gives a full weight in a layer: 255 in mode 2, 0 in mode 3.
  UInt32 row_mask() const { return mode == 2 ? 0xFF000000u : 0u; }
};

inline std::vector<Config> all_configs() {
  std::vector<Config> out;
  for (UInt16 mode : {1, 2, 3})
    for (bool layer : {false, true})
      for (UInt8 into : {0, 1}) out.push_back({mode, layer, into});
  return out;
}

class PixelMethodTest : public ::testing::Test {
 protected:
  void SetUp() override { paint_into_canvas(); }
  void TearDown() override {
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
  }
  void paint_into_canvas() {
    main_drawing_buffer = &canvas_;
    main_drawing_picture = &canvas_;
  }
  void paint_into_layer() {
    main_drawing_buffer = &canvas_;
    main_drawing_picture = &layer_;
  }
  // Sets the target of `c` and its flag in `s`; answers a span of n pixels of colour rgb under full
  // coverage and full mask weight.
  Span configure(const Config& c, BrushStateRec& s, size_t n, UInt32 rgb, UInt8 coverage = 255) {
    if (c.layer) paint_into_layer();
    else paint_into_canvas();
    s.into_layer = c.into_layer;
    Span span(n, c.own_mask() | rgb, coverage, c.mode);
    span.mask.assign(n, c.row_mask());
    span.point();
    return span;
  }
  canvas canvas_;
  picture layer_;
};

// For the clone methods: the current brush's clone flags start cleared and are restored afterwards.
class CloneFlagsTest : public PixelMethodTest {
 protected:
  void SetUp() override {
    PixelMethodTest::SetUp();
    saved_flags_ = bdef.clone_flags;
    bdef.clone_flags = 0;
  }
  void TearDown() override {
    bdef.clone_flags = saved_flags_;
    PixelMethodTest::TearDown();
  }
  UInt8 saved_flags_ = 0;
};

// The reference tables written out from their definitions: A[0] = 1024, A[v] = round(-log10(v / 255) *
// 1024 / 3); D[n] = round(255 * 10^(-3n / 1024)).
inline SInt32 ref_absorption(SInt32 v) {
  return v == 0 ? 1024 : static_cast<SInt32>(std::lround(-std::log10(v / 255.0) * 1024.0 / 3.0));
}
inline SInt32 ref_density(SInt32 n) { return static_cast<SInt32>(std::lround(255.0 * std::pow(10.0, -3.0 * n / 1024.0))); }

// The 15-bit blend of a channel toward a target with rounding 0x4000.
inline UInt32 lerp(SInt32 c, SInt32 t, SInt32 w) { return static_cast<UInt32>(c + (((t - c) * w + 0x4000) >> 15)); }
inline UInt32 lerp_rgb(UInt32 p, UInt32 t, SInt32 w) {
  return lerp((p >> 16) & 0xFF, (t >> 16) & 0xFF, w) << 16 | lerp((p >> 8) & 0xFF, (t >> 8) & 0xFF, w) << 8 |
         lerp(p & 0xFF, t & 0xFF, w);
}

}  // namespace pixel_test
