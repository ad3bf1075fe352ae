#include "engine/picture/display/draw_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/scratch_tiles.h"
#include "engine/picture/display/tile_rasterizer.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/selection/shape_rendering.h"
#include "engine/picture/views/edit_area.h"

UInt32* span_buffer = nullptr;
SInt32 span_buffer_size = 0;
UInt8 span_buffer_memory_allocated = 0;

platform::Image dozov_CgImage;
int dozov_iCgImageValid = 0;
platform::Image dozov_CgImageCopy;
int dozov_iCgImageCopyValid = 0;
int dozov_gDrawPictureInProgress = 0;

UInt32 window_background_color = 0x00606060;

SInt32 ppof_pixel_cnt = 0;
SInt32 max_tr_pixmaps = 0;

namespace {

constexpr int kScratchPixels = 480;
constexpr UInt32 kShapeFill = 0x2;
constexpr UInt32 kShapeOutline = 0x4;

int width_of(const Rect& r) { return r.right - r.left; }
int height_of(const Rect& r) { return r.bottom - r.top; }

// Takes a window buffer of `pixels` words from the application; false (nothing changed) when refused.
bool allocate_span_buffer(SInt32 pixels) {
  const UInt64 bytes = UInt64{4} * static_cast<UInt64>(pixels);
  if (dozovAllocateMemoryFromApp == nullptr || bytes > 0x7FFFFFFF || !RIP_memory_prep(bytes)) return false;
  void* block = dozovAllocateMemoryFromApp(static_cast<SInt32>(bytes));
  if (block == nullptr) return false;
  span_buffer = static_cast<UInt32*>(block);
  span_buffer_size = pixels;
  span_buffer_memory_allocated = 1;
  return true;
}

// Takes a window buffer for a draw of w x h pixels: the whole view when it can be had, else as many whole
// rows as can be had (half the rows, then half again, down to one), so that the draw comes in bands; false
// when not even one row can be had.
bool allocate_window_buffer(int w, int h) {
  for (int rows = h; rows >= 1; rows /= 2)
    if (allocate_span_buffer(w * rows)) return true;
  return false;
}

// n words of `value` from `to`.
void fill_words(UInt32* to, size_t n, UInt32 value) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), v);
  }
#endif
  for (; i < n; ++i) to[i] = value;
}

// The background over the rows top .. bottom - 1 (buffer rows) from column left to right - 1.
void fill_block(UInt32* buffer, int row_length, int top, int bottom, int left, int right, UInt32 value) {
  if (left >= right) return;
  if (left == 0 && right == row_length) {
    fill_words(buffer + static_cast<size_t>(top) * row_length,
               static_cast<size_t>(bottom - top) * static_cast<size_t>(row_length), value);
    return;
  }
  for (int y = top; y < bottom; ++y)
    fill_words(buffer + static_cast<size_t>(y) * row_length + left, static_cast<size_t>(right - left), value);
}

// The whole-pixel move (dx, dy) from window to picture when the view neither zooms nor turns and moves by
// whole pixels: window pixel (h, v) then shows picture pixel (h + dx, v + dy), and the tiles drawn for W
// cover exactly the pixels of W whose picture pixel lies in the picture, each from one tile. False for any
// other view, and for one far enough out that a 16.16 coordinate of W's pixels could wrap.
bool whole_pixel_move(const CanvasTransforms& view, const Rect& W, SInt32& dx, SInt32& dy) {
  const COffsetAffine2D& to = view.window_to_picture;
  const COffsetAffine2D& back = view.picture_to_window;
  constexpr SInt64 kOne = 0x10000;
  constexpr SInt64 kFar = 16383;
  if (to.a != kOne || to.d != kOne || to.b != 0 || to.c != 0) return false;
  if (back.a != kOne || back.d != kOne || back.b != 0 || back.c != 0) return false;
  const SInt64 ox = SInt64{to.tx} - to.sx, oy = SInt64{to.ty} - to.sy;
  if ((ox & (kOne - 1)) != 0 || (oy & (kOne - 1)) != 0) return false;
  if (SInt64{back.tx} - back.sx != -ox || SInt64{back.ty} - back.sy != -oy) return false;
  if (ox / kOne > kFar || ox / kOne < -kFar || oy / kOne > kFar || oy / kOne < -kFar) return false;
  for (const SInt16 edge : {W.top, W.left, W.bottom, W.right})
    if (edge > kFar || edge < -kFar) return false;
  dx = static_cast<SInt32>(ox / kOne);
  dy = static_cast<SInt32>(oy / kOne);
  return true;
}

// The background under the window pixels of W that no tile of a source of width x height covers: all of
// them, unless the view moves by whole pixels, when only those beside the picture.
void fill_background(UInt32* buffer, const Rect& W, const CanvasTransforms& view, int height, int width) {
  const int w = width_of(W);
  const int h = height_of(W);
  const UInt32 value = window_background_color & kWindowColourBits;
  SInt32 dx, dy;
  if (!whole_pixel_move(view, W, dx, dy)) {
    fill_words(buffer, static_cast<size_t>(w) * static_cast<size_t>(h), value);
    return;
  }
  // The covered part in buffer rows and columns: window pixels whose picture pixel lies in the picture.
  const int top = std::clamp(-dy - W.top, 0, h), bottom = std::clamp(height - dy - W.top, top, h);
  const int left = std::clamp(-dx - W.left, 0, w), right = std::clamp(width - dx - W.left, left, w);
  if (top == bottom || left == right) {
    fill_words(buffer, static_cast<size_t>(w) * static_cast<size_t>(h), value);
    return;
  }
  fill_block(buffer, w, 0, top, 0, w, value);
  fill_block(buffer, w, top, bottom, 0, left, value);
  fill_block(buffer, w, top, bottom, right, w, value);
  fill_block(buffer, w, bottom, h, 0, w, value);
}

}  // namespace

float painting_progress() {
  const SInt64 total = SInt64{gnPasses} * gnLoops * gnSeeds;
  if (total == 0) return 0.0f;
  const SInt64 done = SInt64{gnPass} * gnLoops * gnSeeds + SInt64{gnLoop} * gnSeeds + gnSeed;
  const float progress = static_cast<float>(done) / static_cast<float>(total);
  return std::clamp(progress, 0.0f, 1.0f);
}

float shown_painting_progress() {
  const SInt64 steps = SInt64{gnLoops} * gnSeedsWalked;
  float p = 0.0f;
  if (gPassShare > 0.0 && steps > 0) {
    const double within =
        std::clamp(static_cast<double>(SInt64{gnLoop} * gnSeedsWalked + gnSeed) / static_cast<double>(steps), 0.0, 1.0);
    p = std::clamp(static_cast<float>(gPassesDone + gPassShare * within), 0.0f, 1.0f);
  } else {
    p = painting_progress();
  }
  // The strokes that cover bare paper after a pass count their own seeds: the value holds meanwhile.
  gShownProgress = std::max(gShownProgress, p);
  return gShownProgress;
}

bool draw_picture(const TnvlEditArea& area, Rect* rect) {
  canvas& c = *area.GetCanvas();
  const Rect& view = area.GetWindowRect();
  const Rect P = rect ? *rect : Rect{0, 0, c.height, c.width};

  Rect W;
  if (rect) {
    SInt32 corners[8];
    area.picture_rect_to_window_rect4(&P, corners);
    Rect bounds;
    Rect4Bounds(corners, &bounds);
    if (!SectRect(&bounds, &view, &W)) return false;
  } else {
    W = view;
  }
  const int w = width_of(W);
  const int h = height_of(W);
  if (w <= 0 || h <= 0) return false;

  // The finished painting is rendered straight into an image of its own, without the window buffer.
  if (dozov_DontUpdateApplication) {
    std::unique_ptr<platform::PixelBuffer> kept;
    try {
      kept = std::make_unique<platform::PixelBuffer>(w, h);
    } catch (const std::exception&) {
      return false;  // no memory for it: no image is kept
    }
    if (c.Image(kept->Row(0), W, area.GetTransforms(), false, &c)) return true;
    dozov_CgImageCopy = platform::Image(std::move(*kept));
    dozov_iCgImageCopyValid = 1;
    return false;
  }
  // A draw that no one is shown (the application takes no bands) is not made: only the progress it would
  // have carried goes to the progress callback.
  if (dozovUpdatePaintView == nullptr) {
    if (dozovSetProgress != nullptr) dozovSetProgress(shown_painting_progress());
    return false;
  }

  // The buffer is sized by the first draw; a later draw too wide for one of its rows gets a new one.
  if (!span_buffer_memory_allocated || span_buffer_size < w) {
    if (!allocate_window_buffer(w, h)) return false;
  }
  const int band_height = span_buffer_size >= w * h ? h : span_buffer_size / w;

  bool interrupted = false;
  for (int top = W.top; top < W.bottom; top += band_height) {
    const Rect band{static_cast<SInt16>(top), W.left, static_cast<SInt16>(std::min<int>(top + band_height, W.bottom)),
                    W.right};
    const int bh = height_of(band);
    if (c.Image(span_buffer, band, area.GetTransforms(), interrupted, &c)) interrupted = true;
    if (interrupted) continue;

    // The band goes as a view borrowed from the window buffer (valid until the next band is drawn into it
    // or the buffer is forgotten).
    dozov_CgImage = platform::Image::Borrowed(span_buffer, w, bh, 4 * w);
    dozov_iCgImageValid = 1;
    dozov_gDrawPictureInProgress = 1;
    dozovUpdatePaintView(dozov_CgImage,
                         PaintViewRect{static_cast<float>(band.left), static_cast<float>(band.top),
                                       static_cast<float>(w), static_cast<float>(bh)},
                         shown_painting_progress());
    dozov_gDrawPictureInProgress = 0;
  }
  return interrupted;
}

bool draw_picture(canvas* c, Rect* rect) {
  if (c == nullptr || c->GetEditArea() == nullptr) return false;
  return draw_picture(*c->GetEditArea(), rect);
}

bool Tinvolo_draw_picture(canvas* c, Rect* rect) { return draw_picture(c, rect); }

void inval_picture_rect(canvas*, Rect*) {}

bool canvas::Image(UInt32* buffer, const Rect& W, const CanvasTransforms& view, bool skip_background,
                   picture* source) {
  const int thread = omp_get_thread_num_t();
  if (ppof_buf == nullptr) return true;
  if (ppof_buf[thread] == nullptr || ppof_pixel_cnt < kScratchPixels) {
    if (!reallocate_ppof_buffer(kScratchPixels)) return true;
  }
  const int w = width_of(W);
  const int h = height_of(W);
  if (!skip_background) fill_background(buffer, W, view, source->height, source->width);

  Rect visible;
  view.window_rect_to_picture_rect(&W, &visible);
  const Rect whole{0, 0, source->height, source->width};
  if (!SectRect(&visible, &whole, &visible)) return skip_background;
  iterateOverTiles(buffer, W, view, source, false, false, false, visible.top / kTileSize, visible.left / kTileSize,
                   (visible.bottom - 1) / kTileSize + 1, (visible.right - 1) / kTileSize + 1, nullptr, nullptr,
                   visible, nullptr);

  CruiserIterator it(&source->children, true, true);
  while (cruiser* item = it.next_item()) {
    if (item->attributes & kCruiserHidden) continue;
    layer* as_layer = item->kind == kKindPixelLayer ? static_cast<layer*>(item) : nullptr;
    const bool keeps_cache = item->layer_mask_ptr != nullptr &&
                             ((item->kind != kKindPixelLayer && item->kind != kKindWaterColour) ||
                              (as_layer && as_layer->floating && as_layer->attached_picture));
    if (keeps_cache) {
      if (item->cache_dirty) item->cached_picture = item->CreateLMCache();
      continue;  // a cached picture would be drawn here; none is made in this engine
    }
    Rect area = item->bounds;
    if (as_layer && as_layer->digital_wet) {
      if (const Rect* wet = media_hook_wet_rect(as_layer->digital_wet)) UnionRect(&area, wet, &area);
    }
    Rect meet;
    if (!SectRect(&area, &visible, &meet)) continue;
    if (item->kind == kKindShape) {
      auto* s = static_cast<shape*>(item);
      Rect band = W;
      if (item->attributes & kShapeFill)
        screen_render_shape(s, view.picture_to_window, buffer, static_cast<SInt16>(w), static_cast<SInt16>(h), &band, false);
      if (item->attributes & kShapeOutline)
        screen_render_shape(s, view.picture_to_window, buffer, static_cast<SInt16>(w), static_cast<SInt16>(h), &band, true);
      continue;
    }
    if (item->kind == kKindGroup || item->kind == 6) continue;  // groups draw nothing; text is not shown
    auto* l = static_cast<layer*>(item);
    const UInt8 view_mask_flag = l->view_mask;
    l->view_mask = 0;
    float_combine_setup(l, false);
    l->view_mask = view_mask_flag;
    OffsetRect(&meet, static_cast<SInt16>(-l->offset_h), static_cast<SInt16>(-l->offset_v));
    iterateOverLayerTiles(buffer, W, view, item, meet.top / kTileSize, meet.left / kTileSize,
                          (meet.bottom - 1) / kTileSize + 1, (meet.right - 1) / kTileSize + 1, visible);
  }
  return skip_background;
}

void canvas::iterateOverTiles(UInt32* buffer, const Rect& W, const CanvasTransforms& view, picture* source, bool,
                              bool, bool, SInt32 first_row, SInt32 first_column, SInt32 end_row, SInt32 end_column,
                              void*, user_mask*, const Rect& visible, void*) {
  const bool hidden = (source->attributes & kCruiserHidden) != 0;
  const SInt16 mode = hidden ? kRasterizeTileCheckerboard : kRasterizeTileColours;
  SInt32 dx = 0, dy = 0;
  const bool moved = whole_pixel_move(view, W, dx, dy);
  for (SInt32 i = first_row; i < end_row; ++i) {
    for (SInt32 j = first_column; j < end_column; ++j) {
      const Rect tile = tile_area(i, j);
      Rect clip;
      if (!SectRect(&tile, &visible, &clip)) continue;
      const Rect local{static_cast<SInt16>(clip.top - tile.top), static_cast<SInt16>(clip.left - tile.left),
                       static_cast<SInt16>(std::min<int>(clip.bottom, source->height) - tile.top),
                       static_cast<SInt16>(std::min<int>(clip.right, source->width) - tile.left)};
      Rect draw;
      view.picture_rect_to_window_rect(&clip, &draw);
      InsetRect(&draw, -1, -1);
      if (!SectRect(&draw, &W, &draw)) continue;

      const UInt32* pixels = nullptr;
      ITile* shown = nullptr;
      if (!hidden) {
        ITile* t = RIP_load_tile(source->image, static_cast<SInt16>(j), static_cast<SInt16>(i), false, false);
        if (t == nullptr) {
          // The background was left out under the pixels this tile alone covers.
          if (moved) {
            Rect shown = clip;
            OffsetRect(&shown, static_cast<SInt16>(-dx), static_cast<SInt16>(-dy));
            if (SectRect(&shown, &W, &shown))
              fill_block(buffer, width_of(W), shown.top - W.top, shown.bottom - W.top, shown.left - W.left,
                         shown.right - W.left, window_background_color & kWindowColourBits);
          }
          continue;
        }
        // The tile stays out of reuse while it is read: composing its wet paint takes a scratch tile and
        // loads the wet plane's tile, either of which may otherwise take this one.
        shown = t;
        shown->Lock();
        if (source->digital_wet && source->wet_db.valid() &&
            DisplayWetData(source, t, static_cast<SInt16>(i), static_cast<SInt16>(j), &local, false))
          t = wet_tiles[omp_get_thread_num_t()];
        if (source->digital_wet && source->marker_db.valid() &&
            DisplayWetData(source, t, static_cast<SInt16>(i), static_cast<SInt16>(j), &local, true))
          t = marker_tiles[omp_get_thread_num_t()];
        pixels = t->GetData();
      }
      const Point corner{draw.top, draw.left};
      SInt32 start[2];
      view.window_point_to_picture_fixed(&corner, start);
      RasterizeTile(mode, view.window_to_picture, draw, start, pixels, tile, kTileSize, local, buffer, W, nullptr,
                    nullptr, nullptr, zoom);
      if (shown != nullptr) shown->Unlock();
    }
  }
}

void canvas::iterateOverLayerTiles(UInt32*, const Rect&, const CanvasTransforms&, cruiser*, SInt32, SInt32, SInt32,
                                   SInt32, const Rect&) {}

bool canvas::DisplayWetData(picture* source, ITile* tile, SInt16 row, SInt16 column, const Rect* local, bool marker) {
  if (wet_tiles == nullptr || marker_tiles == nullptr) return false;
  ITile*& scratch = (marker ? marker_tiles : wet_tiles)[omp_get_thread_num_t()];
  if (scratch == nullptr) scratch = RIP_grab_tile();
  if (scratch == nullptr) return false;
  IPictureDatabase* db = marker ? source->marker_db : source->wet_db;
  if (row >= db->GetYTiles() || column >= db->GetXTiles()) return false;
  if (db->RGetTileControl(row * db->GetXTiles() + column)->RIsConstant()) return false;
  ITile* wet = db->GetLoadTile(row, column, false, tile);
  if (wet == nullptr) return false;
  const UInt32* from = tile->GetData();
  UInt32* to = scratch->GetData();
  const UInt32* paint = wet->GetData();
  const int count = local->right - local->left;
  for (int y = local->top; y < local->bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * kTileSize + local->left;
    std::memcpy(to + at, from + at, static_cast<size_t>(count) * sizeof(UInt32));
    media_hook_apply_wet_paint(source->digital_wet, to + at, paint + at, count,
                               marker ? WetPaintRow::kMarker : WetPaintRow::kCanvas);
  }
  return true;
}

bool picture_init() {
  max_tr_pixmaps = omp_get_max_threads_t<SInt32>();
  // The brush classes' small blocks make room in the tile pool first.
  sm_memory_prep = &RIP_memory_prep;
  return true;
}

bool reallocate_ppof_buffer(int pixels) {
  if (ppof_buf == nullptr) return false;
  // The scratch of the first `threads` threads goes back.
  const auto dispose = [](SInt32 threads) {
    for (SInt32 t = 0; t < threads; ++t) {
      DisposePtr(reinterpret_cast<Ptr>(ppof_buf[t]));
      ppof_buf[t] = ppof_buf2[t] = ppof_buf3[t] = ppof_buf4[t] = nullptr;
    }
  };
  dispose(max_buffers);
  ppof_pixel_cnt = 0;
  if (pixels <= 0) return false;
  for (SInt32 t = 0; t < max_buffers; ++t) {
    auto* block = reinterpret_cast<UInt32*>(NewPtr(16 * pixels));
    if (block == nullptr) {
      dispose(t);
      return false;
    }
    ppof_buf[t] = block;
    ppof_buf2[t] = block + pixels;
    ppof_buf3[t] = block + 2 * pixels;
    ppof_buf4[t] = block + 3 * pixels;
  }
  ppof_pixel_cnt = pixels;
  return true;
}

UInt32* get_ppof_buf() { return ppof_buf ? ppof_buf[omp_get_thread_num_t()] : nullptr; }

SInt32 get_ppof_pixel_cnt() { return ppof_pixel_cnt; }
