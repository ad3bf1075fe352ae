// The marquee edge pool, the marching-squares trace of the selection outline and its invalidation.
#include "engine/picture/selection/marquee.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/views/edit_area.h"

// Goes back to 0 when a trace runs to its end or inval_marquee_bits is called; a trace that fails
// part way leaves it alone.
UInt8 gMarqueeRendered = 0;

namespace {

constexpr SInt32 kHalf = 0x8000;

// Tells a zeroed list head from an initialised empty one. A zeroed head must go through initqueue
// before its links are followed.
bool never_initialised(const queue* list) { return list->next == nullptr && list->prev == nullptr; }

void unlink(queue* element) {
  remqueue(element);
  // Linking the element to itself lets free_edge_chunk call remqueue on it later without touching
  // any other list.
  element->next = element->prev = element;
}

// The cast relies on the link being the first member of edge.
edge* first_edge(queue* list) { return emptyqueue(list) ? nullptr : reinterpret_cast<edge*>(list->next); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Edge pool

void init_edges(canvas* c) {
  if (c == nullptr) return;
  initqueue(&c->edge_chunks);
  initqueue(&c->free_edges);
}

void cleanup_edges(canvas* c) {
  // Chunks go even while their edges are in use; free_edge_chunk takes those edges out of whatever
  // list holds them, so an outline built from them ends up empty.
  if (c == nullptr || c->edge_chunks.next == nullptr) return;
  while (!emptyqueue(&c->edge_chunks)) free_edge_chunk(reinterpret_cast<edge_chunk*>(c->edge_chunks.next));
}

void alloc_edge_chunk() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  if (c->edge_chunks.next == nullptr) init_edges(c);
  RIP_memory_prep(sizeof(edge_chunk));
  Ptr block = NewPtr(static_cast<SInt32>(sizeof(edge_chunk)));
  // Failure is not reported; new_edge notices it by finding the free list still empty.
  if (block == nullptr) return;
  edge_chunk* chunk = reinterpret_cast<edge_chunk*>(block);
  chunk->in_use = 0;
  insqueue(c->edge_chunks.prev, &chunk->link);
  for (edge& e : chunk->edges) {
    e.chunk = chunk;
    insqueue(c->free_edges.prev, &e.link);
  }
}

edge* new_edge() {
  canvas* c = canvas::main_buffer;
  auto free_list_empty = [c] { return c == nullptr || c->free_edges.next == nullptr || emptyqueue(&c->free_edges); };
  if (free_list_empty()) alloc_edge_chunk();
  // Still empty after the allocation means memory is short. The whole pool is then released, which
  // also discards the part of the outline traced so far.
  if (free_list_empty()) {
    cleanup_edges(c);
    stop_alert(11);
    return nullptr;
  }
  edge* e = first_edge(&c->free_edges);
  unlink(&e->link);
  ++e->chunk->in_use;
  return e;
}

// The edge must already be unlinked from its marquee list, because insqueue overwrites its links.
void free_edge(edge* e) {
  if (e == nullptr) return;
  edge_chunk* chunk = e->chunk;
  --chunk->in_use;
  canvas* c = canvas::main_buffer;
  if (c && c->free_edges.next) insqueue(c->free_edges.prev, &e->link);
  // Once its last used edge comes back, the chunk is freed and its edges leave the free list with
  // it, so e is no longer valid after this call.
  if (chunk->in_use == 0) free_edge_chunk(chunk);
}

void free_edge_chunk(edge_chunk* chunk) {
  if (chunk == nullptr) return;
  remqueue(&chunk->link);
  for (edge& e : chunk->edges) remqueue(&e.link);
  DisposePtr(reinterpret_cast<Ptr>(chunk));
}

// ---------------------------------------------------------------------------------------------------------
// Marquee lists

void invalidate_marquee(Rect*, queue* edges) {
  // The rectangle is ignored: the whole outline is freed, whatever area changed.
  if (edges == nullptr) return;
  if (never_initialised(edges)) {
    initqueue(edges);
    return;
  }
  while (edge* e = first_edge(edges)) {
    unlink(&e->link);
    free_edge(e);
  }
}

void inval_marquee_bits() { gMarqueeRendered = 0; }

bool add_edge(const SInt32* p0, const SInt32* p1, queue* edges) {
  if (!emptyqueue(edges) && p0[1] == p1[1]) {
    // Only the last edge is looked at, so callers must pass horizontal edges from left to right.
    // On one line, 4.0 to 5.0 followed by 5.0 to 6.0 becomes a single edge from 4.0 to 6.0.
    edge* last = reinterpret_cast<edge*>(edges->prev);
    // A horizontal edge that continues the last one on the same line lengthens it.
    if (last->y0 == last->y1 && last->x1 == p0[0] && last->y1 == p0[1]) {
      last->x1 = p1[0];
      return true;
    }
  }
  edge* e = new_edge();
  if (e == nullptr) return false;
  e->x0 = p0[0];
  e->y0 = p0[1];
  e->x1 = p1[0];
  e->y1 = p1[1];
  insqueue(edges->prev, &e->link);
  return true;
}

bool do_sel_edges(SInt16 code, SInt32 x, SInt32 y, SInt16, SInt16, SInt16, SInt16, queue* edges) {
  const SInt32 V[2] = {x, y};
  const SInt32 T[2] = {x, y - kHalf};
  const SInt32 B[2] = {x, y + kHalf};
  const SInt32 L[2] = {x - kHalf, y};
  const SInt32 R[2] = {x + kHalf, y};
  // A code and its complement (15 - code) share a case, since swapping inside and outside leaves
  // the boundary in place. Codes 6 and 9, with selected pixels on a diagonal, give two full
  // crossing lines. False means an edge could not be allocated.
  switch (code) {
    case 1:
    case 14:
      return add_edge(V, R, edges) && add_edge(V, B, edges);
    case 2:
    case 13:
      return add_edge(L, V, edges) && add_edge(V, B, edges);
    case 3:
    case 12:
      return add_edge(L, R, edges);
    case 4:
    case 11:
      return add_edge(T, V, edges) && add_edge(V, R, edges);
    case 5:
    case 10:
      return add_edge(T, B, edges);
    case 6:
    case 9:
      return add_edge(T, B, edges) && add_edge(L, R, edges);
    case 7:
    case 8:
      return add_edge(T, V, edges) && add_edge(L, V, edges);
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Tracing

Rect trace_marquee(const picture_database& plane, Rect* r, queue* edges) {
  // New edges are appended, so callers must empty the list first. The edges follow the threshold
  // of 128 but the returned rectangle covers every pixel whose mask is not 255: an area masked at
  // 200 throughout yields a rectangle and no edges.
  const Rect none{0, 0, 0, 0};
  if (never_initialised(edges)) initqueue(edges);
  const int top = r->top, left = r->left, bottom = r->bottom, right = r->right;
  const int width = right - left;
  if (width <= 0 || bottom <= top) return none;

  Ptr above_block = NewPtr(static_cast<SInt32>(width * sizeof(UInt32)));
  Ptr below_block = above_block ? NewPtr(static_cast<SInt32>(width * sizeof(UInt32))) : nullptr;
  if (below_block == nullptr) {
    DisposePtr(above_block);
    return none;
  }
  UInt32* above = reinterpret_cast<UInt32*>(above_block);
  UInt32* below = reinterpret_cast<UInt32*>(below_block);
  IPictureDatabase* db = plane;

  unsigned char title[256];
  GetIndexString(title, 1, 295);
  wk_start(title);
  const float step = 1.0f / static_cast<float>(bottom - top);
  float progress = 0.0f;

  // The extremes start crossed, so max_x stays below min_x when no pixel is even partly selected.
  int min_x = right, min_y = bottom, max_x = left - 1, max_y = top - 1;
  auto release = [&] {
    wk_done();
    DisposePtr(above_block);
    DisposePtr(below_block);
  };

  // Y and X run over pixel corners, one more than there are pixels each way. Samples outside r
  // count as 255, which closes the outline along the border of r.
  for (int Y = top; Y <= bottom; ++Y) {
    const bool has_above = Y > top;
    const bool has_below = Y < bottom;
    if (has_below) {
      if (db)
        RIP_pb_get_extended(db, static_cast<SInt16>(Y), static_cast<SInt16>(left), static_cast<SInt16>(width), below);
      else
        for (int i = 0; i < width; ++i) below[i] = 0xFF000000u;
      for (int i = 0; i < width; ++i) {
        below[i] >>= 24;
        if (below[i] != 255) {
          min_x = std::min(min_x, left + i);
          max_x = std::max(max_x, left + i);
          min_y = std::min(min_y, Y);
          max_y = std::max(max_y, Y);
        }
      }
    }
    auto at = [&](const UInt32* row, bool present, int X) -> SInt16 {
      if (!present || X < left || X >= right) return 255;
      return static_cast<SInt16>(row[X - left]);
    };
    for (int X = left; X <= right; ++X) {
      const SInt16 ul = at(above, has_above, X - 1), ur = at(above, has_above, X);
      const SInt16 dl = at(below, has_below, X - 1), dr = at(below, has_below, X);
      // Each sample below 128 sets its bit. A lone selected pixel at x = 5, y = 7 gives code 1 at
      // corner (5, 7), 2 at (6, 7), 4 at (5, 8) and 8 at (6, 8).
      const SInt16 code = static_cast<SInt16>((ul < 128 ? 8 : 0) + (ur < 128 ? 4 : 0) + (dl < 128 ? 2 : 0) +
                                              (dr < 128 ? 1 : 0));
      if (code == 0 || code == 15) continue;
      // Pixel centres lie on whole coordinates, so a corner is half a pixel up and left: corner
      // (5, 7) is passed as (4.5, 6.5) in 16.16.
      if (!do_sel_edges(code, X * 65536 - kHalf, Y * 65536 - kHalf, ul, ur, dl, dr, edges)) {
        release();
        return none;
      }
    }
    progress += step;
    wk_fraction(progress, true);
    // The row just read becomes the upper one for the next pass, so each row is fetched once.
    std::swap(above, below);
  }

  release();
  gMarqueeRendered = 0;
  if (max_x < min_x) return none;
  // Bottom and right are exclusive: the lone pixel at x = 5, y = 7 gives top 7, left 5, bottom 8,
  // right 6.
  return Rect{static_cast<SInt16>(min_y), static_cast<SInt16>(min_x), static_cast<SInt16>(max_y + 1),
              static_cast<SInt16>(max_x + 1)};
}

void dirty_selection(Rect* r) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  invalidate_marquee(r, &c->marquee_edges);
  // With a rectangle the old edges are dropped and nothing is traced; only a null r rebuilds the
  // outline, over the whole canvas.
  if (r != nullptr) return;
  c->selection_in_mask = 0;
  Rect whole{0, 0, c->height, c->width};
  c->marquee_rect = trace_marquee(c->image, &whole, &c->marquee_edges);
}

void set_marquee_state(TnvlEditArea& area, bool shown) {
  canvas* c = area.GetCanvas();
  if (c == nullptr) return;
  const bool was_shown = c->marquee_shown != 0;
  c->marquee_shown = shown ? 1 : 0;
  if (was_shown && !shown) {
    // The outline's screen area would be invalidated here; views are redrawn whole on this platform.
    set_frisket_hotspot_display(area, false);
  } else if (!was_shown && shown && never_initialised(&c->marquee_edges)) {
    // A zeroed head means no outline has been traced yet. Later showings reuse the list as it
    // stands.
    initqueue(&c->marquee_edges);
    dirty_selection(nullptr);
  }
}
