/*
 * Keeps wet paint in a plane beside the picture, spreads it over the paper grain and finally
 * composites it into the pixels. At a batch end ApplyEffects runs wet_diffuse, which slides a
 * five-row window down the area, lets diffuse_pixel choose a target for each wet pixel and moves
 * the paint with COST and STORE, then has RestoreWetMask settle the result. The window keeps a
 * read and a write copy of its rows, so a pass decides from the state before it and its scan order
 * does not steer the paint. DryAll and DryMarker share dry_plane, which composites a plane row by
 * row and clears it. The wet rectangle and the dry flag describe the wet plane, not the marker
 * plane.
 */
#include "engine/media/digital_watercolour/digital_wet.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/media/colour/wet_paint_display.h"
#include "engine/media/common/media_hooks_install.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"

// With 6, a density difference of 100 moves (100 * 6) >> 4 = 37.
SInt16 diff_factor = 6;

namespace {

// A place wins only with a cost above this. COST can fall lower, to -255 - 128 = -383 for a black
// neighbour on much lower grain beside a white centre, and such a place is never chosen.
constexpr SInt16 kNoWinner = -256;

// The channels are returned signed because COST subtracts them and the difference may be negative.
inline SInt32 red_of(UInt32 w) { return static_cast<SInt32>((w >> 16) & 0xFF); }
inline SInt32 green_of(UInt32 w) { return static_cast<SInt32>((w >> 8) & 0xFF); }
inline SInt32 blue_of(UInt32 w) { return static_cast<SInt32>(w & 0xFF); }

// The absorption and density tables of the brush state, or the engine's constant pair before start-up
// stored them.
const SInt16* absorption_table() {
  const BrushStateRec* s = pBSR != nullptr ? pBSR : &BSR;
  return s->absorption_table != nullptr ? s->absorption_table : Renderer::getAbsorptionTable();
}
const UInt8* density_table() {
  const BrushStateRec* s = pBSR != nullptr ? pBSR : &BSR;
  return s->density_table != nullptr ? s->density_table : Renderer::getDensityTable();
}

// The density table at a summed density kept inside it (every entry from 925 on is 0).
inline UInt32 density_at(const UInt8* density, SInt32 index) {
  // STORE may pass a sum below 0 or past the end; the clamp turns these into the first and the
  // last entry.
  return density[std::clamp<SInt32>(index, 0, static_cast<SInt32>(Renderer::kDensityTableLength) - 1)];
}

int floor_mod(int v, int n) {
  // The remainder in C++ takes the sign of the dividend: -1 % 200 is -1, which becomes 199 here.
  // The window starts two pixels left of and above its area, so negative coordinates do occur.
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// The paper grain under picture column x of grain row `row` (both before the grain offsets); a flat 128
// when no paper is installed.
struct GrainRow {
  const UInt8* row = nullptr;
  UInt8 at(int x) const {
    if (row == nullptr) return 128;
    return row[floor_mod(x + grain_x_offset, grain_ncols)];
  }
};

GrainRow grain_row(int y) {
  if (grain_body == nullptr || *grain_body == nullptr || grain_ncols <= 0 || grain_nrows <= 0) return {};
  // The row wraps at grain_nrows, but the step from row to row is grain_x_ncols, while
  // GrainRow::at wraps the column at grain_ncols.
  return {*grain_body + static_cast<ptrdiff_t>(floor_mod(y + grain_y_offset, grain_nrows)) * grain_x_ncols};
}

// The pixel and wet (or marker) rows of a plane composited into the image, the plane cleared.
void dry_plane(picture* p, picture_database& plane, SInt32 fringe, const DigitalWet& wet) {
  IPictureDatabase* image = p->image;
  IPictureDatabase* paint = plane;
  // The planes may differ in tile count; only the tiles both have are visited.
  const int width = std::min(image->GetXTiles(), paint->GetXTiles()) * kTileSize;
  const int height = std::min(image->GetYTiles(), paint->GetYTiles()) * kTileSize;
  std::vector<UInt32> pixels(static_cast<size_t>(width));
  std::vector<UInt32> wet_row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    const auto row = static_cast<SInt16>(y);
    RIP_pb_get(paint, row, 0, static_cast<SInt16>(width), wet_row.data());
    // A row without paint changes nothing: its pixels and its cleared wet row are what they were.
    if (std::all_of(wet_row.begin(), wet_row.end(), [](UInt32 w) { return w == 0; })) continue;
    RIP_pb_get(image, row, 0, static_cast<SInt16>(width), pixels.data());
    if (p->is_canvas == 1)
      wet.ApplyWetPaint(pixels.data(), wet_row.data(), width, fringe);
    else
      wet.ApplyWetPaintLayer(pixels.data(), wet_row.data(), width, fringe);
    RIP_pb_put(image, row, 0, static_cast<SInt16>(width), pixels.data());
    // The cleared row is written back so that the same paint cannot be composited a second time by
    // a later dry.
    std::fill(wet_row.begin(), wet_row.end(), 0u);
    RIP_pb_put(paint, row, 0, static_cast<SInt16>(width), wet_row.data());
  }
}

// The five-row window of one post-diffusion pass: read copies (0 as outside) and write copies of rows
// y - 2 .. y + 2 over columns left - 2 .. right + 1, and the paper grain under them.
struct Window {
  int left, columns;
  std::array<UInt32*, 5> read{}, write{};
  std::array<std::vector<UInt8>, 5> grain;

  // Row `slot` of the window takes picture row y.
  void load(picture* p, int slot, int y) {
    DigitalWet::xpb_get_wet(p, static_cast<SInt16>(y), static_cast<SInt16>(left - 2), static_cast<SInt16>(columns),
                            write[slot]);
    // The read copy is taken before empty pixels are replaced. The write copy must keep its zeros,
    // since it goes back to the plane, where kWetOutside would count as paint.
    std::copy_n(write[slot], columns, read[slot]);
    DigitalWet::normalize_outside_data(read[slot], static_cast<SInt16>(columns));
    const GrainRow g = grain_row(y);
    grain[slot].resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) grain[slot][static_cast<size_t>(i)] = g.at(left - 2 + i);
  }
  // Moves every row up by one; the freed last slot is loaded next.
  void shift() {
    // Only pointers and vectors change places, no pixels are copied. Slot 0 must have been written
    // to the plane before this, because its buffers become slot 4 and are overwritten by the next
    // load.
    std::rotate(read.begin(), read.begin() + 1, read.end());
    std::rotate(write.begin(), write.begin() + 1, write.end());
    std::rotate(grain.begin(), grain.begin() + 1, grain.end());
  }
};

// One pixel of a pass: the window's centre row at column index j.
void diffuse_pixel(Window& w, int j, const SInt16* absorption, const UInt8* density) {
  const UInt32 c = w.read[2][j];
  // Empty and settled pixels give nothing away, but they can still be targets. A settled target
  // gets the wetness byte of kWetTransfer, which lacks the settled bit, and so becomes movable
  // again in the next pass.
  if (c == kWetOutside || (c & kWetSettled) != 0) return;
  const auto cr = static_cast<SInt16>(red_of(c)), cg = static_cast<SInt16>(green_of(c)),
             cb = static_cast<SInt16>(blue_of(c));
  const auto gc = static_cast<SInt16>(w.grain[2][static_cast<size_t>(j)]);
  struct Place {
    int row, column;
  };
  const auto cost = [&](Place at) {
    // Costs come from the read copy alone, so paint that arrived earlier in this pass neither
    // attracts nor repels.
    return wet_diffusion::COST(w.read[at.row][at.column], w.grain[at.row][static_cast<size_t>(at.column)], cr, cg, cb,
                               gc);
  };
  // Up, right, down, left; then up-left, up-right, down-right, down-left. The first strictly largest wins.
  const Place axis[4] = {{0, j}, {2, j + 2}, {4, j}, {2, j - 2}};
  const Place diagonal[4] = {{0, j - 2}, {0, j + 2}, {4, j + 2}, {4, j - 2}};
  SInt16 axis_cost = kNoWinner, diagonal_cost = kNoWinner;
  int axis_winner = -1, diagonal_winner = -1;
  for (int k = 0; k < 4; ++k) {
    const SInt16 a = cost(axis[k]);
    if (a > axis_cost) axis_cost = a, axis_winner = k;
    const SInt16 d = cost(diagonal[k]);
    if (d > diagonal_cost) diagonal_cost = d, diagonal_winner = k;
  }
  Place target{};
  // For positive costs a diagonal must win by more than a quarter: against an axis cost of 40 it
  // needs 51, as 4 * 51 = 204 exceeds 200 while 4 * 50 does not. For negative costs the test
  // favours the diagonal: against -40, a cost of -49 is enough (-196 > -200).
  if (diagonal_winner >= 0 && 4 * diagonal_cost > 5 * axis_cost) {
    // A diagonal winner passes the paint to the pixel beside it at a knight's move from the centre whose
    // grain is higher (ties to the second).
    static constexpr int kKnight[4][2][2] = {
        {{1, -2}, {0, -1}},  // up-left: (x - 2, y - 1), (x - 1, y - 2)
        {{0, 1}, {1, 2}},    // up-right: (x + 1, y - 2), (x + 2, y - 1)
        {{3, 2}, {4, 1}},    // down-right: (x + 2, y + 1), (x + 1, y + 2)
        {{4, -1}, {3, -2}},  // down-left: (x - 1, y + 2), (x - 2, y + 1)
    };
    // Each pair is (window row, column offset): window row 2 is the centre's row y.
    const Place first{kKnight[diagonal_winner][0][0], j + kKnight[diagonal_winner][0][1]};
    // The rows in the table run from 0 to 4 and the offsets from -2 to 2, so both places lie
    // inside the window for every centre column.
    const Place second{kKnight[diagonal_winner][1][0], j + kKnight[diagonal_winner][1][1]};
    target = w.grain[first.row][static_cast<size_t>(first.column)] > w.grain[second.row][static_cast<size_t>(second.column)]
                 ? first
                 : second;
  } else if (axis_winner >= 0) {
    target = axis[axis_winner];
  } else {
    // All eight places cost -256 or less, so the paint stays where it is.
    return;
  }
  // The read values fix how much moves; the write values collect the result, since several centres
  // may feed one target and a target may be a centre itself.
  wet_diffusion::STORE(c, w.write[target.row][target.column], w.read[target.row][target.column], w.write[2][j],
                       absorption, density);
}

}  // namespace

namespace wet_diffusion {

SInt16 COST(UInt32 n, SInt16 gn, SInt16 cr, SInt16 cg, SInt16 cb, SInt16 gc) {
  // For a centre (150, 170, 100) on grain 120 and a neighbour (200, 180, 90) on grain 130 this is
  // max(50, 10, -10) = 50, plus 10 >> 1 = 5, so 55. An empty neighbour reads as white and scores
  // 255 minus the centre's smallest channel, the highest colour term possible.
  const SInt32 lighter = std::max({red_of(n) - cr, green_of(n) - cg, blue_of(n) - cb});
  return static_cast<SInt16>(lighter + ((gn - gc) >> 1));
}

void STORE(UInt32 c, UInt32& p, UInt32 n, UInt32& q, const SInt16* absorption, const UInt8* density) {
  UInt32 target = kWetTransfer, centre = kWetTransfer;
  for (int shift = 16; shift >= 0; shift -= 8) {
    // A written word of 0 means no paint, so it is looked up as white; its zero channels would
    // otherwise be taken for black.
    const SInt32 target_density = absorption[p == 0 ? 255 : (p >> shift) & 0xFF];
    const SInt32 centre_density = absorption[q == 0 ? 255 : (q >> shift) & 0xFF];
    // Density flows only from the denser to the lighter side, channel by channel. A target chosen
    // for its lighter red may be darker in blue, and then no blue moves.
    const SInt32 d = std::max<SInt32>(0, absorption[(c >> shift) & 0xFF] - absorption[(n >> shift) & 0xFF]);
    const SInt32 delta = (d * diff_factor) >> 4;
    target |= density_at(density, target_density + delta) << shift;
    centre |= density_at(density, centre_density - delta) << shift;
  }
  // Both words are stored after the loop, because each round still reads the old p and q,
  // including the test for 0.
  p = target;
  q = centre;
}

}  // namespace wet_diffusion

DigitalWet::~DigitalWet() = default;

DigitalWet::DigitalWet() { install_media_hooks(); }

DigitalWet::DigitalWet(picture* p, SInt16 id, bool force_wet) : is_all_dry(true), hook_id(id) {
  // The hooks are installed before the test for a null picture, so a record without a picture
  // provides them too.
  install_media_hooks();
  if (p == nullptr) return;
  // This selects the plane the brush needs. The wet rectangle is searched for only when that is
  // the wet plane and it already exists; an existing marker plane needs no set-up.
  const bool wet = !bdef.is_marker_brush() || force_wet;
  const picture_database& needed = wet ? p->wet_db : p->marker_db;
  if (!needed.valid())
    CreateWetDB(p, force_wet);
  else if (wet)
    SetWetRect(p);
}

void DigitalWet::CreateWetDB(picture* p, bool force_wet) {
  if (p == nullptr) return;
  const bool marker = bdef.is_marker_brush();
  // A plane that is already there keeps its paint: callers may ask again for the plane they need.
  if (marker && p->image.valid() && !p->marker_db.valid()) {
    const int width = p->image->GetXTiles() * kTileSize;
    const int height = p->image->GetYTiles() * kTileSize;
    if (!picture_database::new_database(p->marker_db, p, static_cast<SInt16>(width), static_cast<SInt16>(height), 0,
                                        tile_data_pixels, true, 0.0, 4294967295.0))
      stop_alert(11);
  }
  if ((!marker || force_wet) && !p->wet_db.valid()) {
    if (!picture_database::new_database(p->wet_db, p, p->width, p->height, 0, tile_data_pixels, true, 0.0,
                                        4294967295.0))
      stop_alert(11);
    // The flag changes only when the plane is new and therefore empty; a wet plane that was kept
    // may still hold paint.
    is_all_dry = true;
  }
  wet_area = Rect{0, 0, 0, 0};
}

void DigitalWet::SetWetRect(picture* p) {
  wet_area = Rect{0, 0, 0, 0};
  is_all_dry = true;
  if (p == nullptr || !p->wet_db.valid() || !p->image.valid()) return;
  const int width = p->image->GetXTiles() * kTileSize;
  const int height = p->image->GetYTiles() * kTileSize;
  const int wet_width = std::min(width, p->wet_db->GetXTiles() * kTileSize);
  const int wet_height = std::min(height, p->wet_db->GetYTiles() * kTileSize);
  std::vector<UInt32> row(static_cast<size_t>(wet_width));
  // The box starts inside out, so the first wet pixel sets all four sides. Wet pixels at x 10, y 5
  // and x 40, y 7 give top 5, left 10, bottom 7, right 40.
  int left = width, top = height, right = 0, bottom = 0;
  bool found = false;
  for (int y = 0; y < wet_height; ++y) {
    RIP_pb_get(p->wet_db, static_cast<SInt16>(y), 0, static_cast<SInt16>(wet_width), row.data());
    for (int x = 0; x < wet_width; ++x) {
      if (row[static_cast<size_t>(x)] == 0) continue;
      found = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (!found) return;
  wet_area = Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
                  static_cast<SInt16>(right)};
  is_all_dry = false;
}

void DigitalWet::RestoreWetMask(picture* p, const Rect* r) {
  if (p == nullptr || r == nullptr || !p->wet_db.valid()) return;
  IPictureDatabase* db = p->wet_db;
  const int first_row = std::max(0, r->top / kTileSize);
  // The end is exclusive and rounds up generously: a bottom of 100 gives 338 / 240 + 1 = 2, so
  // tile rows 0 and 1 are marked. Settling goes by whole tiles and includes paint there that lies
  // outside r.
  const int end_row = std::min<int>(db->GetYTiles(), (r->bottom + 238) / kTileSize + 1);
  const int first_column = std::max(0, r->left / kTileSize);
  const int end_column = std::min<int>(db->GetXTiles(), (r->right + 238) / kTileSize + 1);
  for (int row = first_row; row < end_row; ++row) {
    for (int column = first_column; column < end_column; ++column) {
      // A cell that is constant 0 has nothing to mark: it is left without a tile of its own.
      const ITileControl* cell = db->GetTileControl(row * db->GetXTiles() + column);
      if (cell->IsConstant() && cell->GetConstValue() == 0) continue;
      ITile* tile = RIP_load_tile(db, static_cast<SInt16>(column), static_cast<SInt16>(row), true, false);
      if (tile == nullptr) continue;
      UInt32* data = tile->GetData();
      // Zero words are skipped, because with the mark set they would no longer be empty and
      // SetWetRect would count them as paint.
      for (int i = 0; i < kTileWords; ++i)
        if (data[i] != 0) data[i] |= kWetSettled;
    }
  }
}

void DigitalWet::xpb_get_wet(picture* p, SInt16 y, SInt16 x, SInt16 count, UInt32* buf) {
  if (p == nullptr || buf == nullptr || count <= 0 || !p->wet_db.valid() || p->width <= 0 || p->height <= 0) return;
  // Rows above or below the picture repeat its first or last row, which lets the diffusion window
  // reach past the edge without a special case.
  const int row = std::clamp<int>(y, 0, p->height - 1);
  const int first = std::max<int>(x, 0);
  const int end = std::min<int>(x + count, p->width);
  if (first >= end) {
    // The whole span lies beside the picture: it repeats the nearest edge column.
    const UInt32 edge = p->wet_db->GetPixel(static_cast<SInt16>(row), static_cast<SInt16>(x < 0 ? 0 : p->width - 1));
    std::fill_n(buf, count, edge);
    return;
  }
  // For x = -2 and count 6 in a wide picture, first is 0 and end is 4: four words are read into
  // buf + 2, and buf[0] and buf[1] then repeat the first of them.
  UInt32* inside = buf + (first - x);
  RIP_pb_get(p->wet_db, static_cast<SInt16>(row), static_cast<SInt16>(first), static_cast<SInt16>(end - first), inside);
  std::fill(buf, inside, inside[0]);
  std::fill(inside + (end - first), buf + count, inside[end - first - 1]);
}

void DigitalWet::xpb_put(picture* p, SInt16 y, SInt16 x, SInt16 count, const UInt32* buf) {
  if (p == nullptr || buf == nullptr || !p->wet_db.valid()) return;
  // Unlike xpb_get_wet, nothing is clamped here: the repeated rows and columns beyond the edge are
  // dropped, so they cannot overwrite the real edge pixels.
  if (y < 0 || y >= p->height || x >= p->width || x + count <= 0) return;
  // For x = -2 and count 6 the first two words are skipped and four are written from column 0.
  const int skip = x < 0 ? -x : 0;
  const int end = std::min<int>(x + count, p->width);
  const int first = x + skip;
  RIP_pb_put(p->wet_db, y, static_cast<SInt16>(first), static_cast<SInt16>(end - first),
             const_cast<UInt32*>(buf + skip));
}

void DigitalWet::normalize_outside_data(UInt32* buf, SInt16 count) {
  // White is the lightest colour, so bare paper attracts paint, and the settled bit in the value
  // keeps it from being treated as a source.
  for (SInt16 i = 0; i < count; ++i)
    if (buf[i] == 0) buf[i] = kWetOutside;
}

void DigitalWet::wet_diffuse(picture* p, canvas* c, Rect* r, SInt16 passes, bool use_rect, bool) {
  if (p == nullptr || r == nullptr || p->digital_wet == nullptr) return;
  const bool is_layer = p != static_cast<picture*>(c);
  if (glbFunc.diffusion_start != nullptr) glbFunc.diffusion_start();
  if (!p->wet_db.valid()) return;

  // Paint spreads at most two pixels a pass: the area grows by that much on every side.
  const int grow = 2 * std::max<int>(passes, 0);
  // Three passes widen by 6: top 10, left 4 become 4 and 0, the left side stopping at the
  // picture's edge. The caller's rectangle takes the grown area, which ApplyEffects then settles
  // and reports.
  Rect area{static_cast<SInt16>(std::max(0, r->top - grow)), static_cast<SInt16>(std::max(0, r->left - grow)),
            static_cast<SInt16>(std::min<int>(p->height, r->bottom + grow)),
            static_cast<SInt16>(std::min<int>(p->width, r->right + grow))};
  *r = area;
  if (area.top >= area.bottom || area.left >= area.right) return;
  if (!use_rect) {
    auto prepare = is_layer ? glbFunc.diffusion_picture_prepare : glbFunc.diffusion_canvas_prepare;
    if (prepare != nullptr) prepare(c, &area, hook_id);
  }

  Window w{area.left, area.right - area.left + 4, {}, {}, {}};
  // The area is never wider than the picture, so a row of p->width + 4 words holds the window with
  // its two extra columns on each side.
  const size_t words = static_cast<size_t>(p->width) + 4;
  // The non-throwing form returns null on failure, which leads to the alert; the end hook below is
  // still reached.
  std::unique_ptr<UInt32[]> block(new (std::nothrow) UInt32[words * 10]);
  if (block == nullptr) {
    stop_alert(11);
  } else {
    for (int i = 0; i < 5; ++i) {
      w.read[static_cast<size_t>(i)] = block.get() + words * static_cast<size_t>(i);
      w.write[static_cast<size_t>(i)] = block.get() + words * static_cast<size_t>(5 + i);
    }
    const SInt16* absorption = absorption_table();
    const UInt8* density = density_table();
    const auto put = [&](int y, const UInt32* row) {
      xpb_put(p, static_cast<SInt16>(y), static_cast<SInt16>(area.left - 2), static_cast<SInt16>(w.columns), row);
    };
    // Each pass loads its rows afresh from the plane, so it starts from what the previous pass
    // wrote there.
    for (int pass = 0; pass < passes; ++pass) {
      // Slots 1 to 4 take rows top - 2 to top + 1; the shift at the first y moves them to 0 to 3,
      // and row top + 2 then fills slot 4.
      for (int i = 0; i < 4; ++i) w.load(p, i + 1, area.top - 2 + i);
      for (int y = area.top; y < area.bottom; ++y) {
        w.shift();
        w.load(p, 4, y + 2);
        for (int x = area.left; x < area.right; ++x) diffuse_pixel(w, x - area.left + 2, absorption, density);
        // Row y - 2 is final now: the next centre row, y + 1, reaches up only to y - 1. It has to
        // be written before the next shift reuses its buffer.
        put(y - 2, w.write[0]);
      }
      // The rows still in the window, bottom - 2 .. bottom + 1, may have received paint.
      for (int i = 1; i < 5; ++i) put(area.bottom - 3 + i, w.write[static_cast<size_t>(i)]);
    }
  }
  if (!use_rect && glbFunc.diffusion_end != nullptr) glbFunc.diffusion_end();
}

void DigitalWet::ApplyEffects(picture* p, canvas* c, const Rect& r, bool diffuse, bool use_rect, bool flag) {
  if (p == nullptr || c == nullptr) return;
  Rect area = use_rect ? r : Rect{0, 0, p->height, p->width};
  const SInt16 passes = bdef.post_diffuse;
  if (diffuse && passes != 0) {
    wet_diffuse(p, c, &area, passes, use_rect, flag);
    DigitalWet* wet = p->digital_wet != nullptr ? p->digital_wet : this;
    // Settling follows the last pass, so the next batch's diffusion starts from newly laid paint
    // and not from paint in these tiles that has already spread.
    wet->RestoreWetMask(p, &area);
    effects_pending = 0;
  }
  if (use_rect) {
    if (glbFunc.output_point_update != nullptr) glbFunc.output_point_update(&area, 0, true);
    // After DryAll the rectangle is (0, 0, 0, 0), so left equals right and the area simply
    // replaces it.
    if (wet_area.left == wet_area.right)
      wet_area = area;
    else
      UnionRect(&area, &wet_area, &wet_area);
  } else if (glbFunc.inval_picture_rect != nullptr) {
    glbFunc.inval_picture_rect(c, &area);
  }
  is_all_dry = false;
}

void DigitalWet::ApplyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  // The fringe is a 16.16 number: 98304 becomes 1.5.
  Renderer::applyWetPaint(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}

void DigitalWet::ApplyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  Renderer::applyWetPaintLayer(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}

void DigitalWet::DryAll(picture* p, SInt32 fringe) {
  if (p == nullptr || !p->wet_db.valid() || !p->image.valid()) return;
  // The plane is composited and cleared first; the flags and the rectangle are reset afterwards to
  // match the now empty plane.
  dry_plane(p, p->wet_db, fringe, *this);
  is_all_dry = true;
  effects_pending = 0;
  wet_area = Rect{0, 0, 0, 0};
  if (glbFunc.rec_dry != nullptr) glbFunc.rec_dry();
}

void DigitalWet::DryMarker(picture* p) {
  if (p == nullptr || !p->marker_db.valid() || !p->image.valid()) return;
  dry_plane(p, p->marker_db, 0, *this);
}
