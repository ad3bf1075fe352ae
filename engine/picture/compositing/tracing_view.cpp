/*
 * Blends two to five tiles into a view buffer by sampling words and mixing their four bytes in
 * parallel with integer arithmetic. The exported procedures gather their tiles into an array and
 * pass it to one template, whose parameter sets how many tiles are read and how they are mixed.
 * The transfer tables are separate: three of their pointers stay null until the setup function has
 * run.
 */
#include "engine/picture/compositing/tracing_view.h"

#include "engine/picture/tiles/tile.h"

namespace RIP {
UInt8 transfer_table_red[1024] = {};
UInt8* transfer_table_green = nullptr;
UInt8* transfer_table_blue = nullptr;
UInt8* transfer_table_alpha = nullptr;
}  // namespace RIP

bool RIP_setup_transfer_tables() {
  RIP::transfer_table_green = RIP::transfer_table_red + 256;
  RIP::transfer_table_blue = RIP::transfer_table_red + 512;
  RIP::transfer_table_alpha = RIP::transfer_table_red + 768;
  return true;
}

namespace {

// The mask clears the bit each byte receives from its upper neighbour in the shift. Every byte
// ends at 127 or less.
inline UInt32 half(UInt32 w) { return (w >> 1) & 0x7F7F7F7Fu; }

// Byte-wise sum of two words, each byte saturating at 255, so no carry reaches the next channel.
inline UInt32 add_saturated(UInt32 x, UInt32 y) {
  // Adding only the low seven bits keeps carries inside each byte; the top bits are then added by
  // exclusive or.
  const UInt32 sum = ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
  // A byte overflowed if both top bits were set, or if one was and the sum's is clear. For 200 +
  // 100 the sum byte is 44, its flag becomes 1, and 1 * 0xFF forces it to 255.
  const UInt32 overflow = ((x & y) | ((x | y) & ~sum)) & 0x80808080u;
  return sum | (overflow >> 7) * 0xFFu;
}

// Answers 0 on early exits too, so callers cannot tell whether anything was drawn.
template <int N>
SInt32 blend(ITile* const (&tiles)[5], UInt32* view, SInt16 source_step, SInt16 view_stride, SInt16 reduction,
             const Rect* area) {
  if (!view || !area || reduction <= 0) return 0;
  const int f = reduction;
  // Division drops a partial last step: 100 words at reduction 8 give 12 columns.
  const int rows = (area->bottom - area->top) / f;
  const int columns = (area->right - area->left) / f;
  if (rows <= 0 || columns <= 0) return 0;
  const UInt32* src[N];
  for (int i = 0; i < N; ++i) {
    if (!tiles[i] || !tiles[i]->GetData()) return 0;
    src[i] = tiles[i]->GetData() + area->top * kTileSize + area->left;
  }
  UInt32* out_row = view + (area->top / f) * view_stride + area->left / f;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int k = c * f;
      UInt32 word;
      if constexpr (N == 2) {
        // Two halves reach at most 254, so a plain sum cannot carry.
        word = half(src[0][k]) + half(src[1][k]);
      } else {
        word = half(src[0][k]);
        for (int i = 1; i < N; ++i) word = add_saturated(word, src[i][k]);
      }
      out_row[c] = word;
    }
    // The step is not scaled by the reduction here, so the caller's source_step must already cover
    // the skipped rows.
    for (int i = 0; i < N; ++i) src[i] += source_step;
    out_row += view_stride;
  }
  return 0;
}

}  // namespace

SInt32 tile_to_view_tracing(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                            SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area) {
  ITile* const tiles[5] = {t0, t1, t2, t3, t4};
  // Only t0 and t1 are checked and read; the others may be null.
  return blend<2>(tiles, view, source_step, view_stride, reduction, area);
}

SInt32 tile_to_view_tracing3(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area) {
  ITile* const tiles[5] = {t0, t1, t2, t3, t4};
  return blend<3>(tiles, view, source_step, view_stride, reduction, area);
}

SInt32 tile_to_view_tracing4(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area) {
  ITile* const tiles[5] = {t0, t1, t2, t3, t4};
  return blend<4>(tiles, view, source_step, view_stride, reduction, area);
}

SInt32 tile_to_view_tracing5(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area) {
  ITile* const tiles[5] = {t0, t1, t2, t3, t4};
  return blend<5>(tiles, view, source_step, view_stride, reduction, area);
}
