/*
 * Keeps friskets, the outlines that make up a selection, as trees of groups and children, and
 * copies, frees, measures, orients and packs them. Most operations treat one frisket and then
 * recurse through its children queue, pinning the tree with the temp_lock_frisket pair while its
 * points are read. Curves are turned into polygons by bezier_to_frisket, and frisket_bounds has to
 * follow a change of points because the renderer sizes its buffers from the bounds. At picture
 * level, change_friskets clears the old mask area, renders the list again and marks both areas for
 * redrawing. List walks report through the fri_ globals, which fri_list_traverse_init must reset
 * first.
 */
#include "engine/picture/selection/friskets.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/selection_state.h"

frisket* entry_frisket = nullptr;
Handle entry_frisket_pressure = nullptr;
Handle entry_frisket_lines = nullptr;
// Number that default_name gives to the next unnamed frisket; it goes up with each use.
SInt16 frisket_ord = 0;
// Entries passed so far in the current walk. After a stop it is the index of the entry that
// stopped it.
SInt16 fri_index = 0;
UInt8 fri_aborted = 0;
// Set while a stopped walk unwinds: each enclosing group overwrites it, so the outermost one
// remains. It stays null when the stop was in the picture's own list.
frisket* fri_outermost_fri = nullptr;
frisket* fri_containing_fri = nullptr;
// Set only when the walk stopped in the picture's own list; inside a group fri_containing_fri is
// set instead.
picture* fri_containing_pic = nullptr;
UInt8 frisket_hotspots_shown = 0;

namespace frisket_detail {
// new_block_handle allocates through this pointer, so replacing it redirects the point, curve and
// packing blocks made in this file.
Handle (*new_handle)(SInt32 size) = &NewHandle;
}  // namespace frisket_detail

namespace {

constexpr UInt32 kPackTag = 0x46534B54;  // 'FSKT'
constexpr UInt32 kPackVersion = 1;
constexpr UInt32 kPackHeaderSize = 12;
constexpr SInt32 kPointBytes = sizeof(frisket_point);
constexpr SInt32 kCurveBytes = sizeof(frisket_curve_point);
constexpr unsigned long long kCopyHeadroom = 60000;

// A handle whose block exists, or null (a handle without a block is given back).
Handle new_block_handle(SInt32 size) {
  Handle h = frisket_detail::new_handle(size);
  if (h != nullptr && *h == nullptr) {
    DisposeHandle(h);
    h = nullptr;
  }
  return h;
}

// The same, with one more try after the tile pool gave up 60,000 bytes.
Handle new_block_handle_retry(SInt32 size) {
  Handle h = new_block_handle(size);
  if (h == nullptr) {
    RIP_memory_prep(kCopyHeadroom);
    h = new_block_handle(size);
  }
  return h;
}

template <class Visit>
void for_each_child(frisket* f, Visit visit) {
  for (queue* q = f->children.next; q != &f->children;) {
    queue* next = q->next;  // the visit may unlink the child
    visit(frisket_of(q));
    q = next;
  }
}

void set_lock(frisket* f, bool locked) {
  if (locked)
    f->flags |= kFrisketLocked;
  else
    f->flags &= static_cast<UInt16>(~kFrisketLocked);
  for_each_child(f, [locked](frisket* child) { set_lock(child, locked); });
}

void free_blocks(queue* blocks) {
  while (!emptyqueue(blocks)) {
    // The queue link is the start of the block, so the same pointer is unlinked and then disposed
    // of.
    queue* block = blocks->next;
    remqueue(block);
    DisposePtr(reinterpret_cast<Ptr>(block));
  }
}

void default_name(TKdStringUTF8& name) {
  GetIndexString(name, 1, 289);
  TKdStringUTF8 number;
  number.FromInt(static_cast<SInt32>(frisket_ord));
  name += number;
  ++frisket_ord;
}

// Packing.

struct pascal_name {
  unsigned char text[256];
  SInt32 field_bytes;  // L: 0 for an empty name, else (length + 4) rounded down to a multiple of 4
};

pascal_name pack_name(const frisket* f) {
  pascal_name n{};
  if (!f->name.ToPPtr(n.text)) n.text[0] = 0;
  // Room for the length byte and the text, padded to whole words: 3 characters take 4 bytes, 5
  // characters take 8.
  n.field_bytes = n.text[0] == 0 ? 0 : ((n.text[0] + 4) & ~3);
  return n;
}

SInt32 child_count(frisket* f) { return emptyqueue(&f->children) ? 0 : countqueue(&f->children); }

// With curves_only the polygon is left out where curves exist, and kept where there are none.
bool packs_points(const frisket* f, bool curves_only) {
  return !f->is_group && !(curves_only && f->curves != nullptr);
}

SInt32 packed_curve_bytes(const frisket* f) {
  return (f->curves != nullptr && f->curve_count > 0) ? kCurveBytes * f->curve_count : 0;
}

// Must agree with pack_record byte for byte, because the block is allocated from this size. The 28
// are seven fixed words. A plain frisket of 4 points without name, curves or children takes 28 + 5
// * kPointBytes.
SInt32 packed_size(frisket* f, bool curves_only) {
  if (!f->is_group && f->points == nullptr && f->curves == nullptr) return 0;
  const SInt32 c = child_count(f);
  SInt32 size = 28 + 4 * c + pack_name(f).field_bytes + packed_curve_bytes(f);
  if (packs_points(f, curves_only)) size += kPointBytes * (f->point_count + 1);
  for_each_child(f, [&](frisket* child) { size += packed_size(child, curves_only); });
  return size;
}

UInt32 packed_flags(const frisket* f, bool has_name) {
  struct bit_map {
    UInt16 flag;
    UInt32 packed;
  };
  static constexpr bit_map kMap[] = {
      {kFrisketSubtract, 0x80000000u},    {kFrisketFromShape, 0x08000000u},  {kFrisketStale, 0x04000000u},
      {kFrisketActive, 0x02000000u},      {kFrisketNotRendered, 0x01000000u}, {kFrisketNonzero, 0x00800000u},
      {kFrisketCarried400, 0x00400000u},  {kFrisketCarried200, 0x00200000u},
  };
  UInt32 word = 0;
  for (const bit_map& m : kMap)
    if (f->flags & m.flag) word |= m.packed;
  if (has_name) word |= 0x40000000u;
  if (f->open) word |= 0x20000000u;
  if (f->is_group) word |= 0x10000000u;
  return word;
}

void put_word(char* base, SInt32 offset, UInt32 value) { std::memcpy(base + offset, &value, 4); }

// Writes the record of f at offset at and its children after it; answers the offset after them.
SInt32 pack_record(frisket* f, bool curves_only, char* base, SInt32 at) {
  if (!f->is_group && f->points == nullptr && f->curves == nullptr) return at;
  const SInt32 c = child_count(f);
  const pascal_name name = pack_name(f);
  const SInt32 curve_bytes = packed_curve_bytes(f);
  const bool with_points = packs_points(f, curves_only);
  const SInt32 point_entries = with_points ? f->point_count + 1 : 0;
  // Order of a record: three words, the child offset table, four words, name, curves, points, then
  // the children's records. A nameless record at 12 with two children and no curves has its points
  // at 12 + 28 + 8 = 48.
  const SInt32 points_at = at + 28 + 4 * c + name.field_bytes + curve_bytes;

  put_word(base, at, static_cast<UInt32>(point_entries));
  put_word(base, at + 4, static_cast<UInt32>(points_at));
  // The child count takes the low 21 bits and the lowest flag packed_flags sets is 0x00200000, so
  // the two cannot overlap.
  put_word(base, at + 8, (static_cast<UInt32>(c) & 0x1FFFFFu) | packed_flags(f, name.field_bytes > 0));
  SInt32 cursor = at + 12 + 4 * c;
  put_word(base, cursor, static_cast<UInt32>(static_cast<SInt32>(f->depth)));
  put_word(base, cursor + 4, static_cast<UInt16>(f->marker));
  put_word(base, cursor + 8, static_cast<UInt32>(f->feather));
  put_word(base, cursor + 12, static_cast<UInt32>(f->curves ? f->curve_count : 0));
  cursor += 16;
  if (name.field_bytes > 0) {
    // Zeroes the padding after the text, so the packed bytes do not depend on what the block held
    // before.
    std::memset(base + cursor, 0, static_cast<size_t>(name.field_bytes));
    std::memcpy(base + cursor, name.text, static_cast<size_t>(name.text[0]) + 1);
    cursor += name.field_bytes;
  }
  if (curve_bytes > 0) {
    std::memcpy(base + cursor, *f->curves, static_cast<size_t>(curve_bytes));
    cursor += curve_bytes;
  }
  if (point_entries > 0) {
    const size_t bytes = static_cast<size_t>(kPointBytes) * static_cast<size_t>(point_entries);
    if (f->points != nullptr)
      std::memcpy(base + cursor, *f->points, bytes);
    else
      std::memset(base + cursor, 0, bytes);
    cursor += static_cast<SInt32>(bytes);
  }
  // The offset table can be filled only now: a child's offset is known once the records before it
  // are written. Offsets count from the start of the block, not of the record.
  SInt32 index = 0;
  for_each_child(f, [&](frisket* child) {
    put_word(base, at + 12 + 4 * index++, static_cast<UInt32>(cursor));
    cursor = pack_record(child, curves_only, base, cursor);
  });
  return cursor;
}

// Traversal.

// True when the walk was stopped inside this list.
bool traverse_list(queue* head, picture* p, frisket* container, frisket_traverse_proc proc, SInt16 depth) {
  // Walks from the last entry to the first and enters a group only when it is open, so members of
  // a closed group are neither visited nor numbered. Each visited frisket gets its depth stored on
  // the way. A null proc stops nowhere and just numbers.
  for (queue* q = head->prev; q != head; q = q->prev) {
    frisket* f = frisket_of(q);
    f->depth = depth;
    if (proc != nullptr && proc(f, fri_index, depth) != 0) {
      fri_aborted = 1;
      fri_containing_pic = container == nullptr ? p : nullptr;
      fri_containing_fri = container;
      return true;
    }
    ++fri_index;
    if (f->is_group && f->open && traverse_list(&f->children, p, f, proc, static_cast<SInt16>(depth + 1))) {
      fri_outermost_fri = f;
      return true;
    }
  }
  return false;
}

SInt16 stop_at_group_or_foreign(frisket* f, SInt16, SInt16) {
  return (f->is_group || !(f->flags & kFrisketSelection)) ? 1 : 0;
}

}  // namespace

// The record.

frisket::frisket() {
  link.next = link.prev = nullptr;
  link.owner = this;
  initqueue(&children);
  initqueue(&blocks);
}

// A shallow copy: the handles and queue heads are shared with the other frisket, and only
// link.owner stays its own. The caller must replace points, curves, children and blocks, as
// copyfrisket does, or freeing both friskets would dispose of the same handles twice.
frisket& frisket::operator=(const frisket& other) {
  if (this == &other) return *this;
  link.next = other.link.next;
  link.prev = other.link.prev;
  link.owner = this;
  flags = other.flags;
  point_count = other.point_count;
  points = other.points;
  children = other.children;
  blocks = other.blocks;
  std::copy(std::begin(other.bounds), std::end(other.bounds), bounds);
  depth = other.depth;
  curve_count = other.curve_count;
  curves = other.curves;
  feather = other.feather;
  marker = other.marker;
  is_group = other.is_group;
  open = other.open;
  name = other.name;
  shape_kind = other.shape_kind;
  return *this;
}

void lock_frisket(frisket* f) { set_lock(f, true); }
void unlock_frisket(frisket* f) { set_lock(f, false); }

// Answers 1 only if this call set the lock. Handing that answer to temp_unlock_frisket lets pairs
// nest: an inner pair gets 0 and leaves the outer lock in place.
SInt16 temp_lock_frisket(frisket* f) {
  if (f->flags & kFrisketLocked) return 0;
  lock_frisket(f);
  return 1;
}

void temp_unlock_frisket(frisket* f, SInt16 locked_here) {
  if (locked_here != 0) unlock_frisket(f);
}

// Adds width times the sum of both heights for each side, which is twice the signed area. With y
// downwards, the unit square (0,0), (1,0), (1,1), (0,1) sums to -2 and answers 0; the reverse
// order sums to 2 and answers 1. An empty or zero-area polygon answers 1. Heights are taken from
// the first point, which keeps the terms small and cancels out over a closed outline.
SInt16 pts_ort(frisket* f) {
  const frisket_point* pts = f->point_array();
  if (pts == nullptr || f->point_count <= 0) return 1;
  const SInt16 locked = temp_lock_frisket(f);
  constexpr double kUnit = 1.0 / 65536.0;
  const double y0 = pts[0].y;
  double sum = 0.0;
  for (int i = 0; i < f->point_count; ++i) {
    const double dx = (static_cast<double>(pts[i + 1].x) - pts[i].x) * kUnit;
    const double ys = ((pts[i + 1].y - y0) + (pts[i].y - y0)) * kUnit;
    sum += dx * ys;
  }
  temp_unlock_frisket(f, locked);
  return sum >= 0.0 ? 1 : 0;
}

void rev_pts(frisket* f) {
  frisket_point* pts = f->point_array();
  if (pts == nullptr || f->point_count <= 0) return;
  const SInt16 locked = temp_lock_frisket(f);
  // The closing entry is reversed too, so the array still begins and ends with the same point.
  std::reverse(pts, pts + f->point_count + 1);
  temp_unlock_frisket(f, locked);
}

// Children get the opposite direction of their parent, alternating with depth. Under the nonzero
// rule a child inside its parent then cancels the winding, +1 - 1 = 0, and becomes a hole.
SInt16 orient_frisket(frisket* f, SInt16 o) {
  if (pts_ort(f) != o) rev_pts(f);
  for_each_child(f, [o](frisket* child) { orient_frisket(child, static_cast<SInt16>(1 - o)); });
  return 1;
}

// Answers true when there was nothing to measure: no points, no curves and no children. Children
// are measured for themselves; their boxes are not joined into the parent's, and a group's own
// bounds are left as they were.
bool frisket_bounds(frisket* f) {
  bool computed = false;
  if (!f->is_group) {
    const SInt16 locked = temp_lock_frisket(f);
    if (f->point_count > 0 && f->points != nullptr) {
      const frisket_point* pts = f->point_array();
      Fixed left = pts[0].x, top = pts[0].y, right = pts[0].x, bottom = pts[0].y;
      // The closing entry repeats the first point, so it can be left out.
      for (int i = 1; i < f->point_count; ++i) {
        left = std::min(left, pts[i].x);
        right = std::max(right, pts[i].x);
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
      }
      f->bounds[0] = left;
      f->bounds[1] = top;
      f->bounds[2] = right;
      f->bounds[3] = bottom;
      computed = true;
    }
    if (f->curve_count > 0 && f->curves != nullptr) {
      bezier_frisket_bounds(f, f->bounds);
      computed = true;
    }
    temp_unlock_frisket(f, locked);
  }
  for_each_child(f, [](frisket* child) { frisket_bounds(child); });
  return !computed && emptyqueue(&f->children);
}

void bezier_frisket_bounds(frisket* f, SInt32*) {
  // The curves are visited under a pin, but curve segments are not measured: they add nothing.
  const bool was_pinned = (f->flags & kFrisketCurvesPinned) != 0;
  f->flags |= kFrisketCurvesPinned;
  if (!was_pinned) f->flags &= static_cast<UInt16>(~kFrisketCurvesPinned);
}

namespace {

// Curve entry words: the flags, then the anchor, the incoming and the outgoing control point (x, y each).
constexpr int kAnchorX = 1, kAnchorY = 2, kInX = 3, kInY = 4, kOutX = 5, kOutY = 6;

// A rectangle's outline whose every edge is straight: each entry's incoming control point is its anchor and
// its outgoing control point the next entry's anchor. Such an outline is its own polygon.
bool is_straight_rectangle(const frisket* f) {
  if (f->shape_kind != kShapeRectangle || f->curve_count < 3) return false;
  const frisket_curve_point* c = f->curve_array();
  for (SInt16 i = 0; i < f->curve_count; ++i) {
    const SInt32* w = c[i].words;
    const SInt32* next = c[i + 1].words;
    if (w[kInX] != w[kAnchorX] || w[kInY] != w[kAnchorY] || w[kOutX] != next[kAnchorX] ||
        w[kOutY] != next[kAnchorY])
      return false;
  }
  return true;
}

// The polygon of the anchors of a straight-edged outline; false (the frisket as it was) without memory.
bool flatten_straight_outline(frisket* f) {
  const SInt16 n = f->curve_count;
  // Allocated before the old points are disposed of, so a failure leaves the frisket as it was.
  Handle h = new_block_handle(kPointBytes * (n + 1));
  if (h == nullptr) return false;
  auto* points = reinterpret_cast<frisket_point*>(*h);
  const frisket_curve_point* c = f->curve_array();
  for (SInt16 i = 0; i < n; ++i) points[i] = frisket_point{c[i].words[kAnchorX], c[i].words[kAnchorY]};
  points[n] = points[0];
  DisposeHandle(f->points);
  f->points = h;
  f->point_count = n;
  return true;
}

}  // namespace

void bezier_to_frisket(frisket* f) {
  if (f->is_group) {
    for_each_child(f, [](frisket* child) { bezier_to_frisket(child); });
    return;
  }
  if (f->curve_count == 0 || f->curves == nullptr) return;
  // Curves are not flattened into the polygon, except the straight edges of a rectangle, which are exact:
  // any other frisket is left with an empty polygon.
  const bool was_pinned = (f->flags & kFrisketCurvesPinned) != 0;
  f->flags |= kFrisketCurvesPinned;
  if (!(is_straight_rectangle(f) && flatten_straight_outline(f))) {
    if (f->points == nullptr) {
      f->points = new_block_handle(kPointBytes);
      if (f->points == nullptr) {
        if (!was_pinned) f->flags &= static_cast<UInt16>(~kFrisketCurvesPinned);
        return;
      }
      std::memset(*f->points, 0, kPointBytes);
    }
    // With no points walk_edges finds no edge in this frisket, so it renders nothing.
    f->point_count = 0;
  }
  // render_frisket_queue skips friskets with either flag; clearing them lets this one be rendered.
  // The return above, on failed memory, leaves them set.
  f->flags &= static_cast<UInt16>(~(kFrisketStale | kFrisketNotRendered));
  if (!was_pinned) f->flags &= static_cast<UInt16>(~kFrisketCurvesPinned);
  for_each_child(f, [](frisket* child) { bezier_to_frisket(child); });
}

// Makes a deep copy that belongs to no list. If memory runs out at any depth, what was built is
// freed and the answer is null, so a partial tree is never returned.
frisket* copyfrisket(frisket* f) {
  if (f == nullptr) return nullptr;
  frisket* copy = new frisket;
  *copy = *f;
  // Undoes the sharing left by the assignment before anything can fail. Otherwise freefrisket on a
  // half-built copy would free the original's children and handles.
  copy->link.next = copy->link.prev = nullptr;
  initqueue(&copy->children);
  initqueue(&copy->blocks);
  copy->flags = static_cast<UInt16>(f->flags & ~kFrisketLocked);
  copy->points = nullptr;
  copy->curves = nullptr;

  if (f->is_group) {
    // A group carries no polygon or curves of its own.
    copy->point_count = 0;
    copy->curve_count = 0;
  } else {
    const SInt32 point_bytes = (f->point_count >= 1 && f->points) ? kPointBytes * (f->point_count + 1) : 0;
    const SInt32 curve_bytes = (f->curve_count >= 1 && f->curves) ? kCurveBytes * f->curve_count : 0;
    RIP_memory_prep(static_cast<unsigned long long>(point_bytes) + curve_bytes + kCopyHeadroom);
    const SInt16 locked = temp_lock_frisket(f);
    if (point_bytes == 0) {
      copy->point_count = 0;
      // An empty polygon still gets a block of one entry; packed_size would leave out a frisket
      // with neither points nor curves.
      copy->points = new_block_handle_retry(kPointBytes);
      if (copy->points != nullptr) {
        std::memset(*copy->points, 0, kPointBytes);
        if (f->points != nullptr) std::memcpy(*copy->points, *f->points, kPointBytes);
      }
    } else {
      copy->points = new_block_handle_retry(point_bytes);
      if (copy->points != nullptr) std::memcpy(*copy->points, *f->points, static_cast<size_t>(point_bytes));
    }
    bool ok = copy->points != nullptr;
    if (ok) {
      if (curve_bytes == 0) {
        copy->curve_count = 0;
      } else {
        copy->curves = new_block_handle_retry(curve_bytes);
        if (copy->curves != nullptr)
          std::memcpy(*copy->curves, *f->curves, static_cast<size_t>(curve_bytes));
        else
          ok = false;
      }
    }
    temp_unlock_frisket(f, locked);
    if (!ok) {
      freefrisket(copy);
      return nullptr;
    }
  }

  bool ok = true;
  for_each_child(f, [&](frisket* child) {
    // for_each_child cannot be ended early, so after a failure the remaining children are passed
    // over.
    if (!ok) return;
    frisket* child_copy = copyfrisket(child);
    if (child_copy == nullptr) {
      ok = false;
      return;
    }
    insqueue(copy->children.prev, &child_copy->link);
  });
  if (!ok) {
    freefrisket(copy);
    return nullptr;
  }
  return copy;
}

// Frees the whole subtree but does not unlink f itself. An f that is in a list must be removed
// first, as free_frisket_queue does, or its neighbours would keep pointing at freed memory.
void freefrisket(frisket* f) {
  if (f == nullptr) return;
  free_frisket_queue(&f->children);
  if (!f->is_group) free_blocks(&f->blocks);
  // Every frisket owns its handles (copies get their own), so they go with it.
  DisposeHandle(f->points);
  DisposeHandle(f->curves);
  f->points = nullptr;
  f->curves = nullptr;
  delete f;
}

void free_frisket_queue(queue* q) {
  // A null next means the list was never initialised, which is different from an empty one.
  if (q == nullptr || q->next == nullptr) return;
  while (!emptyqueue(q)) {
    queue* element = q->next;
    remqueue(element);
    freefrisket(frisket_of(element));
  }
}

void delete_all_friskets(picture* p) {
  if (p != nullptr) free_frisket_queue(&p->friskets);
}

void translate_frisket(frisket*, SInt32*) {}
void translate_frisket_queue(queue*, SInt32*) {}

SInt32 calculate_packed_frisket_size(frisket* f, bool curves_only) {
  return f == nullptr ? 0 : packed_size(f, curves_only);
}

Handle pack_a_frisket(frisket* f, bool curves_only) {
  if (f == nullptr) return nullptr;
  // Must come before the size is taken: flattening the curves changes point_count, and the block
  // would otherwise not fit the record.
  if ((f->flags & kFrisketStale) && f->curves != nullptr) {
    bezier_to_frisket(f);
    frisket_bounds(f);
  }
  const SInt32 size = calculate_packed_frisket_size(f, curves_only);
  Handle h = new_block_handle(size + static_cast<SInt32>(kPackHeaderSize));
  if (h == nullptr) return nullptr;
  char* base = *h;
  put_word(base, 0, kPackTag);
  put_word(base, 4, kPackVersion);
  put_word(base, 8, kPackHeaderSize);
  const SInt16 locked = temp_lock_frisket(f);
  pack_record(f, curves_only, base, static_cast<SInt32>(kPackHeaderSize));
  temp_unlock_frisket(f, locked);
  return h;
}

void rec_incremental_frisket_selection(frisket* f, SInt16 mode, SInt16 antialiased, bool add) {
  Handle packed = pack_a_frisket(f, true);
  if (packed == nullptr) return;
  // Asked after packing, which may have changed the points, and with the same curves_only value,
  // so the size matches the block.
  const SInt32 size = calculate_packed_frisket_size(f, true) + static_cast<SInt32>(kPackHeaderSize);
  constexpr SInt16 kToken = 293;
  const SInt16 args[3] = {static_cast<SInt16>(add ? 256 : 0), mode, antialiased};
  const SInt32 length = 8 + static_cast<SInt32>(sizeof(args)) + size;
  rec_token_header(kToken, length);
  token_put(args, sizeof(args), 1);
  constexpr SInt32 kPiece = 32000;
  // The block goes out in pieces: 70000 bytes become 32000, 32000 and 6000.
  for (SInt32 at = 0; at < size; at += kPiece) token_put(*packed + at, std::min(kPiece, size - at), 0);
  // The recorder keeps nothing, so the packed block goes back at once.
  DisposeHandle(packed);
}

bool ask_to_convert_paths_to_shapes() { return false; }
void convert_frisket_q_to_shapes(queue*, canvas*) {}

// Needed before each walk, because fri_list_traverse only adds to fri_index and a walk that runs
// to its end does not clear the results of an earlier stop.
void fri_list_traverse_init() {
  fri_index = 0;
  fri_aborted = 0;
  fri_outermost_fri = nullptr;
  fri_containing_fri = nullptr;
  fri_containing_pic = nullptr;
}

void fri_list_traverse(picture* p, frisket_traverse_proc proc, SInt16 depth) {
  if (p == nullptr || p->friskets.next == nullptr) return;
  traverse_list(&p->friskets, p, nullptr, proc, depth);
}

SInt16 fri_list_traverse_term() { return fri_index; }

void reset_feather() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  fri_list_traverse_init();
  fri_list_traverse(c, &stop_at_group_or_foreign, 0);
  fri_list_traverse_term();
}

// Picture-level operations.

void clear_friskets(picture* p, Rect* r, bool progress) {
  if (p == nullptr || r == nullptr) return;
  // The rectangle is clipped in place, so the caller gets back the clipped one. This also keeps
  // the run within the picture's width, and so within 16 bits.
  r->top = max(r->top, 0);
  r->left = max(r->left, 0);
  r->bottom = min(r->bottom, p->height);
  r->right = min(r->right, p->width);
  if (r->left >= r->right || !p->image.valid()) return;
  const SInt16 count = static_cast<SInt16>(r->right - r->left);
  auto* row = reinterpret_cast<UInt32*>(NewPtr(count * static_cast<SInt32>(sizeof(UInt32))));
  if (row == nullptr) return;
  if (progress) {
    unsigned char title[256];
    GetIndexString(title, 1, 80);
    wk_start(title);
  }
  const int rows = r->bottom - r->top;
  for (int y = r->top; y < r->bottom; ++y) {
    RIP_pb_get(p->image, static_cast<SInt16>(y), r->left, count, row);
    // Sets the mask byte to 255, not selected, and leaves the colour bits alone.
    for (int i = 0; i < count; ++i) row[i] |= 0xFF000000u;
    RIP_pb_put(p->image, static_cast<SInt16>(y), r->left, count, row);
    // Share of finished rows on a scale of 65536: row 50 of 200 reports 16384.
    if (progress) wk_fraction(static_cast<int>((static_cast<SInt64>(y - r->top) * 65536) / rows), true);
  }
  if (progress) wk_done();
  DisposePtr(reinterpret_cast<Ptr>(row));
}

// The order matters because marquee_rect is both input and output. The old area is cleared and
// marked for redrawing while the field still holds it; then the rendering replaces it and the new
// area is marked. Rendering adds to the mask that is there, so without the clear the old selection
// would remain.
void change_friskets(canvas* c) {
  if (c == nullptr) return;
  // Screen areas are not invalidated piecewise on this platform: the display redraws whole views, so
  // the edit area is needed for nothing but the clears below.
  if (c->frisket_flag1) {
    clear_friskets(c, &c->marquee_rect, false);
    c->frisket_flag1 = 0;
  } else if (c->selection_in_mask) {
    clear_friskets(c, &c->marquee_rect, false);
    c->frisket_flag1 = 0;
    c->selection_in_mask = 0;
  }
  inval_picture_rect(c, &c->marquee_rect);
  render_frisket_queue(c, &c->friskets, &c->marquee_rect);
  if (c->has_rect_selection) c->selection_rect = c->marquee_rect;
  c->frisket_flag1 = 1;
  c->selection_in_mask = 0;
  c->changes = true;
  inval_picture_rect(c, &c->marquee_rect);
  reset_feather();
  update_rt_corner_info(false);
}

// Gives an unmasked layer without friskets one rectangular frisket over its whole area and renders
// it. Items of other kinds, and layers that are masked or have friskets already, are left
// untouched.
void force_floating_frisket(canvas* c, cruiser* item) {
  if (item == nullptr || (item->kind != kKindPixelLayer && item->kind != kKindWaterColour)) return;
  auto* l = dynamic_cast<layer*>(item);
  if (l == nullptr || l->masked || !emptyqueue(&l->friskets)) return;

  Rect whole{0, 0, l->height, l->width};
  clear_friskets(l, &whole, false);
  l->frisket_flag1 = 0;
  l->mask_selection = 0;

  frisket* f = new frisket;
  f->flags = kFrisketActive | kFrisketSelection;
  insqueue(l->friskets.prev, &f->link);
  f->points = new_block_handle(5 * kPointBytes);
  if (f->points == nullptr) return;
  const SInt16 locked = temp_lock_frisket(f);
  // Pixels to 16.16: a width of 100 becomes 0x640000.
  const Fixed w = static_cast<Fixed>(l->width) << 16;
  const Fixed h = static_cast<Fixed>(l->height) << 16;
  const frisket_point corners[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  std::memcpy(*f->points, corners, sizeof(corners));
  // Five entries are stored but four are counted; the fifth closes the outline.
  f->point_count = 4;
  temp_unlock_frisket(f, locked);
  // Must precede render_frisket, which takes its accumulator from the bounds and would miss the
  // shape with unset ones.
  frisket_bounds(f);
  default_name(f->name);

  render_frisket(l, f, false, &l->marquee_rect);
  l->masked = 1;
  if (c != nullptr) {
    c->floating_selection[0] = 1;
    c->floating_selection[1] = 0;
  }
}

void toggle_frisket_hotspot_display(TnvlEditArea&) {}

void set_frisket_hotspot_display(TnvlEditArea& area, bool shown) {
  // Toggling is done only on a real change, so repeated calls with the same value have no effect.
  if ((frisket_hotspots_shown != 0) == shown) return;
  toggle_frisket_hotspot_display(area);
  frisket_hotspots_shown = shown ? 1 : 0;
}

bool frisket_init() {
  entry_frisket = new frisket;
  entry_frisket->points = new_block_handle(40000);
  if (entry_frisket->points == nullptr) return false;
  entry_frisket_pressure = new_block_handle(20000);
  if (entry_frisket_pressure == nullptr) return false;
  entry_frisket_lines = new_block_handle(5000);
  if (entry_frisket_lines == nullptr) return false;
  entry_frisket_init();
  return true;
}

// Empties the entry frisket for reuse and keeps its points block. initqueue resets the queue heads
// without freeing, so children or blocks still linked must be freed or moved before the call. Each
// call uses up one default name number.
void entry_frisket_init() {
  frisket* f = entry_frisket;
  if (f == nullptr) return;
  f->flags = 0;
  f->is_group = 0;
  // The curve handle is only forgotten: it belongs to whoever attached it.
  f->curves = nullptr;
  f->curve_count = 0;
  f->point_count = 0;
  initqueue(&f->children);
  initqueue(&f->blocks);
  default_name(f->name);
}
