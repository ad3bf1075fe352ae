/*
 * Changes the paint heights of the impasto depth well in place. One step shifts a single row of
 * heights by a fixed amount, the other drags the whole well along the brush's last move. Each
 * returns without touching the well when its settings or sizes leave nothing to do. The smear
 * holds its averages in a buffer kept between calls, so two smears must not run at once.
 */
#include "engine/media/impasto/depth_wells.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/store_procs.h"
#include "engine/media/impasto/depth_height.h"

namespace {

// The averages of one smoothing pass, kept between passes to spare the allocation.
std::vector<UInt32> well_averages;

}  // namespace

// A negative max counts as 0, since std::clamp needs an upper bound that is not below the lower
// one.
void rangeit(int& value, int max) { value = std::clamp(value, 0, std::max(max, 0)); }

void process_depth_well_resat(UInt32* well_row, int, int, int count) {
  const BrushStateRec* state = pBSR != nullptr ? pBSR : &BSR;
  if (well_row == nullptr || count <= 0 || state->depth_amount <= 0) return;
  // The shift drops the low 12 bits: a depth amount of 0x5000 moves heights by 5, one below 4096
  // by 0.
  const int64_t b = state->depth_amount >> 12;
  const BrushDefinition& d = engine_bdef();
  const bool limit = d.z_drawing_type == kZDrawPenLimit;
  const bool subtract = (d.z_drawing_mask & kZMaskSubtract) != 0;
  for (int i = 0; i < count; ++i) {
    const int64_t h = well_row[i] & 0xFFFF;
    // The limit case takes its direction from the side of flat the height lies on and ignores
    // subtract: with b = 5, 0x8003 stops at 0x8000.
    if (limit)
      put_height(well_row[i], h > 0x8000 ? std::max<int64_t>(h - b, 0x8000) : std::min<int64_t>(h + b, 0x8000));
    else
      put_height(well_row[i], subtract ? h - b : h + b);
  }
}

void process_depth_well_smoothing(UInt32* origin, int rows, int columns, int row_step, int column_step) {
  const int dx = column_step, dy = row_step;
  const float smoothing = engine_bdef().smoothing;
  const int pitch = clone_buf_depth_org_width;
  if (origin == nullptr || rows <= 0 || columns <= 0 || pitch < columns) return;
  // The negated test also turns away a NaN smoothing. Past this line n is at least 1, so dividing
  // by it is defined.
  if ((dx == 0 && dy == 0) || !(smoothing >= 0.001f)) return;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int xs = dx > 0 ? 1 : dx < 0 ? -1 : 0, ys = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  const int n = adx + ady;
  // Every average is taken before any height is written; mixing in the same loop would feed
  // already smeared heights into later averages.
  well_averages.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
  auto at = [&](int r, int c) -> int64_t { return origin[static_cast<ptrdiff_t>(r) * pitch + c] & 0xFFFF; };
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      // A four-connected line: the first step along the longer axis of the move, then each step along
      // it while the error term is negative, else one step along the other axis.
      int r = i, c = j;
      const bool along_columns = adx >= ady;
      int& major = along_columns ? c : r;
      int& minor = along_columns ? r : c;
      const int major_step = along_columns ? xs : ys, minor_step = along_columns ? ys : xs;
      const int major_length = along_columns ? adx : ady, minor_length = along_columns ? ady : adx;
      // For dx = 3, dy = 1 the error term picks the (column, row) offsets (1,0), (1,1), (2,1),
      // (3,1): n = 4 samples ending on the full move.
      int e = -(major_length >> 1);
      if (e >= 0) e = -1;
      major += major_step;
      e += minor_length;
      int64_t sum = 0;
      for (int k = 0; k < n; ++k) {
        if (k > 0) {
          if (e < 0) major += major_step, e += minor_length;
          else minor += minor_step, e -= major_length;
        }
        // The position itself is clamped, so a line that leaves the well keeps counting edge
        // heights and the sum still has n samples.
        rangeit(c, columns - 1);
        rangeit(r, rows - 1);
        sum += at(r, c);
      }
      well_averages[static_cast<size_t>(i) * columns + j] = static_cast<UInt32>(sum / n);
    }
  }
  // A smoothing of 0.5 gives f = 16384, a quarter. The weights add up to 65535, and the rounding
  // term keeps a flat 0x8000 with a flat average at exactly 0x8000.
  const int64_t f = static_cast<int64_t>(std::min(smoothing * 0.5 * 65536 + 0.5, 65535.0));
  for (int i = 0; i < rows; ++i) {
    UInt32* row = origin + static_cast<ptrdiff_t>(i) * pitch;
    for (int j = 0; j < columns; ++j) {
      const int64_t h = row[j] & 0xFFFF, avg = well_averages[static_cast<size_t>(i) * columns + j];
      put_height(row[j], (h * (65535 - f) + avg * f + 0x8000) >> 16);
    }
  }
}
