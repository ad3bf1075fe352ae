/*
 * Writes colour, ramp, clone or weave pixels into the canvas or its floating picture, one row at a
 * time. do_fill picks the target and sets pb_picture and totrect; fill_rect then takes the colour
 * and seed point from shared state and chooses a route by the kind of selection. fillselection
 * makes a source row, blends it with the old one at partial opacity and stores it.
 * fill_picture_rect_mask is a separate path that weighs one colour by the canvas's selection bytes
 * and clears the other planes to match. The fill state is global, so two fills must not overlap.
 */
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/row_buffers.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/gradient_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/dye_pixel.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/views/edit_area.h"

SInt16 fill_with = 0;
UInt32 fill_pix = 0;
double fill_opacity = 1.0;
// Kept in the coordinates of the picture being filled, not of the canvas. It must be set before
// fill_rect runs, which takes the seed point from it and not from its own rectangle argument.
Rect totrect{0, 0, 0, 0};
SInt16 gseedx = 0;
SInt16 gseedy = 0;
canvas* pb_buffer = nullptr;
picture* pb_picture = nullptr;

namespace {

// Two row buffers of `width` pixels from one block, freed with DisposePtr of the first.
bool is_pixel_picture(const cruiser* item) { return item != nullptr && item->kind == kKindPixelLayer; }

// A channel moved toward the fill's by k / 32768, rounded.
inline SInt16 toward(SInt32 c, SInt32 fill, SInt32 k) {
  // Adding 0x4000, half of 32768, before the shift rounds to nearest. From 100 toward 200 with k =
  // 16384 the step is 50, giving 150.
  return static_cast<SInt16>(c + ((k * (fill - c) + 0x4000) >> 15));
}

// Reads the selection bytes (0 selected, 255 not) of the current canvas for row y of p from column x.
void read_selection(canvas* s, picture* p, SInt16 y, SInt16 x, SInt16 count, UInt32* out) {
  if (p == s) {
    RIP_pb_get(s->image, y, x, count, out);
    return;
  }
  // Other pictures lie at an offset on the canvas, so the row is shifted into canvas coordinates
  // and may then begin or end outside the canvas.
  RIP_pb_get_extended(s->image, static_cast<SInt16>(y + p->offset_v), static_cast<SInt16>(x + p->offset_h), count,
                      out);
}

// Whether p has planes besides its image that a masked fill must clear.
bool has_other_planes(const picture* p) {
  return p->depth_db.valid() || p->wet_db.valid() || (p->kind == kKindWaterColour && p->second_db.valid());
}

// Row y of p's other planes from column x, cleared as far as the selection bytes `sel` reach.
void fill_other_planes_row(picture* p, SInt16 y, SInt16 x, SInt16 width, const UInt32* sel, UInt32* row) {
  // The planes hold different kinds of value, so each kind of layer has its own way of clearing.
  // In all of them a selection byte of 0 clears fully and larger bytes keep more of the old value.
  // `row` is scratch space, overwritten for each plane, while `sel` is only read.
  if (p->kind == kKindWaterColour) {
    // The dye planes: amounts scaled by the selection.
    for (picture_database* db : {&p->depth_db, &p->wet_db}) {
      if (!db->valid()) continue;
      RIP_pb_get(*db, y, x, width, row);
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 sv = sel[i] >> 24;
        if (sv == 0) {
          row[i] = 0;
        } else if (sv < 255) {
          dyePixel d;
          d.Put(row[i]);
          // The three dye amounts shrink by sv / 256: with sv = 128 an amount of 100 becomes 50.
          // Unselected pixels skip this, as 255 / 256 would still thin them a little.
          d.Store((d.GetCyan() * sv) >> 8, (d.GetMagenta() * sv) >> 8, (d.GetYellow() * sv) >> 8);
          row[i] = d.value;
        }
      }
      RIP_pb_put(*db, y, x, width, row);
    }
    if (p->second_db.valid()) {
      RIP_pb_get(p->second_db, y, x, width, row);
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 sv = sel[i] >> 24;
        float v;
        // This plane stores floats in its 32-bit words; memcpy reinterprets the bits without
        // breaking the aliasing rules. Full selection writes 0 outright instead of multiplying.
        std::memcpy(&v, &row[i], sizeof v);
        v = sv == 0 ? 0.0f : v * (static_cast<float>(sv) * (1.0f / 255.0f));
        std::memcpy(&row[i], &v, sizeof v);
      }
      RIP_pb_put(p->second_db, y, x, width, row);
    }
    return;
  }
  if (p->kind == kKindLiquidInk) {
    if (!p->depth_db.valid()) return;
    RIP_pb_get(p->depth_db, y, x, width, row);
    for (SInt16 i = 0; i < width; ++i) {
      const UInt32 sv = sel[i] >> 24;
      if (sv == 255) continue;
      float v;
      std::memcpy(&v, &row[i], sizeof v);
      // The cleared level here is -0.5, not 0, and partly selected values move toward it. With sv
      // = 51 the move is 0.8 of the way, so 0.5 becomes -0.3.
      v = sv == 0 ? -0.5f : v + (-0.5f - v) * (1.0f - static_cast<float>(sv) / 255.0f);
      std::memcpy(&row[i], &v, sizeof v);
    }
    RIP_pb_put(p->depth_db, y, x, width, row);
    return;
  }
  if (p->depth_db.valid()) {
    // Cleared depth means the plane's constant value, so k and not 0 is the target of the blend
    // below.
    const SInt32 k = static_cast<SInt32>(p->depth_db->GetConstValue() & 0xFFFF);
    RIP_pb_get(p->depth_db, y, x, width, row);
    for (SInt16 i = 0; i < width; ++i) {
      const SInt32 sv = static_cast<SInt32>(sel[i] >> 24);
      if (sv == 255) continue;
      const SInt32 d = static_cast<SInt32>(row[i] & 0xFFFF);
      // The weight is cut to 14 bits so that its product with a 16-bit difference fits in 32 bits.
      // With k = 0, d = 1000 and sv = 128 the weight is 8224 and the result 501. The upper half of
      // the word is kept.
      const SInt32 value = sv == 0 ? k : k + (((d - k) * ((sv * 257) >> 2)) >> 14);
      row[i] = (row[i] & 0xFFFF0000u) | (static_cast<UInt32>(value) & 0xFFFF);
    }
    RIP_pb_put(p->depth_db, y, x, width, row);
  }
  if (p->wet_db.valid()) {
    const SInt16* forward = BSR.absorption_table;
    const UInt8* inverse = BSR.density_table;
    RIP_pb_get(p->wet_db, y, x, width, row);
    for (SInt16 i = 0; i < width; ++i) {
      const UInt32 sv = sel[i] >> 24;
      if (sv == 0) {
        row[i] = 0;
      } else if (sv < 255 && row[i] != 0 && forward && inverse) {
        const UInt32 w = row[i];
        // Channel values do not thin linearly, so each goes through the absorption table, is
        // scaled by sv / 256 there and comes back through the density table. The scaled index
        // cannot exceed the absorption it came from. Without both tables partly selected pixels
        // stay as they are, though fully selected ones are still cleared.
        const auto thin = [&](UInt32 c) { return UInt32{inverse[(forward[c] * static_cast<SInt32>(sv)) >> 8]}; };
        row[i] = (w & 0xFF000000u) | thin((w >> 16) & 0xFF) << 16 | thin((w >> 8) & 0xFF) << 8 | thin(w & 0xFF);
      }
    }
    RIP_pb_put(p->wet_db, y, x, width, row);
  }
}

}  // namespace

void do_fill(SInt16 source, double, bool) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  pb_buffer = c;
  bool rect_effect = false, floater = false, mask = false, whole = false;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, false);

  if (!floater) {
    pb_picture = c;
    totrect = c->selection_rect;
  } else {
    cruiser* f = c->current_floater;
    // A floating group has no single image to write to, so the fill ends here without an alert.
    if (f != nullptr && f->kind == kKindGroup) return;
    if (f == nullptr || !is_pixel_picture(f) || is_partial_floater(f)) {
      dbg_printf("\nWindowRef error in %s @ %s[%d]\n\n", "EditOps", "do_fill", 290);
      f = c->current_floater;
    }
    auto* p = dynamic_cast<picture*>(f);
    // dynamic_cast of a null pointer gives null, so a missing floater leaves here after the
    // message above.
    if (p == nullptr || !is_pixel_picture(f)) return;
    pb_picture = p;
    if (whole && !mask) {
      Rect r = c->bounds;
      // Subtracting the offset brings the canvas bounds into the floater's coordinates, and the
      // clamps then cut them to its size. With an offset of 100, a canvas 800 wide and a floater
      // 300 wide, 0 to 800 becomes -100 to 700 and then 0 to 300.
      OffsetRect(&r, static_cast<SInt16>(-p->offset_h), static_cast<SInt16>(-p->offset_v));
      r.top = std::max<SInt16>(r.top, 0);
      r.left = std::max<SInt16>(r.left, 0);
      r.bottom = std::min<SInt16>(r.bottom, p->height);
      r.right = std::min<SInt16>(r.right, p->width);
      totrect = r;
    } else {
      totrect = p->effect_rect_local;
    }
  }

  // The source applies to this call only: the earlier fill_with is put back at the end, whether
  // the fill succeeds or not.
  const SInt16 kept = fill_with;
  if (source != -1) fill_with = source;
  Rect r = totrect;
  if (!fill_rect(pb_picture, &r, false)) {
    // A fill ended by a stop says nothing more: the stop was asked for, or an alert already said why.
    if (dozov_StopPlayback.load(std::memory_order_relaxed) == 0) stop_alert(11);
  } else {
    Rect changed = c->selection_rect;
    inval_picture_rect(c, &changed);
    c->changes = true;
  }
  fill_with = kept;
}

bool fill_rect(picture* p, Rect* r, bool preview) {
  // The current colour is taken afresh on each call, so a value put in fill_pix beforehand is
  // lost.
  fill_pix = BSR.cur_color;
  gseedx = static_cast<SInt16>((totrect.left + totrect.right) / 2);
  gseedy = static_cast<SInt16>((totrect.top + totrect.bottom) / 2);
  canvas* c = canvas::main_buffer;
  bool rect_effect = false, floater = false, mask = false;
  is_selection_effect(c, &rect_effect, &floater, &mask, nullptr, false);

  bool ok;
  // A mask takes precedence over a rectangle when both are reported. Only the rectangle route
  // writes pixels; the mask and frisket routes return false at once.
  if (!rect_effect && !mask) {
    if (fill_with == 1) frisketextents();
    ok = fillfrisket(p, r, preview, fill_opacity, false, 0);
  } else {
    if (fill_with == 1) rectextents();
    ok = mask ? fillmask(p, r, fill_opacity, preview, 0, false) : fillselection(p, r, fill_opacity, preview, 0);
  }
  if (!preview && floater) inval_floating_selection(c, c ? c->current_floater : nullptr);
  return ok;
}

// r is in the coordinates of p and is not changed; a clipped copy is used. False means no image,
// no buffer, no weave or a stop, and after a stop the rows already stored remain.
bool fillselection(picture* p, Rect* r, double opacity, bool preview, SInt16) {
  if (p == nullptr || r == nullptr || !p->image.valid()) return false;
  canvas* c = canvas::main_buffer;
  const bool on_canvas = p == c;
  Rect area = *r;
  area.top = std::max<SInt16>(area.top, 0);
  area.left = std::max<SInt16>(area.left, 0);
  area.bottom = std::min<SInt16>(area.bottom, p->height);
  area.right = std::min<SInt16>(area.right, p->width);
  if (!on_canvas && c != nullptr) {
    // Only the part over the canvas is filled.
    area.top = std::max<SInt16>(area.top, static_cast<SInt16>(-p->offset_v));
    // Canvas column 0 is column -offset_h of the picture: with an offset of -20, the first 20
    // columns lie off the canvas and are skipped.
    area.left = std::max<SInt16>(area.left, static_cast<SInt16>(-p->offset_h));
    area.bottom = std::min<SInt16>(area.bottom, static_cast<SInt16>(c->height - p->offset_v));
    area.right = std::min<SInt16>(area.right, static_cast<SInt16>(c->width - p->offset_h));
  }
  const SInt16 width = static_cast<SInt16>(area.right - area.left);
  const SInt16 height = static_cast<SInt16>(area.bottom - area.top);
  // Nothing to fill counts as success, so do_fill raises no alert for it.
  if (width < 1 || height < 1) return true;

  UInt32* rows = take_rows(width, 2);
  if (rows == nullptr) return false;
  UInt32* old_row = rows;
  UInt32* fill_row = rows + width;

  // Opacity becomes a 16-bit fraction: 0.5 gives 32768. 1.0 gives 65536, which does not fit
  // UInt16, so it is noted in `full` before being lowered to 0xFFFF.
  SInt32 level = static_cast<SInt32>(opacity * 65536.0 + 0.5);
  const bool full = level >= 65536;
  if (full) level = 0xFFFF;

  if (preview) preview_write_start();
  // A zero mask byte means covered, so the solid colour goes in opaque.
  fill_pix &= 0x00FFFFFFu;
  if (fill_with == 1) test_update_ramp();
  if (fill_with == 3) {
    Rect weave = area;
    if (preview)
      weave = totrect;
    else
      OffsetRect(&weave, p->offset_h, p->offset_v);
    if (!weave_start(&weave)) {
      free_rows(rows);
      return false;
    }
  }

  const SInt32 h = level >> 8;
  bool whole_area = true;
  for (SInt16 y = area.top; y < area.bottom; ++y) {
    // A stop asked for (by the user, or by an alert raised while a painting runs) ends the fill here.
    if (dozov_StopPlayback.load(std::memory_order_relaxed) != 0) {
      // Leaving by break rather than return lets the weave, the preview and the row buffers be
      // closed below.
      whole_area = false;
      break;
    }
    // At full opacity the old pixels play no part, so the read is saved.
    if (!full) RIP_pb_get(p->image, y, area.left, width, old_row);
    switch (fill_with) {
      case 0:
        std::fill_n(fill_row, width, fill_pix);
        break;
      case 1:
        ramp_scan(fill_row, area.left, y, width);
        break;
      case 2:
        // The clone source is addressed in canvas coordinates, hence the added offsets.
        clone_get(static_cast<SInt16>(y + p->offset_v), static_cast<SInt16>(area.left + p->offset_h), width, fill_row);
        break;
      case 3:
        weave_get(y, area.left, width, fill_row);
        break;
      default:
        break;
    }
    if (!full) {
      // The canvas's mask byte is its selection, not transparency, so the canvas gets a plain
      // colour mix and is stored through the nomask call. Other pictures need their transparency
      // blended too.
      if (on_canvas) {
        for (SInt16 i = 0; i < width; ++i)
          fill_row[i] = mix_colors(old_row[i], fill_row[i], static_cast<UInt16>(level));
      } else if (h == 255) {
        // The top 8-bit level is treated as complete cover: the source replaces the pixel and its
        // mask byte becomes 0.
        for (SInt16 i = 0; i < width; ++i) fill_row[i] &= 0x00FFFFFFu;
      } else {
        // Multiplying by 257 widens the 8-bit level to 16 bits, and halving gives the 15-bit scale
        // `toward` expects: h = 128 becomes 16448, about one half.
        const SInt32 k = (h * 257) >> 1;
        for (SInt16 i = 0; i < width; ++i) {
          SInt16 m, cr, cg, cb;
          // Below 1/256 the fill leaves the pixel as it was.
          if (!trans_mask_load(old_row[i], h, m, cr, cg, cb)) {
            fill_row[i] = old_row[i];
            continue;
          }
          const UInt32 f = fill_row[i];
          cr = toward(cr, (f >> 16) & 0xFF, k);
          cg = toward(cg, (f >> 8) & 0xFF, k);
          cb = toward(cb, f & 0xFF, k);
          trans_mask_store(&fill_row[i], m, cr, cg, cb);
        }
      }
    }
    if (preview)
      preview_write_next_scan(fill_row, width);
    else if (on_canvas)
      RIP_pb_put_nomask(p->image, y, area.left, width, fill_row);
    else
      RIP_pb_put(p->image, y, area.left, width, fill_row);
  }

  if (fill_with == 3) weave_end();
  if (preview) preview_write_end(fill_row, width);
  free_rows(rows);
  // Storing whole words may have changed the mask bytes, so the layer's mask bounds must be worked
  // out again. The canvas keeps its mask bytes and a preview stores nothing in the picture.
  if (!on_canvas && !preview) recompute_mask_bounds(dynamic_cast<layer*>(p), false);
  return whole_area;
}

bool fillmask(picture*, Rect*, double, bool, SInt16, bool) { return false; }
bool fillfrisket(picture*, Rect*, bool, double, bool, SInt16) { return false; }

void fill_picture_rect_mask(picture* p, Rect* r, UInt32 colour, bool layer, bool progress) {
  canvas* s = canvas::main_buffer;
  if (p == nullptr || r == nullptr || s == nullptr || !p->image.valid() || !s->image.valid()) return;
  Rect area;
  const Rect whole{0, 0, p->height, p->width};
  if (!SectRect(r, &whole, &area)) return;
  const SInt16 width = static_cast<SInt16>(area.right - area.left);
  const SInt32 height = area.bottom - area.top;

  // One block serves as three rows: the pixels, the selection bytes and the scratch row for the
  // other planes.
  UInt32* rows = take_rows(width, 3);
  if (rows == nullptr) return;
  UInt32* row = rows;
  UInt32* sel = rows + width;
  UInt32* scratch = rows + 2 * width;
  if (progress) {
    unsigned char title[256];
    GetIndexString(title, 1, 47);
    wk_start(title);
  }

  const bool planes = has_other_planes(p);
  const UInt32 colour_mask = colour >> 24;
  for (SInt16 y = area.top; y < area.bottom; ++y) {
    RIP_pb_get(p->image, y, area.left, width, row);
    // The selection bytes as they are before the fill.
    if (p == s)
      std::memcpy(sel, row, static_cast<size_t>(width) * sizeof(UInt32));
    else
      read_selection(s, p, y, area.left, width, sel);

    if (!layer) {
      // The colour goes where the selection reaches; unselected pixels keep theirs and every pixel keeps
      // its mask byte.
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 sv = sel[i] >> 24;
        if (sv == 255) continue;
        // (255 - sv) * 257 turns the inverted selection byte into a 16-bit weight: sv = 51 gives
        // 52428, about 0.8 of the colour. sv = 0 takes the colour directly, avoiding any rounding
        // in the mix.
        const UInt32 mixed = sv == 0 ? colour : mix_colors(row[i], colour, static_cast<UInt16>((255 - sv) * 257));
        row[i] = (row[i] & 0xFF000000u) | (mixed & 0x00FFFFFFu);
      }
    } else if (p == s) {
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 m = row[i] >> 24;
        if (m == 0)
          row[i] = colour;
        else if (m != 255)
          row[i] = mix_colors_mask(row[i], colour, static_cast<UInt16>((255 - m) * 257));
      }
    } else {
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 sv = sel[i] >> 24;
        const UInt32 a = row[i] >> 24;
        if (sv == 0 || a == 255) {
          row[i] = colour;
        } else if (sv != 255) {
          // The mask byte moves from the colour's mask toward the pixel's own by sv / 256,
          // rounded. With a = 0, colour_mask = 255 and sv = 128 the step is -127 and the result
          // 128.
          const SInt32 mask = (((static_cast<SInt32>(a) - static_cast<SInt32>(colour_mask)) * static_cast<SInt32>(sv) +
                                128) >> 8) + static_cast<SInt32>(colour_mask);
          row[i] = (row[i] & 0x00FFFFFFu) | static_cast<UInt32>(mask & 0xFF) << 24;
        }
      }
    }
    RIP_pb_put(p->image, y, area.left, width, row);
    // `sel` was copied before the image row was overwritten, so the planes follow the same
    // selection as the pixels even when p is the canvas.
    if (planes) fill_other_planes_row(p, y, area.left, width, sel, scratch);
    // y - area.top stays below height, so the fraction stays below 65536 and fits an unsigned
    // short; halfway gives 32768.
    if (progress) wk_fraction(static_cast<unsigned short>((y - area.top) * 65536 / height), true);
  }

  // These draws come after the loop so that they find the planes of the whole area already
  // cleared.
  if (auto* w = dynamic_cast<water_color_layer*>(p)) w->draw_R(&area, false);
  if (auto* l = dynamic_cast<liquid_ink_layer*>(p)) l->m2d_draw_R(&area);
  if (progress) wk_done();
  free_rows(rows);
}

// The rectangle applies unchanged to both databases and is not clipped here, so it must suit both.
void copy_database(const picture_database& src, const picture_database& dst, Rect* r, copy_progress_proc progress,
                   bool masks) {
  if (!src.valid() || !dst.valid() || r == nullptr) return;
  const SInt16 width = static_cast<SInt16>(r->right - r->left);
  if (width <= 0 || r->bottom <= r->top) return;
  UInt32* row = take_rows(width, 1);
  if (row == nullptr) return;
  // The early return above guarantees at least one row, so this cannot divide by zero.
  const float step = 1.0f / static_cast<float>(r->bottom - r->top);
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    if (masks) {
      RIP_pb_get_mask(src, y, r->left, width, row, 0, false);
      RIP_pb_put_mask(dst, y, r->left, width, row, 0, false);
    } else {
      RIP_pb_get(src, y, r->left, width, row);
      RIP_pb_put(dst, y, r->left, width, row);
    }
    // The row just copied is not counted: four rows report 0, 0.25, 0.5 and 0.75, so 1 is never
    // reported.
    if (progress) progress(static_cast<float>(y - r->top) * step);
  }
  free_rows(row);
}

void SetRealBristleGhost(int a, int b, int c, Point* points, int d, int e) {
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (area == nullptr) return;
  if (BrushGhost* ghost = area->getBrushGhost()) ghost->SetRealBristleGhost(a, b, c, points, d, e);
}
