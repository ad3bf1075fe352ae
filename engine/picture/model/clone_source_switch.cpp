// The embedded clone source: a hidden layer of the canvas holding the picture the cloning brushes copy
// from, and the canvas built from that layer which the brushes read.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/core/painting_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"

namespace {

constexpr SInt16 kUpdateCloneSource = 471;

// The clone-source layers of the canvas's layer tree, in walk order.
std::vector<layer*> clone_source_layers(canvas& c) {
  std::vector<layer*> found;
  CruiserIterator walk(&c.children, false, true);
  while (cruiser* item = walk.next_item())
    if (item->attributes & kCruiserCloneSource)
      if (auto* l = dynamic_cast<layer*>(item)) found.push_back(l);
  return found;
}

// The overlap of a layer's planes with the canvas along one axis: where it lands on the canvas, where it
// starts in the layer and how long it is (0 or less: none).
struct Span {
  int to;
  int from;
  int length;
};

// A stop asked for, by the user or by an alert raised while a painting runs: the row loops of the clone
// source's set-up end at the next row.
bool stop_asked() { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; }

Span overlap(int offset, int layer_size, int canvas_size) {
  const int to = std::max(offset, 0);
  const int from = std::max(-offset, 0);
  return Span{to, from, std::min({canvas_size, layer_size - from, canvas_size - to})};
}

}  // namespace

void canvas::EmbedCloneSourceFromCanvas(canvas& source) {
  if (source.width <= 0 || source.height <= 0 || !source.image.valid()) return;

  // A clone-source layer kept before is replaced, not left behind to be found first.
  for (layer* old : clone_source_layers(*this)) {
    kill_floater(old);
    if (main_drawing_picture == old) clear_drawing_buffer();
    if (current_floater == old) set_floating_picture(this, nullptr);
    remqueue(&old->link);
    old->link.next = old->link.prev = nullptr;
    dispose_picture_scrap(old);
  }

  layer* l = create_floater(this, 0, 0, source.width, source.height, false, false, paper_color, false, false, true);
  if (l == nullptr) return;
  l->attributes |= kCruiserCloneSource | kCruiserHidden;
  flo_reset(true);

  std::vector<UInt32> row(static_cast<size_t>(source.width));
  for (SInt16 y = 0; y < source.height && !stop_asked(); ++y) {
    pb_get_composited(&source, y, 0, source.width, row.data(), false, false, true);
    for (UInt32& pixel : row) pixel &= 0x00FFFFFFu;
    RIP_pb_put(l->image, static_cast<SInt16>(l->origin_v + y), l->origin_h, source.width, row.data());
  }

  // Centred on this canvas.
  const float s = std::min({1.0f, static_cast<float>(width) / static_cast<float>(source.width),
                            static_cast<float>(height) / static_cast<float>(source.height)});
  const auto dx = static_cast<SInt16>((static_cast<float>(width) / s - static_cast<float>(source.width)) / 2.0f);
  const auto dy = static_cast<SInt16>((static_cast<float>(height) / s - static_cast<float>(source.height)) / 2.0f);
  l->offset_h = static_cast<SInt16>(l->offset_h + dx);
  l->bounds.left = static_cast<SInt16>(l->bounds.left + dx);
  l->bounds.right = static_cast<SInt16>(l->bounds.right + dx);
  l->offset_v = static_cast<SInt16>(l->offset_v + dy);
  l->bounds.top = static_cast<SInt16>(l->bounds.top + dy);
  l->bounds.bottom = static_cast<SInt16>(l->bounds.bottom + dy);

  InvalidateEmbeddedCloneSource();
  painting_hook_update_to_current_style();
  update_void_dispatcher(kUpdateCloneSource, false);
}

void canvas::EmbedCloneSourceFromSelf() {
  drop_all(this, true);
  if (digital_wet != nullptr) media_hook_dry_wet_paint(this);
  EmbedCloneSourceFromCanvas(*this);

  // The canvas is cleared to its paper colour over its whole area, whatever the selection.
  const UInt32 colour = BSR.cur_color;
  const SInt16 source = fill_with;
  const double opacity = fill_opacity;
  BSR.cur_color = paper_color;
  fill_with = 0;
  fill_opacity = 1.0;
  selection_active = 0;
  if (this == canvas::main_buffer && GetEditArea() != nullptr) {
    do_fill(0, 1.0, false);
  } else {
    Rect all{0, 0, height, width};
    fill_picture_rect(this, &all, paper_color, false, false);
  }
  BSR.cur_color = colour;
  fill_with = source;
  fill_opacity = opacity;
  changes = true;
}

void canvas::UpdateEmbeddedCloneSource() {
  clone_source_invalid = 0;
  const std::vector<layer*> layers_found = clone_source_layers(*this);
  if (layers_found.empty() || !layers_found.front()->image.valid()) {
    SwitchCloneSource(false);
    DeleteEmbeddedCloneSource();
    update_void_dispatcher(kUpdateCloneSource, false);
    return;
  }
  layer* l = layers_found.front();
  const Span across = overlap(l->offset_h, l->width, width);
  const Span down = overlap(l->offset_v, l->height, height);

  std::vector<UInt32> paper(static_cast<size_t>(width), paper_color);
  if (embedded_clone_source != nullptr &&
      (embedded_clone_source->width != width || embedded_clone_source->height != height))
    DeleteEmbeddedCloneSource();

  canvas* clone = embedded_clone_source;
  if (clone == nullptr) {
    // Made without touching the name of the picture being painted.
    clone = make_picture_givendb(height, width, TKdStringUTF8(""), picture_database(), paper_color, true);
    if (clone == nullptr) return;
    clone->attributes |= kCruiserCloneSource;
    auto* window = new (std::nothrow) TnvlMacDocWindow(*clone, false);
    if (window == nullptr) {
      dispose_picture(clone);
      return;
    }
    window->GetEditArea()->set_view_transform();
    embedded_clone_source = clone;
  } else {
    const int below = across.length > 0 && down.length > 0 ? down.to + down.length : 0;
    const int above = across.length > 0 && down.length > 0 ? down.to : height;
    for (int y = 0; y < above && !stop_asked(); ++y)
      RIP_pb_put(clone->image, static_cast<SInt16>(y), 0, width, paper.data());
    for (int y = std::max(below, above); y < height && !stop_asked(); ++y)
      RIP_pb_put(clone->image, static_cast<SInt16>(y), 0, width, paper.data());
  }
  clone->paper_color = paper_color;

  // Rows of the layer where it lies over the canvas; a layer off the canvas copies nothing.
  if (across.length > 0 && down.length > 0) {
    std::vector<UInt32> row(paper);
    UInt32* span = row.data() + across.to;
    const UInt32 opaque_paper = paper_color;
    for (int j = 0; j < down.length && !stop_asked(); ++j) {
      RIP_pb_get(l->image, static_cast<SInt16>(down.from + j), static_cast<SInt16>(across.from),
                 static_cast<SInt16>(across.length), span);
      for (int i = 0; i < across.length; ++i) {
        const UInt32 pixel = span[i] == 0xFF000000u ? opaque_paper : span[i];
        span[i] = pixel | 0xFF000000u;
      }
      RIP_pb_put(clone->image, static_cast<SInt16>(down.to + j), 0, width, row.data());
    }
  }

  clone_source = clone;
  // Cut short by a stop: made again in full when next asked for.
  if (stop_asked()) InvalidateEmbeddedCloneSource();
  set_clone_src_cp_to_corners();
  update_void_dispatcher(kUpdateCloneSource, false);
}

void canvas::SwitchCloneSource(bool on) {
  update_void_dispatcher(kUpdateCloneSource, false);
  if (on) {
    if (embedded_clone_source == nullptr || IsEmbeddedCloneSourceInvalid()) UpdateEmbeddedCloneSource();
    if (embedded_clone_source != nullptr) {
      clone_source = embedded_clone_source;
      set_clone_src_cp_to_corners();
      return;
    }
    if (clone_source == nullptr)
      if (picture* pattern = GetCurrentPatternFromLibrary()) set_clone_to_pattern(pattern);
    return;
  }
  if (embedded_clone_source != nullptr && embedded_clone_source == clone_source) {
    clone_source = nullptr;
    if (picture* pattern = GetCurrentPatternFromLibrary()) set_clone_to_pattern(pattern);
  }
}
