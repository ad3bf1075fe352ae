/*
 * Rewrites one byte per dab position: it moves the byte toward a target level, sends it through
 * the absorption and density tables, or raises it to the dab's level. Each entry point packs the
 * state's factors into a small rule object and hands it to run, which settles the mask mode once
 * and starts the matching walk. The walk skips zero dab bytes and passes the others to the rule's
 * mode1 or mode2 together with the destination byte. Rules keep nothing between positions and the
 * brush state is only read.
 */
#include "engine/methods/pixel/mask_methods.h"

#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/methods/pixel/subtractive_methods.h"

#include <algorithm>

namespace {

// The mask byte moved toward target t by the 15-bit weight w.
inline void lerp(UInt8& v, SInt32 t, SInt32 w) { v = static_cast<UInt8>(blend_channel(v, t, w, 0x4000)); }

// The state's scaled factors, read once per span.
struct Factors {
  // factors_of fills these by position, so a field moved here has to move there as well.
  UInt32 o14, o9, o16, o257, o258, g16, g257;
  SInt32 opacity, grain;
};

Factors factors_of(const BrushStateRec* s) {
  return {static_cast<UInt16>(s->opacity_x16447), static_cast<UInt16>(s->opacity_x516), s->opacity_clamped,
          static_cast<UInt16>(s->opacity_x257),   static_cast<UInt16>(s->opacity_x258), s->grain_clamped,
          static_cast<UInt16>(s->grain_x257),     s->opacity,                           s->grain};
}

// The grain factor gv = 255 - ((255 - g) * F) / 65536, unsigned.
inline UInt32 grain_factor(UInt8 g, SInt32 amount) {
  // Amount 0 gives 255 (grain ignored) and 0x10000 gives g itself. With g = 155 and amount 0x8000,
  // 100 * 0x8000 >> 16 = 50, so the factor is 205.
  return 255u - static_cast<UInt32>((static_cast<UInt64>(255u - g) * static_cast<UInt32>(amount)) >> 16);
}

// The subtractive step toward the target level: D[A[v] + ((K * s) >> 16)], K = A[B].
struct Dye {
  SubtractiveTables t;
  UInt32 k;
  // The strengths passed in stay below 65536, so the added part never exceeds k and the index
  // stays within A[v] + A[B]. Strength 0 still rewrites the byte as D[A[v]], so it keeps its value
  // only where the two tables round-trip.
  void step(UInt8& v, UInt32 s) const { v = t.density[static_cast<UInt32>(t.absorption[v]) + ((k * s) >> 16)]; }
};

Dye dye_of(const BrushStateRec* state) {
  const SubtractiveTables t = subtractive_tables(state);
  return {t, static_cast<UInt32>(t.absorption[state->cur_color & 0xFF])};
}

// The band value of e = k - (g >> 3) (e = k without grain): min(8e, 255), or -1 when e is not positive.
inline SInt32 band(SInt32 k, const UInt8* grain, SInt32 i) {
  // The grain takes off at most 31, so k of 32 or more acts on every grain byte. With k = 40 and g
  // = 200, e = 40 - 25 = 15 and the band is 120. An acting band is at least 8, which keeps it
  // distinct from -1.
  const SInt32 e = grain ? k - (grain[i] >> 3) : k;
  if (e <= 0) return -1;
  return e >= 32 ? 255 : 8 * e;
}

// Walks the span: rule.mode1(i, c, v) or rule.mode2(i, c, mw, v) for each position with a nonzero dab
// byte c, v the destination byte.
template <int kMode, class Rule>
void walk(const Rule& rule, VectorBrushMessage* msg, SInt32 step) {
  UInt8* v = reinterpret_cast<UInt8*>(msg->dst);
  const UInt8* dab = msg->dab;
  const UInt32* mask = msg->mask;
  // The destination advances in the loop header so that positions skipped for a zero dab byte
  // still move it on by one step.
  for (SInt32 i = 0; i < msg->count; ++i, v += step) {
    const UInt32 c = dab[i];
    if (c == 0) continue;
    if constexpr (kMode == 1) {
      rule.mode1(i, c, *v);
    } else {
      const UInt32 m = mask[i] >> 24;
      rule.mode2(i, c, kMode == 2 ? m : 255 - m, *v);
    }
  }
}

template <class Rule>
void run(const Rule& rule, VectorBrushMessage* msg, const BrushStateRec* state) {
  int mode = pixel_frame::mask_mode(msg);
  // Without a mask row there is no mask value to weigh by: the span is painted unmasked.
  if (mode != 1 && msg->mask == nullptr) mode = mode == 0 ? 0 : 1;
  const SInt32 step = state->mask_step;
  // The mode is a template argument, so the loop itself does not test it. Mode 0 matches no branch
  // and leaves the span as it was.
  if (mode == 1) walk<1>(rule, msg, step);
  else if (mode == 2) walk<2>(rule, msg, step);
  else if (mode == 3) walk<3>(rule, msg, step);
}

// pen_mask and mask_eraser: the eraser's weights, lerp toward `target`.
struct PenLerp {
  Factors f;
  SInt32 target;
  // With c = 255 and o14 = 16447 the weight is (4193985 + 64) >> 7 = 32766, which takes v = 0 all
  // the way to 255 once lerp has rounded.
  void mode1(SInt32, UInt32 c, UInt8& v) const { lerp(v, target, static_cast<UInt16>((c * f.o14 + 64) >> 7)); }
  void mode2(SInt32, UInt32 c, UInt32 mw, UInt8& v) const {
    lerp(v, target, static_cast<UInt16>((mw * c * f.o9 + 512) >> 10));
  }
};

struct FlatLerp {
  Factors f;
  SInt32 target;
  // The dab byte is ignored here: walk has already dropped the zeros, so a dab byte of 1 paints as
  // strongly as 255.
  void mode1(SInt32, UInt32, UInt8& v) const { lerp(v, target, static_cast<UInt16>(f.o16 >> 1)); }
  void mode2(SInt32, UInt32, UInt32 mw, UInt8& v) const { lerp(v, target, static_cast<UInt16>((f.o257 * mw) >> 1)); }
};

struct GrainPenLerp {
  Factors f;
  SInt32 target;
  const UInt8* grain;
  void mode1(SInt32 i, UInt32 c, UInt8& v) const {
    lerp(v, target, static_cast<UInt16>((c * grain_factor(grain[i], f.grain) * f.o9 + 512) >> 10));
  }
  void mode2(SInt32 i, UInt32 c, UInt32 mw, UInt8& v) const {
    // The product needs unsigned arithmetic: with o257 = 257 and the three bytes at 255 it is
    // 4261413375, above the signed range but still within 32 bits.
    lerp(v, target, static_cast<UInt16>((f.o257 * c * grain_factor(grain[i], f.grain) * mw) >> 17));
  }
};

// The bandpass coverage values k of both modes (grain null: no grain).
struct BandpassK {
  Factors f;
  const UInt8* grain;
  SInt32 band1(SInt32 i, UInt32 c) const { return band(static_cast<SInt32>((c * f.g16) >> 16), grain, i); }
  SInt32 band2(SInt32 i, UInt32 c, UInt32 mw) const {
    return band(static_cast<SInt32>((c * mw * f.g257) >> 16), grain, i);
  }
};

struct BandpassLerp : BandpassK {
  SInt32 target;
  void apply(UInt8& v, SInt32 b) const {
    // The dab and grain decide the band, the opacity scales it. A negative band must be dropped
    // before the cast, which would turn it into a large weight.
    if (b >= 0) lerp(v, target, static_cast<UInt16>((f.o257 * static_cast<UInt32>(b)) >> 1));
  }
  void mode1(SInt32 i, UInt32 c, UInt8& v) const { apply(v, band1(i, c)); }
  void mode2(SInt32 i, UInt32 c, UInt32 mw, UInt8& v) const { apply(v, band2(i, c, mw)); }
};

struct BandpassDye : BandpassK {
  Dye dye;
  void apply(UInt8& v, SInt32 b) const {
    if (b >= 0) dye.step(v, static_cast<UInt16>(f.o257 * static_cast<UInt32>(b)));
  }
  void mode1(SInt32 i, UInt32 c, UInt8& v) const { apply(v, band1(i, c)); }
  void mode2(SInt32 i, UInt32 c, UInt32 mw, UInt8& v) const { apply(v, band2(i, c, mw)); }
};

// The threshold test of both modes; `Change` rewrites a byte that passes it.
template <class Change>
struct Threshold {
  Factors f;
  const UInt8* grain;
  Change change;
  void mode1(SInt32 i, UInt32 c, UInt8& v) const {
    // The shift by 13 puts the dab on the scale of the grain byte: c = 40 and g16 = 16384 give 80,
    // so grain bytes up to 80 pass. The grain row is read without a null test, so it must be
    // present.
    if ((c * f.g16) >> 13 >= grain[i]) change(v);
  }
  void mode2(SInt32 i, UInt32 c, UInt32 mw, UInt8& v) const {
    // A zero mask weight makes the left side 0, which would still pass where the grain byte is 0;
    // the explicit test keeps masked-out bytes unchanged.
    if (mw != 0 && (mw * c * f.g257) >> 13 >= grain[i]) change(v);
  }
};

struct SetLevel {
  UInt8 level;
  void operator()(UInt8& v) const { v = level; }
};

// D[A[v] + K'] with the opacity-scaled absorption K' = (A[B] * O16) >> 16.
struct ScaledDye {
  Dye dye;
  UInt32 scaled;
  void operator()(UInt8& v) const { v = dye.t.density[static_cast<UInt32>(dye.t.absorption[v]) + scaled]; }
};

struct PenDye {
  Factors f;
  Dye dye;
  // 255 * 257 = 65535 spreads the dab byte over 16 bits; even with o16 = 65535 the product
  // 4294836225 fits in 32 bits.
  void mode1(SInt32, UInt32 c, UInt8& v) const { dye.step(v, (c * f.o16 * 257u) >> 16); }
  void mode2(SInt32, UInt32 c, UInt32 mw, UInt8& v) const { dye.step(v, static_cast<UInt16>((f.o258 * mw * c) >> 8)); }
};

struct GrainPenDye {
  Factors f;
  Dye dye;
  const UInt8* grain;
  void mode1(SInt32 i, UInt32 c, UInt8& v) const {
    dye.step(v, static_cast<UInt16>((c * grain_factor(grain[i], f.grain) * f.o258) >> 8));
  }
  void mode2(SInt32 i, UInt32 c, UInt32 mw, UInt8& v) const {
    dye.step(v, (f.o257 * c * grain_factor(grain[i], f.grain) * mw) >> 16);
  }
};

// Raises the byte to the dab's level; never lowers it.
struct ZBuffer {
  Factors f;
  static void raise(UInt8& v, UInt32 e) { v = static_cast<UInt8>(std::max<UInt32>(v, std::min<UInt32>(e, 255))); }
  void mode1(SInt32, UInt32 c, UInt8& v) const {
    // Uses the unclamped opacity, so 0x10000 yields c exactly where 0xFFFF would yield c - 1.
    // Negative values count as 0 and raise caps large ones at 255. At 0x8000, c = 200 gives 100: a
    // byte of 60 rises to 100, one of 120 stays, and repeating the dab adds nothing.
    raise(v, static_cast<UInt32>((static_cast<UInt64>(std::max<SInt32>(f.opacity, 0)) * c) >> 16));
  }
  void mode2(SInt32, UInt32 c, UInt32 mw, UInt8& v) const { raise(v, (f.o257 * c * mw) >> 16); }
};

SInt32 level_of(const BrushStateRec* state) { return static_cast<SInt32>(state->cur_color & 0xFF); }

}  // namespace

void pen_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(PenLerp{factors_of(state), level_of(state)}, msg, state);
}

// The target is fixed at 255, so the brush colour has no influence.
void mask_eraser(VectorBrushMessage* msg, BrushStateRec* state) { run(PenLerp{factors_of(state), 255}, msg, state); }

void flat_mask_overwrite(VectorBrushMessage* msg, BrushStateRec* state) {
  run(FlatLerp{factors_of(state), level_of(state)}, msg, state);
}

void grain_pen_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(GrainPenLerp{factors_of(state), level_of(state), msg->grain}, msg, state);
}

void grain_bandpass_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(BandpassLerp{{factors_of(state), msg->grain}, level_of(state)}, msg, state);
}

void grain_threshold_overwrite_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(Threshold<SetLevel>{factors_of(state), msg->grain, {static_cast<UInt8>(level_of(state))}}, msg, state);
}

void pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(PenDye{factors_of(state), dye_of(state)}, msg, state);
}

void grain_pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(GrainPenDye{factors_of(state), dye_of(state), msg->grain}, msg, state);
}

void grain_bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  run(BandpassDye{{factors_of(state), msg->grain}, dye_of(state)}, msg, state);
}

void bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  // The null grain makes band use k unreduced, so each position with k of at least 1 is dyed.
  run(BandpassDye{{factors_of(state), nullptr}, dye_of(state)}, msg, state);
}

void grain_threshold_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state) {
  const Dye dye = dye_of(state);
  // The dab only decides whether a byte changes, not by how much, so the added absorption is
  // worked out once for the span.
  const UInt32 scaled = (dye.k * state->opacity_clamped) >> 16;
  run(Threshold<ScaledDye>{factors_of(state), msg->grain, {dye, scaled}}, msg, state);
}

void pen_zbuf_mask(VectorBrushMessage* msg, BrushStateRec* state) { run(ZBuffer{factors_of(state)}, msg, state); }
