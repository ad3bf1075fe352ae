#include "engine/brush/store/brush_state.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"

BrushStateRec BSR;
// The host's own record until the brush engine is given its context (slot 63).
BrushStateRec* pBSR = &BSR;

namespace {

// (v * k + 32768) >> 16: the product exact in double precision, truncated, the sum shifted as an unsigned
// 32-bit word, kept in 16 bits.
SInt16 scaled(SInt32 v, SInt32 k) {
  const SInt64 product = static_cast<SInt64>(static_cast<double>(v) * k);
  const UInt32 sum = static_cast<UInt32>(product + 32768);
  return static_cast<SInt16>(static_cast<UInt16>(sum >> 16));
}

UInt16 clamped(SInt32 v) { return v < 65536 ? static_cast<UInt16>(v) : 65535; }

}  // namespace

void set_brush_state_grain(SInt32 grain) {
  const BrushDefinition& d = engine_bdef();
  const float range = d.max_grain - d.min_grain;
  const SInt32 v = brush_fixed(static_cast<double>(d.min_grain) + grain / 65536.0 * range);
  pBSR->grain_x16447 = scaled(v, 16447);
  pBSR->grain_x516 = scaled(v, 516);
  pBSR->grain_x258 = scaled(v, 258);
  pBSR->grain_clamped = clamped(v);
  pBSR->grain_x257 = scaled(v, 257);
  pBSR->grain = v;
}

void set_brush_state_opacity(SInt32 opacity) {
  pBSR->opacity_x16447 = scaled(opacity, 16447);
  pBSR->opacity_x516 = scaled(opacity, 516);
  pBSR->opacity_x258 = scaled(opacity, 258);
  pBSR->opacity_clamped = clamped(opacity);
  pBSR->opacity_x257 = scaled(opacity, 257);
  pBSR->opacity = opacity;
}

void set_brush_state_cur_color(UInt32 color) { pBSR->cur_color = color; }
void set_brush_state_bkg_color(UInt32 color) { pBSR->bkg_color = color; }
