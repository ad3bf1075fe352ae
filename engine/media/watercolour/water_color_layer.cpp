/*
 * Builds a wet-paint layer on a canvas, moves spans of pixels in and out of its planes, and
 * renders its two dye planes into the visible image. Creation makes the image and three planes,
 * marks the layer dry, checks the row buffers and dye tables, and links the layer last. Rendering
 * works row by row: both dye rows go into per-thread scratch rows, their densities are added,
 * looked up as RGB and written back clipped. Tables and scratch rows are shared by all layers, so
 * a scratch row holds its content just until its next use on that thread.
 */
#include "engine/media/watercolour/water_color_layer.h"

#include <algorithm>
#include <new>

#include "engine/brush/definition/brush_definition.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/media/common/media_layer.h"
#include "engine/picture/database/row_access.h"

const UInt8* water_color_layer::dtab = nullptr;
const SInt16* water_color_layer::atab = nullptr;

namespace {
constexpr SInt16 kOutOfMemoryAlert = 11;
constexpr SInt16 kNewWaterColourLayerToken = 307;
constexpr SInt16 kWaterColourNameList = 631;
}  // namespace

water_color_layer::water_color_layer() { kind = kKindWaterColour; }

// While the layer poses, its dye planes are not valid, so draw_R returns early and the image keeps
// the pixels it has.
bool water_color_layer::PoseAsFloatingPictureType(bool pose) {
  kind = pose ? kKindPixelLayer : kKindWaterColour;
  // A plane that has not been made yet is skipped, because SetValid would otherwise be called
  // through a null pointer.
  for (picture_database* db : {&second_db, &depth_db, &wet_db})
    if (static_cast<IPictureDatabase*>(*db) != nullptr) (*db)->SetValid(!pose);
  return true;
}

bool water_color_layer::use_dye_tables() {
  atab = ColorConverter::GetRGB2CMYTable();
  dtab = ColorConverter::GetCMY2RGBTable();
  return atab != nullptr && dtab != nullptr;
}

bool water_color_layer::init_layers() {
  water_color_layer_buffers& b = water_color_layer_buffers::instance();
  // The readiness test must come before the clears below: they write through row pointers that are
  // null when an allocation failed.
  if (width < 0 || !b.is_ready(static_cast<UInt32>(width)) || !use_dye_tables()) return false;
  b.init_paper_dye_scan(static_cast<UInt32>(width));
  b.init_sus_dye_scan(static_cast<UInt32>(width));
  b.init_sus_water_scan(static_cast<UInt32>(width));
  return true;
}

water_color_layer* water_color_layer::Create(canvas* c, bool near_current) {
  if (c == nullptr) return nullptr;
  // The edit area carries no option to reuse an existing watercolour layer here: a new one is always made.
  auto* l = new (std::nothrow) water_color_layer();
  if (l == nullptr) {
    stop_alert(kOutOfMemoryAlert);
    return nullptr;
  }
  if (!make_media_layer(c, l, kKindWaterColour, 0xFFFFFFFFu, kWaterColourNameList) ||
      !make_media_plane(l, l->depth_db, 0, tile_data_water) || !make_media_plane(l, l->wet_db, 0, tile_data_water) ||
      !make_media_plane(l, l->second_db, 0, tile_data_ink))
    return nullptr;
  l->composite_mode = 1;  // dye: the layer's colour darkens what lies below, as a glaze does

  // A new layer starts dry, so whoever deposits paint must clear is_dry and set wet_area. The zero
  // rectangle carries no meaning while the layer is dry.
  l->is_dry = 1;
  l->wet_area = Rect{0, 0, 0, 0};
  l->delayed_diffuse = bdef.delayed_diffuse;
  l->last_deposit_ticks = TickCount();
  // This check precedes linking, so a layer without usable buffers or tables is disposed of before
  // the canvas lists it.
  if (!l->init_layers()) {
    dispose_cruiser(l);
    return nullptr;
  }
  link_media_layer(c, l, near_current);
  return l;
}

void do_new_water_color_layer(bool single, bool near_current) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  if (water_color_layer* l = water_color_layer::Create(c, near_current))
    select_new_media_layer(c, l, single, kNewWaterColourLayerToken);
}

// ---------------------------------------------------------------------------------------------------------
// Rows

void water_color_layer::put_extended(picture_database& db, SInt16 y, SInt16 x, SInt16 count, UInt32* row) {
  // The sum x + count is computed as int, so it cannot wrap at 16 bits.
  if (y < 0 || y >= height || x >= width || x + count <= 0) return;
  // The left cut comes first, so that a span overhanging both sides is handled. With width 100, x
  // = -3 and count = 110, the row advances by 3, count becomes 107 and x becomes 0; the right cut
  // then leaves 100. Pointer and count must change before x is zeroed.
  if (x < 0) {
    row += -x;
    count = static_cast<SInt16>(count + x);
    x = 0;
  }
  if (x + count > width) count = static_cast<SInt16>(width - x);
  RIP_pb_put(db, y, x, count, row);
}

void water_color_layer::result_put(SInt16 y, SInt16 x, SInt16 count, UInt32* row) {
  put_extended(image, y, x, count, row);
}

void water_color_layer::paper_dye_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  RIP_pb_get_extended(depth_db, y, x, count, buffer);
}

void water_color_layer::sus_dye_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  RIP_pb_get_extended(wet_db, y, x, count, buffer);
}

void water_color_layer::sus_water_get(SInt16 y, SInt16 x, SInt16 count, float* buffer) {
  // The water plane stores raw 32-bit words, so the floats pass through bit for bit, without
  // numeric conversion.
  static_assert(sizeof(float) == sizeof(UInt32));
  RIP_pb_get_extended(second_db, y, x, count, reinterpret_cast<UInt32*>(buffer));
}

// ---------------------------------------------------------------------------------------------------------
// Display

void water_color_layer::draw_R(const Rect* r, bool) {
  // Tiles are brought in by the row reads themselves; the touch walk has nothing more to do here.
  water_color_layer_buffers& b = water_color_layer_buffers::instance();
  if (width < 0 || !b.is_ready(static_cast<UInt32>(width))) return;
  if (!depth_db.valid() || !wet_db.valid() || !image.valid()) return;
  if (dtab == nullptr && !use_dye_tables()) return;

  Rect area;
  if (r != nullptr) {
    area = *r;
  } else {
    area = bounds;
    // The bounds are in canvas coordinates; subtracting an offset of -50 shifts them by +50, which
    // puts the layer's corner at (0, 0).
    OffsetRect(&area, static_cast<SInt16>(-offset_h), static_cast<SInt16>(-offset_v));
  }
  const Rect layer_rect{0, 0, height, width};
  // After this cut, count is at most the layer's width, which is_ready has already checked against
  // the scratch rows.
  if (!SectRect(&area, &layer_rect, &area)) return;

  const SInt16 count = static_cast<SInt16>(area.right - area.left);
  UInt32* row = b.get_paper_dye_scan();
  UInt32* suspended = b.get_sus_dye_scan();
  for (SInt16 y = area.top; y < area.bottom; ++y) {
    paper_dye_get(y, area.left, count, row);
    sus_dye_get(y, area.left, count, suspended);
    for (SInt16 i = 0; i < count; ++i) {
      const UInt32 p = row[i], s = suspended[i];
      // Densities add, so cyan 256 in the paper and 100 in the water read entry 356. The largest
      // sum, 1023 + 1023 = 2046, stays well inside the table's 10,000 entries. Cyan absorbs red,
      // magenta green and yellow blue, hence the channel pairing.
      const UInt32 red = dtab[dye_word::cyan(p) + dye_word::cyan(s)];
      const UInt32 green = dtab[dye_word::magenta(p) + dye_word::magenta(s)];
      const UInt32 blue = dtab[dye_word::yellow(p) + dye_word::yellow(s)];
      const UInt32 pixel = red << 16 | green << 8 | blue;
      // A set top byte marks the pixel as transparent; painted pixels keep it at 0. Both dye words
      // were read beforehand, so the paper row can double as the output row.
      row[i] = pixel == 0x00FFFFFFu ? 0xFFFFFFFFu : pixel;
    }
    result_put(y, area.left, count, row);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Row buffers

int water_color_layer_buffers::n_max_threads = omp_get_max_threads_t();

water_color_layer_buffers& water_color_layer_buffers::instance() {
  static water_color_layer_buffers gInstance;
  return gInstance;
}

water_color_layer_buffers::water_color_layer_buffers() {
  const int n = std::max(n_max_threads, 1);
  // The trailing parentheses zero the pointers, so the destructor can delete rows that were never
  // allocated.
  paper_dye = new (std::nothrow) UInt32*[n]();
  sus_dye = new (std::nothrow) UInt32*[n]();
  sus_water = new (std::nothrow) float*[n]();
  ready = paper_dye != nullptr && sus_dye != nullptr && sus_water != nullptr;
  // The first failed allocation ends the loop and leaves ready false, which makes is_ready refuse
  // all widths. Each thread takes three rows of 32767 four-byte elements, 393,204 bytes in total.
  for (int t = 0; ready && t < n; ++t) {
    paper_dye[t] = new (std::nothrow) UInt32[max_line_size];
    sus_dye[t] = new (std::nothrow) UInt32[max_line_size];
    sus_water[t] = new (std::nothrow) float[max_line_size];
    ready = paper_dye[t] != nullptr && sus_dye[t] != nullptr && sus_water[t] != nullptr;
  }
}

water_color_layer_buffers::~water_color_layer_buffers() {
  // The count is worked out again here, so n_max_threads must keep the value it had at
  // construction.
  const int n = std::max(n_max_threads, 1);
  for (int t = 0; t < n; ++t) {
    if (paper_dye) delete[] paper_dye[t];
    if (sus_dye) delete[] sus_dye[t];
    if (sus_water) delete[] sus_water[t];
  }
  delete[] paper_dye;
  delete[] sus_dye;
  delete[] sus_water;
}

UInt32* water_color_layer_buffers::init_paper_dye_scan(UInt32 n) {
  UInt32* row = get_paper_dye_scan();
  std::fill_n(row, std::min(n, max_line_size), 0u);
  return row;
}

UInt32* water_color_layer_buffers::init_sus_dye_scan(UInt32 n) {
  UInt32* row = get_sus_dye_scan();
  std::fill_n(row, std::min(n, max_line_size), 0xFFFFFFFFu);
  return row;
}

float* water_color_layer_buffers::init_sus_water_scan(UInt32 n) {
  float* row = get_sus_water_scan();
  std::fill_n(row, std::min(n, max_line_size), 0.0f);
  return row;
}

// The thread number indexes the array directly, so it must stay below the count used at
// construction. Callers check is_ready first, as the row may be null.
UInt32* water_color_layer_buffers::get_paper_dye_scan() { return paper_dye[omp_get_thread_num_t()]; }
UInt32* water_color_layer_buffers::get_sus_dye_scan() { return sus_dye[omp_get_thread_num_t()]; }
float* water_color_layer_buffers::get_sus_water_scan() { return sus_water[omp_get_thread_num_t()]; }
