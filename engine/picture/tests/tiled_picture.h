// A picture kept as whole tile blocks, the transforms of a view onto it, and its visible tiles drawn into
// a window buffer tile by tile as the display path walks them: shared by the rasteriser's tests and its
// benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/picture/display/tile_rasterizer.h"
#include "engine/picture/model/canvas_transforms.h"
#include "engine/picture/tiles/tile.h"

namespace display_fixture {

struct TiledPicture {
  int width, height, columns, rows;
  std::vector<std::vector<UInt32>> blocks;  // row-major tiles of kTileWords row-major words

  // word(column, row, x, y): the word at (x, y) of the tile at (column, row).
  template <class Word>
  TiledPicture(int w, int h, Word word) : width(w), height(h), columns((w + 239) / 240), rows((h + 239) / 240) {
    blocks.resize(static_cast<size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        std::vector<UInt32>& b = blocks[r * columns + c];
        b.resize(kTileWords);
        for (int y = 0; y < 240; ++y)
          for (int x = 0; x < 240; ++x) b[y * 240 + x] = word(c, r, x, y);
      }
  }
};

// A view showing picture point (px, py), moved by `nudge` 16.16 units on both axes, at window point
// (wx, wy), at `zoom`, turned by `degrees`.
inline CanvasTransforms ViewTransforms(double zoom, double degrees, SInt32 px, SInt32 py, SInt32 wx, SInt32 wy,
                                       SInt32 nudge = 0) {
  const auto fixed = [](double v) { return static_cast<SInt32>(v * 65536.0); };
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const SInt32 m[4] = {fixed(std::cos(a)), fixed(std::sin(a)), fixed(-std::sin(a)), fixed(std::cos(a))};
  const SInt32 P[2] = {px * 65536 + nudge, py * 65536 + nudge};
  const SInt32 W[2] = {wx * 65536, wy * 65536};
  CanvasTransforms t;
  t.Init(P, W, fixed(zoom), m);
  return t;
}

// Draws the picture's visible tiles into `buffer`, which covers `window`; pixels no tile reaches are left.
inline void DrawTiles(const TiledPicture& pic, const CanvasTransforms& t, const Rect& window, SInt16 mode,
                      UInt32* buffer) {
  Rect visible;
  t.window_rect_to_picture_rect(&window, &visible);
  const Rect whole{0, 0, static_cast<SInt16>(pic.height), static_cast<SInt16>(pic.width)};
  if (!SectRect(&visible, &whole, &visible)) return;
  for (int i = visible.top / 240; i < (visible.bottom - 1) / 240 + 1; ++i) {
    for (int j = visible.left / 240; j < (visible.right - 1) / 240 + 1; ++j) {
      const Rect tile{static_cast<SInt16>(i * 240), static_cast<SInt16>(j * 240), static_cast<SInt16>(i * 240 + 240),
                      static_cast<SInt16>(j * 240 + 240)};
      Rect clip;
      if (!SectRect(&tile, &visible, &clip)) continue;
      const Rect local{static_cast<SInt16>(clip.top - tile.top), static_cast<SInt16>(clip.left - tile.left),
                       static_cast<SInt16>(std::min<int>(clip.bottom, pic.height) - tile.top),
                       static_cast<SInt16>(std::min<int>(clip.right, pic.width) - tile.left)};
      Rect draw;
      t.picture_rect_to_window_rect(&clip, &draw);
      InsetRect(&draw, -1, -1);
      if (!SectRect(&draw, &window, &draw)) continue;
      const Point corner{draw.top, draw.left};
      SInt32 start[2];
      t.window_point_to_picture_fixed(&corner, start);
      RasterizeTile(mode, t.window_to_picture, draw, start, pic.blocks[i * pic.columns + j].data(), tile, 240, local,
                    buffer, window, nullptr, nullptr, nullptr, 0x10000);
    }
  }
}

}  // namespace display_fixture
