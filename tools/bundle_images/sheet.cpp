/*
 * Lays out and paints one sheet that shows the bundle images twice: in place on a mock slideshow
 * screen, then as labelled cells grouped by section. compose_sheet works in two passes, because
 * the canvas height is known only once every cell has a position. The first pass measures text on
 * a scratch canvas and records headings and cells; the second creates the real canvas and draws
 * from those records. The mock screen looks its images up by file name, so a list without one of
 * them ends in an exception, while the cells go by index. The images and their renderings must
 * therefore stay parallel.
 */
#include "tools/bundle_images/sheet.h"

#include "tools/bundle_images/lettering.h"
#include "tools/bundle_images/motif.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bundle_images {

namespace {

constexpr int kSheetWidth = 1400;
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kMargin = 24;
constexpr int kPad = 10;       // backdrop around each image
constexpr int kGap = 18;       // between cells
constexpr int kLabelGap = 6;   // backdrop to label
constexpr int kLaunchScale = 4;

const Font kTitleFont{"DejaVu Sans", 22, true};
const Font kSectionFont{"DejaVu Sans", 16, true};
const Font kNameFont{"DejaVu Sans", 12, false};
const Font kSizeFont{"DejaVu Sans", 11, false};

// One image's place on the sheet, fixed in the layout pass and only read while drawing. `index`
// refers to the caller's list, not to the sorted order, so it finds both the image and its
// rendering.
struct Cell {
  size_t index;
  int x, y;            // the backdrop's top-left corner
  int shown_w, shown_h;
  int width, height;   // the whole cell, label included
};

struct Heading {
  std::string text;
  int y;
};

// The divisor for the shown size, chosen by the exact text of the section name. A 768 x 1024
// launch image is shown at 192 x 256; images of other sections keep their size.
int scale_of(BundleImage const& image) { return std::strcmp(image.section, "Launch images") == 0 ? kLaunchScale : 1; }

// Gives the real size even when the image is shown reduced, as in "768 × 1024  (shown at 1/4)".
std::string size_label(BundleImage const& image) {
  std::string s = std::to_string(image.width) + " \xC3\x97 " + std::to_string(image.height);  // U+00D7
  if (scale_of(image) != 1) s += "  (shown at 1/" + std::to_string(scale_of(image)) + ")";
  return s;
}

void backdrop(cairo_t* cr, double x, double y, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(x, y, x + w, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.47, 0.52, 0.58);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.27, 0.31, 0.36);
  rounded_rect(cr, x, y, w, h, 6);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // cairo_set_source took its own reference to the gradient, so this gives up the one held here.
  cairo_pattern_destroy(g);
}

// Finds a rendering by file name. It holds a view and a reference, so the caller's list and
// surfaces must outlive it.
struct Pictures {
  std::span<const BundleImage> images;
  std::vector<SurfacePtr> const& surfaces;
  // The returned surface is borrowed and must not be destroyed by the caller. The first match wins
  // if a name occurs twice, and an unknown name throws.
  cairo_surface_t* operator()(const char* name) const {
    for (size_t i = 0; i < images.size(); ++i)
      if (std::strcmp(images[i].name, name) == 0) return surfaces[i].get();
    throw std::runtime_error(std::string("the sheet needs ") + name);
  }
};

void place(cairo_t* cr, cairo_surface_t* s, double x, double y, double alpha = 1.0) {
  cairo_set_source_surface(cr, s, x, y);
  cairo_paint_with_alpha(cr, alpha);
}

// A caption as the option menu draws it: 14 points, centred across the button, its foot `margin` above
// the button's foot.
void caption(cairo_t* cr, std::string const& text, double bx, double by, double bw, double bh, double margin, bool lit) {
  const Font font{"DejaVu Sans", 14, false};
  const TextSize t = measure_text(cr, text, font);
  draw_text(cr, text, font, bx + (bw - t.width) / 2, by + bh - t.height - margin, lit ? kAccent : hex(0xFFFFFF));
}

// The landscape slideshow screen with its controls up and the painting-style menu open, laid out as the
// screen lays out the images: the option menu's panels and buttons, the navigation bar's widgets.
void draw_screen(cairo_t* cr, Pictures const& pic, double x0, double y0) {
  // The matching restore drops both the shift to the screen's corner and the clip, which would
  // otherwise hide the cells drawn later.
  cairo_save(cr);
  cairo_translate(cr, x0, y0);
  cairo_rectangle(cr, 0, 0, kScreenW, kScreenH);
  cairo_clip(cr);
  paint_motif(cr, 0, 0, kScreenW, kScreenH, PaintStyle::oil, 3);
  // Navigation bar: the caption in the middle, the logo and gear in the 200-wide widget at the right.
  place(cr, pic("toolbar.png"), 0, 0);
  const Font title{"DejaVu Sans", 15, false};
  const double tw = measure_text(cr, "Summer Hills", title).width;
  // The 400-wide span from 312 has its middle at 512, the middle of the 1024-wide screen.
  draw_text(cr, "Summer Hills", title, 312 + (400 - tw) / 2, 15, hex(0xFFFFFF));
  place(cr, pic("logo2.png"), 824, 6);
  place(cr, pic("Ico_Options.png"), 824 + 200 - 34 - 5, 5);
  // Main menu at x 100 + 50, its foot 60 above the screen's; "Effect" selected.
  const double my = kScreenH - 110 - 60;
  place(cr, pic("control-panel.png"), 150, my, 0.8);
  const char* main_items[][3] = {{"Effect", "Style_white.png", "Style_blue.png"},
                                 {"Style", "transition_white.png", "transition_blue.png"},
                                 {"Music", "music_white.png", "music_blue.png"},
                                 {"Save & Share", "save&share_white.png", "save&share_blue.png"}};
  for (int i = 0; i < 4; ++i) {
    const double bx = 150 + 85 + 140 * i;
    const bool lit = i == 0;
    // Painted before the icon and the caption so that it lies beneath them.
    if (lit) place(cr, pic("glow.png"), bx, my);
    place(cr, pic(main_items[i][lit ? 2 : 1]), bx + 50 - 28, my + 20);
    caption(cr, main_items[i][0], bx, my, 100, 100, 5, lit);
  }
  // The painting-style sub menu: x 100 + 35, 116 above the main menu; "Oil" selected.
  const double sx = 135, sy = kScreenH - 380 - 60 - 116;
  place(cr, pic("style_background.png"), sx, sy);
  const char* styles[][3] = {{"Oil", "OilPainting.png", "OilPainting_ontap.png"},
                             {"Impressionist", "Impressionist.png", "Impressionist_ontap.png"},
                             {"Modern", "modern.png", "modern_ontap.png"},
                             {"Pen & Ink", "Pen&Ink.png", "Pen&Ink_ontap.png"},
                             {"Illustration", "Illustration.png", "Illustration_ontap.png"},
                             {"Random", "random.png", "random_ontap.png"}};
  for (int i = 0; i < 6; ++i) {
    // Fills two columns row by row: i = 3 gives column 1 and row 1, so bx = 135 + 45 + 140 = 320
    // and by = 212 + 30 + 110 = 352.
    const double bx = sx + 45 + 140 * (i % 2), by = sy + 30 + 110 * (i / 2);
    const bool lit = i == 0;
    place(cr, pic(styles[i][lit ? 2 : 1]), bx + 60 - 56, by + 5);
    // The negative margin puts the caption's foot 2 below the button's foot.
    caption(cr, styles[i][0], bx, by, 120, 110, -2, lit);
  }
  cairo_restore(cr);
}

}  // namespace

SurfacePtr compose_sheet(std::span<const BundleImage> images, std::vector<SurfacePtr> const& pictures) {
  // Text can be measured only with a drawing context, and the sheet's own cannot exist before its
  // height is known.
  Canvas scratch(1, 1);
  cairo_t* m = scratch.cr();
  std::vector<Cell> cells;
  std::vector<Heading> headings;
  const double title_h = measure_text(m, "X", kTitleFont).height;
  const double section_h = measure_text(m, "X", kSectionFont).height;
  const double name_h = measure_text(m, "X", kNameFont).height;
  const double size_h = measure_text(m, "X", kSizeFont).height;
  int y = kMargin + static_cast<int>(title_h) + 16;
  const int screen_heading_y = y;
  y += static_cast<int>(section_h) + 8;
  const int screen_y = y;
  y += kScreenH + kGap + 8;
  int x = kMargin, row_h = 0;
  const char* section = nullptr;
  // Each section's images from the shortest up (twins keep their order), so small ones share rows.
  std::vector<size_t> order(images.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Different sections compare by list position and equal ones by shown height. This is a
  // consistent ordering only while each section's images stand together in the list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (std::strcmp(images[a].section, images[b].section) != 0) return a < b;
    return images[a].height / scale_of(images[a]) < images[b].height / scale_of(images[b]);
  });
  for (size_t i : order) {
    BundleImage const& image = images[i];
    // The first image of a section closes the row above, if there is one, and starts a fresh row
    // under a new heading.
    if (!section || std::strcmp(section, image.section) != 0) {
      if (section) y += row_h + kGap;
      section = image.section;
      headings.push_back({section, y});
      y += static_cast<int>(section_h) + 8;
      x = kMargin;
      row_h = 0;
    }
    const int shown_w = image.width / scale_of(image), shown_h = image.height / scale_of(image);
    const double label_w = std::max(measure_text(m, image.name, kNameFont).width,
                                    measure_text(m, size_label(image), kSizeFont).width);
    // The cell fits the wider of backdrop and label; the 2 extra make up for the fraction the cast
    // cuts off. A 30-wide image with an 80.5-wide label gets max(50, 82) = 82.
    const int width = std::max(shown_w + 2 * kPad, static_cast<int>(label_w) + 2);
    const int height = shown_h + 2 * kPad + kLabelGap + static_cast<int>(name_h + size_h) + 2;
    // The second test keeps a cell too wide for the sheet on the row it starts, instead of leaving
    // an empty row above it.
    if (x + width > kSheetWidth - kMargin && x > kMargin) {
      x = kMargin;
      y += row_h + kGap;
      row_h = 0;
    }
    cells.push_back({i, x, y, shown_w, shown_h, width, height});
    x += width + kGap;
    row_h = std::max(row_h, height);
  }
  // The last row has not been added to y yet, as that happens only when another row or section
  // begins.
  const int sheet_h = y + row_h + kMargin;

  Canvas sheet(kSheetWidth, sheet_h);
  cairo_t* cr = sheet.cr();
  set_source(cr, hex(0x15181C));
  cairo_paint(cr);
  draw_text(cr, "Lumavista Show \xE2\x80\x94 bundle images", kTitleFont, kMargin, kMargin, hex(0xF2F4F6));
  draw_text(cr, "In place: the slideshow screen, landscape, with the painting-style menu open", kSectionFont, kMargin,
            screen_heading_y, kAccentLight);
  draw_screen(cr, Pictures{images, pictures}, kMargin, screen_y);
  for (auto const& h : headings) draw_text(cr, h.text, kSectionFont, kMargin, h.y, kAccentLight);
  for (auto const& c : cells) {
    BundleImage const& image = images[c.index];
    // Centres the backdrop in a cell widened by its label: with a width of 82 and a 30-wide image
    // it starts (82 - 30 - 20) / 2 = 16 in.
    const int bx = c.x + (c.width - c.shown_w - 2 * kPad) / 2;
    backdrop(cr, bx, c.y, c.shown_w + 2 * kPad, c.shown_h + 2 * kPad);
    cairo_save(cr);
    cairo_translate(cr, bx + kPad, c.y + kPad);
    const double s = 1.0 / scale_of(image);
    cairo_scale(cr, s, s);
    // Cairo fixes a source to the coordinates in force when it is set, so the shift and scale must
    // come first. The filter belongs to this source and has to follow it.
    cairo_set_source_surface(cr, pictures[c.index].get(), 0, 0);
    if (s != 1.0) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    const double ly = c.y + c.shown_h + 2 * kPad + kLabelGap;
    const double nw = measure_text(cr, image.name, kNameFont).width;
    const std::string size = size_label(image);
    const double sw = measure_text(cr, size, kSizeFont).width;
    draw_text(cr, image.name, kNameFont, c.x + (c.width - nw) / 2, ly, hex(0xE8EBEE));
    draw_text(cr, size, kSizeFont, c.x + (c.width - sw) / 2, ly + name_h, hex(0x98A2AD));
  }
  return sheet.finish();
}

}  // namespace bundle_images
