// Layer merge procedures: each merges one row of a layer onto the row of the backdrop beneath it
// (backdrop row read and written, layer row read, pixel count; a count of 0 or less does nothing).
// Every procedure keeps the backdrop's mask byte.
//
// There is one procedure per merge mode and mask variant, chosen once per layer by
// IRIP::float_combine_setup, so none of them tests a flag per pixel. A name is RIP_fc_, the mode,
// the layer-mask variant and the backdrop-mask variant:
//   layer mask    unmask (ignored), mask (weighted by its coverage 255 − mS), invmask (by mS);
//   backdrop mask flat (ignored), norm (weighted by mD / 255), inv (by (255 − mD) / 255).
// The full-opacity family (max) serves the opacity modes at opacity 65535.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/compositing/raster_interface.h"

// Mode families with nine variants each, in selection order.
#define TINVOLO_MERGE_MODES(X) \
  X(opacity)                   \
  X(dye)                       \
  X(colorize)                  \
  X(rev)                       \
  X(mul)                       \
  X(zb)                        \
  X(psc)                       \
  X(dissolve)                  \
  X(screen)                    \
  X(overlay)                   \
  X(soft_light)                \
  X(hard_light)                \
  X(darken)                    \
  X(lighten)                   \
  X(difference)                \
  X(hue)                       \
  X(saturation)                \
  X(color)                     \
  X(luminosity)                \
  X(gelcover)

// The nine mask variants of a family, layer axis major.
#define TINVOLO_MERGE_VARIANTS(X, mode) \
  X(mode, unmask, flat)                 \
  X(mode, unmask, norm)                 \
  X(mode, unmask, inv)                  \
  X(mode, invmask, flat)                \
  X(mode, invmask, norm)                \
  X(mode, invmask, inv)                 \
  X(mode, mask, flat)                   \
  X(mode, mask, norm)                   \
  X(mode, mask, inv)

#define TINVOLO_DECLARE_MERGE_PROC(mode, layer, backdrop) \
  void RIP_fc_##mode##_##layer##_##backdrop(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);
#define TINVOLO_DECLARE_MERGE_FAMILY(mode) TINVOLO_MERGE_VARIANTS(TINVOLO_DECLARE_MERGE_PROC, mode)

TINVOLO_MERGE_MODES(TINVOLO_DECLARE_MERGE_FAMILY)
TINVOLO_DECLARE_MERGE_FAMILY(max)

#undef TINVOLO_DECLARE_MERGE_FAMILY
#undef TINVOLO_DECLARE_MERGE_PROC

// The layer's mask shown as grey (mask 0 black, 255 white), mixed in at the opacity or copied.
void RIP_fc_viewmask_flat(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);
void RIP_fc_max_viewmask_flat(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);
// Opacity 0: the backdrop stays as it is.
void RIP_fc_zero_opacity(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);

// Dissolve position: the next dissolve value is hash(x, y), and each value taken moves x one
// column on, so pixel i of a row started at (x, y) uses hash(x + i, y).
void SetDissolvePosition(SInt32 x, SInt32 y);
UInt16 GetDissolveValue();
// Integer hash of a position (32-bit wrap-around arithmetic, sign-filling right shifts).
UInt16 hash(SInt16 x, SInt16 y);

// Splits a pixel word into its mask byte and channels.
void RIP_getARGB(UInt32 pixel, SInt16& a, SInt16& r, SInt16& g, SInt16& b);

// Number of mode families with nine variants (the full-opacity family not counted).
inline constexpr int kMergeFamilyCount = 20;
