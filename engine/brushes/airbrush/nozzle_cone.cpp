/*
 * Does the work around a cone dab: aiming and framing the cone, weighing paint, picking the
 * colour, scaling by the canvas mask and opening tiles. nozzle_selector picks the kind of walk,
 * nozzle_walk carries that number in its context, and nozzle_bind_tile reads it back for each tile
 * to choose the rasters and their pixel format. Binding also fills in the offsets and mask canvas
 * that the caller later gives to nozzle_mask_amount. Colour, mask mode and undo settings come from
 * engine and host globals.
 */
#include "engine/brushes/airbrush/nozzle_cone.h"

#include <cmath>
#include <cstdint>

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

namespace {

constexpr SInt16 kTile = 240;

// The tile of a slot made present for writing (and so dirty); null when the raster or tile is missing.
ITile* writable(tileinfo* tile, int slot) {
  IPictureDatabase* db = tile->walk_databases[slot];
  if (db == nullptr) return nullptr;
  ITile* t = RIP_load_tile(db, tile->tile_column, tile->tile_row, true, false);
  tile->walk_tiles[slot] = t;
  return t != nullptr && t->GetData() != nullptr ? t : nullptr;
}

void bind_words(CPicture& view, ITile* t) { view.Init(kTile, kTile, t->GetData()); }

UInt8 undo_byte() { return glbTinvolo.main_drawing_undo ? *glbTinvolo.main_drawing_undo : main_drawing_undo; }

// The host's save-tile-for-undo hook; no hook answers 0 (paint the tile).
SInt32 save_for_undo(IPictureDatabase* db, const tileinfo* tile, int undo) {
  if (glbFunc.save_tile_for_undo == nullptr || db == nullptr) return 0;
  return glbFunc.save_tile_for_undo(db, tile->tile_column, tile->tile_row, undo, 0);
}

}  // namespace

CVector3D nozzle_axis(const CStrokeData& s, bool mirror) {
  // The result has length 1, which RenderDab counts on when it takes a dot product as a cosine.
  // Bearing 0 and a tilt of 30 degrees give (-0.5, 0, -0.866).
  CVector3D axis(-std::cos(s.bearing) * std::sin(s.tilt), std::sin(s.bearing) * std::sin(s.tilt), -std::cos(s.tilt));
  if (mirror) {
    axis.x = -axis.x;
    axis.y = -axis.y;
  }
  return axis;
}

void nozzle_frame(const CVector3D& axis, float scale, CVector3D& U, CVector3D& W) {
  U = CVector3D(0.0f, 0.0f, 1.0f).Cross(axis);
  if (U.x != 0.0f || U.y != 0.0f || U.z != 0.0f) {
    // U is made unit before the cross product so that W has length 1 too; both are scaled
    // afterwards. The axis (-0.5, 0, -0.866) gives U = (0, -1, 0) and W = (-0.866, 0, 0.5) before
    // scaling.
    U.Unitize();
    W = axis.Cross(U);
    U *= scale;
    W *= scale;
  } else {
    U = CVector3D(scale, 0.0f, 0.0f);
    W = CVector3D(0.0f, scale, 0.0f);
  }
}

float nozzle_profile(SInt32 profile, float t) {
  // t is not clamped, so callers keep it within 0 to 1. At t = 0.5 Cusp gives 0.25, Cubic and
  // Linear 0.5, Rounded 0.75 and WaterColor 0.25, the one curve that thins out toward the axis.
  switch (profile) {
    case kProfileCusp:
      return t * t;
    case kProfileCubic:
      return (3.0f - 2.0f * t) * t * t;
    case kProfileLinear:
      return t;
    case kProfileRounded:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case kProfileWaterColor:
      return (1.0f - t) * (1.0f - t);
    default:
      return 1.0f;
  }
}

SInt32 nozzle_fixed(double a) { return toolbox_detail::TruncToInt32(a * 65536.0 + 0.5); }

UInt32 nozzle_source_colour(float x, float y) {
  picture* source = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
  if (engine_bdef().clone_sample && source != nullptr) {
    SInt32 at[2] = {nozzle_fixed(x), nozzle_fixed(y)};
    if (main_drawing_buffer != static_cast<picture*>(main_drawing_picture) && glbFunc.GetOrgX != nullptr &&
        glbFunc.GetOrgY != nullptr) {
      // A layer's point moves to the canvas by the layer's origin, kept to 16 bits.
      at[0] = toolbox_detail::WrapAdd(at[0], static_cast<SInt32>(static_cast<UInt32>(glbFunc.GetOrgX(nullptr)) << 16));
      // The shift goes through an unsigned type so that a negative origin works: -2 becomes
      // 0xFFFE0000, which is -2.0 in 16.16.
      at[1] = toolbox_detail::WrapAdd(at[1], static_cast<SInt32>(static_cast<UInt32>(glbFunc.GetOrgY(nullptr)) << 16));
    }
    SInt32 mapped[2];
    map_clone_fixed(at, mapped);
    return read_clone_source(source, mapped[0], mapped[1]);
  }
  return glbTinvolo.fore_rgb_color != nullptr ? *glbTinvolo.fore_rgb_color : fore_rgb_color;
}

SInt32 nozzle_mask_amount(SInt32 amount, picture* mask_canvas, SInt32 x, SInt32 y) {
  if (mask_canvas == nullptr || pBSR == nullptr || pBSR->mask_mode == 1) return amount;
  // Without a pixel reader m is 0: the amount drops to nothing, or in mode 3, where m turns into
  // 255, stays almost whole.
  SInt32 m = glbFunc.load_pixel != nullptr
                 ? static_cast<SInt32>(glbFunc.load_pixel(mask_canvas, static_cast<SInt16>(x), static_cast<SInt16>(y)) >> 24)
                 : 0;
  if (pBSR->mask_mode == 3) m = 255 - m;
  int64_t a = static_cast<int64_t>(amount) * m;
  // With the shift below, this comes close to dividing by 255 without a division: amount 65536
  // gives 32896 for m = 128 and 65535 for m = 255.
  a += a >> 8;
  return static_cast<SInt32>(a >> 8);
}

SInt16 nozzle_selector(const CBrush& brush, bool depth, bool watercolour) {
  // Depth is tested first, so a depth pass goes to the depth raster even while a mask is edited.
  if (depth) return 4;
  mask_entry* m = main_drawing_mask;
  if (m != nullptr && m->type >= 1 && m->type <= 4) return 2;
  if (watercolour && brush.pic != nullptr && brush.pic != static_cast<picture*>(brush.buffer) &&
      brush.pic->kind == kKindWaterColour)
    return 1;
  return 0;
}

void nozzle_walk(const CBrush& brush, SInt16 selector, const CRect& r, void* data, bool depth,
                 void (*proc)(contextinfo*, tileinfo*)) {
  Rect rect{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
            static_cast<SInt16>(r.right)};
  // Handed to the walk as its state; nozzle_bind_tile reads mask_step from it to tell an 8-bit
  // mask tile from a 32-bit one.
  BrushStateRec message{};
  contextinfo context{brush.pic, selector, &rect, &message, data, depth};
  for_all_tiles_touching_rect(&context, proc);
}

void nozzle_bind_tile(const CBrush& brush, contextinfo* context, tileinfo* tile, float x, float y, bool undo_hook,
                      NozzleTile& out) {
  // Set first, so that every early return below leaves the tile skipped.
  out.kind = NozzleTile::kSkip;
  out.mask_byte = false;
  const SInt16 selector = context->selector;
  const auto* message = static_cast<const BrushStateRec*>(context->state);
  const bool mask_tile = selector == 2 && message != nullptr && message->mask_step == 1;
  if (selector == 4) {
    if (writable(tile, 0) == nullptr) return;
    ITile* depth = writable(tile, 2);
    if (depth == nullptr) return;
    bind_words(out.pixels, depth);
    out.kind = NozzleTile::kPixels;
  } else if (mask_tile) {
    // The hook is asked before the tile is opened for writing, so the host can save it unpainted.
    if (undo_hook && save_for_undo(tile->walk_databases[0], tile, undo_byte()) != 0) return;
    ITile* t = writable(tile, 0);
    if (t == nullptr) return;
    out.mask.bucket.BuildCore(reinterpret_cast<UInt8*>(t->GetData()), tile->tile_width, tile->tile_width,
                              tile->tile_height, 8, 1, true, kPixelBucketDefault);
    out.kind = NozzleTile::kMask;
  } else if (selector == 1) {
    // A watercolour layer: its suspended dye words (third raster) and suspended water (second).
    if (writable(tile, 0) == nullptr) return;
    ITile* dye = writable(tile, 2);
    if (dye == nullptr) return;
    ITile* water = writable(tile, 1);
    if (water == nullptr) return;
    bind_words(out.pixels, dye);
    bind_words(out.water, water);
    out.kind = NozzleTile::kWaterColour;
  } else {
    if (undo_hook) {
      const canvas* buffer = main_drawing_buffer;
      const int undo = undo_byte() == 1 && (buffer == nullptr || buffer->auto_stroking == 0) ? 1 : 0;
      IPictureDatabase* db = brush.pic != nullptr && brush.pic->image.valid() ? static_cast<IPictureDatabase*>(brush.pic->image)
                                                                             : nullptr;
      if (save_for_undo(db, tile, undo) != 0) return;
    }
    ITile* t = writable(tile, 0);
    if (t == nullptr) return;
    bind_words(out.pixels, t);
    out.mask_byte = selector == 2;
    out.kind = NozzleTile::kPixels;
  }
  out.x = x - static_cast<float>(tile->tile_left);
  out.y = y - static_cast<float>(tile->tile_top);
  picture* p = brush.pic;
  // The canvas mask is read for a layer, a depth pass or a mask tile; any other dab straight on
  // the canvas gets a null mask canvas, which leaves its amount unscaled. For a layer offset by
  // 30, pixel 5 of the tile at 240 reads canvas column 275.
  if (p != static_cast<picture*>(brush.buffer) || context->flag || out.kind == NozzleTile::kMask) {
    out.ox = static_cast<SInt16>(tile->tile_left + (p != nullptr ? p->offset_h : 0));
    out.oy = static_cast<SInt16>(tile->tile_top + (p != nullptr ? p->offset_v : 0));
    out.mask_canvas = brush.buffer;
  } else {
    out.ox = out.oy = 0;
    out.mask_canvas = nullptr;
  }
}
