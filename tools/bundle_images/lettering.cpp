/*
 * Turns a string and a Font into a pango layout, then measures it, adds its outline to the path or
 * paints it. Each of the three text functions builds a fresh layout through layout_for, so they
 * share one set of font options and sizes. release_fonts drops process-wide state, so it belongs
 * after the last layout is gone.
 */
#include "tools/bundle_images/lettering.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <memory>

namespace bundle_images {

namespace {

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

LayoutPtr layout_for(cairo_t* cr, std::string const& text, Font font) {
  LayoutPtr layout(pango_cairo_create_layout(cr));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout existed before its context got the new options, so it has to be told to discard
  // whatever it derived from the old ones.
  pango_layout_context_changed(layout.get());
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units times PANGO_SCALE and skips the points-to-pixels
  // conversion: size 14 becomes 14 * 1024 = 14336.
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  return layout;
}

}  // namespace

TextSize measure_text(cairo_t* cr, std::string const& text, Font font) {
  LayoutPtr layout = layout_for(cr, text, font);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return TextSize{static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void text_path(cairo_t* cr, std::string const& text, Font font, double x, double y) {
  LayoutPtr layout = layout_for(cr, text, font);
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, layout.get());
}

void draw_text(cairo_t* cr, std::string const& text, Font font, double x, double y, Rgba colour) {
  LayoutPtr layout = layout_for(cr, text, font);
  cairo_save(cr);
  set_source(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

// The default font map goes first, because it relies on the fontconfig data that FcFini tears
// down.
void release_fonts() {
  pango_cairo_font_map_set_default(nullptr);
  FcFini();
}

}  // namespace bundle_images
