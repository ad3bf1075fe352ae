/*
 * Writes image-hose source rows into a picture or into the selected mask. A span is clipped to the
 * picture first; it then goes to the mask rule, or is tinted if asked, combined with the
 * destination row and written back. The source row's mask byte acts as transparency, 0 being
 * opaque, and the row may be rewritten on the way. The work rows are file-level buffers shared by
 * successive calls, so spans must be written one at a time.
 */
#include "engine/methods/imagehose/image_hose_span.h"

#include <vector>

#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

namespace {

// The picture layer type of the canvas row under a picture, as the host reads it.
constexpr PictureLayerType kCanvasUnderPicture = static_cast<PictureLayerType>(5);

// The writer's own work rows: the destination row and its canvas row. They only grow.
std::vector<UInt32> buf2;
std::vector<UInt32> buf3;

// A longer request discards the old contents and zeroes the row; otherwise the size and the
// previous span's pixels stay.
void grow(std::vector<UInt32>& row, int count) {
  if (static_cast<int>(row.size()) < count) row.assign(static_cast<size_t>(count), 0);
}

SInt32 luminance(UInt32 p) {
  const SInt32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return (30 * r + 59 * g + 11 * b + 50) / 100;
}

// The 15-bit weight of the transparency rules for source mask byte ms, or -1 when the mode paints nothing.
SInt32 hose_weight(int mode, SInt32 ms, SInt32 k, SInt32 opacity257) {
  // With v = 255 and opacity257 = 257, mode 1 gives 65535 >> 1 = 32767, and mode 2 with k = 255
  // gives 16711681 >> 9 = 32640.
  const SInt32 v = 255 - ms;
  switch (mode) {
    case 1: return (v * opacity257) >> 1;
    case 2: return (v * k * opacity257 + 256) >> 9;
    case 3: return (v * (255 - k) * opacity257 + 256) >> 9;
    default: return -1;
  }
}

// The shift rounds down, so at t = 32767 a channel going from 0 toward 255 ends at 254, while one
// going from 255 toward 0 reaches 0.
SInt32 toward(SInt32 c, SInt32 s, SInt32 t) { return c + (((s - c) * t) >> 15); }

}  // namespace

const BrushStateRec& hose_brush_state() { return pBSR != nullptr ? *pBSR : BSR; }

user_mask* hose_selected_mask() {
  canvas* active = canvas::main_buffer;
  if (active == nullptr) return nullptr;
  mask_entry* entry = active->get_selected_mask();
  if (entry == nullptr || entry->type < 2 || entry->type > 4) return nullptr;
  if (entry->mask == nullptr || !entry->mask->plane.valid()) return nullptr;
  return entry->mask;
}

void tint_toward_brush(UInt32* row, int count) {
  const BrushStateRec& state = hose_brush_state();
  for (int i = 0; i < count; ++i)
    row[i] = (row[i] & kPixelMaskByte) | (mix_colors(state.cur_color, row[i], state.grain_clamped) & 0x00FFFFFF);
}

void combine_hose_row(picture* destination, UInt32* d, const UInt32* s, const UInt32* k_row, int count,
                      bool use_opacity) {
  const BrushStateRec& state = hose_brush_state();
  const int mode = state.mask_mode;
  const SInt32 opacity257 = state.opacity_x257;
  // The layer flag is tested first and so wins when both flags are set.
  if (state.into_layer) {
    if (mode < 1 || mode > 3) return;
    for (int i = 0; i < count; ++i) {
      const SInt32 t = hose_weight(mode, static_cast<SInt32>(s[i] >> 24), static_cast<SInt32>(k_row[i] >> 24),
                                   opacity257);
      // A source mask byte of 255 gives v = 0 and so weight 0 in each mode; the pixel is left
      // alone.
      if (t <= 0) continue;
      SInt16 m, r, g, b;
      // The load takes a byte-sized weight, 32767 >> 7 = 255, while the channels below still blend
      // by the full 15 bits.
      if (!trans_mask_load(d[i], t >> 7, m, r, g, b)) continue;
      trans_mask_store(&d[i], m, toward(r, (s[i] >> 16) & 0xFF, t), toward(g, (s[i] >> 8) & 0xFF, t),
                       toward(b, s[i] & 0xFF, t));
    }
  } else if (state.mask_from_canvas) {
    // Mode 1 has to be stopped here, because hose_weight would return a weight for it.
    if (mode != 2 && mode != 3) return;
    for (int i = 0; i < count; ++i) {
      const SInt32 t = hose_weight(mode, static_cast<SInt32>(s[i] >> 24), static_cast<SInt32>(k_row[i] >> 24),
                                   opacity257);
      if (t <= 0) continue;
      const UInt32 p = d[i];
      const SInt32 r = toward((p >> 16) & 0xFF, (s[i] >> 16) & 0xFF, t);
      const SInt32 g = toward((p >> 8) & 0xFF, (s[i] >> 8) & 0xFF, t);
      const SInt32 b = toward(p & 0xFF, s[i] & 0xFF, t);
      d[i] = (p & kPixelMaskByte) | static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 |
             static_cast<UInt32>(b);
    }
  } else {
    CombineBuffers(destination, d, s, static_cast<SInt16>(count), use_opacity);
  }
}

void paint_hose_mask_row(user_mask* mask, UInt32* source, UInt32* work, int y, int x, int count, bool use_grain,
                         bool use_opacity) {
  const BrushStateRec& state = hose_brush_state();
  const SInt32 lc = luminance(state.cur_color);
  // Halving brings the 16-bit grain to 15 bits for the shift by 15: 0xFFFF gives 32767, which with
  // the rounding term leaves the source luminance unchanged, and 0 gives the brush colour's.
  const SInt32 grain_half = state.grain_clamped >> 1;
  for (int i = 0; i < count; ++i) {
    SInt32 l = luminance(source[i]);
    if (use_grain) l = lc + ((grain_half * (l - lc) + 0x4000) >> 15);
    source[i] = (source[i] & 0xFFFFFF00u) | static_cast<UInt32>(l);
  }
  IPictureDatabase* db = mask->plane;
  const SInt16 row = static_cast<SInt16>(y), column = static_cast<SInt16>(x), n = static_cast<SInt16>(count);
  RIP_pb_get_mask(db, row, column, n, work, 3, false);
  const SInt32 opacity = IRIP::float_combine_opacity;
  for (int i = 0; i < count; ++i) {
    SInt32 v = 255 - static_cast<SInt32>(source[i] >> 24);
    const SInt32 s8 = static_cast<SInt32>(source[i] & 0xFF);
    SInt32 m = static_cast<SInt32>(work[i] >> 24);
    if (use_opacity) v = (opacity * v) >> 16;
    if (!use_opacity && v == 255) {
      m = s8;
    } else {
      // For v = 128, a is 16448, so a mask byte of 0 moving toward luminance 200 becomes 3305984
      // >> 15 = 100; v = 0 leaves it unchanged.
      const SInt32 a = (((v << 8) + v) >> 1) & 0x7FFF;
      m = m + ((a * (s8 - m) + 0x4000) >> 15);
    }
    work[i] = (work[i] & 0x00FFFFFF) | static_cast<UInt32>(m) << 24;
  }
  RIP_pb_put_mask(db, row, column, n, work, 3, false);
}

void output_image_hose_span(picture* destination, UInt32* source, int x, int y, int count, bool into_mask,
                            bool use_grain, bool use_opacity) {
  if (destination == nullptr || source == nullptr) return;
  if (y < 0 || y >= destination->height) return;
  // A span with x = -3 and count = 10 drops three source pixels and keeps seven, starting at
  // column 0.
  if (x < 0) {
    source -= x;
    count += x;
    x = 0;
  }
  if (x + count > destination->width) count = destination->width - x;
  // Tested after both clips, so a span wholly left or right of the picture ends here too.
  if (count < 1) return;
  grow(buf2, count);
  grow(buf3, count);

  // A turned dab over a selected mask paints the mask, by the same rule as a straight one.
  if (into_mask) {
    // When no mask qualifies, control falls through and the span is painted into the picture.
    if (user_mask* mask = hose_selected_mask()) {
      paint_hose_mask_row(mask, source, buf2.data(), y, x, count, use_grain, use_opacity);
      return;
    }
  }
  if (!destination->image.valid()) return;
  if (use_grain) tint_toward_brush(source, count);
  const SInt16 row = static_cast<SInt16>(y), column = static_cast<SInt16>(x), n = static_cast<SInt16>(count);
  RIP_pb_get(destination->image, row, column, n, buf2.data());
  if (hose_brush_state().mask_from_canvas && glbFunc.fdcGetPictureRow != nullptr)
    glbFunc.fdcGetPictureRow(destination, kCanvasUnderPicture, row, column, n, buf3.data());
  combine_hose_row(destination, buf2.data(), source, buf3.data(), count, use_opacity);
  RIP_pb_put(destination->image, row, column, n, buf2.data());
}
