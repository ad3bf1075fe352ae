/*
 * Builds vector shapes by copying a shared template, then giving each copy its own name, flags and
 * point records. make_shape drives the work: it allocates the shape, numbers it from the canvas,
 * and has initialize_shape_data size the outline before tracing it. The template should be set up
 * first, but without it a shape starts from its constructor's values. A failure while making the
 * points disposes of the half-made shape.
 */
#include "engine/picture/model/shape_creation.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_memory.h"

shape* shape_defaults = nullptr;

namespace {

constexpr SInt32 kPointRecordBytes = static_cast<SInt32>(sizeof(shape_point));
constexpr UInt32 kDefaultFlagBits = kShapeFilled | kShapeStroked | kShapeEvenOdd;
constexpr std::wstring::size_type kLongestName = 255;

// Entry of string list 25 that holds the name text of a shape type.
short name_index(SInt16 type) {
  switch (type) {
    case kShapeRectangle:
      return 2;
    case kShapeOval:
      return 3;
    case 103:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

void init_shape_defaults() {
  if (shape_defaults != nullptr) return;
  shape* s = new (std::nothrow) shape();
  // After a failed allocation the pointer stays null, so a later call tries again.
  if (s == nullptr) return;
  s->kind = kKindShape;
  s->shown = 1;
  s->selected = 0;
  s->attributes = kShapeFilled;
  s->shape_type = kShapeGeneric;
  s->shape_flags[0] = 17;
  s->stroke[2] = 0x30000;
  s->stroke[3] = 0x70000;
  s->shape_short = 1;
  s->fill_opacity = 0xFFFF;
  s->stroke_opacity = 0xFFFF;
  shape_defaults = s;
}

// The type is ignored here; make_shape stores it after the template copy, which would overwrite
// it.
shape* allocate_shape(SInt16) { return new (std::nothrow) shape(); }

std::wstring format_shape_name(const std::wstring& text, SInt32 counter) {
  std::wstring name = text;
  const std::wstring::size_type at = name.find(L"%d");
  if (at != std::wstring::npos) name.replace(at, 2, std::to_wstring(counter));
  // The limit applies after the number is inserted, so a counter near the end of a long text can
  // be cut.
  if (name.size() > kLongestName) name.resize(kLongestName);
  return name;
}

void make_shape_name(canvas* c, shape* s, SInt16 type) {
  if (c == nullptr || s == nullptr) return;
  // Counting in unsigned form lets 32767 wrap to -32768, and the name then shows that negative
  // number.
  c->shape_counter = static_cast<SInt16>(static_cast<UInt16>(c->shape_counter) + 1);
  std::wstring text;
  GetIndexString(text, 25, name_index(type));
  s->name = format_shape_name(text, c->shape_counter);
}

shape* make_shape(canvas* c, const Rect* rect, SInt16 type, UInt32 count, SInt32 flags) {
  shape* s = allocate_shape(type);
  if (s == nullptr) return nullptr;
  if (shape_defaults != nullptr) {
    *s = *shape_defaults;
    // The copy takes over the defaults' list links, which name no list of its own.
    s->link.next = s->link.prev = nullptr;
  }
  // The number is taken before the points are allocated, so a failed shape still uses one up.
  make_shape_name(c, s, type);
  s->shape_type = type;
  const UInt32 defaults = shape_defaults ? shape_defaults->attributes : 0;
  if (flags != -1) s->attributes = static_cast<UInt32>(flags);
  // With the template from init_shape_defaults, flags of 0 still give a filled shape.
  s->attributes |= defaults & kDefaultFlagBits;
  initqueue(&s->owned);
  if (initialize_shape_data(s, rect, count, type) != 0) {
    dispose_cruiser(s);
    return nullptr;
  }
  return s;
}

SInt16 initialize_shape_data(shape* s, const Rect* rect, UInt32 count, SInt16 type) {
  Fixed left = 0, top = 0, right = 0, bottom = 0;
  if (rect != nullptr) {
    // The shift is done unsigned because a coordinate may be negative: -2 becomes 0xFFFE0000,
    // which is -2.0 in 16.16.
    left = static_cast<Fixed>(static_cast<UInt32>(rect->left) << 16);
    top = static_cast<Fixed>(static_cast<UInt32>(rect->top) << 16);
    right = static_cast<Fixed>(static_cast<UInt32>(rect->right) << 16);
    bottom = static_cast<Fixed>(static_cast<UInt32>(rect->bottom) << 16);
  }
  const SInt16 error = allocate_shape_points(s, count);
  if (error != 0) return error;
  if (type == kShapeRectangle)
    bounds_to_rect_shape(left, top, right, bottom, s);
  else if (type == kShapeOval)
    bounds_to_oval_shape(left, top, right, bottom, s);
  return 0;
}

SInt16 allocate_shape_points(shape* s, UInt32 count) {
  if (s == nullptr) return -1;
  // The old points go first, so a failure below leaves the shape with no outline, not its former
  // one.
  DisposeHandle(s->points);
  s->points = nullptr;
  // The count is 16-bit: more points cannot be held.
  Handle h = count <= 0x7FFF ? NewHandle(static_cast<SInt32>(count) * kPointRecordBytes + kPointRecordBytes)
                             : nullptr;
  if (h == nullptr || *h == nullptr) {
    DisposeHandle(h);
    s->point_count = 0;
    return -1;
  }
  // Records that no outline fills (an oval's) read as zero rather than as leftovers.
  std::memset(*h, 0, static_cast<size_t>(count + 1) * sizeof(shape_point));
  s->points = h;
  s->point_count = static_cast<SInt16>(count);
  return 0;
}

void bounds_to_rect_shape(Fixed left, Fixed top, Fixed right, Fixed bottom, shape* s) {
  if (s == nullptr || s->points == nullptr) return;
  // The records the handle holds: a rectangle needs five, fewer are traced as far as they go.
  const int records = s->point_count + 1;
  const Fixed anchors[5][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}};
  shape_point* p = s->point_array();
  // A count of 4 gives the full five records; a count of 2 stops after left-top, left-bottom and
  // right-bottom, leaving the path open.
  const int n = records < 5 ? records : 5;
  for (int i = 0; i < n; ++i) {
    std::memset(&p[i], 0, sizeof(shape_point));
    p[i].flags = 0x110000;
    p[i].anchor[0] = p[i].in[0] = anchors[i][0];
    p[i].anchor[1] = p[i].in[1] = anchors[i][1];
    // Record 4 lies on record 0's corner, so its successor is corner 1.
    const int next = i < 4 ? i + 1 : 1;
    p[i].out[0] = anchors[next][0];
    p[i].out[1] = anchors[next][1];
  }
  // The closing record repeats the first, its last three words included.
  if (n == 5) p[4] = p[0];
}

void bounds_to_oval_shape(Fixed, Fixed, Fixed, Fixed, shape*) {}
