// The white canvas of the bristle tests set up for the cone brushes (airbrush and spatter): pen points
// with tilt and bearing, the current brush object of a definition, and a user mask being edited.
#pragma once

#include <cmath>
#include <numbers>

#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/picture/selection/masks.h"

namespace nozzle_test {

inline double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A pen point with tilt in degrees (90 lies flat) and bearing in turns.
inline BrushSavePnt Pen(double x, double y, double tilt_degrees = 0, double bearing_turns = 0,
                        Fixed pressure = 0x10000) {
  BrushSavePnt p = stroke_test::At(x, y, pressure);
  p.tilt = static_cast<Fixed>(std::lround(tilt_degrees / 90.0 * 65536.0));
  p.bearing = static_cast<Fixed>(std::lround(bearing_turns * 65536.0));
  return p;
}

class NozzleCanvasTest : public bristle_test::BristleCanvasTest {
 protected:
  // No canvas mask, colour passes only.
  void SetUp() override {
    BristleCanvasTest::SetUp();
    pBSR->mask_mode = 1;
    cbrush_do_color = 1;
    cbrush_do_depth = 0;
  }
  void TearDown() override {
    main_drawing_mask = nullptr;
    cbrush_do_color = 1;
    cbrush_do_depth = 0;
    BristleCanvasTest::TearDown();
  }
  // Makes `d` the current brush and answers its object as a Brush (null when it is another class).
  template <class Brush>
  Brush* Current(const BrushDefinition& d) {
    fore_rgb_color = d.foreground_color;
    Use(d, false);
    CBrushGlobals* g = *glbTinvolo.fBrushGlobals;
    return g != nullptr ? dynamic_cast<Brush*>(g->current_brush) : nullptr;
  }
  // A new user mask of the canvas, made the mask being edited.
  user_mask* EditUserMask() {
    TKdStringUTF8 name;
    user_mask* m = new_user_mask(c, c, name);
    if (m == nullptr) return nullptr;
    mask_entry* e = new_mask(c, c, mask_type_user, name, m);
    if (e == nullptr) return nullptr;
    main_drawing_mask = e;
    return m;
  }
  int Painted(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) != 0xFFFFFFu;
    return n;
  }
};

}  // namespace nozzle_test
