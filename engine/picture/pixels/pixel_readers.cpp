/*
 * Reads and writes single pixels of a picture's planes and builds averaged samples from them. A
 * read by position goes through load_pixel_layer, which picks the plane, brings the position
 * inside the picture and fetches the word; the wet, composited, averaged and dye readers are
 * layered on top of it. CompositedPixelReader settles the canvas checks once and then reads the
 * image plane directly, falling back to the layered path when it cannot. The dye reader also
 * depends on the current drawing picture, canvas, mask and brush state, which are globals that
 * must be set before it is called.
 */
#include "engine/picture/pixels/pixel_readers.h"

#include <algorithm>

#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/readers/images/tiff_mask.h"

namespace {

constexpr SInt32 kAverageRadius = 0x18000;  // 1.5 pixels: below it a single pixel is read

// The C++ remainder takes the sign of v, so a negative one is moved up by n: floor_mod(-1, 240) is
// 239. n must be positive.
int floor_mod(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// Rounds toward minus infinity where C++ division truncates, so floor_div(-1, 240) is -1 and v
// minus the quotient times n lies in 0 to n - 1 for a positive n.
int floor_div(int v, int n) {
  const int q = v / n;
  return (v % n != 0 && ((v < 0) != (n < 0))) ? q - 1 : q;
}

// (sum + 3) / 5 of each colour byte of five pixels; mask byte 0.
UInt32 average5(const UInt32* px) {
  UInt32 r = 0, g = 0, b = 0;
  for (int i = 0; i < 5; ++i) {
    r += (px[i] >> 16) & 0xFF;
    g += (px[i] >> 8) & 0xFF;
    b += px[i] & 0xFF;
  }
  // Adding 3 rounds a remainder of 2 or more up: a sum of 7 gives 2, a sum of 6 gives 1. The
  // largest sum, 1275, gives 255, so no channel carries into the next.
  return ((r + 3) / 5) << 16 | ((g + 3) / 5) << 8 | (b + 3) / 5;
}

// The colour of a transparency-encoded pixel over white, mask byte 0.
UInt32 decoded(UInt32 word) {
  SInt16 m = 0, r = 0, g = 0, b = 0;
  // The decoded mask m is dropped; only the three colours go into the result.
  trans_mask_decode(word, m, r, g, b);
  return static_cast<UInt32>(r & 0xFF) << 16 | static_cast<UInt32>(g & 0xFF) << 8 | static_cast<UInt32>(b & 0xFF);
}

int clamp_byte(int v) { return std::clamp(v, 0, 255); }

}  // namespace

// The answer points into the picture, so it lives no longer than p. A non-null answer can still be
// an invalid database, which is why the callers test valid() as well.
picture_database* picture_plane(picture* p, PictureLayerType type) {
  if (p == nullptr) return nullptr;
  switch (type) {
    case kPlaneImage: return &p->image;
    case kPlaneSecond: return &p->second_db;
    case kPlaneWet: return &p->wet_db;
    case kPlaneDepth: return &p->depth_db;
    default: return nullptr;
  }
}

// p must not be null; the readers make sure of that by asking picture_plane first.
void wrap_coord(picture* p, SInt16& x, SInt16& y) {
  const int w = p->width;
  const int h = p->height;
  // An empty picture has no position to wrap to, and going on would divide by zero or clamp to an
  // upper bound of -1.
  if (w <= 0 || h <= 0) {
    x = y = 0;
    return;
  }
  // Worked in int, since adding several wrap shifts could leave the 16-bit range before the
  // position is wrapped back.
  int nx = x;
  int ny = y;
  const int mode = p->wraps ? p->wrap_type : 0;
  switch (mode) {
    case 1:
      nx = floor_mod(nx, w);
      ny = floor_mod(ny, h);
      break;
    // Each whole picture height crossed shifts the columns by wrap_offset. With a 100 by 50
    // picture and an offset of 10, (95, 60) gives n = 1, row 10 and column 105, which wraps to 5.
    case 2: {
      const int n = floor_div(ny, h);
      ny -= n * h;
      nx = floor_mod(nx + n * p->wrap_offset, w);
      break;
    }
    // The same with the axes exchanged: each whole width crossed shifts the rows.
    case 3: {
      const int n = floor_div(nx, w);
      nx -= n * w;
      ny = floor_mod(ny + n * p->wrap_offset, h);
      break;
    }
    default:
      // Not tiled, or a tiling mode this engine does not know: keep inside the picture.
      nx = std::clamp(nx, 0, w - 1);
      ny = std::clamp(ny, 0, h - 1);
      break;
  }
  x = static_cast<SInt16>(nx);
  y = static_cast<SInt16>(ny);
}

// A missing plane answers 0 for every type, while a stored 0 in an existing wet plane answers all
// ones. The validity test comes before wrap_coord because it also rules out a null picture.
UInt32 load_pixel_layer(picture* p, PictureLayerType type, SInt16 x, SInt16 y) {
  picture_database* plane = picture_plane(p, type);
  if (plane == nullptr || !plane->valid()) return 0;
  wrap_coord(p, x, y);
  // GetPixel takes the row first, unlike the readers here.
  const UInt32 v = (*plane)->GetPixel(y, x);
  return (type == kPlaneWet && v == 0) ? 0xFFFFFFFFu : v;
}

void save_pixel_layer(picture* p, PictureLayerType type, SInt16 x, SInt16 y, UInt32 pixel) {
  picture_database* plane = picture_plane(p, type);
  if (plane == nullptr || !plane->valid()) return;
  wrap_coord(p, x, y);
  // The division and remainder below rely on wrap_coord having made x and y non-negative. With
  // 240-pixel tiles, (500, 250) lies in tile row 1, column 2, at word 10 * 240 + 20 = 2420.
  ITile* tile = (*plane)->GetLoadTile(static_cast<SInt16>(y / kTileSize), static_cast<SInt16>(x / kTileSize), true,
                                      nullptr);
  // Without a tile the write is dropped and the caller is not told.
  if (tile == nullptr) return;
  tile->GetData()[(y % kTileSize) * kTileSize + x % kTileSize] = pixel;
}

UInt32 load_pixel_wet_combined(picture* p, SInt16 x, SInt16 y) {
  UInt32 v = load_pixel_layer(p, kPlaneImage, x, y);
  // A null picture has already answered 0 above and skips this step. Otherwise the hook changes v
  // in place, as a row of one pixel.
  if (p != nullptr && p->digital_wet && p->wet_db.valid()) {
    const UInt32 w = load_pixel_layer(p, kPlaneWet, x, y);
    media_hook_apply_wet_paint(p->digital_wet, &v, &w, 1, p->is_canvas == 1 ? WetPaintRow::kCanvas : WetPaintRow::kLayer);
  }
  return v;
}

UInt32 load_pixel_composited(canvas* c, SInt16 x, SInt16 y) {
  const UInt32 v = load_pixel_wet_combined(c, x, y);
  // The children's own pixels are not blended in here; their presence only clears the mask byte.
  if (c != nullptr && !emptyqueue(&c->children)) return v & ~kPixelMaskByte;
  return v;
}

// When any test fails, db_ stays null and the reads go through load_pixel_composited. The tiling
// modes 1 to 3 must match the cases of wrap_coord: a mode added there but not here would be
// clamped instead of wrapped.
CompositedPixelReader::CompositedPixelReader(canvas* c) : canvas_(c) {
  // As load_pixel_layer reads a picture that does not tile (wrap_coord clamps), with nothing composited over.
  if (c == nullptr || !emptyqueue(&c->children) || !c->image.valid() || (c->digital_wet && c->wet_db.valid()) ||
      (c->wraps && c->wrap_type >= 1 && c->wrap_type <= 3) || c->width <= 0 || c->height <= 0)
    return;
  // A set db_ is what switches the direct path on, so it is assigned only after every test has
  // passed. The class does not release it.
  db_ = c->image;
  last_x_ = static_cast<SInt16>(c->width - 1);
  last_y_ = static_cast<SInt16>(c->height - 1);
}

UInt32 CompositedPixelReader::operator()(SInt16 x, SInt16 y) const {
  if (db_ == nullptr) return load_pixel_composited(canvas_, x, y);
  // The clamps need last_x_ and last_y_ to be non-negative, which the constructor's size test
  // guarantees.
  return db_->GetPixel(std::clamp<SInt16>(y, 0, last_y_), std::clamp<SInt16>(x, 0, last_x_));
}

void CompositedPixelReader::Prefetch(SInt16 x, SInt16 y) const {
  if (db_ == nullptr) return;
  const int column = std::clamp<SInt16>(x, 0, last_x_), row = std::clamp<SInt16>(y, 0, last_y_);
  // A canvas position past the tile grid has no cell to look up, so it is left out before the
  // index is formed.
  if (column >= db_->GetXTiles() * kTileSize || row >= db_->GetYTiles() * kTileSize) return;
  const ITile* tile = db_->GetTileControl((row / kTileSize) * db_->GetXTiles() + column / kTileSize)->GetTile();
  if (tile != nullptr && tile->GetData() != nullptr)
    __builtin_prefetch(tile->GetData() + (row % kTileSize) * kTileSize + column % kTileSize);
}

// Each batch takes the first of three ways that fits: all points in one cell, pixel addresses
// gathered across cells, or single reads.
void CompositedPixelReader::operator()(const SInt16 (*points)[2], int count, UInt32* out) const {
  const auto one_by_one = [this](const SInt16(*at)[2], int n, UInt32* to) {
    for (int i = 0; i < n; ++i) to[i] = (*this)(at[i][0], at[i][1]);
  };
  if (db_ == nullptr || !db_->IsValid() || db_->cell_grid == nullptr) {
    one_by_one(points, count, out);
    return;
  }
  // As GetPixel finds each pixel of the clamped position.
  const int tile_columns = db_->GetXTiles();
  const int grid_width = tile_columns * kTileSize, grid_height = db_->GetYTiles() * kTileSize;
  // The last step may take count below zero, which ends the loop; a count of zero reads nothing.
  for (; count > 0; count -= kMaxBatch, points += kMaxBatch, out += kMaxBatch) {
    const int n = std::min(count, kMaxBatch);
    // The points clamped to the canvas. The usual batch, a stroke's first points about one spot, lies in one
    // tile: its cell is looked up once and its tile touched once for as many reads.
    int columns[kMaxBatch], rows[kMaxBatch];
    // The limits start at the opposite ends, so any clamped point can move them.
    int least_column = last_x_, most_column = 0, least_row = last_y_, most_row = 0;
    for (int i = 0; i < n; ++i) {
      columns[i] = std::clamp<SInt16>(points[i][0], 0, last_x_);
      rows[i] = std::clamp<SInt16>(points[i][1], 0, last_y_);
      least_column = std::min(least_column, columns[i]), most_column = std::max(most_column, columns[i]);
      least_row = std::min(least_row, rows[i]), most_row = std::max(most_row, rows[i]);
    }
    const int tile_column = least_column / kTileSize, tile_row = least_row / kTileSize;
    // Comparing only the extremes is enough, because every other point lies between them: columns
    // 250 and 470 both divide to tile 1, so all columns between do too.
    if (most_column < grid_width && most_row < grid_height && most_column / kTileSize == tile_column &&
        most_row / kTileSize == tile_row) {
      const ITileControl* cell = db_->GetTileControl(tile_row * tile_columns + tile_column);
      // A constant cell answers one value for all its pixels, so no tile is needed.
      if (cell->IsConstant()) {
        std::fill_n(out, n, cell->cell_constant);
        continue;
      }
      // With no tile in memory the batch falls through to the gathering pass, which stops at the
      // first such point and leaves the batch to single reads.
      if (ITile* tile = cell->GetTile(); tile != nullptr) {
        tile->UpdateLRUTime(static_cast<UInt64>(n));
        const UInt32* data = tile->GetData();
        const int left = tile_column * kTileSize, top = tile_row * kTileSize;
        for (int i = 0; i < n; ++i) out[i] = data[(rows[i] - top) * kTileSize + (columns[i] - left)];
        continue;
      }
    }
    // The first pass only collects addresses, and the second reads them. No tile is loaded in
    // between, so the addresses stay usable. A null in held marks a pixel that has no tile to
    // touch.
    ITile* held[kMaxBatch];
    const UInt32* words[kMaxBatch];
    int i = 0;
    for (; i < n; ++i) {
      const int column = columns[i], row = rows[i];
      held[i] = nullptr;
      if (column >= grid_width || row >= grid_height) {
        // Past the grid the pixel is the database's fill value, and pointing at it lets the second
        // pass treat every pixel alike.
        words[i] = &db_->fill_value;
        continue;
      }
      const ITileControl* cell = db_->GetTileControl((row / kTileSize) * tile_columns + column / kTileSize);
      if (cell->IsConstant()) {
        words[i] = &cell->cell_constant;
        continue;
      }
      held[i] = cell->GetTile();
      // Leaving early keeps i below n, which is how the code after the loop knows that a tile was
      // not in memory.
      if (held[i] == nullptr) break;
      words[i] = held[i]->GetData() + (row % kTileSize) * kTileSize + column % kTileSize;
      __builtin_prefetch(words[i]);
    }
    // A tile out of memory: reading it may push out another one found here.
    if (i < n) {
      // The whole batch can start again from its first point, since the gathering pass has written
      // nothing to out and touched no tile.
      one_by_one(points, n, out);
      continue;
    }
    for (i = 0; i < n; ++i) {
      // Tiles are touched in the order of the points, once for each pixel, as single reads would
      // do.
      if (held[i] != nullptr) held[i]->UpdateLRUTime();
      out[i] = *words[i];
    }
  }
}

namespace {

// The pixel `read` gives at (x, y), or the average of five points about it (the centre and half the
// radius left, right, above and below) when the radius is 1.5 pixels or more.
template <class Read>
UInt32 averaged_pixel(Read read, SInt16 x, SInt16 y, SInt32 radius) {
  if (radius < kAverageRadius) return read(x, y);
  // Half the radius rounded to the nearest whole pixel: 1.5 pixels (0x18000) gives 1, and 5 pixels
  // (0x50000) gives 3.
  const int d = (radius / 2 + 0x8000) >> 16;
  const UInt32 px[5] = {
      read(x, y),
      read(static_cast<SInt16>(x - d), y),
      read(static_cast<SInt16>(x + d), y),
      read(x, static_cast<SInt16>(y - d)),
      read(x, static_cast<SInt16>(y + d)),
  };
  return average5(px);
}

}  // namespace

UInt32 load_averaged_pixel_composited(canvas* c, SInt16 x, SInt16 y, SInt32 radius) {
  return averaged_pixel([c](SInt16 px, SInt16 py) { return load_pixel_composited(c, px, py); }, x, y, radius);
}

UInt32 load_pixel(picture* p, SInt16 x, SInt16 y) {
  // Tested here because the offsets are read from p before load_pixel_layer can check it.
  if (p == nullptr) return 0;
  return load_pixel_layer(p, kPlaneImage, static_cast<SInt16>(x - p->offset_h), static_cast<SInt16>(y - p->offset_v));
}

UInt32 load_averaged_pixel_depth(picture* p, SInt16 x, SInt16 y, SInt32 radius) {
  constexpr UInt32 kFlat = 0x8000;
  if (p == nullptr || !p->depth_db.valid()) return kFlat;
  // A height fills 16 bits, so the five are summed as whole numbers; average5 works byte by byte
  // and would lose the carry between the two bytes.
  const auto height = [p](SInt16 px, SInt16 py) { return load_pixel_layer(p, kPlaneDepth, px, py) & 0xFFFF; };
  if (radius < kAverageRadius) return height(x, y);
  const int d = (radius / 2 + 0x8000) >> 16;
  const UInt32 sum = height(x, y) + height(static_cast<SInt16>(x - d), y) + height(static_cast<SInt16>(x + d), y) +
                     height(x, static_cast<SInt16>(y - d)) + height(x, static_cast<SInt16>(y + d));
  return (sum + 3) / 5;
}

// The floater argument is ignored: whichever item is passed, the answer is the canvas pixel.
UInt32 load_pixel_composited_below_floater(canvas* c, cruiser*, SInt16 x, SInt16 y) {
  return c != nullptr ? load_pixel_composited(c, x, y) : 0;
}

// Positions are in the picture's own pixels; unlike load_pixel, no canvas offset is subtracted.
UInt32 load_averaged_pixel(picture* p, SInt16 x, SInt16 y, SInt32 radius) {
  return averaged_pixel([p](SInt16 px, SInt16 py) { return load_pixel_layer(p, kPlaneImage, px, py); }, x, y,
                        radius);
}

// Despite the name this takes a mean, not a median: bytes go through the absorption table, are
// averaged there and come back through the density table. With a drawing mask of type 2 to 4, the
// mask's values are sampled in place of the picture's colours and the answer is grey.
UInt32 load_median_dye_pixel(picture* p, PictureLayerType type, SInt16 x, SInt16 y, SInt32 radius) {
  const mask_entry* drawing_mask = main_drawing_mask;
  const bool mask_limited =
      drawing_mask != nullptr && drawing_mask->mask != nullptr && drawing_mask->type >= 2 && drawing_mask->type <= 4;
  user_mask* mask = mask_limited ? drawing_mask->mask : nullptr;
  // Only the picture being drawn on has its samples decoded or combined with what lies below; any
  // other is read as stored.
  const bool is_drawing_picture = p != nullptr && p == main_drawing_picture;
  const bool decode = is_drawing_picture && BSR.into_layer == 1;
  const bool below_floater = BSR.sample_canvas != 0;

  // A sample of the picture as the dye average takes it: a layer pixel painted over the canvas that is not
  // fully opaque is combined over the composite below the floater, encoded ones are decoded.
  auto sample = [&](SInt16 sx, SInt16 sy, PictureLayerType plane) -> UInt32 {
    UInt32 v = load_pixel_layer(p, plane, sx, sy);
    if (!is_drawing_picture) return v;
    // This choice comes before decoding: when the brush samples the canvas, decode has no effect.
    if (below_floater) {
      // The cast gives null when p is not a layer, and the stored pixel is then used alone.
      auto* item = dynamic_cast<layer*>(p);
      if ((v & kPixelMaskByte) == 0 || item == nullptr || main_drawing_buffer == nullptr) return v;
      // Adding the layer's offsets turns its own position into a canvas position, the reverse of
      // what load_pixel does.
      UInt32 below = load_pixel_composited_below_floater(main_drawing_buffer, item,
                                                         static_cast<SInt16>(sx + p->offset_h),
                                                         static_cast<SInt16>(sy + p->offset_v));
      // The result is written into below, so that is what is returned, not v.
      pixel_combine(item, &below, &v);
      return below;
    }
    return decode ? decoded(v) : v;
  };

  if (radius < kAverageRadius) {
    if (mask_limited) {
      // The mask value sits in the top byte and is repeated in all three colours: 0x80 gives
      // 0x00808080.
      const UInt32 m = load_pixel_mask(p, mask, x, y) >> 24;
      return m << 16 | m << 8 | m;
    }
    // Other planes and other pictures answer the stored word, mask byte included, without any
    // table.
    if (type != kPlaneImage || !is_drawing_picture) return load_pixel_layer(p, type, x, y);
    return sample(x, y, kPlaneImage);
  }

  // The brush's own tables come first, the renderer's otherwise. Each table is chosen separately,
  // but the density table is indexed by means of absorption values, so the two must fit each
  // other.
  const SInt16* absorption = BSR.absorption_table ? BSR.absorption_table : Renderer::getAbsorptionTable();
  const UInt8* density = BSR.density_table ? BSR.density_table : Renderer::getDensityTable();

  const int d = (radius / 2 + 0x8000) >> 16;
  // The centre comes last so that the selection test below can fall back on it once the other four
  // are known.
  const SInt16 px[5] = {static_cast<SInt16>(x - d), static_cast<SInt16>(x + d), x, x, x};
  const SInt16 py[5] = {y, y, static_cast<SInt16>(y - d), static_cast<SInt16>(y + d), y};

  canvas* drawing_canvas = main_drawing_buffer;
  const bool selection_limited = is_drawing_picture && drawing_canvas != nullptr && drawing_canvas->positional;
  const bool is_drawing_canvas = p != nullptr && p == static_cast<picture*>(drawing_canvas);

  SInt32 a = 0, b = 0, c = 0;
  int count = 0;
  for (int i = 0; i < 5; ++i) {
    UInt32 v = 0;
    bool have_value = false;
    if (selection_limited) {
      // Exclusive-or with the full mask byte turns the test round: normally a point counts when
      // any bit of its mask byte is set, and with an inverted selection it counts unless all of
      // them are.
      const UInt32 keep = drawing_canvas->inverted ? kPixelMaskByte : 0u;
      UInt32 reference = 0;
      if (is_drawing_canvas) {
        v = load_pixel_layer(p, type, px[i], py[i]);
        have_value = true;
        // On the drawing canvas the sample is its own reference, so it is read once and kept for
        // the sum.
        reference = v;
      } else {
        reference = load_pixel(drawing_canvas, px[i], py[i]);
      }
      // If the selection rejected the four outer points, the centre is taken whatever its mask, so
      // at least one sample counts.
      const bool counts = ((reference ^ keep) & kPixelMaskByte) != 0 || (i == 4 && count == 0);
      if (!counts) continue;
    }
    ++count;
    if (mask_limited) {
      // Mask samples are summed in c alone; the result is copied to the other two channels after
      // the division.
      c += absorption[load_pixel_mask(p, mask, px[i], py[i]) >> 24];
      continue;
    }
    if (!have_value) v = is_drawing_canvas ? load_pixel_layer(p, type, px[i], py[i]) : sample(px[i], py[i], type);
    // a collects the lowest byte, b the middle one and c the one at bit 16; the return line puts
    // them back in the same places.
    a += absorption[v & 0xFF];
    b += absorption[(v >> 8) & 0xFF];
    c += absorption[(v >> 16) & 0xFF];
  }
  // At least one point has counted by now, so this only guards the divisions below against zero.
  if (count == 0) count = 1;
  a = (a + (count + 1) / 2) / count;
  b = (b + (count + 1) / 2) / count;
  c = (c + (count + 1) / 2) / count;
  if (mask_limited) a = b = c;
  return static_cast<UInt32>(density[c]) << 16 | static_cast<UInt32>(density[b]) << 8 | density[a];
}

void make_RGB_pixel_from_CMYK(UInt32* out, SInt16 c, SInt16 m, SInt16 y, SInt16 k) {
  // Black is clamped alone and then added to each ink before the second clamp. With c = 200, m =
  // 20, y = 0 and k = 100 the channels become 0, 135 and 155.
  const int kk = clamp_byte(k);
  *out = f_mask + (static_cast<UInt32>(255 - clamp_byte(c + kk)) << 16) +
         (static_cast<UInt32>(255 - clamp_byte(m + kk)) << 8) + static_cast<UInt32>(255 - clamp_byte(y + kk));
}

UInt32 pb_get_tmap_fd(picture*, SInt32, SInt32) { return 0; }
UInt32 pb_get_tmap_wd(picture*, SInt32, SInt32) { return 0; }
// The output word is left as it was, so a caller that reads it must have set it beforehand.
void pb_get_tmap_color(picture*, SInt32, SInt32, UInt32*) {}
UInt32 load_pixel_layer_plugin(picture* p, PictureLayerType type, SInt16 x, SInt16 y) {
  return load_pixel_layer(p, type, x, y);
}

UInt32 interpolate_4x4_neighborhood(UInt32* const* rows, UInt16 fx, UInt16 fy) {
  // The sample lies between the block's inner four pixels; this engine interpolates them bilinearly.
  const UInt32 upper[2] = {rows[1][1], rows[1][2]};
  // Rows 0 and 3 and the outer columns of the block are not read.
  const UInt32 lower[2] = {rows[2][1], rows[2][2]};
  // The halving turns 16-bit fractions into the 15-bit ones the 2-by-2 blend takes: 0x8000, half a
  // pixel, becomes 0x4000.
  return interpolate_neighborhood(upper, lower, static_cast<UInt16>(fx >> 1), static_cast<UInt16>(fy >> 1));
}
