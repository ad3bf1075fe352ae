// The watercolour layer: a floating layer of the canvas (kind 4) whose paint is still wet. Besides its
// visible image it carries three planes of the layer's size:
//   suspended water  second_db  one float per pixel (tile data 3, fill 0.0)
//   paper dye        depth_db   dye words settled into the paper (tile data 5, fill 0)
//   suspended dye    wet_db     dye words still carried by the water (tile data 5, fill 0)
// A dye word packs three 10-bit optical densities (cyan bits 20-29, magenta 10-19, yellow 0-9; 0 no dye,
// 1023 nearly density 3). Brushes and the wet pixel methods deposit dye and water; `suspension_loop` runs
// one simulation step (settle and dry, then let water flow to its most attractive neighbour carrying dye);
// `draw_R` turns the sum of both dye planes into the image's pixels through the dye table (white stays
// transparent).
//
// Placement: layer pixel (0, 0) lies 50 pixels above and left of the canvas corner (offset -50, -50,
// border 50); the layer covers the canvas grown by 50 on every side, rounded up to whole tiles.
#pragma once

#include "engine/foundation/toolbox/dye_pixel.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/model/picture_model.h"

// Dye word helpers over dyePixel: amounts of a word, and words packed from amounts.
namespace dye_word {
inline UInt32 cyan(UInt32 w) { return dyePixel{w}.GetCyan(); }
inline UInt32 magenta(UInt32 w) { return dyePixel{w}.GetMagenta(); }
inline UInt32 yellow(UInt32 w) { return dyePixel{w}.GetYellow(); }
inline UInt32 limit_hi(SInt32 c, SInt32 m, SInt32 y) {
  dyePixel d;
  d.StoreLimitHi(c, m, y);
  return d.Get();
}
inline UInt32 limit_lo(SInt32 c, SInt32 m, SInt32 y) {
  dyePixel d;
  d.StoreLimitLo(c, m, y);
  return d.Get();
}
// Each amount clamped to 0..1023 before packing.
inline UInt32 clamped(SInt32 c, SInt32 m, SInt32 y) {
  auto lim = [](SInt32 a) { return a < 0 ? 0 : a > 1023 ? 1023 : a; };
  return limit_lo(lim(c), lim(m), lim(y));
}
}  // namespace dye_word

// The empty wet area: top = left = 32767, bottom = right = -32768.
inline constexpr Rect kEmptyWetArea{32767, 32767, -32768, -32768};

// Water below this amount has evaporated: the pixel is dry.
inline constexpr float kWaterDryThreshold = 0.05f;
// The share of a pixel's water that is left after one simulation step.
inline constexpr float kWaterKeptPerStep = 0.9f;

class water_color_layer : public layer {
 public:
  water_color_layer();

  // Answers true: the layer poses as a plain floater (kind 0, extra planes marked not valid); with false it
  // becomes a watercolour layer again (kind 4, planes valid).
  bool PoseAsFloatingPictureType(bool pose) override;

  // The watercolour layer of canvas c: an existing kind-4 layer when the canvas's layer option says to reuse
  // one, else a new layer linked into the floater list (at the end with `near_current` false; after the
  // current floater, or at the head without one, with true). Null without a canvas, on alert 11 (memory) or
  // when the row buffers or dye tables are missing.
  static water_color_layer* Create(canvas* c, bool near_current);

  // Whether the row buffers hold the layer's width and the dye tables exist; clears this thread's rows.
  bool init_layers();
  // Fetches the dye tables; true when both exist.
  static bool use_dye_tables();

  // Renders both dye planes over r (layer coordinates; null: the whole layer) into the image plane. With
  // `touch` the wet area's tiles are brought into memory first.
  void draw_R(const Rect* r, bool touch);
  // Row y from column x, count pixels, into the image plane, clipped to the layer.
  void result_put(SInt16 y, SInt16 x, SInt16 count, UInt32* row);
  // Clipped row write into plane db: nothing when y lies outside 0..height-1, x >= width or x + count <= 0;
  // a negative x skips the first -x elements; the span is cut at the width.
  void put_extended(picture_database& db, SInt16 y, SInt16 x, SInt16 count, UInt32* row);
  // Spans of the three planes; outside the layer each element reads as the plane's fill value.
  void paper_dye_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
  void sus_dye_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
  void sus_water_get(SInt16 y, SInt16 x, SInt16 count, float* buffer);

  // Draws no icon.
  void draw_icon() {}

  // One simulation step: true and the changed rectangle (the wet area before the step united with the one
  // after) in `changed`; false and (0, 0, 0, 0) when the layer is dry.
  bool suspension_loop(Rect* changed);
  // Dries and settles the wet area and finds where paint is still wet (see the .cpp for the rule).
  void deposit_step();
  // One diffusion pass over the wet area: 16 directions at distance 2, or the 8 neighbours.
  void diffuse_step();
  void diffuse_step_small();

  // Rebuilds the direction table when the brush's direction settings changed since it was built.
  static void use_directional_diffusion_tables();
  // The 20 diffusion rows exist with at least n elements; false (alert 11) when they cannot be had.
  static bool use_diffusion_buffers(SInt16 n);
  // Unit vector of direction d (0..15); other indices give (0, 0).
  static void dirvec(SInt16 d, float& u, float& v);
  // The attraction of a neighbour: water difference wd, surface sample difference sd, direction d.
  static float value(float wd, SInt16 sd, SInt16 d);
  // Moves water and dye from a source pixel to one neighbour (see the .cpp).
  static void diffuse(UInt32 orig_dye, float src_water, UInt32& src_dye, float& src_water_out, float dst_water,
                      UInt32& dst_dye, float& dst_water_out);

  UInt8 is_dry = 1;                // no wet paint: the simulation step does nothing
  Rect wet_area{0, 0, 0, 0};       // the area that still holds wet paint, layer coordinates
  UInt8 delayed_diffuse = 0;       // the brush's "delayed-diffuse": diffusion waits for the batch end
  UInt32 last_deposit_ticks = 0;   // TickCount of creation or of the last deposit made while diffusion waits

  // Dye to RGB (10,000 entries) and RGB to dye (256 entries).
  static const UInt8* dtab;
  static const SInt16* atab;

  // Direction table and what it was built for.
  static float diffuse_direc_table[16];
  static bool diffuse_direc_ready;
  static float installed_diffuse_direc;
  static float installed_diffuse_direc_amount;
  static bool installed_diffuse_accurate;

 private:
  template <int kReach>
  void diffuse_pass(const SInt16* order, int directions);
};

// Creates a watercolour layer on the current canvas and selects it (the selection is made with `!single`
// as its last argument); `near_current` is Create's placement flag. Nothing without a canvas.
void do_new_water_color_layer(bool single, bool near_current);

// Per-thread rows of the display and the deposit step (one thread in this engine).
class water_color_layer_buffers {
 public:
  static constexpr UInt32 max_line_size = 32767;
  static int n_max_threads;

  static water_color_layer_buffers& instance();
  // True when n <= 32767 and every row exists.
  bool is_ready(UInt32 n) const { return ready && n <= max_line_size; }
  // This thread's row with its first min(n, 32767) words set to 0, 0xFFFFFFFF and 0 (0.0) respectively.
  UInt32* init_paper_dye_scan(UInt32 n);
  UInt32* init_sus_dye_scan(UInt32 n);
  float* init_sus_water_scan(UInt32 n);
  UInt32* get_paper_dye_scan();
  UInt32* get_sus_dye_scan();
  float* get_sus_water_scan();

  water_color_layer_buffers(const water_color_layer_buffers&) = delete;
  water_color_layer_buffers& operator=(const water_color_layer_buffers&) = delete;

 private:
  water_color_layer_buffers();
  ~water_color_layer_buffers();
  UInt32** paper_dye = nullptr;
  UInt32** sus_dye = nullptr;
  float** sus_water = nullptr;
  bool ready = false;
};
