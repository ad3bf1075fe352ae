// The painters of the bundle images: each draws one kind of image into a w x h canvas whose origin is the
// image's top-left corner. The catalogue (image_list.h) says which painter makes which file, at what size.
#pragma once

#include "tools/bundle_images/glyphs.h"
#include "tools/bundle_images/motif.h"

#include <cairo.h>

namespace bundle_images {

// Option menu: icons in the 100 x 100 main-menu buttons and the sub menus' buttons.
void main_icon(cairo_t* cr, int w, int h, Glyph g, GlyphState state);
void sub_icon(cairo_t* cr, int w, int h, Glyph g, GlyphState state);
void style_icon(cairo_t* cr, int w, int h, PaintStyle style, bool tapped);
void random_style_icon(cairo_t* cr, int w, int h, bool tapped);
void menu_glow(cairo_t* cr, int w, int h);
// The main menu's panel, with etched lines between its four 100-wide buttons (first at 85, every 140).
void control_panel(cairo_t* cr, int w, int h);
// A sub menu's panel, with a pointer at `pointer_x` towards its main-menu button (none at 0).
void sub_panel(cairo_t* cr, int w, int h, double pointer_x);

// Comment overlays.
void comment_strip(cairo_t* cr, int w, int h);
void comment_panel(cairo_t* cr, int w, int h);
void round_button(cairo_t* cr, int w, int h, Glyph g, bool tapped);
void more_tab(cairo_t* cr, int w, int h, bool tapped);

// Settings popover.
void options_panel(cairo_t* cr, int w, int h, double arrow_x);
void check_mark(cairo_t* cr, int w, int h);

// Play controls and the progress bar's switch.
void play_panel(cairo_t* cr, int w, int h);
void skip_button(cairo_t* cr, int w, int h, Glyph g, GlyphState state);
void play_button(cairo_t* cr, int w, int h, bool tapped);
void paint_share_switch(cairo_t* cr, int w, int h, bool on);

// Album chooser: the five picture frames (index 0 to 4), the selection mark, the selection buttons' backdrop.
void picture_frame(cairo_t* cr, int w, int h, int index);
void select_mark(cairo_t* cr, int w, int h);
void select_all_backdrop(cairo_t* cr, int w, int h);

// Navigation bar.
void nav_bar(cairo_t* cr, int w, int h, bool brushed);
void nav_tab(cairo_t* cr, int w, int h, bool selected);
void gear_button(cairo_t* cr, int w, int h, bool tapped);
void logo(cairo_t* cr, int w, int h);

// Launch images.
void launch_image(cairo_t* cr, int w, int h);

}  // namespace bundle_images
