/*
 * Resets the globals in place; the two per-thread tables themselves stay, and only their max_tiles
 * entries are cleared.
 */
#include "engine/picture/model/painting_buffers.h"

#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/shape_rendering.h"

void forget_painting_buffers() {
  sr_linebuf = nullptr;

  itembuf = itembuf2 = itemdepth = lastitemdepth = nullptr;
  pLMBuf = nullptr;
  lastitemrow = lastitemcol = lastitemleng = -1;

  span_buffer = nullptr;
  span_buffer_size = 0;
  span_buffer_memory_allocated = 0;
  dozov_CgImage = platform::Image();
  dozov_iCgImageValid = 0;

  for (SInt32 i = 0; i < max_tiles; ++i) {
    // Either table can be null here, as they come only with the first canvas.
    if (wet_tiles) wet_tiles[i] = nullptr;
    if (marker_tiles) marker_tiles[i] = nullptr;
  }
}
