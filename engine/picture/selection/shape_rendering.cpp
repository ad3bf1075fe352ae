/*
 * Prepares the layer that stands for a shape's fill or stroke, and invalidates a shape's area in
 * the window. tile_render_shape works in the layer's own coordinates: it fills the tiles under the
 * bounds, offers each covered part to render_shape, then resets the layer's selection fields.
 * render_shape draws nothing, so the tiles keep the plain fill.
 */
#include "engine/picture/selection/shape_rendering.h"

#include "engine/core/app_callbacks.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile.h"
#include "engine/picture/views/edit_area.h"

void* sr_linebuf = nullptr;

namespace {

constexpr SInt32 kLineBufferBytes = 8192;

// Floor and ceiling of a 16.16 value in whole pixels, kept in the 16-bit range of a Rect.
SInt16 floor_pixel(Fixed v) {
  const SInt32 p = v >> 16;
  return static_cast<SInt16>(p < -32768 ? -32768 : (p > 32767 ? 32767 : p));
}
SInt16 ceil_pixel(Fixed v) {
  // Adding 0xFFFF rounds any fraction up and leaves whole values alone: 1.5 gives 2, 1.0 gives 1.
  // The sum is taken in 64 bits because it could overflow 32 near the top of the range.
  const SInt64 p = (static_cast<SInt64>(v) + 0xFFFF) >> 16;
  return static_cast<SInt16>(p < -32768 ? -32768 : (p > 32767 ? 32767 : p));
}

}  // namespace

bool init_render_shape() {
  // Without an allocator the pointer stays null and the answer is false; a later call tries again.
  if (sr_linebuf == nullptr && dozovAllocateMemoryFromApp != nullptr)
    sr_linebuf = dozovAllocateMemoryFromApp(kLineBufferBytes);
  return sr_linebuf != nullptr;
}

void tile_render_shape(shape* s, layer* l, bool stroke) {
  if (s == nullptr || l == nullptr) return;
  Rect r = l->bounds;
  OffsetRect(&r, static_cast<SInt16>(-l->offset_h), static_cast<SInt16>(-l->offset_v));
  // The top byte is the mask, forced to 255 whatever the shape's colour holds there: 0x00123456
  // becomes 0xFF123456.
  const UInt32 colour = ((stroke ? s->stroke_colour : s->fill_colour) & 0x00FFFFFFu) | 0xFF000000u;

  // An empty area has no tiles under it.
  if (r.bottom > r.top && r.right > r.left) {
    // The bottom and right edges are exclusive, hence the - 1: an area ending exactly on a tile
    // border does not load the next tile.
    for (int i = r.top / kTileSize; i <= (r.bottom - 1) / kTileSize; ++i) {
      for (int j = r.left / kTileSize; j <= (r.right - 1) / kTileSize; ++j) {
        ITile* tile = RIP_load_tile(l->image, static_cast<SInt16>(j), static_cast<SInt16>(i), true, false);
        if (tile == nullptr) return;
        UInt32* pixels = tile->GetData();
        // The whole tile is filled, including pixels outside r.
        for (int k = 0; k < kTileWords; ++k) pixels[k] = colour;
        Rect tile_rect{static_cast<SInt16>(i * kTileSize), static_cast<SInt16>(j * kTileSize),
                       static_cast<SInt16>((i + 1) * kTileSize), static_cast<SInt16>((j + 1) * kTileSize)};
        Rect part;
        if (SectRect(&r, &tile_rect, &part))
          render_shape(s, &part, 0, pixels, kTileSize, kTileSize, &tile_rect, stroke, false, false);
      }
    }
  }

  l->masked = 1;
  l->selected = 0;
  l->name = s->name;
  l->opacity = stroke ? s->stroke_opacity : s->fill_opacity;
  l->feather = 0;
  l->selection_active = 0;
  l->frisket_flag0 = 0;  // marquee shown
  l->invert_mask = 0;
  l->inverted = 0;
  l->positional = 0;
  l->mask_selection = 0;
  l->marquee_rect = r;
}

void render_shape(shape*, Rect*, SInt16, UInt32*, SInt16, SInt16, Rect*, bool, bool, bool) {}

void screen_render_shape(shape*, const COffsetAffine2D&, UInt32*, SInt16, SInt16, Rect*, bool) {}

void inval_shape_with_wings(shape* s) {
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (s == nullptr || area == nullptr) return;
  s->SetCacheDirty(true);
  // wing_bounds runs left, top, right, bottom, while Rect starts with top, hence the swapped
  // indices. Rounding outwards keeps partly covered pixels inside.
  Rect wings{floor_pixel(s->wing_bounds[1]), floor_pixel(s->wing_bounds[0]), ceil_pixel(s->wing_bounds[3]),
             ceil_pixel(s->wing_bounds[2])};
  Rect window;
  area->screen_bounding_rect(&wings, &window);
  // A negative inset grows the rectangle: 10 to 20 becomes 6 to 24. It is applied after the
  // conversion, so the margin is 4 window pixels at any zoom.
  InsetRect(&window, -4, -4);
  area->InvalidateWindow(window);
}
