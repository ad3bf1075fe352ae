// contact_sheet: lays pictures out in labelled rows on one PNG.
//
// usage: contact_sheet OUT.png --row LABEL=PICTURE [LABEL=PICTURE ...] [--row ...]
//
// Every picture is fitted into a 320 x 240 cell (keeping its aspect ratio, area-averaged) with its label
// below it, in capitals of a built-in 5 x 7 pixel font. A picture that cannot be read leaves a grey cell
// labelled "MISSING". The sheet is written whole or not at all.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace {

constexpr int kCellWidth = 320;
constexpr int kCellHeight = 240;
constexpr int kMargin = 16;
constexpr int kGlyphScale = 2;
constexpr int kLabelHeight = 7 * kGlyphScale + 12;
constexpr uint32_t kBackground = 0xF2F0EB;
constexpr uint32_t kInk = 0x303030;
constexpr uint32_t kMissing = 0xC8C8C8;

// 5 x 7 glyphs, one row per byte, bit 4 the left column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {'_', {0, 0, 0, 0, 0, 0, 31}},
    {'(', {2, 4, 8, 8, 8, 4, 2}},        {')', {8, 4, 2, 2, 2, 4, 8}},        {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* find_glyph(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

int text_width(const std::string& text) { return static_cast<int>(text.size()) * 6 * kGlyphScale; }

void draw_text(platform::PixelBuffer& sheet, int x, int y, const std::string& text) {
  for (char ch : text) {
    if (const Glyph* g = find_glyph(ch)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (16 >> col))
            for (int dy = 0; dy < kGlyphScale; ++dy)
              for (int dx = 0; dx < kGlyphScale; ++dx) {
                const int px = x + col * kGlyphScale + dx;
                const int py = y + row * kGlyphScale + dy;
                if (px >= 0 && py >= 0 && px < sheet.width() && py < sheet.height()) sheet.Row(py)[px] = kInk;
              }
    }
    x += 6 * kGlyphScale;
  }
}

struct Cell {
  std::string label;
  std::string path;
};

void draw_cell(platform::PixelBuffer& sheet, int left, int top, const Cell& cell) {
  std::string label = cell.label;
  try {
    const platform::Image picture = platform::DecodeImageFile(cell.path);
    const double scale = std::min(static_cast<double>(kCellWidth) / picture.width(),
                                  static_cast<double>(kCellHeight) / picture.height());
    const int w = std::max(1, static_cast<int>(picture.width() * scale));
    const int h = std::max(1, static_cast<int>(picture.height() * scale));
    const platform::Image fitted = platform::ResampleImage(picture, w, h);
    const int x0 = left + (kCellWidth - w) / 2;
    const int y0 = top + (kCellHeight - h) / 2;
    for (int y = 0; y < h; ++y) std::copy_n(fitted.Row(y), w, sheet.Row(y0 + y) + x0);
  } catch (const std::exception&) {
    for (int y = 0; y < kCellHeight; ++y) std::fill_n(sheet.Row(top + y) + left, kCellWidth, kMissing);
    label += " (missing)";
  }
  draw_text(sheet, left + (kCellWidth - text_width(label)) / 2, top + kCellHeight + 6, label);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<Cell>> rows;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--row") {
      rows.emplace_back();
    } else if (output.empty()) {
      output = a;
    } else if (!rows.empty() && a.find('=') != std::string::npos) {
      rows.back().push_back(Cell{a.substr(0, a.find('=')), a.substr(a.find('=') + 1)});
    } else {
      std::fprintf(stderr, "contact_sheet: unexpected argument \"%s\"\n", a.c_str());
      return 2;
    }
  }
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (output.empty() || columns == 0) {
    std::fprintf(stderr, "usage: contact_sheet OUT.png --row LABEL=PICTURE [LABEL=PICTURE ...] [--row ...]\n");
    return 2;
  }
  const int width = kMargin + static_cast<int>(columns) * (kCellWidth + kMargin);
  const int height = kMargin + static_cast<int>(rows.size()) * (kCellHeight + kLabelHeight + kMargin);
  try {
    platform::PixelBuffer sheet(width, height);
    for (int y = 0; y < height; ++y) std::fill_n(sheet.Row(y), width, kBackground);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        draw_cell(sheet, kMargin + static_cast<int>(c) * (kCellWidth + kMargin),
                  kMargin + static_cast<int>(r) * (kCellHeight + kLabelHeight + kMargin), rows[r][c]);
    platform::WritePngFile(platform::Image(std::move(sheet)), output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", output.c_str(), e.what());
    return 1;
  }
  return 0;
}
