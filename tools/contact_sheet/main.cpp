// contact_sheet: lays pictures out in labelled rows on one PNG.
//
// usage: contact_sheet OUT.png --row LABEL=PICTURE [LABEL=PICTURE ...] [--row ...]
//
// Every picture is fitted into a 320 x 240 cell (keeping its aspect ratio, area-averaged) with its label
// below it, in capitals of the preview sheets' 5 x 7 pixel font. A picture that cannot be read leaves a grey cell
// labelled "MISSING". The sheet is written whole or not at all.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "tools/brushpreview/sheet_font.h"

namespace {

constexpr int kCellWidth = 320;
constexpr int kCellHeight = 240;
constexpr int kMargin = 16;
constexpr int kGlyphScale = 2;
// draw_cell starts the label 6 pixels below the picture area; the other 6 of these 12 keep it
// clear of what follows.
constexpr int kLabelHeight = brushpreview::kGlyphHeight * kGlyphScale + 12;
constexpr uint32_t kBackground = 0xF2F0EB;
constexpr uint32_t kInk = 0x303030;
constexpr uint32_t kMissing = 0xC8C8C8;

struct Cell {
  std::string label;
  std::string path;
};

// Writes straight into the sheet's rows, so the caller must have sized the sheet to hold the whole
// cell and its label at (left, top). A picture that fails is dealt with here, which lets the
// remaining cells still be drawn.
void draw_cell(platform::PixelBuffer& sheet, int left, int top, const Cell& cell) {
  std::string label = cell.label;
  try {
    const platform::Image picture = platform::DecodeImageFile(cell.path);
    // The smaller ratio makes both sides fit, and small pictures are enlarged too: 1600 x 400
    // gives min(0.2, 0.6) = 0.2, so 320 x 80 placed 80 pixels down in the cell; 160 x 120 is
    // doubled.
    const double scale = std::min(static_cast<double>(kCellWidth) / picture.width(),
                                  static_cast<double>(kCellHeight) / picture.height());
    // A very long picture would otherwise be cut down to nothing: 10000 x 10 has scale 0.032 and a
    // height of 0.32, raised here to 1.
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
  brushpreview::draw_text(sheet, left + (kCellWidth - brushpreview::text_width(label, kGlyphScale)) / 2,
                          top + kCellHeight + 6, label, kGlyphScale, kInk);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<Cell>> rows;
  std::string output;
  // The first argument that is not --row becomes the output, even after a --row, so OUT.png has to
  // come before the first LABEL=PICTURE or that pair is taken for it.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--row") {
      rows.emplace_back();
    } else if (output.empty()) {
      output = a;
    } else if (!rows.empty() && a.find('=') != std::string::npos) {
      // Split at the first '=', so a path may contain one but a label may not: A=x=y.png is label
      // A, path x=y.png.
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
    // Reached only once the cells are all drawn. Missing pictures do not change the exit status,
    // which stays 0.
    platform::WritePngFile(platform::Image(std::move(sheet)), output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", output.c_str(), e.what());
    return 1;
  }
  return 0;
}
