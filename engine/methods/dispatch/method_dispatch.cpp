#include "engine/methods/dispatch/method_dispatch.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_prefs.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brush/walk/tile_workers.h"
#include "engine/core/engine_globals.h"
#include "engine/media/impasto/depth_methods.h"
#include "engine/methods/cloning/warp_procs.h"
#include "engine/methods/drop/drop.h"
#include "engine/methods/pixel/bandpass_methods.h"
#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/pixel/cover_methods.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/pixel/mask_methods.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

void vector_nop(VectorBrushMessage*, BrushStateRec*) {}
void store_nop(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void tile_nop(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}

namespace {

void install(StoreProc store, TileProc tile, VectorProc method) {
  storeproc = store;
  tileproc = tile;
  vectorproc = method;
}

void install_nothing() { install(store_nop, tile_nop, vector_nop); }

void install_impasto_procs(SInt16 type) {
  switch (type) {
    case kZDrawPen:
    case kZDrawPenLimit: {
      const bool depth_well = use_pixel_well_depth();
      impastostoreproc = pen_depth_store;
      impastotileproc = depth_well ? regular_clone_depth_tile : regular_tile;
      impastovectorproc = depth_well ? vp_vector : type == kZDrawPen ? vp_pen : vp_pen_limit;
      return;
    }
    case kZDrawPenGrain:
      impastostoreproc = pen_depth_store;
      impastotileproc = grain_tile;
      impastovectorproc = vp_pen_grain;
      return;
    case kZDrawPenOriginalLum:
    case kZDrawPenWeaving:
      impastostoreproc = clone_depth_store;
      impastotileproc = regular_clone_depth_tile;
      impastovectorproc = type == kZDrawPenOriginalLum ? vp_clone : vp_weaving;
      return;
    default:
      return;
  }
}

// The store of the grain methods: the directional-grain store while the host's switch is on.
StoreProc grain_store() { return GetDirectionalGrain() ? dirgrain_store : pen_store; }

// The installers the pen-type list (TINVOLO_PEN_TYPES, brush_definition.h) names for its rows.
template <StoreProc store, TileProc tile, VectorProc method>
void plain() {
  install(store, tile, method);
}

template <TileProc tile, VectorProc method>
void grain() {
  install(grain_store(), tile, method);
}

// A grain method that becomes a clone method over the pixel well when the dab picks up canvas colour (the
// well is asked after the grain store is chosen).
template <VectorProc grain_method, VectorProc well_method>
void grain_or_well() {
  const StoreProc store = grain_store();
  if (use_pixel_well()) return install(pen_store, grain_clone_tile, well_method);
  install(store, grain_tile, grain_method);
}

void install_clone_warp(UInt8 clone_type) {
  if (clone_type == kCloneBilinear4) warpproc = bilinear_warpproc;
  else if (clone_type == kClonePerspective4) warpproc = perspective_warpproc;
  else if (clone_type >= kCloneRotateScale2 && clone_type <= kCloneRotateScaleShear3) warpproc = affine_warpproc;
}

template <StoreProc store, TileProc tile, VectorProc method>
void cloning() {
  install(store, tile, method);
  install_clone_warp(bdef.clone_type);
}

template <void (*installer)()>
void colorize() {
  installer();
  build_mask_table();
}

void flat_or_well() {
  const bool well = use_pixel_well();
  install(pen_store, well ? regular_clone_tile : regular_tile, well ? clone_flat_overwrite : flat_overwrite);
}

void eraser() {
  // Into a layer that does not keep its transparency the eraser clears it through the mask procedures.
  if (main_drawing_picture != static_cast<picture*>(main_drawing_buffer) && prefs.preserve_transparency == 0)
    return install(pen_mask_store, regular_mask_tile, mask_eraser);
  install(pen_store, regular_tile, pen_eraser);
}

// The drop store procedures call no tile procedure or pixel method: those stay the previous brush's.
void drop() {
  storeproc = drop_store;
  impastostoreproc = drop_depth_store;
}

void clone_drop() {
  storeproc = clone_store;
  tileproc = drop_clone_tile;
}

void nothing() { install_nothing(); }

// Unknown codes paint nothing.
void install_colour_procs(SInt16 code) {
  switch (code) {
#define TINVOLO_PEN_COLOUR_CASE(code, name, colour, mask) \
  case code:                                              \
    return colour();
    TINVOLO_PEN_TYPES(TINVOLO_PEN_COLOUR_CASE)
#undef TINVOLO_PEN_COLOUR_CASE
    default:
      return install_nothing();
  }
}

// Painting into a selected mask: the mask procedures of each pen type; the marker codes and unknown codes
// have none and paint nothing.
void install_mask_procs(SInt16 code) {
  switch (code) {
#define TINVOLO_PEN_MASK_CASE(code, name, colour, mask) \
  case code:                                            \
    return mask();
    TINVOLO_PEN_TYPES(TINVOLO_PEN_MASK_CASE)
#undef TINVOLO_PEN_MASK_CASE
    default:
      return install_nothing();
  }
}

// The first brush may be a drop brush, which leaves the tile and pixel procedures as they were.
void fill_empty_procs() {
  if (!storeproc) storeproc = store_nop;
  if (!tileproc) tileproc = tile_nop;
  if (!vectorproc) vectorproc = vector_nop;
}

bool selected_mask_is_painted() {
  if (canvas::main_buffer == nullptr) return false;
  const mask_entry* mask = canvas::main_buffer->get_selected_mask();
  return mask != nullptr && mask->type >= 1 && mask->type <= 4;
}

}  // namespace

void set_pen_type() {
  const SInt16 code = bdef.pen_type;
  warpproc = nullptr;
  impastovectorproc = nullptr;
  bdef.wet = code >= kPenGrainWetSubtractive && code <= kPenWetDiffuseSubtractive ? 1 : 0;

  if (selected_mask_is_painted()) {
    install_mask_procs(code);
    return fill_empty_procs();
  }
  install_impasto_procs(bdef.z_drawing_type);
  install_colour_procs(code);
  if (bdef.is_eraser()) {
    install(eraser_store, eraser_tile, vector_nop);
    impastostoreproc = nullptr;
    impastovectorproc = nullptr;
  }
  fill_empty_procs();
}
