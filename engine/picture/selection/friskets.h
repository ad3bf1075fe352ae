// Friskets: the vector form of a selection. A frisket is a closed polygon in 16.16 picture coordinates
// (x grows rightwards, y downwards, 0x10000 is one pixel), with optional curve control points, child
// friskets (the holes of a compound path, or the members of a group), flags that say how it combines
// with the selection, a feather radius and a name. A picture keeps its friskets in a list; the active
// ones are scan-converted into the mask byte of its image plane (frisket_render.h).
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/model/picture_model.h"

class canvas;
class cruiser;
class picture;
class TnvlEditArea;

// frisket::flags bits.
inline constexpr UInt16 kFrisketLocked = 0x0001;       // point and curve handles pinned
inline constexpr UInt16 kFrisketSelection = 0x0002;    // made by the selection tools
inline constexpr UInt16 kFrisketSubtract = 0x0004;     // removes its area from the selection
inline constexpr UInt16 kFrisketStale = 0x0008;        // polygon must be rebuilt from the curves
inline constexpr UInt16 kFrisketCarried200 = 0x0200;   // carried and packed only
inline constexpr UInt16 kFrisketCarried400 = 0x0400;   // carried and packed only
inline constexpr UInt16 kFrisketNonzero = 0x0800;      // nonzero winding fill (clear: even-odd)
inline constexpr UInt16 kFrisketNotRendered = 0x1000;  // skipped when the friskets are rendered
inline constexpr UInt16 kFrisketActive = 0x2000;       // rendered into the selection
inline constexpr UInt16 kFrisketCurvesPinned = 0x4000;
inline constexpr UInt16 kFrisketFromShape = 0x8000;

// One polygon vertex, 16.16 picture pixels.
struct frisket_point {
  Fixed x;
  Fixed y;
};

// One curve control point: seven 32-bit words, the first two the point's x and y in 16.16.
struct frisket_curve_point {
  SInt32 words[7];
};
static_assert(sizeof(frisket_point) == 8 && sizeof(frisket_curve_point) == 28);

class frisket {
 public:
  frisket();
  // Destroys the name only: handles, children and blocks are released by freefrisket.
  ~frisket() = default;
  frisket(const frisket&) = delete;
  // Copies every field, the list links and the handles included (both objects then share handles and
  // list nodes until copyfrisket repairs that); the link keeps naming this frisket.
  frisket& operator=(const frisket& other);

  frisket_point* point_array() const { return points ? reinterpret_cast<frisket_point*>(*points) : nullptr; }
  frisket_curve_point* curve_array() const {
    return curves ? reinterpret_cast<frisket_curve_point*>(*curves) : nullptr;
  }

  owned_link<frisket> link;  // in the owner's list (a picture's frisket list or a parent's children)
  UInt16 flags = 0;
  SInt16 point_count = 0;    // n; `points` holds n + 1 entries, entry n repeating entry 0
  Handle points = nullptr;
  queue children;
  queue blocks;              // heap blocks owned by the frisket, each starting with its list link
  Fixed bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
  SInt16 depth = 0;
  SInt16 curve_count = 0;    // m; `curves` holds m + 1 entries
  Handle curves = nullptr;
  Fixed feather = 0;         // feather radius in pixels, 16.16 (0: hard edge)
  SInt16 marker = 0;         // -1 for friskets made from shapes
  UInt8 is_group = 0;
  UInt8 open = 0;
  TKdStringUTF8 name;
  SInt16 shape_kind = 0;     // 101 rectangle, 102 oval, 0 otherwise
};

// The frisket a list element belongs to.
inline frisket* frisket_of(queue* element) { return owner_of<frisket>(element); }

// Module state.
extern frisket* entry_frisket;          // scratch path of freehand selection input
extern Handle entry_frisket_pressure;   // 20,000 bytes
extern Handle entry_frisket_lines;      // 5,000 bytes
extern SInt16 frisket_ord;              // counter of default frisket names
extern SInt16 fri_index;
extern UInt8 fri_aborted;
extern frisket* fri_outermost_fri;
extern frisket* fri_containing_fri;
extern picture* fri_containing_pic;
extern UInt8 frisket_hotspots_shown;

// Locking (sets or clears 0x0001 on the frisket and all its descendants).
void lock_frisket(frisket* f);
void unlock_frisket(frisket* f);
// 0 when already locked; otherwise locks and answers 1.
SInt16 temp_lock_frisket(frisket* f);
void temp_unlock_frisket(frisket* f, SInt16 locked_here);

// Orientation of the polygon: 1 when its signed area sum is 0 or more (or it has no polygon), else 0.
SInt16 pts_ort(frisket* f);
// Reverses the n + 1 entries of the polygon in place.
void rev_pts(frisket* f);
// Gives the polygon orientation o and every child the other one (holes run against their outline).
SInt16 orient_frisket(frisket* f, SInt16 o);
// Recomputes the bounds of the frisket and its descendants; true only when nothing was computed and it
// has no children.
bool frisket_bounds(frisket* f);
// Visits the curves under a pin; curves add nothing to the bounds and `out` is not written.
void bezier_frisket_bounds(frisket* f, SInt32* out);
// Curves are not flattened, except a rectangle's straight edges (shape kind 101, each incoming control
// point on its anchor, each outgoing one on the next anchor), whose anchors become the polygon; any other
// frisket with curves is left with an empty polygon.
void bezier_to_frisket(frisket* f);

// A deep copy with its own handles and children; null on failure, nothing left behind.
frisket* copyfrisket(frisket* f);
// Frees the children, the blocks (unless a group), the point and curve handles, then the frisket.
void freefrisket(frisket* f);
// Unlinks and frees every frisket of the list.
void free_frisket_queue(queue* q);
void delete_all_friskets(picture* p);
// Moving a frisket has no effect in this engine.
void translate_frisket(frisket* f, SInt32* offset);
void translate_frisket_queue(queue* q, SInt32* offset);

// The packed form: a 12-byte header ('FSKT', version 1, header size 12) followed by the frisket's record
// and its children's records. Null when memory is short.
Handle pack_a_frisket(frisket* f, bool curves_only);
// The packed size without the header.
SInt32 calculate_packed_frisket_size(frisket* f, bool curves_only);
// Hands the packed frisket to the script recorder (which keeps nothing).
void rec_incremental_frisket_selection(frisket* f, SInt16 mode, SInt16 antialiased, bool add);
bool ask_to_convert_paths_to_shapes();
void convert_frisket_q_to_shapes(queue* q, canvas* c);

// Walks a picture's friskets from the last to the first, descending into open groups.
using frisket_traverse_proc = SInt16 (*)(frisket* f, SInt16 index, SInt16 depth);
void fri_list_traverse_init();
void fri_list_traverse(picture* p, frisket_traverse_proc proc, SInt16 depth);
SInt16 fri_list_traverse_term();
void reset_feather();

// Sets the mask byte of the image plane to 255 (not selected) in r, which is clamped to the picture.
void clear_friskets(picture* p, Rect* r, bool progress);
// Re-renders the canvas's selection from its frisket list.
void change_friskets(canvas* c);
// Gives a floating layer without friskets a frisket that covers it whole.
void force_floating_frisket(canvas* c, cruiser* item);

// Frisket hot spots are not drawn on this platform.
void toggle_frisket_hotspot_display(TnvlEditArea& area);
void set_frisket_hotspot_display(TnvlEditArea& area, bool shown);

namespace frisket_detail {
// The allocator of the module's handles (replaceable, so that failures can be exercised).
extern Handle (*new_handle)(SInt32 size);
}  // namespace frisket_detail

// Makes the module state; false when a handle cannot be had (what was made stays).
bool frisket_init();
// Resets the entry frisket for a new freehand selection.
void entry_frisket_init();
