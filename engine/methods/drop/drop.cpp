#include "engine/methods/drop/drop.h"

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/brush/walk/tile_workers.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/picture/raster/colour_mixing.h"

#include <algorithm>

namespace {

// The stroke direction before the stroke has one: 100.0 radians.
constexpr SInt32 kNoDirection = 0x640000;
// Layer type 5 of the host's row reader: the canvas's pixels under the picture.
constexpr PictureLayerType kCanvasUnderPicture = static_cast<PictureLayerType>(5);

// The brush state of the dab being painted (the store's argument), read by the row and span procedures.
const BrushStateRec* dab_state = &BSR;

bool grain_code(SInt16 code) { return code == kPenGrainDrop || code == kPenHardGrainDrop; }
bool soft_code(SInt16 code) { return code == kPenDrop || code == kPenGrainDrop; }

// The largest weight a pixel can have under the code and mask mode.
double weight_divisor(SInt16 code, SInt16 mask_mode) {
  if (grain_code(code)) return mask_mode == 1 ? 65025.0 : 64770.0;
  return mask_mode == 1 ? 65280.0 : 65025.0;
}

// The weight of a pixel with dab byte h, grain byte g and mask byte k, or -1 when the mask skips it.
SInt32 drop_weight(bool grain, SInt16 mask_mode, SInt32 h, SInt32 g, SInt32 k) {
  if (mask_mode == 1) return grain ? h * g : h * 256;
  if (mask_mode == 2) {
    if (k == 0) return -1;
    return grain ? (h * g * k) >> 8 : h * k;
  }
  if (k == 255) return -1;
  return grain ? (h * g * (255 - k)) >> 8 : h * (255 - k);
}

// The drop contexts: the per-thread array, or one local record when the store contexts were not made.
struct Contexts {
  DropContext* first;
  int count;
};

Contexts drop_contexts(DropContext& local) {
  if (dropcontext_array != nullptr) return {dropcontext_array, omp_get_max_threads_t<int>()};
  return {&local, 1};
}

// Steps 1 to 10 shared by both stores: answers false when the dab changes nothing.
bool prepare_drop(pen_header* pen, Point point, picture* target, BrushStateRec* state, Contexts contexts,
                  SInt16 touch_flags, Rect& clip) {
  dab_state = state;
  for (int t = 0; t < contexts.count; ++t) {
    contexts.first[t] = DropContext{};
    contexts.first[t].targetPicture = target;
    contexts.first[t].maskMode = state->mask_mode;
  }
  const SInt32 direction = get_stroke_direction();
  if (direction == kNoDirection) return false;
  update_clone_offsets(point, false);
  update_grain_offsets();
  Rect r;
  get_pen_rect(pen, point, &r);
  SInt16 height = 0, width = 0;
  if (glbFunc.fdcGetPictureSize == nullptr || glbFunc.fdcGetPictureSize(target, &height, &width) != 0) return false;
  if (r.top >= height || r.bottom < 0 || r.left >= width || r.right < 0) return false;
  // The first pass keeps one line per clipped pen row in the brush buffer: a dab that does not fit it
  // (or that needs mask rows without a mask buffer) is not painted.
  const SInt32 rows = std::min<SInt32>(r.bottom, height) - std::max<SInt32>(r.top, 0);
  const SInt32 columns = std::min<SInt32>(r.right, width) - std::max<SInt32>(r.left, 0);
  for (int t = 0; t < contexts.count; ++t) {
    DropContext& c = contexts.first[t];
    SInt16 buffer_height = 0, buffer_width = 0, stride = 0;
    get_brush_buffers(&c.buffer, &buffer_height, &buffer_width, &c.maskBuffer, &stride, static_cast<SInt16>(t));
    if (c.buffer == nullptr) return false;
    if (static_cast<SInt64>(rows) * columns > static_cast<SInt64>(buffer_height) * buffer_width) return false;
    if (c.maskBuffer == nullptr && (state->mask_from_canvas || state->mask_mode != 1)) return false;
    if (c.maskBuffer != nullptr && columns > 4 * static_cast<SInt32>(buffer_width) + 2) return false;
  }
  if (state->clone_sample && glbFunc.clone_screen_update != nullptr) glbFunc.clone_screen_update(point);
  const double radius = get_brush_radius();
  const double s = FracSin(direction) >> 14, c = FracCos(direction) >> 14;
  const SInt16 code = bdef.pen_type;
  for (int t = 0; t < contexts.count; ++t) {
    DropContext& ctx = contexts.first[t];
    const double divisor = weight_divisor(code, ctx.maskMode);
    const double amount = static_cast<SInt32>(state->grain * radius / 65536.0);
    ctx.dispY = static_cast<SInt32>(static_cast<SInt32>(amount * s / 65536.0) / divisor * 65536.0);
    ctx.dispX = static_cast<SInt32>(static_cast<SInt32>(amount * c / 65536.0) / divisor * 65536.0);
  }
  if (glbFunc.fdcTouchCanvas != nullptr) glbFunc.fdcTouchCanvas();
  if (glbFunc.fdcTouchRect != nullptr) glbFunc.fdcTouchRect(&r, target, touch_flags);
  clip = Rect{0, 0, height, width};
  return true;
}

// Row set-up shared by the passes: the row, its 16.16 form and its line of the buffer.
void start_row(SInt16 j, DropContext* c) {
  c->row = static_cast<SInt16>(j + c->origin.v);
  c->row16 = static_cast<SInt32>(c->row) * 65536 + (soft_code(bdef.pen_type) ? 0x8000 : 0);
  c->rowPixels = c->buffer + static_cast<ptrdiff_t>(c->width) * (j - c->penRect.top);
}

// Reads the canvas pixels under this row of the clipped pen into the mask buffer, as the mask row.
void read_mask_row(DropContext* c) {
  if (glbFunc.fdcGetPictureRow != nullptr)
    glbFunc.fdcGetPictureRow(c->targetPicture, kCanvasUnderPicture, c->row,
                             static_cast<SInt16>(c->origin.h + c->penRect.left), static_cast<SInt16>(c->width),
                             c->maskBuffer);
  c->maskPixels = c->maskBuffer;
}

void write_row(PictureLayerType plane, SInt16 n, SInt16 b, const DropContext* c) {
  if (glbFunc.fdcPutPictureRow != nullptr)
    glbFunc.fdcPutPictureRow(c->targetPicture, plane, c->row, static_cast<SInt16>(c->origin.h + b), n,
                             c->rowPixels + (b - c->penRect.left));
}

}  // namespace

void drop_rectproc(Rect*, Rect* pen_rect, Point origin, SInt16, SInt16, void* context) {
  auto* c = static_cast<DropContext*>(context);
  c->penRect = *pen_rect;
  c->origin = origin;
  c->width = static_cast<UInt16>(pen_rect->right - pen_rect->left);
}

void drop_rowproc(SInt16 j, void* context) {
  auto* c = static_cast<DropContext*>(context);
  start_row(j, c);
  if (dab_state->mask_from_canvas) read_mask_row(c);
  else c->maskPixels = c->rowPixels;
}

void drop_rowproc2(SInt16 j, void* context) { start_row(j, static_cast<DropContext*>(context)); }

void drop_depth_rowproc(SInt16 j, void* context) {
  auto* c = static_cast<DropContext*>(context);
  start_row(j, c);
  // In mode 1 the mask bytes weigh nothing; the row itself stands in so that no read goes astray.
  if (c->maskMode != 1) read_mask_row(c);
  else c->maskPixels = c->rowPixels;
}

void drop_spanproc(UInt8* m, SInt16 n, SInt16 b, SInt16, void* context) {
  auto* c = static_cast<DropContext*>(context);
  const SInt16 code = bdef.pen_type;
  const bool grain = grain_code(code), soft = soft_code(code);
  const SInt16 x = static_cast<SInt16>(c->origin.h + b);
  SInt32 x16 = static_cast<SInt32>(x) * 65536 + (soft ? 0x8000 : 0);
  UInt32* dst = c->rowPixels + (b - c->penRect.left);
  const UInt32* msk = c->maskPixels + (b - c->penRect.left);
  const UInt8* g = grain ? brush_get_grain(x, c->row, n) : nullptr;
  if (glbFunc.fdcGetPictureRow != nullptr) glbFunc.fdcGetPictureRow(c->targetPicture, kPlaneImage, c->row, x, n, dst);
  const UInt32 opacity = static_cast<UInt16>(grain ? dab_state->opacity_x258 : dab_state->opacity_x257);
  for (SInt32 i = 0; i < n; ++i, x16 += 0x10000) {
    const SInt32 h = m[i];
    if (h == 0) continue;
    const SInt32 w = drop_weight(grain, c->maskMode, h, grain ? g[i] : 0, static_cast<SInt32>(msk[i] >> 24));
    if (w < 0) continue;
    const SInt32 xs = x16 - static_cast<SInt32>(static_cast<double>(w) * c->dispX / 65536.0);
    const SInt32 ys = c->row16 - static_cast<SInt32>(static_cast<double>(w) * c->dispY / 65536.0);
    UInt32 p = dst[i];
    if (soft) {
      if (glbFunc.fdcGetPicturePixelInterp != nullptr)
        glbFunc.fdcGetPicturePixelInterp(c->targetPicture, kPlaneImage, &p, xs, ys);
    } else if (glbFunc.fdcGetPicturePixel != nullptr) {
      glbFunc.fdcGetPicturePixel(c->targetPicture, kPlaneImage, &p, static_cast<SInt16>((xs + 0x8000) >> 16),
                                 static_cast<SInt16>((ys + 0x8000) >> 16));
    }
    if (opacity != 0) {
      const UInt16 t = static_cast<UInt16>(grain ? (opacity * static_cast<UInt32>(w)) >> 8 : opacity * h);
      p = (p & 0xFF000000) | mix_colors(p, dab_state->cur_color, t);
    }
    dst[i] = (dst[i] & ~c->channelMask) | (p & c->channelMask);
  }
}

void drop_storespan(UInt8*, SInt16 n, SInt16 b, SInt16, void* context) {
  write_row(kPlaneImage, n, b, static_cast<DropContext*>(context));
}

void drop_depth_storespan(UInt8*, SInt16 n, SInt16 b, SInt16, void* context) {
  write_row(kPlaneDepth, n, b, static_cast<DropContext*>(context));
}

void drop_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  DropContext local{};
  const Contexts contexts = drop_contexts(local);
  Rect clip;
  if (!prepare_drop(pen, point, target, state, contexts, 0, clip)) return;
  for (int t = 0; t < contexts.count; ++t) contexts.first[t].channelMask = state->into_layer ? 0xFFFFFFFF : 0x00FFFFFF;
  for_all_pen_spans(pen, point, clip, contexts.first, drop_rectproc, drop_rowproc, drop_spanproc, drop_getdataproc);
  for_all_pen_spans(pen, point, clip, contexts.first, drop_rectproc, drop_rowproc2, drop_storespan, drop_getdataproc);
}

void drop_depth_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  DropContext local{};
  const Contexts contexts = drop_contexts(local);
  Rect clip;
  if (!prepare_drop(pen, point, target, state, contexts, 4, clip)) return;
  for_all_pen_spans(pen, point, clip, contexts.first, drop_rectproc, drop_depth_rowproc, drop_depth_spanproc,
                    drop_getdataproc);
  for_all_pen_spans(pen, point, clip, contexts.first, drop_rectproc, drop_rowproc2, drop_depth_storespan,
                    drop_getdataproc);
}

void drop_clone_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
