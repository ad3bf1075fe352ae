// Pixel readers of the brush engine: single pixels of a picture's planes, pixels with wet paint or with the
// layers above composited in, 2-by-2 and 4-by-4 neighbourhoods of 16.16 positions with their fractions,
// averages over a radius and the dye-space average. Every reader honours the picture's pattern tiling
// (wrap flag, mode and shift) and otherwise clamps positions to the picture.
//
// Positions are (x, y): x the column, y the row, in the picture's own pixels; 16.16 where the argument is
// a long. The readers allocate nothing: the brush engine calls them for every dab.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/tiles/tile.h"

class picture;
class canvas;
class IPictureDatabase;
class cruiser;
class layer;
class picture_database;

// The plane of a picture a reader works on. Any other value selects no plane: reads give 0, writes do
// nothing.
enum PictureLayerType : SInt32 {
  kPlaneImage = 0,
  kPlaneSecond = 1,
  kPlaneNone = 2,
  kPlaneWet = 3,
  kPlaneDepth = 4,
};

// A 16.16 rectangle: left, top, right, bottom (right and bottom exclusive).
struct FixRect {
  Fixed left;
  Fixed top;
  Fixed right;
  Fixed bottom;
};

// The database of a plane, or null.
picture_database* picture_plane(picture* p, PictureLayerType type);

// Wraps (pattern tiling) or clamps a pixel position in place.
void wrap_coord(picture* p, SInt16& x, SInt16& y);

UInt32 load_pixel_layer(picture* p, PictureLayerType type, SInt16 x, SInt16 y);
void save_pixel_layer(picture* p, PictureLayerType type, SInt16 x, SInt16 y, UInt32 pixel);
// The image pixel with the picture's wet paint applied.
UInt32 load_pixel_wet_combined(picture* p, SInt16 x, SInt16 y);
// The canvas pixel with its wet paint; the mask byte is cleared when the canvas has floaters.
UInt32 load_pixel_composited(canvas* c, SInt16 x, SInt16 y);
// load_pixel_composited of one canvas at many positions, with what stays the same between reads settled once:
// a canvas with no layers and no wet paint that does not tile is read straight from its image plane, the
// position clamped to the canvas. Valid while the canvas keeps its layers, wet paint, tiling and size.
class CompositedPixelReader {
 public:
  explicit CompositedPixelReader(canvas* c);
  // load_pixel_composited(c, x, y).
  UInt32 operator()(SInt16 x, SInt16 y) const;
  // Asks the processor to start fetching the pixel a read at (x, y) takes straight from a tile in memory, so
  // that many reads wait for memory together. Reads nothing, loads and touches no tile.
  void Prefetch(SInt16 x, SInt16 y) const;
  // The reads at `count` positions (points[i][0] the column, points[i][1] the row) into out, in order,
  // kMaxBatch at a time: when every read of a batch is taken straight from a tile in memory, a constant cell
  // or past the grid, all its pixels are found and asked for before any is read, and each tile is touched as
  // its read touches it. A batch with a tile out of memory is read one by one.
  static constexpr int kMaxBatch = 64;
  void operator()(const SInt16 (*points)[2], int count, UInt32* out) const;

 private:
  canvas* canvas_;
  IPictureDatabase* db_ = nullptr;  // the image plane, when it is read straight
  SInt16 last_x_ = 0, last_y_ = 0;  // the canvas's last column and row
};
// load_pixel_composited averaged over five points about (x, y) when the radius is 1.5 pixels or more.
UInt32 load_averaged_pixel_composited(canvas* c, SInt16 x, SInt16 y, SInt32 radius);
// The image pixel of a picture, averaged the same way (no layers composited).
UInt32 load_averaged_pixel(picture* p, SInt16 x, SInt16 y, SInt32 radius);
// The pixel, or the average of five points in dye space when the radius is 1.5 pixels or more, as the
// watercolour and dye methods sample it.
UInt32 load_median_dye_pixel(picture* p, PictureLayerType type, SInt16 x, SInt16 y, SInt32 radius);

// The 2-by-2 block whose top-left pixel centre is at or before (x, y), with 15-bit fractions (0 to 32767)
// of the position inside it. `bounds` (null: the picture) and `shift` (with bounds; else the picture's
// wrap shift) give the area a pattern repeats over. Outputs whose tile cannot be had stay unchanged.
void pb_get_tmap_neighborhood(picture* p, PictureLayerType type, SInt32 x, SInt32 y, UInt32* upper,
                              UInt32* lower, UInt16* fx, UInt16* fy, const FixRect* bounds, SInt32 shift);
// Asks the cache for the image-plane pixels of that 2-by-2 block (no bounds, no shift) and of `rows` rows
// above and below it in its tile, where the tile is in memory, ahead of a read. Reads nothing, loads and
// touches no tile; nothing for a picture that tiles.
void pb_prefetch_tmap_neighborhood(picture* p, SInt32 x, SInt32 y, SInt32 rows);
// The 4-by-4 block about (x, y), four rows of four, with 16-bit fractions.
void pb_get_tmap_4x4_neighborhood(picture* p, PictureLayerType type, SInt32 x, SInt32 y, UInt32* const* rows,
                                  UInt16* fx, UInt16* fy, const FixRect* bounds, SInt32 shift);
// The canvas's 2-by-2 block with every visible layer and shape over (x, y) composited into it.
void pb_get_tmap_composited_neighborhood(canvas* c, SInt32 x, SInt32 y, UInt32* upper, UInt32* lower, UInt16* fx,
                                         UInt16* fy, const FixRect* bounds, SInt32 shift);
// The bilinear composited pixel at (x, y), mask byte 0.
UInt32 pb_get_tmap_composited(canvas* c, SInt32 x, SInt32 y);
// Bilinear interpolation of a 2-by-2 block by 15-bit fractions, each byte separately.
UInt32 interpolate_neighborhood(const UInt32* upper, const UInt32* lower, UInt16 fx, UInt16 fy);
// The mean of five pixels channel by channel, (sum + 2) / 5 each; the mask byte 0.
UInt32 mean_of_five(const UInt32* pixels);

// pb_get_tmap_composited of one canvas at many positions, with what stays the same between reads settled
// once: a canvas with no layers that does not tile is read straight from the tile holding each 2-by-2 block,
// and a block across a tile seam, at the grid's edge or in a tile not in memory goes through the reader.
// Valid while the canvas keeps its layers, tiling and size.
class CompositedSampler {
 public:
  static constexpr int kMaxBatch = 8;

  explicit CompositedSampler(canvas* c);
  // Whether every read takes the canvas's own image plane alone (it has no layers and does not tile).
  bool reads_own_plane() const { return db_ != nullptr; }
  // pb_get_tmap_composited(c, x, y).
  UInt32 operator()(SInt32 x, SInt32 y) const;
  // The reads at `count` positions (x, y) into out, in order, kMaxBatch at a time: the tiles of a batch's
  // blocks are all looked up before any is read, so the reads wait for memory together. When one block
  // cannot be read straight, the reader takes the whole batch.
  void operator()(const SInt32 (*points)[2], int count, UInt32* out) const;
  // The reads at the five positions of a cross, (x, y), (left, y), (right, y), (x, top) and (x, bottom), into
  // out in that order: what the batch read of those five answers, the three columns and three rows worked
  // out once each.
  void Cross(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top, SInt32 bottom, UInt32* out) const;
  // mean_of_five of the five reads of Cross; when they lie in one tile the blends are summed as they come,
  // without packing each read.
  UInt32 CrossMean(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top, SInt32 bottom) const;
  // Asks the cache for the pixels of the blocks whose top-left pixels lie in columns left to right and rows
  // top to bottom (clipped to the canvas), where they lie in tiles in memory, ahead of their reads. Reads and
  // changes nothing.
  void Prefetch(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) const;
#if defined(__SSE2__)
  // CrossMean(x, y, left, right, top, bottom) of the cross whose middle (x, y), first (left, top) and last
  // (right, bottom) positions, each less half a pixel (0x8000, wrapping), are in lanes 0 and 1 of the three
  // vectors: the top-left positions of the blocks. Inline: a brush step picks up for every hair, and the
  // usual cross, ordered, inside the canvas and in one tile in memory, is worked here with the six positions
  // kept in lanes; the usual cross across tiles is read tile by tile straight away, any other goes to
  // CrossMean.
  [[gnu::always_inline]] UInt32 CrossMeanOfCorners(__m128i middle, __m128i first, __m128i last) const;
  // CrossMeanOfCorners of `count` crosses (one to four), cross k's middle, first and last column in lane k
  // of columns[0], [1] and [2] and its rows likewise, the means into out in order. The usual crosses in one
  // tile in memory have their edges, places and fractions worked out in lanes, four at a time; any other
  // goes to CrossMeanOfCorners.
  // Inline: a brush step reads its hairs' means through one call.
  [[gnu::always_inline]] void CrossMeansOfCorners(const __m128i (&columns)[3], const __m128i (&rows)[3], int count,
                                                  SInt32* out) const;
  // CrossMeansOfCorners of eight crosses in 256-bit lanes (AVX2), cross 2 j in lane j and cross 2 j + 1 in lane
  // 4 + j (each half holds every other cross), the means into out in order. The positions of crosses read from
  // the tiles are clamped to the canvas first, as every such read clamps them. Two neighbouring usual crosses in
  // tiles in memory are blended together, one in each half; any other cross as the four-lane form reads it.
  [[gnu::always_inline]] __attribute__((target("avx2"))) void CrossMeansOfCorners(
      const __m256i (&corner_columns)[3], const __m256i (&corner_rows)[3], SInt32* out) const;
#endif

 private:
  // The five blocks of a cross inside one tile: the tile's pixels, the offsets of the three columns and
  // three rows in them, and the 15-bit fractions.
  struct CrossBlocks {
    const UInt32* data;
    int columns[3], rows[3];
    UInt16 fx[3], fy[3];
    // Block i of the cross (its middle, left, right, top, bottom): its column and row.
    static constexpr int kColumnOf[5] = {0, 1, 2, 0, 0}, kRowOf[5] = {0, 0, 0, 1, 2};
    const UInt32* Top(int i) const { return data + rows[kRowOf[i]] + columns[kColumnOf[i]]; }
    UInt16 Fx(int i) const { return fx[kColumnOf[i]]; }
    UInt16 Fy(int i) const { return fy[kRowOf[i]]; }
  };
  // Settles the blocks of a cross when all five lie in one tile in memory (touching it once); with
  // kAcrossTiles a cross inside the grid across tiles is settled with no pixels (touching none). Otherwise
  // reads the five into `out` as Cross answers and returns false.
  template <bool kAcrossTiles>
  bool SettleCross(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top, SInt32 bottom, CrossBlocks& blocks,
                   UInt32* out) const;
  // CrossMean of a cross inside the grid across tiles: each block read from the tile in memory it lies in,
  // or gathered from the two or four at a seam, as the batch read reads them.
  UInt32 TiledCrossMean(SInt32 x, SInt32 y, SInt32 left, SInt32 right, SInt32 top, SInt32 bottom) const;
#if defined(__SSE2__)
  // TiledCrossMean of a usual cross (as CrossMeanOfCorners takes it: its top-left positions in order and inside
  // the canvas, so that none is clamped and every block lies inside the grid) across tiles, the positions in
  // lanes 0 and 1 as CrossMeanOfCorners takes them. A cross with no block on a seam is read here, each block
  // from its own tile; any other, or one with a tile not in memory, goes to TiledCrossMean.
  UInt32 UsualTiledCrossMean(__m128i middle, __m128i first, __m128i last) const;
  // The mean of the usual cross in one tile: its five blocks at their offsets in the tile's pixels (the
  // middle, top, bottom, right and left ones), blended by the fractions spread over eight words (the right
  // block's column fraction in the low half of fx_sides, the left's in the high half).
  [[gnu::always_inline]] static UInt32 MeanInTile(const UInt32* data, UInt32 centre_at, UInt32 upper_at,
                                                  UInt32 lower_at, UInt32 right_at, UInt32 left_at,
                                                  __m128i fx_middle, __m128i fy_middle, __m128i fy_first,
                                                  __m128i fy_last, __m128i fx_sides);
  // MeanInTile of two crosses, the first's blocks and fractions in the low half of each vector, the second's in
  // the high half (`at` lists each one's centre, upper, lower, right and left offsets); the means into out[0]
  // and out[1].
  [[gnu::always_inline]] __attribute__((target("avx2"))) static void MeanInTiles(
      const UInt32* first, const UInt32* second, const UInt32 (&at)[2][5], __m256i fx_middle, __m256i fy_middle,
      __m256i fy_first, __m256i fy_last, __m256i fx_sides, SInt32* out);
#endif
  // The reads through pb_get_tmap_composited, in order.
  void read_by_reader(const SInt32 (*points)[2], int count, UInt32* out) const;

  canvas* canvas_;
  IPictureDatabase* db_ = nullptr;  // the image plane, when it is read straight from its tiles
  const ITileControl* cells_ = nullptr;  // its cells, row by row
  SInt32 last_x_ = 0, last_y_ = 0;  // the last top-left positions (16.16) that keep a block inside the canvas
  int grid_width_ = 0, grid_height_ = 0, tile_columns_ = 0;
#if defined(__SSE2__)
  __m128i last_ = _mm_setzero_si128();  // last_x_ and last_y_ in lanes 0 and 1
#endif
};

#if defined(__SSE2__)
inline UInt32 CompositedSampler::MeanInTile(const UInt32* data, UInt32 centre_at, UInt32 upper_at, UInt32 lower_at,
                                            UInt32 right_at, UInt32 left_at, __m128i fx_middle, __m128i fy_middle,
                                            __m128i fy_first, __m128i fy_last, __m128i fx_sides) {
  // Each block blended down its two columns (left column in the low half, right in the high half),
  // then the left and right of two blocks blended across together.
  const __m128i zero = _mm_setzero_si128();
  const auto down = [&data, &zero](UInt32 offset, __m128i fy) {
    const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + offset)), zero);
    const __m128i d =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + offset + kTileSize)), zero);
    return _mm_add_epi16(u, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(d, u), 1), fy));
  };
  const auto across = [](__m128i a, __m128i b, __m128i fx) {
    const __m128i lefts = _mm_unpacklo_epi64(a, b), rights = _mm_unpackhi_epi64(a, b);
    return _mm_add_epi16(lefts, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(rights, lefts), 1), fx));
  };
  const __m128i centre = down(centre_at, fy_middle), upper = down(upper_at, fy_first), lower = down(lower_at, fy_last);
  const __m128i sides = across(down(right_at, fy_middle), down(left_at, fy_middle), fx_sides);
  const __m128i pairs = _mm_add_epi16(across(centre, upper, fx_middle), sides);
  // The lower block alone: its high half is left over, and only the low half is kept.
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(pairs, _mm_unpackhi_epi64(pairs, pairs)),
                                    _mm_add_epi16(across(lower, lower, fx_middle), _mm_set1_epi16(2)));
  // n / 5 as (n x 13108) >> 16, exact for every n below 16384 (the sums stay below 1278).
  const __m128i mean = _mm_mulhi_epu16(sum, _mm_set1_epi16(13108));
  return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(mean, mean))) & 0x00FFFFFFu;
}

// The lanes where a cross is not usual along an axis, its middle, first and last positions in m, f and l and
// the last position that keeps a block inside the canvas in `last`. The cross is usual when its first
// positions are not negative, its last ones not past the canvas's last and the middle lies between: then no
// position is clamped, and the first and last are the smallest and largest.
inline __m128i unusual_cross_lanes(__m128i m, __m128i f, __m128i l, __m128i last) {
  return _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(f, _mm_setzero_si128()), _mm_cmpgt_epi32(l, last)),
                      _mm_or_si128(_mm_cmpgt_epi32(f, m), _mm_cmpgt_epi32(m, l)));
}

// The tiles of pixels below 32768 (a usual cross's), in the low word of each lane: (pixel / 16) / 15, taken as
// (q x 4370) >> 16 (exact below 4681).
inline __m128i usual_tile_lanes(__m128i pixel) {
  return _mm_mulhi_epu16(_mm_srli_epi32(pixel, 4), _mm_set1_epi32(4370));
}

inline UInt32 CompositedSampler::CrossMeanOfCorners(__m128i m, __m128i f, __m128i l) const {
  const __m128i unusual = unusual_cross_lanes(m, f, l, last_);
  if (cells_ != nullptr && (_mm_movemask_epi8(unusual) & 0xFF) == 0) [[likely]] {
    const auto column = [](__m128i v) { return static_cast<UInt32>(_mm_cvtsi128_si32(v)) >> 16; };
    const auto row = [](__m128i v) { return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))) >> 16; };
    const UInt32 first_column = column(f), first_row = row(f), last_column = column(l), last_row = row(l);
    const UInt32 tile_column = first_column / kTileSize, tile_row = first_row / kTileSize;
    const UInt32 left_edge = tile_column * kTileSize, top_edge = tile_row * kTileSize;
    // A canvas position is inside the grid: only the tile's far edges are asked about. A cross across
    // tiles is read tile by tile, as CrossMean finds it.
    if (last_column + 1 - left_edge >= kTileSize || last_row + 1 - top_edge >= kTileSize) [[unlikely]]
      return UsualTiledCrossMean(m, f, l);
    ITile* tile = cells_[static_cast<int>(tile_row) * tile_columns_ + static_cast<int>(tile_column)].GetTile();
    if (tile != nullptr) [[likely]] {
      tile->UpdateLRUTime();
      const UInt32* data = tile->GetData();
      // Columns and rows from the tile's first pixel, in words.
      const UInt32 x = column(m) - left_edge, left = first_column - left_edge, right = last_column - left_edge;
      const UInt32 y = (row(m) - top_edge) * kTileSize, top = (first_row - top_edge) * kTileSize,
                   bottom = (last_row - top_edge) * kTileSize;
      // The 15-bit fractions in the low word of each lane: the middle's and the first's in one vector, the
      // last's in another, each spread over the eight words a blend step multiplies.
      const auto fractions = [](__m128i v) { return _mm_srli_epi32(_mm_slli_epi32(v, 16), 17); };
      const __m128i near = fractions(_mm_unpacklo_epi64(m, f)), far = fractions(l);
      const auto low = [](__m128i v) { return _mm_unpacklo_epi64(v, v); };
      const auto high = [](__m128i v) { return _mm_unpackhi_epi64(v, v); };
      const __m128i fx_middle = low(_mm_shufflelo_epi16(near, 0x00)), fy_middle = low(_mm_shufflelo_epi16(near, 0xAA));
      const __m128i fy_first = high(_mm_shufflehi_epi16(near, 0xAA)), fy_last = low(_mm_shufflelo_epi16(far, 0xAA));
      // The last's column fraction in the low half, the first's in the high half.
      const __m128i fx_sides = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(_mm_shufflehi_epi16(near, 0x00)),
                                                            _mm_castsi128_pd(_mm_shufflelo_epi16(far, 0x00))));
      return MeanInTile(data, y + x, top + x, bottom + x, y + right, y + left, fx_middle, fy_middle, fy_first,
                        fy_last, fx_sides);
    }
  }
  const __m128i half = _mm_set1_epi32(0x8000);
  const auto lane = [&half](__m128i v, int i) {
    v = _mm_add_epi32(v, half);
    return _mm_cvtsi128_si32(i == 0 ? v : _mm_srli_si128(v, 4));
  };
  return CrossMean(lane(m, 0), lane(m, 1), lane(f, 0), lane(l, 0), lane(f, 1), lane(l, 1));
}

inline void CompositedSampler::CrossMeansOfCorners(const __m128i (&columns)[3], const __m128i (&rows)[3], int count,
                                                   SInt32* out) const {
  static_assert(kTileSize == 240, "the tile edges below divide by 240");
  // Which crosses are usual, as CrossMeanOfCorners asks, lane by lane.
  const __m128i unusual =
      _mm_or_si128(unusual_cross_lanes(columns[0], columns[1], columns[2], _mm_shuffle_epi32(last_, 0x00)),
                   unusual_cross_lanes(rows[0], rows[1], rows[2], _mm_shuffle_epi32(last_, 0x55)));
  // The first pixels of a usual cross's tiles (usual_tile_lanes), below 32768 too.
  const auto edge_of = [](__m128i tile) { return _mm_mullo_epi16(tile, _mm_set1_epi32(kTileSize)); };
  const __m128i middle_column = _mm_srli_epi32(columns[0], 16), first_column = _mm_srli_epi32(columns[1], 16),
                last_column = _mm_srli_epi32(columns[2], 16);
  const __m128i middle_row = _mm_srli_epi32(rows[0], 16), first_row = _mm_srli_epi32(rows[1], 16),
                last_row = _mm_srli_epi32(rows[2], 16);
  const __m128i tile_column = usual_tile_lanes(first_column), tile_row = usual_tile_lanes(first_row);
  const __m128i left_edge = edge_of(tile_column), top_edge = edge_of(tile_row);
  // Across tiles when the last pixel's right or lower neighbour lies past the tile.
  const __m128i far_edge = _mm_set1_epi32(kTileSize - 2);
  const __m128i across = _mm_or_si128(_mm_cmpgt_epi32(_mm_sub_epi32(last_column, left_edge), far_edge),
                                      _mm_cmpgt_epi32(_mm_sub_epi32(last_row, top_edge), far_edge));
  const int in_tile =
      cells_ != nullptr ? ~_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(unusual, across))) & ((1 << count) - 1) : 0;
  // The tile of each cross, and its five blocks' offsets in the tile's pixels: the rows from the tile's top
  // in words (below 240 x 240, kept by the low word's product).
  enum { kTile, kCentre, kUpper, kLower, kRight, kLeft };
  alignas(16) SInt32 places[6][4];
  if (in_tile != 0) {
    const auto words_down = [](__m128i rows_down) { return _mm_mullo_epi16(rows_down, _mm_set1_epi32(kTileSize)); };
    const __m128i x = _mm_sub_epi32(middle_column, left_edge), y = words_down(_mm_sub_epi32(middle_row, top_edge));
    const __m128i top = words_down(_mm_sub_epi32(first_row, top_edge)),
                  bottom = words_down(_mm_sub_epi32(last_row, top_edge));
    const auto store = [&places](int i, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(places[i]), v); };
    store(kTile, _mm_add_epi32(_mm_mullo_epi16(tile_row, _mm_set1_epi32(tile_columns_)), tile_column));
    store(kCentre, _mm_add_epi32(y, x));
    store(kUpper, _mm_add_epi32(top, x));
    store(kLower, _mm_add_epi32(bottom, x));
    store(kRight, _mm_add_epi32(y, _mm_sub_epi32(last_column, left_edge)));
    store(kLeft, _mm_add_epi32(y, _mm_sub_epi32(first_column, left_edge)));
  }
  // The 15-bit fractions (each lane's low word halved) in both words of each lane, so that one shuffle
  // spreads a cross's over eight words.
  const auto fractions = [](__m128i v) {
    const __m128i halved = _mm_srli_epi16(v, 1);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(halved, 0xA0), 0xA0);
  };
  const __m128i fx_middle = fractions(columns[0]), fx_first = fractions(columns[1]), fx_last = fractions(columns[2]);
  const __m128i fy_middle = fractions(rows[0]), fy_first = fractions(rows[1]), fy_last = fractions(rows[2]);
  const auto mean = [&]<int k>() __attribute__((always_inline)) {
    constexpr int kSpread = k * 0x55;
    const auto spread = [](__m128i v) { return _mm_shuffle_epi32(v, kSpread); };
    if ((in_tile >> k) & 1) {
      ITile* tile = cells_[places[kTile][k]].GetTile();
      if (tile != nullptr) [[likely]] {
        tile->UpdateLRUTime();
        out[k] = static_cast<SInt32>(MeanInTile(
            tile->GetData(), static_cast<UInt32>(places[kCentre][k]), static_cast<UInt32>(places[kUpper][k]),
            static_cast<UInt32>(places[kLower][k]), static_cast<UInt32>(places[kRight][k]),
            static_cast<UInt32>(places[kLeft][k]),
            spread(fx_middle), spread(fy_middle), spread(fy_first), spread(fy_last),
            _mm_unpacklo_epi64(spread(fx_last), spread(fx_first))));
        return;
      }
    }
    out[k] = static_cast<SInt32>(CrossMeanOfCorners(_mm_unpacklo_epi32(spread(columns[0]), spread(rows[0])),
                                                    _mm_unpacklo_epi32(spread(columns[1]), spread(rows[1])),
                                                    _mm_unpacklo_epi32(spread(columns[2]), spread(rows[2]))));
  };
  mean.template operator()<0>();
  if (count > 1) mean.template operator()<1>();
  if (count > 2) mean.template operator()<2>();
  if (count > 3) mean.template operator()<3>();
}

inline void CompositedSampler::MeanInTiles(const UInt32* first, const UInt32* second, const UInt32 (&at)[2][5],
                                           __m256i fx_middle, __m256i fy_middle, __m256i fy_first, __m256i fy_last,
                                           __m256i fx_sides, SInt32* out) {
  // MeanInTile's steps, each on both halves.
  enum { kCentre, kUpper, kLower, kRight, kLeft };
  const auto down = [&](int block, __m256i fy) __attribute__((target("avx2"))) {
    // The second's two pixels loaded straight into the high half of the first's.
    const auto rows = [&](UInt32 below) __attribute__((target("avx2"))) {
      const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + at[0][block] + below));
      return _mm256_cvtepu8_epi16(_mm_castpd_si128(_mm_loadh_pd(
          _mm_castsi128_pd(low), reinterpret_cast<const double*>(second + at[1][block] + below))));
    };
    const __m256i u = rows(0), d = rows(kTileSize);
    return _mm256_add_epi16(u, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(d, u), 1), fy));
  };
  const auto across = [&](__m256i a, __m256i b, __m256i fx) __attribute__((target("avx2"))) {
    const __m256i lefts = _mm256_unpacklo_epi64(a, b), rights = _mm256_unpackhi_epi64(a, b);
    return _mm256_add_epi16(lefts, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(rights, lefts), 1), fx));
  };
  const __m256i centre = down(kCentre, fy_middle), upper = down(kUpper, fy_first), lower = down(kLower, fy_last);
  const __m256i sides = across(down(kRight, fy_middle), down(kLeft, fy_middle), fx_sides);
  const __m256i pairs = _mm256_add_epi16(across(centre, upper, fx_middle), sides);
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(pairs, _mm256_unpackhi_epi64(pairs, pairs)),
                                       _mm256_add_epi16(across(lower, lower, fx_middle), _mm256_set1_epi16(2)));
  const __m256i mean = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(13108));
  const __m256i bytes = _mm256_packus_epi16(mean, mean);
  out[0] = static_cast<SInt32>(static_cast<UInt32>(_mm256_cvtsi256_si32(bytes)) & 0x00FFFFFFu);
  out[1] = static_cast<SInt32>(static_cast<UInt32>(_mm256_extract_epi32(bytes, 4)) & 0x00FFFFFFu);
}

// The positions of eight lanes held to 0 .. last, as every read of a block clamps its top-left position.
__attribute__((target("avx2"))) inline __m256i clamped_lanes(__m256i v, __m256i last) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), last);
}

// The lanes where a cross's middle position m does not lie between its first and last, f and l.
__attribute__((target("avx2"))) inline __m256i unordered_cross_lanes(__m256i m, __m256i f, __m256i l) {
  return _mm256_or_si256(_mm256_cmpgt_epi32(f, m), _mm256_cmpgt_epi32(m, l));
}

inline void CompositedSampler::CrossMeansOfCorners(const __m256i (&corner_columns)[3],
                                                   const __m256i (&corner_rows)[3], SInt32* out) const {
  // The four-lane form's set-up, in eight lanes, with the positions clamped first: every read from the tiles
  // clamps them so, and a cross reaching past the canvas is then read from them as a usual one. Clamping keeps
  // a cross's positions in order, and the first and last are then its least and greatest. A cross out of order
  // (its positions wrapped), or not read from the tiles, goes to the four-lane form with its positions as given.
  const __m256i last_x = _mm256_set1_epi32(last_x_), last_y = _mm256_set1_epi32(last_y_);
  const __m256i columns[3] = {clamped_lanes(corner_columns[0], last_x), clamped_lanes(corner_columns[1], last_x),
                              clamped_lanes(corner_columns[2], last_x)};
  const __m256i rows[3] = {clamped_lanes(corner_rows[0], last_y), clamped_lanes(corner_rows[1], last_y),
                           clamped_lanes(corner_rows[2], last_y)};
  const __m256i unusual = _mm256_or_si256(unordered_cross_lanes(columns[0], columns[1], columns[2]),
                                          unordered_cross_lanes(rows[0], rows[1], rows[2]));
  const __m256i tile_size = _mm256_set1_epi32(kTileSize);
  const auto tile_of = [&](__m256i pixel) __attribute__((target("avx2"))) {
    return _mm256_mulhi_epu16(_mm256_srli_epi32(pixel, 4), _mm256_set1_epi32(4370));
  };
  const __m256i middle_column = _mm256_srli_epi32(columns[0], 16), first_column = _mm256_srli_epi32(columns[1], 16),
                last_column = _mm256_srli_epi32(columns[2], 16);
  const __m256i middle_row = _mm256_srli_epi32(rows[0], 16), first_row = _mm256_srli_epi32(rows[1], 16),
                last_row = _mm256_srli_epi32(rows[2], 16);
  const __m256i tile_column = tile_of(first_column), tile_row = tile_of(first_row);
  const __m256i left_edge = _mm256_mullo_epi16(tile_column, tile_size),
                top_edge = _mm256_mullo_epi16(tile_row, tile_size);
  const __m256i far_edge = _mm256_set1_epi32(kTileSize - 2);
  const __m256i across = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(last_column, left_edge), far_edge),
                                         _mm256_cmpgt_epi32(_mm256_sub_epi32(last_row, top_edge), far_edge));
  const int in_tile =
      cells_ != nullptr ? ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(unusual, across))) & 0xFF : 0;
  enum { kTile, kCentre, kUpper, kLower, kRight, kLeft };
  alignas(32) SInt32 places[6][8];
  // The tile every cross lies in, when all eight lie in one tile in memory (the usual group): one lookup serves
  // them all.
  ITile* shared = nullptr;
  if (in_tile != 0) {
    const __m256i tile_index =
        _mm256_add_epi32(_mm256_mullo_epi16(tile_row, _mm256_set1_epi32(tile_columns_)), tile_column);
    if (in_tile == 0xFF &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(
            tile_index, _mm256_permutevar8x32_epi32(tile_index, _mm256_setzero_si256()))) == -1) [[likely]]
      shared = cells_[_mm256_cvtsi256_si32(tile_index)].GetTile();
    const __m256i x = _mm256_sub_epi32(middle_column, left_edge),
                  y = _mm256_mullo_epi16(_mm256_sub_epi32(middle_row, top_edge), tile_size);
    const __m256i top = _mm256_mullo_epi16(_mm256_sub_epi32(first_row, top_edge), tile_size),
                  bottom = _mm256_mullo_epi16(_mm256_sub_epi32(last_row, top_edge), tile_size);
    const auto store = [&places](int i, __m256i v) __attribute__((target("avx2"))) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(places[i]), v);
    };
    store(kTile, tile_index);
    store(kCentre, _mm256_add_epi32(y, x));
    store(kUpper, _mm256_add_epi32(top, x));
    store(kLower, _mm256_add_epi32(bottom, x));
    store(kRight, _mm256_add_epi32(y, _mm256_sub_epi32(last_column, left_edge)));
    store(kLeft, _mm256_add_epi32(y, _mm256_sub_epi32(first_column, left_edge)));
  }
  const auto fractions = [&](__m256i v) __attribute__((target("avx2"))) {
    const __m256i halved = _mm256_srli_epi16(v, 1);
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(halved, 0xA0), 0xA0);
  };
  const __m256i fx_middle = fractions(columns[0]), fx_first = fractions(columns[1]), fx_last = fractions(columns[2]);
  const __m256i fy_middle = fractions(rows[0]), fy_first = fractions(rows[1]), fy_last = fractions(rows[2]);
  // Crosses 2 j and 2 j + 1, in lanes j and 4 + j: together when both lie in tiles in memory, else one by one
  // in order as the four-lane form reads each.
  const auto pair = [&]<int j>() __attribute__((always_inline, target("avx2"))) {
    constexpr int kSpread = j * 0x55;
    const auto spread = [&](__m256i v) __attribute__((target("avx2"))) { return _mm256_shuffle_epi32(v, kSpread); };
    ITile* const first =
        shared != nullptr ? shared : ((in_tile >> j) & 1) != 0 ? cells_[places[kTile][j]].GetTile() : nullptr;
    ITile* const second =
        shared != nullptr ? shared : ((in_tile >> (4 + j)) & 1) != 0 ? cells_[places[kTile][4 + j]].GetTile() : nullptr;
    if (first != nullptr && second != nullptr) [[likely]] {
      first->UpdateLRUTime();
      second->UpdateLRUTime();
      UInt32 at[2][5];
      for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 5; ++b) at[k][b] = static_cast<UInt32>(places[kCentre + b][4 * k + j]);
      MeanInTiles(first->GetData(), second->GetData(), at, spread(fx_middle), spread(fy_middle), spread(fy_first),
                  spread(fy_last), _mm256_unpacklo_epi64(spread(fx_last), spread(fx_first)), out + 2 * j);
      return;
    }
    for (int k = 0; k < 2; ++k) {
      const int lane = 4 * k + j;
      const auto half = [k](__m256i v) __attribute__((target("avx2"))) {
        return _mm_shuffle_epi32(k == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1), kSpread);
      };
      // The second's tile asked again: reading the first may have brought it into memory.
      ITile* const tile = k == 0                            ? first
                          : ((in_tile >> (4 + j)) & 1) != 0 ? cells_[places[kTile][4 + j]].GetTile()
                                                            : nullptr;
      if (tile != nullptr) {
        tile->UpdateLRUTime();
        out[2 * j + k] = static_cast<SInt32>(MeanInTile(
            tile->GetData(), static_cast<UInt32>(places[kCentre][lane]), static_cast<UInt32>(places[kUpper][lane]),
            static_cast<UInt32>(places[kLower][lane]), static_cast<UInt32>(places[kRight][lane]),
            static_cast<UInt32>(places[kLeft][lane]), half(fx_middle), half(fy_middle), half(fy_first), half(fy_last),
            _mm_unpacklo_epi64(half(fx_last), half(fx_first))));
      } else {
        // The positions as given: a canvas that tiles wraps them rather than clamps.
        const auto corner = [&](int i) __attribute__((target("avx2"))) {
          return _mm_unpacklo_epi32(half(corner_columns[i]), half(corner_rows[i]));
        };
        out[2 * j + k] = static_cast<SInt32>(CrossMeanOfCorners(corner(0), corner(1), corner(2)));
      }
    }
  };
  pair.template operator()<0>();
  pair.template operator()<1>();
  pair.template operator()<2>();
  pair.template operator()<3>();
}
#endif
// The image pixel at (x, y) read bilinearly from the 2-by-2 block about it, each byte (the mask byte too)
// interpolated: the picture's own pixels, no layers, no wet paint.
UInt32 pb_get_tmap(picture* p, SInt32 x, SInt32 y);
// The same bilinear read (this engine has no bicubic interpolation).
UInt32 pb_get_cubic_tmap_alpha(picture* p, SInt32 x, SInt32 y);
// The 16-bit impasto height at (x, y) read bilinearly, in the low 16 bits (upper 16 zero); 0x8000 (flat)
// when the picture has no depth plane.
UInt32 pb_get_tmap_dd(picture* p, SInt32 x, SInt32 y);
// The image pixel at integer canvas position (x, y): a layer's origin on the canvas is subtracted, the
// position then wrapped or clamped as load_pixel_layer does.
UInt32 load_pixel(picture* p, SInt16 x, SInt16 y);
// The 16-bit height at (x, y), or the mean of the heights at the five points of
// load_averaged_pixel_composited ((sum + 3) / 5) when the radius is 1.5 pixels or more; 0x8000 without a
// depth plane.
UInt32 load_averaged_pixel_depth(picture* p, SInt16 x, SInt16 y, SInt32 radius);
// What lies below a floater: the canvas pixel (load_pixel_composited) at (x, y).
UInt32 load_pixel_composited_below_floater(canvas* c, cruiser* item, SInt16 x, SInt16 y);
// The bilinear composite of the canvas and of the visible layers below `item` (every layer when item is
// not among them) at (x, y), mask byte 0.
UInt32 pb_get_tmap_composited_below_floater(canvas* c, cruiser* item, SInt32 x, SInt32 y);
// Composites the layer pixel *pixel over *backdrop in place by the layer's compositing (its method,
// opacity and mask): a transparent layer pixel leaves the backdrop as it is.
void pixel_combine(layer* item, UInt32* backdrop, UInt32* pixel);

// Bilinear sample of the image plane at the 16.16 position (x, y), whole positions being pixel centres
// (database coordinates, so (0, 0) answers pixel (0, 0) exactly), every byte interpolated. Pixels outside
// `bounds` (top, left, bottom, right; bottom and right exclusive) count as transparent: the colour of the
// nearest pixel inside with mask byte 255, so the colour does not darken toward the edge while the
// transparency rises. Far outside the answer is fully transparent; an empty bounds, a missing picture or
// plane gives 0xFF000000.
UInt32 pb_get_tmap_alpha_in(picture* p, const Rect& bounds, SInt32 x, SInt32 y);
// pb_get_tmap_alpha_in over the whole picture (rows 0 to height, columns 0 to width).
UInt32 pb_get_tmap_alpha(picture* p, SInt32 x, SInt32 y);

// A CMYK sample as a pixel word over the TIFF reader's mask word.
void make_RGB_pixel_from_CMYK(UInt32* out, SInt16 c, SInt16 m, SInt16 y, SInt16 k);

// Readers kept for the brush engine's table that have no effect on this platform: they answer 0 or
// change nothing.
UInt32 pb_get_tmap_fd(picture* p, SInt32 x, SInt32 y);
UInt32 pb_get_tmap_wd(picture* p, SInt32 x, SInt32 y);
void pb_get_tmap_color(picture* p, SInt32 x, SInt32 y, UInt32* out);

// The host's single-pixel read of a plane: load_pixel_layer (brushes and the drop read real pixels, never
// the black an empty read would give).
UInt32 load_pixel_layer_plugin(picture* p, PictureLayerType type, SInt16 x, SInt16 y);
// The interpolated pixel of a 4-by-4 block from pb_get_tmap_4x4_neighborhood: the bilinear blend of its
// inner four pixels by the block's 16-bit fractions, each byte separately.
UInt32 interpolate_4x4_neighborhood(UInt32* const* rows, UInt16 fx, UInt16 fy);
