/*
 * Gives brushes access to pixels by plane, as single pixels, interpolated samples or whole rows,
 * and hands out memory blocks. The picture arrives as an untyped pointer, and a plane number
 * decides whether a call reaches the picture's own databases or the canvas beneath it. For the
 * canvas, the picture's origin is added to the coordinates first. Canvas reads and the modified
 * flag go through canvas::main_buffer, while the clone marker depends on the current drawing
 * target. Failures come back as status codes, so callers must check the answer before using the
 * output.
 */
#include "engine/autopaint/interface/picture_callbacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/host/host_prefs.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

namespace {

picture* as_picture(void* p) { return static_cast<picture*>(p); }

// The plane's database when the plane has one that rows are read from and written to.
IPictureDatabase* row_database(picture* p, PictureLayerType type) {
  // Plane 2 is swapped for the image plane here. Row writes turn plane 2 away earlier, so only row
  // reads rely on this: they return image pixels where the single-pixel readers answer '!IMP'.
  picture_database* plane = picture_plane(p, type == kPlaneNone ? kPlaneImage : type);
  return plane != nullptr ? static_cast<IPictureDatabase*>(*plane) : nullptr;
}

}  // namespace

SInt32 fdcTouchCanvas() {
  if (canvas::main_buffer != nullptr) canvas::main_buffer->changes = true;
  return 0;
}

SInt32 fdcTouchRect(Rect* rect, void* pic, SInt16) {
  set_drawing_buffer();  // its answer is not needed
  picture* p = as_picture(pic);
  if (rect == nullptr || p == nullptr || !p->image.valid()) return 0;
  IPictureDatabase* db = p->image;
  // Every tile the rectangle touches is brought into memory; nothing is done with it.
  const int top = std::max<int>(rect->top, 0), left = std::max<int>(rect->left, 0);
  // Bottom and right are exclusive and clipped to the picture, so a rectangle wholly outside it
  // ends up empty and loads nothing.
  const int bottom = std::min<int>(rect->bottom, p->height), right = std::min<int>(rect->right, p->width);
  if (top >= bottom || left >= right) return 0;
  // Subtracting 1 keeps an exclusive edge on a tile boundary from pulling in the next tile: with
  // bottom equal to kTileSize, the last row is 0, not 1.
  for (int row = top / kTileSize; row <= (bottom - 1) / kTileSize && row < db->GetYTiles(); ++row)
    for (int column = left / kTileSize; column <= (right - 1) / kTileSize && column < db->GetXTiles(); ++column)
      db->GetLoadTile(static_cast<SInt16>(row), static_cast<SInt16>(column), false, nullptr);
  return 0;
}

SInt32 fdcGetPictureSize(void* pic, SInt16* rows, SInt16* columns) {
  picture* p = as_picture(pic);
  if (p == nullptr) return kStatusNoPicture;
  // Either output pointer may be null when the caller wants only one dimension.
  if (rows) *rows = p->height;
  if (columns) *columns = p->width;
  return 0;
}

SInt32 fdcGetPicturePixel(void* pic, PictureLayerType type, UInt32* out, SInt16 x, SInt16 y) {
  picture* p = as_picture(pic);
  switch (static_cast<SInt32>(type)) {
    case kPlaneImage:
    case kPlaneSecond:
    case kPlaneWet:
    case kPlaneDepth:
      *out = load_pixel_layer_plugin(p, type, x, y);
      return 0;
    case kPlaneNone:
      *out = 0;
      return kStatusNotImplemented;
    case kPlaneCanvasUnder: {
      canvas* c = canvas::main_buffer;
      // x and y are relative to the picture; its origin turns them into canvas coordinates.
      // Without a picture they already count as canvas coordinates.
      const int cx = x + (p ? GetOrgX(p) : 0), cy = y + (p ? GetOrgY(p) : 0);
      if (c == nullptr || cx < 0 || cy < 0 || cx >= c->width || cy >= c->height)
        *out = kOutsideCanvasPixel;
      else
        *out = load_pixel_layer(c, kPlaneImage, static_cast<SInt16>(cx), static_cast<SInt16>(cy));
      return 0;
    }
    default:
      return 0;
  }
}

SInt32 fdcGetPicturePixelInterp(void* pic, PictureLayerType type, UInt32* out, SInt32 x, SInt32 y) {
  picture* p = as_picture(pic);
  switch (static_cast<SInt32>(type)) {
    case kPlaneImage: {
      UInt32 block[4][4] = {};
      UInt32* rows[4] = {block[0], block[1], block[2], block[3]};
      UInt16 fx = 0, fy = 0;
      // Fills the 4 x 4 block through the row pointers and sets fx and fy, the weights the
      // interpolation below needs, so it has to run first.
      pb_get_tmap_4x4_neighborhood(p, kPlaneImage, x, y, rows, &fx, &fy, nullptr, 0);
      // Transparent areas of a layer must not darken the result.
      if (p != static_cast<picture*>(canvas::main_buffer))
        for (auto& row : block)
          for (UInt32& v : row)
            if (v == 0xFF000000u) v = 0xFFFFFFFFu;
      *out = interpolate_4x4_neighborhood(rows, fx, fy);
      return 0;
    }
    case kPlaneSecond:
      *out = pb_get_tmap_wd(p, x, y);
      return 0;
    case kPlaneWet:
      *out = pb_get_tmap_fd(p, x, y);
      return 0;
    case kPlaneDepth:
      *out = pb_get_tmap_dd(p, x, y);
      return 0;
    case kPlaneNone:
    case kPlaneCanvasUnder:
      *out = 0;
      return kStatusNotImplemented;
    default:
      return 0;
  }
}

SInt32 fdcGetPictureRow(void* pic, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* out) {
  picture* p = as_picture(pic);
  if (count <= 0) return 0;
  if (type == kPlaneCanvasUnder) {
    // The whole row starts as outside pixels, so the early returns below leave a complete row and
    // the later read overwrites only the part over the canvas.
    std::fill(out, out + count, kOutsideCanvasPixel);
    canvas* c = canvas::main_buffer;
    if (c == nullptr || !c->image.valid()) return 0;
    const int cy = row + (p ? GetOrgY(p) : 0);
    const int cx = x + (p ? GetOrgX(p) : 0);
    if (cy < 0 || cy >= c->height) return 0;
    // With cx = -3 and count = 10 on a wide canvas, first is 0 and last is 7: seven pixels are
    // read and land from out + 3, leaving the first three as outside pixels.
    const int first = std::max(cx, 0);                 // canvas column of the first pixel read
    const int last = std::min(cx + count, int{c->width});  // one past the last
    if (first >= last) return 0;
    RIP_pb_get(c->image, static_cast<SInt16>(cy), static_cast<SInt16>(first), static_cast<SInt16>(last - first),
               out + (first - cx));
    return 0;
  }
  if (type > kPlaneCanvasUnder || type < kPlaneImage) return 0;
  if (type == kPlaneWet && (p == nullptr || !p->wet_db.valid())) {
    std::fill(out, out + count, 0u);
    return 0;
  }
  IPictureDatabase* db = row_database(p, type);
  // Without a database the output keeps its previous contents, and the answer is still 0.
  if (db != nullptr) RIP_pb_get(db, row, x, count, out);
  return 0;
}

SInt32 fdcPutPictureRow(void* pic, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* in) {
  picture* p = as_picture(pic);
  if (type == kPlaneNone) return kStatusNotImplemented;
  if (type == kPlaneCanvasUnder) return kStatusBadParameter;
  if (type > kPlaneCanvasUnder || type < kPlaneImage || count <= 0) return 0;
  if (type == kPlaneWet && (p == nullptr || !p->wet_db.valid())) return 0;
  IPictureDatabase* db = row_database(p, type);
  if (db != nullptr) RIP_pb_put(db, row, x, count, in);
  return 0;
}

SInt32 clone_screen_update(Point point) {
  if (!prefs.clone_screen_update || replaying_stroke) return 0;
  // Inside a layer the point is in the layer's coordinates, while the marker mapping gets canvas
  // ones. For a layer at origin (100, 50), point (5, 5) becomes (105, 55). Painting directly on
  // the canvas needs no shift.
  if (main_drawing_picture != nullptr && main_drawing_picture != static_cast<picture*>(main_drawing_buffer)) {
    point.h = static_cast<SInt16>(point.h + GetOrgX(main_drawing_picture));
    point.v = static_cast<SInt16>(point.v + GetOrgY(main_drawing_picture));
  }
  Point source{0, 0};
  map_clone_point(&point, &source);
  update_clone_marker(source.h, source.v);
  return 0;
}

SInt32 fdcAllocateBlock(SInt32 size, void** out) {
  *out = nullptr;
  if (size < 0) return kStatusNoMemory;
  // The sum is made in size_t, so a size near the 32-bit limit cannot overflow a signed integer.
  // Size 0 still allocates the header and gives a non-null block.
  const size_t bytes = static_cast<size_t>(size) + kAllocatedBlockHeader;
  char* block = static_cast<char*>(std::malloc(bytes));
  // A small request is tried once more, as the system allocator may have made room meanwhile.
  if (block == nullptr && size <= 8192) block = static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) return kStatusNoMemory;
  const SInt32 stored = size;
  // The size fills bytes 12 to 15 of the 16-byte header, directly before the address handed out.
  std::memcpy(block + kAllocatedBlockHeader - sizeof stored, &stored, sizeof stored);
  *out = block + kAllocatedBlockHeader;
  return 0;
}

SInt32 fdcDisposeBlock(void* block) {
  // Steps back over the header to the address malloc returned; a pointer from any other allocator
  // must not come here.
  if (block != nullptr) std::free(static_cast<char*>(block) - kAllocatedBlockHeader);
  return 0;
}
