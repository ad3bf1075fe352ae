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

// Painting into a selected mask: the mask procedures of each method code.
void install_mask_procs(SInt16 code) {
  switch (code) {
    case 1: case 13: case 29:
      return install(pen_mask_store, regular_mask_tile, flat_mask_overwrite);
    case 2: case 11: case 16: case 17: case 18: case 19: case 20: case 25: case 26: case 27: case 28: case 34:
      return install(pen_mask_store, regular_mask_tile, pen_mask);
    case 3:
      return install(pen_mask_store, regular_mask_tile, pen_subtractive_mask);
    case 4: case 5: case 32:
      return install(pen_mask_store, grain_mask_tile, grain_pen_opacity_mask);
    case 6:
      return install(pen_mask_store, grain_mask_tile, grain_pen_subtractive_mask);
    case 7: case 31:
      return install(pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask);
    case 8: case 12: case 14: case 30:
      return install(pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask);
    case 9:
      return install(pen_mask_store, grain_mask_tile, grain_bandpass_subtractive_mask);
    case 10:
      return install(pen_mask_store, regular_mask_tile, bandpass_subtractive_mask);
    case 15:
      return install(pen_mask_store, regular_mask_tile, mask_eraser);
    case 21:
      return install(pen_mask_store, grain_mask_tile, grain_threshold_subtractive_mask);
    case 22: case 23: case 24:
      return install(wet_store, grain_wet_tile, vector_nop);
    case 33:
      return install(pen_mask_store, regular_mask_tile, pen_zbuf_mask);
    case 35: case 36: case 37:
      return install(pen_store, grain_tile, vector_nop);
    default:  // the marker codes and unknown codes have no mask procedures: paint nothing
      return install_nothing();
  }
}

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

// A grain method that becomes a clone method over the pixel well when the dab picks up canvas colour (the
// well is asked after the grain store is chosen).
void install_grain_or_well(VectorProc grain_method, VectorProc well_method) {
  const StoreProc store = grain_store();
  if (use_pixel_well()) return install(pen_store, grain_clone_tile, well_method);
  install(store, grain_tile, grain_method);
}

void install_clone_warp(UInt8 clone_type) {
  if (clone_type == kCloneBilinear4) warpproc = bilinear_warpproc;
  else if (clone_type == kClonePerspective4) warpproc = perspective_warpproc;
  else if (clone_type >= kCloneRotateScale2 && clone_type <= kCloneRotateScaleShear3) warpproc = affine_warpproc;
}

void install_colour_procs(SInt16 code) {
  switch (code) {
    case 1: {
      const bool well = use_pixel_well();
      return install(pen_store, well ? regular_clone_tile : regular_tile, well ? clone_flat_overwrite : flat_overwrite);
    }
    case 2: return install(pen_store, regular_tile, pen_opacity);
    case 3: return install(pen_store, regular_tile, pen_subtractive);
    case 4: return install(grain_store(), grain_tile, grain_flat_opacity);
    case 5: return install_grain_or_well(grain_pen_opacity, grain_clone_opacity);
    case 6: return install(grain_store(), grain_tile, grain_pen_subtractive);
    case 7: return install(grain_store(), grain_tile, grain_threshold_overwrite);
    case 8: return install_grain_or_well(grain_bandpass_opacity, grain_clone_bandpass_opacity);
    case 9: return install(grain_store(), grain_tile, grain_bandpass_subtractive);
    case 10: return install(pen_store, regular_tile, bandpass_subtractive);
    case 11: install(clone_store, regular_clone_tile, clone_pen_opacity); return install_clone_warp(bdef.clone_type);
    case 12: install(clone_store, grain_clone_tile, grain_clone_opacity); return install_clone_warp(bdef.clone_type);
    case 13: install(clone_store, regular_clone_tile, clone_flat_overwrite); return install_clone_warp(bdef.clone_type);
    case 14:
      install(clone_store, grain_clone_tile, grain_clone_bandpass_opacity);
      return install_clone_warp(bdef.clone_type);
    case 15:
      // Into a layer that does not keep its transparency the eraser clears it through the mask procedures.
      if (main_drawing_picture != static_cast<picture*>(main_drawing_buffer) && prefs.preserve_transparency == 0)
        return install(pen_mask_store, regular_mask_tile, mask_eraser);
      return install(pen_store, regular_tile, pen_eraser);
    case 16: install(pen_store, regular_tile, mask_colorize); return build_mask_table();
    case 17: case 25: case 26: case 27:
      // The drop store procedures call no tile procedure or pixel method: those stay the previous brush's.
      storeproc = drop_store;
      impastostoreproc = drop_depth_store;
      return;
    case 18: storeproc = clone_store; tileproc = drop_clone_tile; return;
    case 19: return install(pen_store, regular_tile, pen_remove_density);
    case 20: return install(pen_store, regular_tile, pen_increase_density);
    case 21: return install(grain_store(), grain_tile, grain_threshold_subtractive);
    case 22: return install(wet_store, grain_wet_tile, grain_wet_subtractive);
    case 23: return install(wet_store, grain_wet_tile, wet_remove_density);
    case 24: return install(wet_store, grain_wet_tile, wet_subtractive);
    case 28: return install(pen_mask_store, regular_mask_tile, pen_mask);
    case 29: return install(pen_mask_store, regular_mask_tile, flat_mask_overwrite);
    case 30: return install(pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask);
    case 31: return install(pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask);
    case 32: return install(pen_mask_store, grain_mask_tile, grain_pen_opacity_mask);
    case 33: return install(pen_mask_store, regular_mask_tile, pen_zbuf_mask);
    case 34: install(grain_store(), grain_tile, grain_colorize); return build_mask_table();
    case 35: return install(digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive);
    case 36: return install(digital_wet_store, grain_digital_wet_tile, digital_wet_remove_density);
    case 37: return install(digital_wet_store, grain_digital_wet_tile, digital_wet_diffuse_subtractive);
    case 38: return install(digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive);
    case 39: return install(digital_wet_store, grain_digital_wet_tile, grain_marker_opacity);
    default:  // unknown codes paint nothing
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
