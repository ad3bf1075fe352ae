/*
 * Reads one row of the clone source, clipping the span to the image and filling the rest with a
 * single outside colour.
 */
#include "engine/methods/cloning/clone_fetch.h"

#include <algorithm>

#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"

void clone_get(SInt16 y, SInt16 x, SInt16 count, UInt32* row) {
  picture* source = clone_source;
  if (source == nullptr || row == nullptr || count <= 0 || !source->image.valid()) return;
  const UInt32 outside = source->is_canvas ? static_cast<canvas*>(source)->paper_color : 0xFFFFFFFFu;
  const int rows = source->height, columns = source->width;
  if (y < 0 || y >= rows || x + count < 1 || x >= columns) {
    std::fill_n(row, count, outside);
    return;
  }
  // With x = -3, count = 10 and 5 columns, first is 0 and last is 5: three outside pixels, five
  // read, two outside.
  const int first = std::max<int>(x, 0);
  const int last = std::min<int>(x + count, columns);
  std::fill(row, row + (first - x), outside);
  std::fill(row + (last - x), row + count, outside);
  RIP_pb_get(source->image, y, static_cast<SInt16>(first), static_cast<SInt16>(last - first), row + (first - x));
}

void set_clone_src_cp_to_corners() {}
