// The pen cache: allocation, filling and disposal of the phase pens, and the build of the whole cache.
#include "engine/brush/pens/pen_cache.h"

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/dab_shapes.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/rip_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Such a shape gets no block from the allocators that test this, so a cache build with it ends in
// the out-of-memory result.
bool shape_is_empty() { return bdef.thinness == 0.0f || bdef.radius == 0.0f; }

// The pen radius of an entry: the step radius times the smaller squeeze, unless that squeeze is 1.0.
Fixed effective_radius(Fixed radius, Fixed x_squeeze, Fixed y_squeeze) {
  const Fixed smaller = std::min(x_squeeze, y_squeeze);
  // A squeeze of 0.5 (32768) on a 10 pixel radius gives 5 pixels.
  return smaller == 65536 ? radius : static_cast<Fixed>(static_cast<double>(smaller) * radius / 65536.0);
}

// Marks built_bdef as changed so that the next check rebuilds.
void forget_built_shape() {
  built_bdef.radius = 0;
  built_bdef.min_radius_fraction = 0;
}

}  // namespace

Ptr allocate_circular_pen_dab(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, SInt16* rows, SInt16* cols,
                              SInt16* left, SInt16* top) {
  if (shape_is_empty()) return nullptr;
  const SInt32 side = circular_dab_side(radius, x_squeeze, y_squeeze);
  // The side must fit the SInt16 row and column counts; this limit also keeps side * side within
  // 32 bits.
  if (side > 32767) return nullptr;
  *rows = *cols = static_cast<SInt16>(side);
  *left = *top = static_cast<SInt16>(-(side / 2));
  Ptr block = FullNewPtr(side * side);
  if (!block) return nullptr;
  // The fill pass reads the standard dab without a null test, so a circular pen is handed out only
  // when that table exists.
  build_standard_dab();
  if (!standard_dab) {
    DisposePtr(block);
    return nullptr;
  }
  return block;
}

Ptr allocate_bristle_array(double r, double dx, double dy, SInt16* rows, SInt16* cols, SInt16* left, SInt16* top) {
  bristle_array_rect(r, dx, dy, rows, cols, left, top);
  // Two SInt16 counts multiply within 32 bits, so the product can be formed before the counts are
  // tested.
  const SInt32 bytes = SInt32{*rows} * *cols;
  if (*rows <= 0 || *cols <= 0 || !RIP_memory_prep(static_cast<unsigned long long>(bytes))) return nullptr;
  return static_cast<Ptr>(std::malloc(static_cast<size_t>(bytes)));
}

Ptr allocate_bristle_pen_dab(Fixed radius, Fixed h_offset, Fixed v_offset, SInt16* rows, SInt16* cols,
                             SInt16* left, SInt16* top) {
  return allocate_bristle_array(radius / 65536.0, h_offset / 65536.0, v_offset / 65536.0, rows, cols, left, top);
}

Ptr allocate_single_pixel_pen_dab(SInt16* rows, SInt16* cols, SInt16* left, SInt16* top) {
  *rows = *cols = 1;
  *left = *top = 0;
  Ptr block = FullNewPtr(1);
  // This byte is the finished dab: allocate_pen copies it into the pen, and the fill step leaves
  // it as it is.
  if (block) block[0] = static_cast<char>(255);
  return block;
}

namespace {

// Frees a dab block of either allocator: the bristle block comes from malloc, the others from NewPtr.
void dispose_dab_block(Ptr block) {
  // The choice rests on the current `bdef`, so the dab type must not change between allocating a
  // block and freeing it.
  if (bdef.dab_type == kDabStaticBristle)
    std::free(block);
  else
    DisposePtr(block);
}

}  // namespace

// Makes one pen with its header but not yet its coverage. A type-specific allocator first yields a
// scratch block and the dab's rectangle; both go into a new Handle of header plus rows * cols
// bytes, and the scratch block is freed. make_pen fills the bytes later. Returns null for an empty
// shape, an unknown dab type or a failed allocation.
Handle allocate_pen(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, Fixed h_offset, Fixed v_offset) {
  if (shape_is_empty()) return nullptr;
  SInt16 rows = 0, cols = 0, left = 0, top = 0;
  Ptr block = nullptr;
  switch (bdef.dab_type) {
    case kDabCircular:
    case kDabCaptured:
    case kDabEraser: block = allocate_circular_pen_dab(radius, x_squeeze, y_squeeze, &rows, &cols, &left, &top); break;
    case kDabSinglePixel: block = allocate_single_pixel_pen_dab(&rows, &cols, &left, &top); break;
    case kDabStaticBristle: block = allocate_bristle_pen_dab(radius, h_offset, v_offset, &rows, &cols, &left, &top); break;
    default: return nullptr;
  }
  if (!block) return nullptr;
  const SInt32 bytes = SInt32{rows} * cols;
  Handle h = FullNewHandle(bytes + static_cast<SInt32>(sizeof(pen_header)));
  // A Handle whose master pointer is null counts as a failure too, and the Handle itself still has
  // to be given back.
  if (h && !*h) {
    DisposeHandle(h);
    h = nullptr;
  }
  if (h) {
    pen_header* pen = pen_of(h);
    pen->nrows = rows;
    pen->ncols = cols;
    // The origin is stored as a position inside the dab: a top of -12 becomes row 12.
    pen->row_org = static_cast<SInt16>(-top);
    pen->col_org = static_cast<SInt16>(-left);
    std::memcpy(pen_dab(pen), block, static_cast<size_t>(bytes));
  }
  // Reached with or without a Handle, so the scratch block is released on both paths.
  dispose_dab_block(block);
  return h;
}

void dispose_aa_pen(aa_pen* pen) {
  if (!pen) return;
  // Also works on a half-filled entry: nphases is set before the first pen is made, and calloc
  // left the later slots null.
  for (int i = 0; i < pen->nphases * pen->nphases; ++i) {
    DisposeHandle(pen->pens[i]);
    pen->pens[i] = nullptr;
  }
  std::free(pen);
}

aa_pen* allocate_aa_pen(Fixed radius, Fixed x_squeeze, Fixed y_squeeze, SInt16 phases) {
  auto* pen = static_cast<aa_pen*>(std::calloc(1, sizeof(aa_pen)));
  if (!pen) return nullptr;
  pen->nphases = phases;
  // Each phase is a sub-pixel shift, j to the side and i down. With 4 phases the step is 16384, so
  // slot 1 * 4 + 2 = 6 holds the pen shifted by 0.5 and 0.25 pixel.
  const Fixed step = FixRatio(1, phases);
  for (SInt32 i = 0; i < phases; ++i)
    for (SInt32 j = 0; j < phases; ++j) {
      Handle h = allocate_pen(radius, x_squeeze, y_squeeze, j * step, i * step);
      if (!h) {
        dispose_aa_pen(pen);
        return nullptr;
      }
      pen->pens[i * phases + j] = h;
    }
  return pen;
}

// Fills the bytes of a pen that allocate_pen made. The dab functions work out the block's size
// again from the radius, squeezes and offsets, so these must equal the values used at allocation.
void make_pen(Handle* entry, Handle picture, Fixed radius, Fixed angle, Fixed x_squeeze, Fixed y_squeeze,
              Fixed h_offset, Fixed v_offset, const UInt8* water, Fixed bristle_fraction, const SInt32 forward[4],
              const SInt32 backward[4], bool squeeze_flag) {
  pen_header* pen = pen_of(*entry);
  if (!pen) return;
  switch (bdef.dab_type) {
    case kDabCircular:
    case kDabCaptured:
    case kDabEraser:
      compute_circular_pen_dab(pen_dab(pen), picture, radius, angle, x_squeeze, y_squeeze, h_offset, v_offset,
                               water, bristle_fraction, forward, backward, squeeze_flag);
      break;
    case kDabSinglePixel: compute_single_pixel_pen_dab(pen_dab(pen)); break;
    case kDabStaticBristle:
      compute_bristle_pen_dab(pen_dab(pen), radius, angle, h_offset, v_offset, bristle_fraction);
      break;
    default: break;
  }
}

void make_aa_pen(aa_pen* entry, Handle picture, Fixed radius, Fixed angle, Fixed x_squeeze, Fixed y_squeeze,
                 SInt16 phases, const UInt8* water, Fixed bristle_fraction, const SInt32 forward[4],
                 const SInt32 backward[4], bool squeeze_flag) {
  entry->radius = effective_radius(radius, x_squeeze, y_squeeze);
  entry->profile = static_cast<SInt16>(bdef.profile);
  // Reads the global step count, which build_brush sets before the fill pass. With a single angle
  // the matrix stays zero from calloc.
  if (n_ang_steps > 1) std::memcpy(entry->backwards, backward, sizeof entry->backwards);
  // phases must equal the count the entry was allocated with, since it sets the slot layout that
  // the loops below walk.
  entry->nphases = phases;
  // Small water-colour pens get a table for their own radius.
  UInt8 own_water[kWaterTableLength];
  // 334232 is about 5.1 pixels. water_profile stops depending on the radius from 5 pixels up, so
  // larger pens can share the table that build_brush makes for 6.0.
  if ((bdef.is_digital_wet_brush() && bdef.pen_type != 36) || (bdef.profile == kProfileWaterColor && radius <= 334232)) {
    for (int i = 0; i < kWaterTableLength; ++i) own_water[i] = water_profile(i / 16.0, radius / 65536.0);
    water = own_water;
  }
  const Fixed step = FixRatio(1, phases);
  for (SInt32 i = 0; i < phases; ++i)
    for (SInt32 j = 0; j < phases; ++j)
      make_pen(&entry->pens[i * phases + j], picture, radius, angle, x_squeeze, y_squeeze, j * step, i * step, water,
               bristle_fraction, forward, backward, squeeze_flag);
}

void do_radial_step(aa_pen* entry, Handle picture, PenSteps const& steps, SInt16 radius_step, PenExtent* extent,
                    const UInt8* water, Fixed x_squeeze, Fixed y_squeeze, Fixed angle, const SInt32 forward[4],
                    const SInt32 backward[4]) {
  const Fixed r = pen_step_radius(steps, radius_step);
  // The same inputs as in the allocation pass give the same phase count, so the slots match.
  const SInt16 phases = pen_phase_count(steps, r, x_squeeze, y_squeeze);
  make_aa_pen(entry, picture, r, angle, x_squeeze, y_squeeze, phases, water, pen_bristle_fraction(r), forward,
              backward, steps.squeeze_flag);
  for (int i = 0; i < entry->nphases * entry->nphases; ++i) {
    const pen_header* pen = pen_of(entry->pens[i]);
    if (!pen) continue;
    extent->max_rows = std::max(extent->max_rows, pen->nrows);
    extent->max_cols = std::max(extent->max_cols, pen->ncols);
    // The rectangle is relative to the pen origin: 24 rows with origin row 12 run from -12 to 12.
    // The union over the pens becomes wellbuf_rect, while the largest row and column counts are
    // kept separately.
    const Rect r1 = {static_cast<SInt16>(-pen->row_org), static_cast<SInt16>(-pen->col_org),
                     static_cast<SInt16>(pen->nrows - pen->row_org), static_cast<SInt16>(pen->ncols - pen->col_org)};
    UnionRect(&extent->rect, &r1, &extent->rect);
  }
}

void dispose_brush() {
  // With the cache gone no definition counts as built: the next check builds again, even for the same
  // brush (an engine cleaned up and started again for the next painting keeps the current definition).
  forget_built_shape();
  if (!pen_vector) return;
  // Expects nvector valid entries behind a non-null vector; a build that stops early therefore
  // frees its own entries and clears the pointer.
  for (SInt32 i = 0; i < nvector; ++i) dispose_aa_pen(pen_entries()[i]);
  std::free(pen_vector);
  pen_vector = nullptr;
}

// Rebuilds the cache for the current `bdef`: checks, sizing, an allocation pass, a fill pass, then
// the shared buffers. Returns 0 on success, 292 when a captured dab has no picture, 11 when the
// cache cannot be laid out or held, and kBuildBrushStopped after a stop request. The checks before
// dispose_brush leave the old cache in place; later failures do not.
SInt16 build_brush(Handle picture, TKdStringUTF8 const* title) {
  if (bdef.dab_type == kDabCaptured && !picture) {
    stop_alert(292);
    return 292;
  }
  build_brush_notify_change();
  // These brushes get no pens here: the definition is recorded as built and any earlier cache
  // stays allocated.
  if (bdef.is_computed_brush() || bdef.stroke_type == 3) {
    built_bdef = bdef;
    return 0;
  }
  // Fewer pens at the small end than at the full radius cannot be laid out: refuse before anything changes.
  if (!(bdef.min_radius_fraction <= 1.0f)) {
    stop_alert(11);
    return 11;
  }

  SInt32 rad_count, ang_count, squeeze_count;
  const UInt64 bytes = compute_brush_size(&rad_count, &ang_count, &squeeze_count);
  const UInt64 budget = RIP_instance()->GetTotalMemForApp() * 8 / 10;
  const UInt64 entries = UInt64(rad_count) * UInt64(ang_count) * UInt64(squeeze_count);
  // The entry count must fit the SInt16 nvector. Memory is requested only after the cheaper limits
  // have passed.
  if (bytes > budget || entries > 32767 || !RIP_memory_prep(bytes)) {
    stop_alert(11);
    return 11;
  }

  dispose_brush();
  const PenSteps s = compute_pen_steps(bdef);
  // malloc leaves the slots undefined; until the allocation pass ends, only the first `made` of
  // them may be read.
  pen_vector = static_cast<Handle>(std::malloc(entries * sizeof(aa_pen*)));
  if (!pen_vector) {
    forget_built_shape();
    stop_alert(11);
    return 11;
  }
  nvector = static_cast<SInt16>(entries);
  n_rad_steps = static_cast<SInt16>(rad_count);
  n_ang_steps = static_cast<SInt16>(ang_count);
  n_squeeze_steps = static_cast<SInt16>(squeeze_count);
  PenExtent extent{0, 0, {0, 0, 0, 0}};

  UInt8 water[kWaterTableLength];
  const UInt8* water_table = nullptr;
  if (bdef.is_digital_wet_brush() || bdef.profile == kProfileWaterColor) {
    // The shared table lives on this stack frame, and the fill pass only reads it while the frame
    // exists.
    for (int i = 0; i < kWaterTableLength; ++i) water[i] = water_profile(i / 16.0, 6.0);
    water_table = water;
  }

  if (title) {
    unsigned char ptitle[256];
    title->ToPPtr(ptitle);
    wk_start(ptitle);
  }

  // Allocation pass: every entry before any is filled, so a build that cannot fit makes no pens at all.
  auto entry = [&](SInt32 sq, SInt32 a, SInt32 r) -> aa_pen*& { return pen_entries()[(sq * ang_count + a) * rad_count + r]; };
  SInt32 made = 0;
  // Gives back the `made` entries and the vector: the cache is left empty.
  auto abandon = [&]() {
    for (SInt32 i = 0; i < made; ++i) dispose_aa_pen(pen_entries()[i]);
    std::free(pen_vector);
    pen_vector = nullptr;
    forget_built_shape();
    // Ends the progress display that was started above, which happens only when there is a title.
    if (title) wk_done();
  };
  // A stop of the painting is answered between entries, so that it waits for one entry at most.
  auto stop_requested = [] { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; };
  for (SInt32 sq = 0; sq < squeeze_count; ++sq) {
    Fixed xs, ys;
    do_squeeze_step(static_cast<SInt16>(sq), s.min_radius, s.max_x, s.max_y, s.start_at_one, s.x_step, s.y_step,
                    s.squeeze_flag, &xs, &ys);
    for (SInt32 a = 0; a < ang_count; ++a)
      for (SInt32 r = 0; r < rad_count; ++r) {
        if (stop_requested()) {
          abandon();
          return kBuildBrushStopped;
        }
        const Fixed radius = pen_step_radius(s, r);
        // Size and phase count depend on radius and squeeze but not on the angle, so entries that
        // differ only in angle get equal blocks.
        aa_pen* pen = allocate_aa_pen(radius, xs, ys, pen_phase_count(s, radius, xs, ys));
        if (!pen) {
          abandon();
          stop_alert(11);
          return 11;
        }
        entry(sq, a, r) = pen;
        ++made;
      }
  }

  // Fill pass, in the same order.
  for (SInt32 sq = 0; sq < squeeze_count; ++sq) {
    Fixed xs, ys;
    do_squeeze_step(static_cast<SInt16>(sq), s.min_radius, s.max_x, s.max_y, s.start_at_one, s.x_step, s.y_step,
                    s.squeeze_flag, &xs, &ys);
    for (SInt32 a = 0; a < ang_count; ++a) {
      Fixed angle = 0;
      SInt32 forward[4] = {}, backward[4] = {};
      // The matrices depend on squeeze and angle alone, so one pair serves all radii of the inner
      // loop.
      do_angular_step(static_cast<SInt16>(a), s.thinness, s.angle_step, s.squeeze_flag, xs, ys, &angle, forward,
                      backward);
      for (SInt32 r = 0; r < rad_count; ++r) {
        if (stop_requested()) {
          abandon();
          return kBuildBrushStopped;
        }
        do_radial_step(entry(sq, a, r), picture, s, static_cast<SInt16>(r), &extent, water_table, xs, ys, angle,
                       forward, backward);
      }
    }
  }
  if (title) wk_done();

  // The shared buffers are sized from the largest pen, so these values must be set before
  // allocate_brush_buffers runs.
  clone_buf_height = extent.max_rows;
  clone_buf_width = extent.max_cols;
  wellbuf_rect = extent.rect;
  // Without its work buffers the cache cannot be drawn with: that is out of memory, already reported.
  if (!allocate_brush_buffers()) return 11;
  // Recorded only after everything succeeded; dispose_brush cleared the old record, so a failed
  // build does not count as built.
  built_bdef = bdef;
  return 0;
}
