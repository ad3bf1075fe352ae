/*
 * Reads canvas rows with wet paint and impasto lighting applied, and carries the chosen merge mode
 * to the current floater. composite_init must succeed before rows with wet paint or depth are
 * read, because both go through the itemdepth buffer. The buffers and the settings are globals, so
 * one call's scratch data overwrites another's and the last mode set applies to whatever comes
 * next. SetAlgorithm checks and stores the mode; set_composite_method and respond_composite_menu
 * then act on it according to the kind of the current floater.
 */
#include "engine/picture/compositing/layer_compositing.h"

#include <algorithm>

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/picture/compositing/merge_mode_source.h"
#include "engine/picture/compositing/merge_procs.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/selection/floating_selection.h"

UInt32* itembuf = nullptr;
UInt32* itembuf2 = nullptr;
// Depth of the row being lit. It trades places with lastitemdepth after each lit row, so neither
// pointer keeps a fixed address within the block.
UInt32* itemdepth = nullptr;
UInt32* lastitemdepth = nullptr;
UInt8* pLMBuf = nullptr;
// These three describe the row held in lastitemdepth. A row of -1 means none is held: it can never
// equal row - 1 for a row above 0, so the first use reads from the plane.
SInt32 lastitemrow = -1;
SInt32 lastitemcol = -1;
SInt32 lastitemleng = -1;

SInt16 algorithm = 0;
SInt16 composite_method = 0;
SInt16 depth_algorithm = 0;
UInt8 local_item_protect = 0;
UInt8 local_item_inverted = 0;
UInt8 local_image_protect = 0;
UInt8 local_image_inverted = 0;
// A mode of 1 is what get_item_mask_value gives an unmasked layer; 0 is its answer when there is
// no usable item.
SInt16 local_item_mode = 1;
SInt16 local_image_mode = 1;

namespace {

// Four rows of 16,384 four-byte words take 262,144 bytes, and the 8 bytes on top are the two spare
// words that composite_init leaves between the rows.
constexpr SInt32 kItemBlockBytes = kCompositeRowPixels * 16 + 8;  // 262,152
constexpr SInt32 kMaskRowBytes = kCompositeRowPixels * 4 + 2;     // 65,538

// The depth plane's words for `length` pixels of `row` from `first`; parts outside the plane read as its
// flat depth. The canvas's own depth covers every pixel: the words carry coverage 255 in their top byte.
void read_depth_row(canvas* c, SInt32 row, SInt32 first, SInt32 length, UInt32* out) {
  RIP_pb_get_extended(c->depth_db, static_cast<SInt16>(row), static_cast<SInt16>(first), static_cast<SInt16>(length),
                      out);
  for (SInt32 i = 0; i < length; ++i) out[i] |= 0xFF000000u;
}

}  // namespace

void float_combine_setup(layer* item, bool alpha) {
  RIP_float_combine_setup(item->opacity, item->view_mask != 0, item->composite_mode, item->masked != 0,
                          item->invert_mask != 0, item->positional != 0, item->inverted != 0, alpha);
}

void fc_max_mask_flat(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_max_mask_flat(b, l, n); }
void fc_max_mask_norm(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_max_mask_norm(b, l, n); }
void fc_max_mask_inv(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_max_mask_inv(b, l, n); }
void fc_opacity_mask_flat(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_opacity_mask_flat(b, l, n); }
void fc_opacity_mask_norm(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_opacity_mask_norm(b, l, n); }
void fc_opacity_mask_inv(UInt32* b, const UInt32* l, SInt16 n) { RIP_fc_opacity_mask_inv(b, l, n); }

bool composite_init() {
  if (dozovAllocateMemoryFromApp == nullptr) return false;
  void* rows = dozovAllocateMemoryFromApp(kItemBlockBytes);
  if (rows == nullptr) return false;
  void* mask_row = dozovAllocateMemoryFromApp(kMaskRowBytes);
  if (mask_row == nullptr) return false;
  itembuf = static_cast<UInt32*>(rows);
  itembuf2 = itembuf + kCompositeRowPixels;
  // One spare word follows itembuf2 and another follows the first depth row. The last row then
  // ends exactly at the end of the block, at word 65,538.
  itemdepth = itembuf2 + kCompositeRowPixels + 1;
  lastitemdepth = itemdepth + kCompositeRowPixels + 1;
  pLMBuf = static_cast<UInt8*>(mask_row);
  // The new buffers hold no depth row yet, so anything remembered about an earlier one must go.
  lastitemrow = lastitemcol = lastitemleng = -1;
  return true;
}

void get_wet_combined(canvas* c, SInt16 row, SInt16 col, SInt16 count, UInt32* buf) {
  RIP_pb_get(c->image, row, col, count, buf);
  if (c->digital_wet && c->wet_db.valid() && !media_hook_wet_all_dry(c->digital_wet)) {
    // itemdepth serves as scratch for the wet row here, so whatever depth row it held is lost.
    // pb_get_composited therefore calls this before it reads its depth rows.
    RIP_pb_get(c->wet_db, row, col, count, itemdepth);
    media_hook_apply_wet_paint(c->digital_wet, buf, itemdepth, count, WetPaintRow::kCanvas);
  }
}

void get_wet_combined(picture* p, SInt16 row, SInt16 col, SInt16 count, UInt32* buf) {
  RIP_pb_get(p->image, row, col, count, buf);
  if (p->digital_wet && p->wet_db.valid() && !media_hook_wet_all_dry(p->digital_wet)) {
    RIP_pb_get(p->wet_db, row, col, count, itemdepth);
    // The wet paint is applied in the canvas or the layer manner according to is_canvas; the
    // canvas overload needs no such choice.
    media_hook_apply_wet_paint(p->digital_wet, buf, itemdepth, count,
                               p->is_canvas == 1 ? WetPaintRow::kCanvas : WetPaintRow::kLayer);
  }
}

void pb_get_composited(canvas* c, SInt16 row, SInt16 col, SInt16 count, UInt32* buf, bool, bool, bool opaque) {
  // A count outside the range returns with buf untouched, so the caller cannot rely on it having
  // been filled.
  if (count <= 0 || count > kCompositeRowPixels) return;
  // A hidden canvas skips the read below and leaves these words, white with mask byte 255, as its
  // row.
  std::fill_n(buf, count, 0xFFFFFFFFu);
  if (!(c->attributes & kCruiserHidden)) get_wet_combined(c, row, col, count, buf);

  // Impasto lighting: the depth rows are read from the depth plane, the one above kept from the row before
  // when rows come top to bottom.
  if (c->depth_db.valid() && c->show_impasto && c->emap && count < kCompositeRowPixels) {
    // One extra pixel is read on the left, so column 10 with count 5 reads 6 words from column 9.
    // The count is below kCompositeRowPixels here, so even with the extra word the row fits its
    // buffer.
    const SInt32 first = col > 0 ? col - 1 : 0;
    const SInt32 length = count + (col > 0 ? 1 : 0);
    if (row > 0 && (row - 1 != lastitemrow || first != lastitemcol || count > lastitemleng))
      read_depth_row(c, row - 1, first, length, lastitemdepth);
    read_depth_row(c, row, first, length, itemdepth);
    // Steps over the extra word, so index 0 is the pixel at col and its left neighbour sits at
    // index -1. At column 0 there is no neighbour and no step.
    const UInt32* current = itemdepth + (col > 0 ? 1 : 0);
    // Row 0 has nothing above it, so it stands in for its own upper neighbour and shows no height
    // difference there.
    const UInt32* above = row > 0 ? lastitemdepth + (col > 0 ? 1 : 0) : current;
    if (opaque)
      media_hook_apply_impasto(c->emap, buf, current, above, count);
    else
      media_hook_apply_impasto_alpha(c->emap, buf, current, above, count, true);
    lastitemrow = row;
    lastitemcol = first;
    lastitemleng = count;
    // Exchanging the pointers turns the row just read into the row above for a following call with
    // row + 1, without copying it.
    UInt32* held = itemdepth;
    itemdepth = lastitemdepth;
    lastitemdepth = held;
  }
}

void pb_get_composited_below_floater(canvas* c, cruiser*, SInt16 row, SInt16 col, SInt16 count, UInt32* buf) {
  if (c == nullptr || buf == nullptr) return;
  // What lies below every floater is the canvas's own pixel with its wet paint, as a backdrop (mask 0).
  for (SInt16 i = 0; i < count; ++i)
    buf[i] = load_pixel_composited(c, static_cast<SInt16>(col + i), row) & ~kPixelMaskByte;
}

void composite_start() {}
void pb_get_depth_composited(picture*, cruiser*, SInt16, SInt16, SInt16, UInt32*) {}
void set_buffer_alpha(UInt32*, UInt8, SInt16) {}
void set_composite_depth_method(SInt16) {}
void respond_shape_compositing_method(cruiser*) {}

bool SetAlgorithm(SInt16 method) {
  // A negative method would index the merge tables: refused like one above the range.
  if (method < 0 || method > kMaxCompositeMethod) return false;
  // The data source is told only when the feature is on; algorithm is stored either way.
  if (Ombrix::Tinvolo::Feature::Enabled("Vavareri-DA")) MergeModeDataSource::setMergeMode(method);
  algorithm = method;
  return true;
}

SInt16 GetAlgorithm() { return algorithm; }

// Takes any value without a check. The callers here pass a mode that SetAlgorithm has already
// accepted.
bool SetCompositeMethod(SInt16 method) {
  composite_method = method;
  return true;
}

bool SetDepthAlgorithm(SInt16 method) {
  // A refused method leaves the earlier one in force.
  if (method < 0 || method > kMaxDepthMethod) return false;
  depth_algorithm = method;
  return true;
}

void set_composite_method(SInt16 method) {
  canvas* c = canvas::main_buffer;
  // The canvas is tested first, so without a main canvas the stored mode does not change either.
  // With a canvas but no floater, storing the mode is all that happens.
  if (c == nullptr || !SetAlgorithm(method)) return;
  cruiser* f = c->current_floater;
  if (f && f->kind == kKindShape) {
    SetCompositeMethod(method);
    update_short_dispatcher(186, method, false);
  } else if (f && is_pixel_layer_kind(f->kind)) {
    // The layer's own composite_mode is not written here; respond_composite_menu copies it from
    // algorithm.
    draw_floating_selection(get_qdraw_rect_object(192), f, 0, 0);
    update_short_dispatcher(186, method, false);
  }
}

void respond_composite_menu() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || c->current_floater == nullptr) return;
  cruiser* f = c->current_floater;
  if (is_pixel_layer_kind(f->kind) || f->kind == kKindPlugInLayer) {
    // Written before the invalidation and the drawing, so that both find the new mode in the
    // layer.
    static_cast<layer*>(f)->composite_mode = algorithm;
    inval_floating_selection(c, f);
    c->changes = true;
    rec_compositing_method(algorithm);
    // A plug-in layer is only invalidated; the pixel kinds are also drawn at once.
    if (f->kind != kKindPlugInLayer) {
      display_brush_caution_icon();
      draw_floating_selection(get_qdraw_rect_object(192), f, 0, 0);
    }
  } else if (f->kind == kKindShape) {
    // A group made only of shapes would be treated the same; no group counts as one in this engine.
    SetCompositeMethod(GetAlgorithm());
    respond_shape_compositing_method(f);
  }
}

// Gives 0 for no protection, 1 for inverted and 2 for normal; the inverted flag is ignored when
// protect is off.
SInt16 protect_mode(bool protect, bool inverted) {
  if (!protect) return 0;
  return inverted ? 1 : 2;
}

SInt16 get_item_mask_value() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || c->current_floater == nullptr) return 0;
  cruiser* f = c->current_floater;
  // Returns before the cast to layer below, and leaves the local_item values of the last layer in
  // place.
  if (f->kind == kKindGroup || f->kind == kKindShape || f->kind == kKindText) return 0;
  const layer* l = static_cast<layer*>(f);
  local_item_protect = l->masked;
  local_item_inverted = l->invert_mask;
  // Adding 1 keeps 0 free for "no item": unmasked gives 1, masked and inverted 2, masked alone 3.
  local_item_mode = static_cast<SInt16>(protect_mode(l->masked != 0, l->invert_mask != 0) + 1);
  return local_item_mode;
}

void rec_compositing_method(SInt16 method) { rec_short_parameter_change(74, method); }
