// Scan conversion of frisket trees into the selection mask, merging of a separately rendered mask, and
// the rendering of frisket lists.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/selection_antialias.h"

namespace {

constexpr int kRectangleKind = 101;
constexpr int kOvalKind = 102;
// Upper limit for a pixel coordinate, 16383.0 in 16.16. Times 4 it is 0xFFFC0000, which fits 32
// unsigned bits and leaves room for the 0xFFFF that walk_edges adds when it rounds up.
constexpr UInt32 kMaxCoordinate = 0x3FFF0000;
constexpr unsigned long long kRenderHeadroom = 128320;

// An edge crossing of the current sub-row: the quarter column at or right of the edge.
struct crossing {
  UInt16 x;
  UInt8 dir;  // 1: the edge runs upwards (from a later point to an earlier one above it)
};

// One polygon side that starts inside the clip's rows.
struct segment {
  // Links the edge first into the bucket of its first sub-row and later into the active list of
  // render_frisket.
  segment* next;
  UInt16 row;       // first sub-row, counted from the clip's top
  UInt32 x;         // current x, 16.16 quarters
  UInt32 x_start;   // x at the first sub-row
  double slope;     // change of x per sub-row, 16.16 quarters
  // Exclusive: an edge from y 2.0 to 5.0 crosses sub-rows 2, 3 and 4. Where one side ends and the
  // next begins on a sub-row, that sub-row gets one crossing, not two.
  UInt32 y_end;     // y of the lower end, 16.16 quarters
  UInt8 dir;
};

// The crossings of one sub-row (spans go straight to the accumulator); grown by half again whenever too
// small.
class SpansAndCrossings {
 public:
  SpansAndCrossings() : crossings(new (std::nothrow) crossing[100]), capacity(100) {}
  ~SpansAndCrossings() { delete[] crossings; }
  SpansAndCrossings(const SpansAndCrossings&) = delete;
  SpansAndCrossings& operator=(const SpansAndCrossings&) = delete;

  // Old crossings are dropped, not copied, so this must run before the sub-row's crossings are
  // written. A count of 101 gives a capacity of 151.
  void resize(SInt32 count) {
    if (capacity >= count) return;
    delete[] crossings;
    capacity = count * 150 / 100;
    crossings = new (std::nothrow) crossing[static_cast<size_t>(capacity)];
  }
  // Ask this after resize even when nothing grew: a failed first allocation leaves a null pointer
  // with the capacity still at 100.
  bool isGood() const { return crossings != nullptr; }

  crossing* crossings;
  SInt32 capacity;
};

// A polygon vertex in 16.16 quarters.
struct quarter_point {
  UInt32 x;
  UInt32 y;
};

// Clamps each 16.16 coordinate and multiplies it by 4. For example 2.5 pixels, 0x28000, becomes
// 0xA0000, which is 10.0 quarters; a negative coordinate becomes 0.
quarter_point to_quarters(const frisket_point& p) {
  const auto clamp = [](Fixed v) {
    return static_cast<UInt32>(std::clamp<SInt64>(v, 0, static_cast<SInt64>(kMaxCoordinate))) * 4u;
  };
  return {clamp(p.x), clamp(p.y)};
}

// Rendering state of the one rendering in progress.
picture_database scratch_plane;
picture_database* render_pdb = nullptr;
picture* render_p = nullptr;
UInt32* render_linebuf = nullptr;
frisket* render_main_frisket = nullptr;
SInt16 render_top = 0, render_left = 0, render_bottom = 0, render_right = 0;
bool render_first = true;
UInt16 (*render_alpha)(int) = nullptr;

// The coverage accumulator: sub-sample counts of the pixel columns of the frisket's box.
UInt16* used = nullptr;
// Constant rows for the convex mode, filled with 4, 8, 12 and 16 by start_rendering; fill_interior
// copies from them into used.
UInt16* used4 = nullptr;
UInt16* used8 = nullptr;
UInt16* used12 = nullptr;
UInt16* used16 = nullptr;
SInt32 nsumbuf = 0;
// Pixel column that used[0] stands for. sumbufminx is the same position in quarters, so it is a
// multiple of 4.
SInt32 dsminx = 0;
SInt32 sumbufminx = 0;
// Convex mode: how many sub-rows of the current pixel row have held a span so far.
SInt32 scanline = 0;
SInt32 used_xl = 0;
SInt32 used_xr = 0;
SInt32 used_lo = 0;  // touched columns of `used`, so a flush reads only them
SInt32 used_hi = -1;
bool convex_mode = false;

segment** buckets = nullptr;

void free_coverage() {
  for (UInt16** a : {&used, &used4, &used8, &used12, &used16}) {
    std::free(*a);
    *a = nullptr;
  }
}

// Sizes the accumulator from a box in quarters. With left 10 and right 21, sumbufminx is 8, dsminx
// is 2 and nsumbuf is 6 - 2 + 1 = 5, one column more than the box touches.
bool start_rendering(const URect& box) {
  sumbufminx = box.left & ~3;
  dsminx = box.left / 4;
  nsumbuf = ((box.right + 3) >> 2) - box.left / 4 + 1;
  const size_t bytes = static_cast<size_t>(nsumbuf) * sizeof(UInt16);
  UInt16** arrays[5] = {&used, &used4, &used8, &used12, &used16};
  for (int i = 0; i < 5; ++i) {
    *arrays[i] = static_cast<UInt16*>(std::malloc(bytes));
    if (*arrays[i] == nullptr) {
      free_coverage();
      return false;
    }
    std::fill_n(*arrays[i], nsumbuf, static_cast<UInt16>(4 * i));
  }
  scanline = 0;
  used_lo = nsumbuf;
  used_hi = -1;
  return true;
}

// The edges of f and its descendants (each child's own children after it) that start inside the
// clip's rows, or above them and reach into them.
template <class Take>
void walk_edges(frisket* f, const URect& clip, Take& take) {
  // frisket_nsegs and frisket_segs both come through here with the same clip, so the count that
  // sizes the edge array and the edges written into it pass the same tests.
  const SInt16 locked = temp_lock_frisket(f);
  const frisket_point* pts = f->point_array();
  if (pts != nullptr && f->point_count > 0) {
    const UInt32 clip_top = static_cast<UInt32>(clip.top) << 16;
    quarter_point last = to_quarters(pts[0]);
    // The array holds point_count + 1 entries, the last one closing the outline, so index
    // point_count is read too.
    for (int i = 1; i <= f->point_count; ++i) {
      const quarter_point q = to_quarters(pts[i]);
      // A horizontal side crosses no sub-row and would make the slope in frisket_segs divide by
      // zero.
      if (q.y != last.y) {
        const bool upwards = q.y < last.y;
        const quarter_point upper = upwards ? q : last;
        const quarter_point lower = upwards ? last : q;
        // Rounds up to the first sub-row at or below the upper end: y 2.25 gives 3. A side from
        // 2.25 to 2.75 also gets row 3, but the y_end test in render_frisket drops it before it
        // makes a crossing.
        const UInt32 r = (upper.y + 0xFFFFu) >> 16;
        if (r >= clip.top && r < clip.bottom)
          take(upper, lower, r, upwards);
        else if (r < clip.top && lower.y >= clip_top)
          take(upper, lower, static_cast<UInt32>(clip.top), upwards);
      }
      last = q;
    }
  }
  temp_unlock_frisket(f, locked);
  for (queue* c = f->children.next; c != &f->children; c = c->next) walk_edges(frisket_of(c), clip, take);
}

SInt32 frisket_nsegs(frisket* f, const URect& clip) {
  SInt32 n = 0;
  auto count = [&n](const quarter_point&, const quarter_point&, UInt32, bool) { ++n; };
  walk_edges(f, clip, count);
  return n;
}

// Builds the edges into `edges` and files each in the bucket of its first sub-row; answers the last
// bucket used (-1 for none).
SInt32 frisket_segs(frisket* f, const URect& clip, segment* edges) {
  // Needs as many entries as frisket_nsegs counted, and cleared buckets, since the old head of a
  // bucket becomes the next link of the new edge.
  segment* as_segp = edges;
  SInt32 last_row = -1;
  auto build = [&](const quarter_point& upper, const quarter_point& lower, UInt32 r, bool upwards) {
    segment* s = as_segp++;
    // Differences of the unsigned coordinates are taken signed, in double precision.
    s->slope = (static_cast<double>(lower.x) - static_cast<double>(upper.x)) * 65536.0 /
               (static_cast<double>(lower.y) - static_cast<double>(upper.y));
    // Moves x from the upper end to the first sub-row. With the upper end at x 10, y 2.25 and a
    // slope of 2 quarters per sub-row, the rise to row 3 is 0.75 and x starts at 11.5.
    const double rise = static_cast<double>(static_cast<SInt64>(r) << 16) - static_cast<double>(upper.y);
    const double x = static_cast<double>(upper.x) + s->slope * rise * (1.0 / 65536.0);
    // Converting a negative double to an unsigned integer is undefined, so x stops at 0.
    s->x = s->x_start = static_cast<UInt32>(std::max(x, 0.0));
    s->y_end = lower.y;
    s->dir = upwards ? 1 : 0;
    s->row = static_cast<UInt16>(r - clip.top);
    s->next = buckets[s->row];
    buckets[s->row] = s;
    last_row = std::max<SInt32>(last_row, s->row);
  };
  walk_edges(f, clip, build);
  return last_row;
}

// Adds one per quarter column in [from, to), whole pixels four at a time. Quarters 3 to 9 from the
// accumulator's left add 1 to column 0, 4 to column 1 and 1 to column 2. The caller must clip the
// range to the accumulator.
void count_quarters(SInt32 from, SInt32 to) {
  SInt32 q = from - sumbufminx;
  const SInt32 end = to - sumbufminx;
  if (q >= end) return;
  used_lo = std::min(used_lo, q >> 2);
  used_hi = std::max(used_hi, (end - 1) >> 2);
  while (q < end && (q & 3) != 0) ++used[q++ >> 2];
  while (q + 4 <= end) {
    used[q >> 2] = static_cast<UInt16>(used[q >> 2] + 4);
    q += 4;
  }
  while (q < end) ++used[q++ >> 2];
}

// Sets the interior columns [used_xl, used_xr) of the convex mode to `count` sub-samples.
void fill_interior(int count) {
  const SInt32 first = (used_xl - sumbufminx) / 4;
  const SInt32 n = (used_xr - used_xl) / 4;
  if (n <= 0) return;
  const UInt16* source = count <= 4 ? used4 : count <= 8 ? used8 : count <= 12 ? used12 : used16;
  std::copy_n(source + first, n, used + first);
  used_lo = std::min(used_lo, first);
  used_hi = std::max(used_hi, first + n - 1);
}

void output_span(const URect& clip, SInt32 x0, SInt32 x1, SInt32 sub_row) {
  // The accumulator covers the frisket's box; a part of a child outside it is not counted.
  const SInt32 d = std::max({x0, static_cast<SInt32>(clip.left), sumbufminx});
  const SInt32 f = std::min({x1, static_cast<SInt32>(clip.right), sumbufminx + 4 * nsumbuf});
  if (d >= f) return;
  if (!convex_mode) {
    count_quarters(d, f);
    return;
  }
  if (scanline == 0) {
    used_xl = ((d + 1) / 4) * 4;
    used_xr = (f / 4) * 4;
  } else {
    if (d > used_xl) used_xl = ((d + 1) / 4) * 4;
    if (f < used_xr) used_xr = (f / 4) * 4;
  }
  count_quarters(d, used_xl);
  count_quarters(used_xr, f);
  if ((sub_row & 3) != 3) {
    ++scanline;
    return;
  }
  fill_interior(4 * (scanline + 1));
  scanline = 0;
}

// Lowers or raises the mask byte by a 16-bit coverage and keeps the colour bits. Half coverage,
// 32768, gives e = 127: adding turns 255 into 127, subtracting turns 0 into 128. The 127 added
// before the division rounds to the nearest value.
UInt32 apply_coverage(UInt32 pixel, UInt32 v, bool subtract) {
  UInt32 m = pixel >> 24;
  if (v == 0xFFFF) {
    m = subtract ? 255 : 0;
  } else {
    const UInt32 e = 255 - (v >> 8);
    m = subtract ? 255 - ((255 - m) * e + 127) / 255 : (m * e + 127) / 255;
  }
  return (pixel & 0x00FFFFFFu) | (m << 24);
}

// Writes the coverage of pixel columns [first, last] of `used` into pixel row y.
void render_counts(SInt32 y, SInt32 first, SInt32 last) {
  if (y >= render_p->height) return;
  const SInt32 x = dsminx + first;
  if (x >= render_p->width) return;
  // The accumulator can reach past the right edge of the picture, so the run is cut there.
  const SInt32 count = std::min(last - first + 1, render_p->width - x);
  IPictureDatabase* db = *render_pdb;
  RIP_pb_get(db, static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(count), render_linebuf);
  const bool subtract = (render_main_frisket->flags & kFrisketSubtract) != 0;
  for (SInt32 i = 0; i < count; ++i) {
    const UInt16 c = used[first + i];
    if (c == 0) continue;
    // A full count does not go through render_alpha: aa_alpha_value(16) would be 65536, which
    // wraps to 0 in 16 bits.
    const UInt32 v = c >= 16 ? 0xFFFFu : render_alpha(c);
    render_linebuf[i] = apply_coverage(render_linebuf[i], v, subtract);
  }
  RIP_pb_put(db, static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(count), render_linebuf);
  const Rect written{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + 1),
                     static_cast<SInt16>(x + count)};
  // The first run sets the box outright; a union with the initial zeros would pull in the
  // picture's top left corner.
  if (render_first) {
    render_top = written.top;
    render_left = written.left;
    render_bottom = written.bottom;
    render_right = written.right;
    render_first = false;
  } else {
    render_top = min(render_top, written.top);
    render_left = min(render_left, written.left);
    render_bottom = max(render_bottom, written.bottom);
    render_right = max(render_right, written.right);
  }
}

void end_scan(SInt32 sub_row) {
  if ((sub_row & 3) != 3) return;
  // A convex shape whose last sub-rows of this pixel row held no span still owes its interior the
  // sub-rows that did.
  if (convex_mode && scanline > 0) {
    fill_interior(4 * scanline);
    scanline = 0;
  }
  if (used_hi < used_lo) return;
  SInt32 first = used_lo;
  SInt32 last = used_hi;
  while (first <= last && used[first] == 0) ++first;
  while (last >= first && used[last] == 0) --last;
  if (first <= last) render_counts(sub_row / 4, first, last);
  // Clears just the touched columns, so the next pixel row starts from zero without a pass over
  // the whole box.
  std::fill(used + used_lo, used + used_hi + 1, static_cast<UInt16>(0));
  used_lo = nsumbuf;
  used_hi = -1;
}

void find_spans(const URect& clip, SpansAndCrossings& sc, SInt32 n, bool nonzero, SInt32 sub_row) {
  crossing* c = sc.crossings;
  const auto by_x = [](const crossing& a, const crossing& b) { return a.x < b.x; };
  if (n <= 16) {
    for (SInt32 i = 1; i < n; ++i) {  // stable insertion sort
      const crossing k = c[i];
      SInt32 j = i - 1;
      while (j >= 0 && c[j].x > k.x) {
        c[j + 1] = c[j];
        --j;
      }
      c[j + 1] = k;
    }
  } else {
    std::stable_sort(c, c + n, by_x);
  }
  if (!nonzero) {
    // Even-odd: sorted crossings at 2, 5, 9 and 12 give the spans 2 to 5 and 9 to 12.
    for (SInt32 i = 0; i + 1 < n; i += 2) output_span(clip, c[i].x, c[i + 1].x, sub_row);
    return;
  }
  SInt32 i = 0;
  while (i < n) {
    const SInt32 start = i;
    // Nonzero: the span ends at the crossing that brings w back to 0. Directions +1, +1, -1, -1
    // give one span from the first to the fourth crossing, where even-odd would give two.
    SInt32 w = c[i].dir ? -1 : 1;
    ++i;
    while (i < n && w != 0) {
      w += c[i].dir ? -1 : 1;
      if (w != 0) ++i;
    }
    // If the crossings run out before w is back at 0, the span ends at the last one.
    const SInt32 end = i < n ? i : n - 1;
    output_span(clip, c[start].x, c[end].x, sub_row);
    ++i;
  }
}

void free_render_buffers(segment* edges) {
  std::free(buckets);
  buckets = nullptr;
  std::free(edges);
  DisposePtr(reinterpret_cast<Ptr>(render_linebuf));
  render_linebuf = nullptr;
  free_coverage();
}

bool is_canvas_picture(const picture* p) { return p != nullptr && p->is_canvas != 0; }

}  // namespace

UInt16 aa_alpha_value(int c) { return static_cast<UInt16>(c * 4096); }
// Without antialiasing a pixel more than half covered counts as full: 9 gives 0xFFFF and 8 gives
// 0. A coverage of 0 leaves the mask byte unchanged in apply_coverage.
UInt16 alpha_value(int c) { return c > 8 ? 0xFFFF : 0; }

picture_database& frisket_scratch_plane() { return scratch_plane; }

// Counts the edges to size the buffers, files them by first sub-row, then sweeps down the sub-rows
// with a list of active edges. find_spans fills the accumulator and end_scan writes it out at
// every fourth sub-row. The state lies in the globals above, so one rendering must end before the
// next begins. The frisket's bounds must be current, because the accumulator is sized from them.
bool render_frisket(picture* p, frisket* f, bool scratch, Rect* out) {
  const Rect none{0, 0, 0, 0};
  if (out != nullptr) *out = none;
  if (p == nullptr || f == nullptr) return false;
  picture_database& plane = scratch ? scratch_plane : p->image;
  if (!plane.valid() || p->height <= 0 || p->width <= 0) return false;

  render_alpha = is_selection_antialiased() ? &aa_alpha_value : &alpha_value;
  convex_mode = f->shape_kind == kRectangleKind || f->shape_kind == kOvalKind;
  const bool nonzero = (f->flags & kFrisketNonzero) != 0;
  render_main_frisket = f;
  render_first = true;
  render_pdb = &plane;
  render_p = p;

  // Four times the height and the width must fit 16 bits, so neither may exceed 16383.
  const URect clip{0, 0, static_cast<UInt16>(4 * p->height), static_cast<UInt16>(4 * p->width)};
  // The frisket's box in quarters, inside the clip.
  const auto quarter = [](Fixed v) { return (static_cast<SInt64>(v) + 8192) >> 14; };
  const auto fit = [](SInt64 v, SInt64 hi) { return static_cast<UInt16>(std::clamp<SInt64>(v, 0, hi)); };
  URect box;
  // The bounds are left, top, right, bottom in 16.16 pixels, rounded here to the nearest quarter:
  // 2.5 pixels becomes 10. The 4 is a margin of one pixel on each side.
  box.top = fit(quarter(f->bounds[1]) - 4, clip.bottom);
  box.left = fit(quarter(f->bounds[0]) - 4, clip.right);
  box.bottom = fit(quarter(f->bounds[3]) + 4, clip.bottom);
  box.right = fit(quarter(f->bounds[2]) + 4, clip.right);
  box.right = std::max(box.right, box.left);
  if (!start_rendering(box)) return false;

  const SInt32 rows = clip.bottom - clip.top;
  const SInt32 nsegs = frisket_nsegs(f, clip);
  if (nsegs == 0 ||
      !RIP_memory_prep(4ull * static_cast<unsigned>(rows) + 32ull * static_cast<unsigned>(nsegs) + kRenderHeadroom)) {
    free_coverage();
    return false;
  }
  auto* edges = static_cast<segment*>(std::malloc(sizeof(segment) * static_cast<size_t>(nsegs) + 320));
  buckets = static_cast<segment**>(std::calloc(static_cast<size_t>(rows), sizeof(segment*)));
  render_linebuf = reinterpret_cast<UInt32*>(NewPtr(4 * p->width));
  SpansAndCrossings sc;
  if (edges == nullptr || buckets == nullptr || render_linebuf == nullptr) {
    free_render_buffers(edges);
    return false;
  }
  const SInt32 last_bucket = frisket_segs(f, clip, edges);

  segment* active = nullptr;
  SInt32 l = 0;
  for (; l < rows; ++l) {
    if (active == nullptr && l > last_bucket) break;  // nothing more can be written
    for (segment* s = buckets[l]; s != nullptr;) {
      segment* next = s->next;
      s->next = active;
      active = s;
      s = next;
    }
    buckets[l] = nullptr;
    const UInt64 y = static_cast<UInt64>(l) << 16;
    SInt32 n = 0;
    for (segment** link = &active; *link != nullptr;) {
      // Drops edges that ended at or above this sub-row. Going through the address of the link
      // lets the head be unlinked the same way as an edge further down.
      if ((*link)->y_end <= y) {
        *link = (*link)->next;
      } else {
        ++n;
        link = &(*link)->next;
      }
    }
    const SInt32 sub_row = clip.top + l;
    if (n > 0) {
      sc.resize(n);
      // Without memory the sweep ends here; pixel rows already written stay and are still reported
      // in out.
      if (!sc.isGood()) break;
      SInt32 i = 0;
      // Rounding x up makes a span run from the first quarter column at or right of its left edge
      // up to, but not including, the one at its right edge: 2.25 to 5.0 covers columns 3 and 4.
      for (segment* s = active; s != nullptr; s = s->next, ++i)
        sc.crossings[i] = {static_cast<UInt16>((static_cast<UInt64>(s->x) + 0xFFFF) >> 16), s->dir};
      const SInt32 even = n & ~1;
      if (even >= 2) find_spans(clip, sc, even, nonzero, sub_row);
    }
    end_scan(sub_row);
    for (segment* s = active; s != nullptr; s = s->next)
      s->x = static_cast<UInt32>(std::max(static_cast<double>(s->x) + s->slope, 0.0));
  }
  // A loop that ended inside a pixel row flushes that row.
  if (l > 0 && ((clip.top + l - 1) & 3) != 3) end_scan((clip.top + l - 1) | 3);

  free_render_buffers(edges);
  render_pdb = nullptr;
  if (render_first) return false;
  if (out != nullptr) *out = Rect{render_top, render_left, render_bottom, render_right};
  return true;
}

// Takes 255 minus the source byte as coverage. A source of 155 is coverage 100, so adding brings a
// destination of 128 down by 12800 / 255, truncated to 50, to 78.
void merge_friskets(const picture_database& src, const picture_database& dst, Rect* r, frisket* f) {
  if (r == nullptr || f == nullptr || !src.valid() || !dst.valid()) return;
  const SInt32 width = r->right - r->left;
  if (width <= 0 || r->bottom <= r->top) return;
  auto* s_row = reinterpret_cast<UInt32*>(NewPtr(width * 4));
  auto* d_row = reinterpret_cast<UInt32*>(NewPtr(width * 4));
  if (s_row != nullptr && d_row != nullptr) {
    const bool subtract = (f->flags & kFrisketSubtract) != 0;
    const auto count = static_cast<SInt16>(width);
    for (SInt32 y = r->top; y < r->bottom; ++y) {
      RIP_pb_get(src, static_cast<SInt16>(y), r->left, count, s_row);
      RIP_pb_get(dst, static_cast<SInt16>(y), r->left, count, d_row);
      for (SInt32 i = 0; i < width; ++i) {
        const UInt32 s = s_row[i] >> 24;
        UInt32 m = d_row[i] >> 24;
        if (s == 255) continue;
        if (s == 0) {
          m = subtract ? 255 : 0;
        } else {
          const UInt32 c = 255 - s;
          m = subtract ? m + ((255 - m) * c) / 255 : m - (m * c) / 255;
        }
        d_row[i] = (d_row[i] & 0x00FFFFFFu) | (m << 24);
      }
      RIP_pb_put(dst, static_cast<SInt16>(y), r->left, count, d_row);
    }
  }
  DisposePtr(reinterpret_cast<Ptr>(s_row));
  DisposePtr(reinterpret_cast<Ptr>(d_row));
}

// On a canvas a feathered frisket is rendered and blurred alone in the scratch plane and then
// merged, so the blur cannot soften what the mask already holds. The answer is true even when
// nothing was drawn or the plane could not be made; an empty out tells the caller.
bool render_frisket_and_feather(picture* p, frisket* f, Rect* out) {
  if (f != nullptr && f->feather != 0 && is_canvas_picture(p)) {
    scratch_plane.release();
    if (!picture_database::new_database(scratch_plane, p, p->width, p->height, 0xFF000000u, tile_data_pixels,
                                        true, 0.0, 0.0)) {
      scratch_plane.dispose();
      scratch_plane.release();
      if (out != nullptr) *out = Rect{0, 0, 0, 0};
      stop_alert(11);
      return true;
    }
    const UInt16 subtract = f->flags & kFrisketSubtract;
    // The scratch plane starts with every mask byte at 255, and subtracting from that would leave
    // no trace. So the frisket is drawn as an addition, and the flag is restored before
    // merge_friskets reads it.
    f->flags &= static_cast<UInt16>(~kFrisketSubtract);
    const bool written = render_frisket(p, f, true, out);
    f->flags |= subtract;
    if (written) {
      feather_frisket_rendering(out, f->feather, p, true, false);
      merge_friskets(scratch_plane, p->image, out, f);
    }
    scratch_plane.dispose();
    scratch_plane.release();
    return true;
  }
  const bool written = render_frisket(p, f, false, out);
  if (written && !is_canvas_picture(p) && f != nullptr && f->feather > 0)
    feather_frisket_rendering(out, f->feather, p, false, true);
  return true;
}

namespace {

struct queue_render {
  picture* p;
  bool feathered;
  Rect united{0, 0, 0, 0};
  bool first = true;
  // Feather of the frisket rendered last, even if it wrote nothing; set only when feathered is
  // false.
  Fixed feather_radius = 0;

  void walk(queue* list) {
    for (queue* q = list->next; q != list; q = q->next) {
      frisket* f = frisket_of(q);
      // A group is entered whatever its own flags say; the flags tested below are those of its
      // members.
      if (f->is_group) {
        walk(&f->children);
        continue;
      }
      if (!(f->flags & kFrisketActive) || (f->flags & (kFrisketNotRendered | kFrisketStale))) continue;
      Rect r;
      const bool written = feathered ? (render_frisket_and_feather(p, f, &r), r.bottom > r.top)
                                     : render_frisket(p, f, false, &r);
      if (!feathered) feather_radius = f->feather;
      if (!written) continue;  // nothing to add to the selection's bounds
      if (first)
        united = r;
      else
        UnionRect(&united, &r, &united);
      first = false;
    }
  }
};

}  // namespace

// On a canvas each frisket is feathered by itself. On another picture they are all rendered sharp,
// and their union is feathered once with the last radius the walk saw. The old mask is not cleared
// here; change_friskets does that before it calls.
void render_frisket_queue(picture* p, queue* friskets, Rect* out) {
  queue_render walk{p, is_canvas_picture(p)};
  if (p != nullptr && friskets != nullptr && friskets->next != nullptr) {
    if (walk.feathered) {
      auto* c = static_cast<canvas*>(p);
      const bool current = c == canvas::main_buffer;
      if (current) invalidate_marquee(nullptr, &c->marquee_edges);
      walk.walk(friskets);
      if (current) {
        const Rect whole{0, 0, c->height, c->width};
        SectRect(&walk.united, &whole, &c->marquee_rect);
        c->frisket_flag1 = 1;
        c->selection_in_mask = 0;
        invalidate_marquee(nullptr, &c->marquee_edges);
        // trace_marquee gets a copy, so marquee_rect keeps its value whatever the call does to its
        // rectangle.
        Rect traced = c->marquee_rect;
        trace_marquee(c->image, &traced, &c->marquee_edges);
      }
    } else {
      walk.walk(friskets);
      if (!walk.first && walk.feather_radius > 0)
        feather_frisket_rendering(&walk.united, walk.feather_radius, p, false, true);
    }
  }
  if (out != nullptr) *out = walk.united;
}
