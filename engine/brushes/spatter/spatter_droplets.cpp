// The droplet deposits of the spatter brush: a single pixel or a soft round particle, painted through the
// tile walk into the brush's picture, an 8-bit mask, the impasto depth raster or (particles) the dye and
// water of a watercolour layer.
#include <cmath>
#include <cstring>

#include "engine/brush/walk/tile_walk.h"
#include "engine/brushes/airbrush/nozzle_cone.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/brushes/spatter/spatter_brush.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/picture/model/picture_model.h"

namespace {

// The walk's record of one droplet.
struct DropletContext {
  // The tile procedures are static, so this pointer is how they get back to the brush that sprayed
  // the droplet.
  CSpatterBrush* brush;
  // Canvas position of the copy being painted. NextWrapAroundAlias rewrites it between walks, and
  // the tile procedures read it through the pointer they are given, so one record serves every
  // copy.
  float x, y;
  CPixel colour;
  float diameter;  // particles only
  float amount;
  SInt16 falloff;  // particles only
};

// The integer at or below v: the nearest integer, one less when that lies above v.
SInt32 floor_of(float v) {
  const SInt32 n = double2int(v);
  // For 2.7 the nearest integer is 3, which lies above the value, so the result is 2; -0.2 rounds
  // to 0 and becomes -1.
  return static_cast<float>(n) > v ? n - 1 : n;
}
// The integer at or above v: the nearest integer, one more when that lies below v.
SInt32 ceiling_of(float v) {
  const SInt32 n = double2int(v);
  return static_cast<float>(n) < v ? n + 1 : n;
}

// The pixel under (x, y) in a raster of width x height; false when outside.
bool pixel_at(float x, float y, SInt32 width, SInt32 height, SInt32& px, SInt32& py) {
  // This test must come before the conversions below: it turns away NaN, infinities and magnitudes
  // that could overflow SInt32.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f) return false;
  // Pixel centres lie on whole coordinates, so pixel n takes the positions from n - 0.5 up to but
  // not including n + 0.5. For example, 2.4 gives 2 and 2.5 gives 3.
  px = floor_of(x + 0.5f);
  py = floor_of(y + 0.5f);
  return px >= 0 && px < width && py >= 0 && py < height;
}

// The pixels a disc of diameter `size` at (x, y) covers in a raster of width x height, clipped to it;
// false when none.
bool particle_pixels(float x, float y, float size, SInt32 width, SInt32 height, CRect& out) {
  const float half = size / 2.0f;
  const float l = x - half, t = y - half, r = x + half, b = y + half;
  if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return false;
  // Dropping discs wholly outside before any rounding also bounds the values handed to ceiling_of
  // below: each of them then lies between 0 and the raster's width or height.
  if (b < 0.0f || r < 0.0f || static_cast<float>(width) <= l || static_cast<float>(height) <= t) return false;
  // Both edges round up, which makes a half-open range of the pixel centres from the low edge up
  // to, but not including, the high edge. A disc of diameter 5 at x = 10 spans 7.5 to 12.5 and
  // gives 8 to 13, that is columns 8 to 12. A tiny disc between two centres gives equal edges, so
  // a true result can still carry a rectangle without area.
  out.top = t < 0.0f ? 0 : ceiling_of(t);
  if (out.top >= height) return false;
  out.bottom = static_cast<float>(height) <= b ? height : ceiling_of(b);
  if (out.bottom < 1) return false;
  out.left = l < 0.0f ? 0 : ceiling_of(l);
  if (out.left >= width) return false;
  out.right = static_cast<float>(width) <= r ? width : ceiling_of(r);
  if (out.right < 1) return false;
  return true;
}

// Falloff of a particle at r (distance over radius) for the code; `half` is the radius in pixels.
float particle_falloff(SInt16 code, float r, float half) {
  // At r = 0.5 codes 1 to 4 give 0.75, 0.5, 0.5 and 0.25. All four are 1 at the centre and 0 at
  // the rim, so the edge of the particle fades out without a step.
  switch (code) {
    case 1:
      return 1.0f - r * r;
    case 2:
      return (2.0f * r - 3.0f) * r * r + 1.0f;
    case 3:
      return 1.0f - r;
    case 4:
      return (1.0f - r) * (1.0f - r);
    case 6: {
      // (1 - r) x half is the distance to the rim in pixels. With a radius of 10, r = 0.95 is half
      // a pixel inside and gives 0.5, while r up to 0.9 gives full strength. A radius below 1
      // never reaches full strength, even at the centre.
      const float f = (1.0f - r) * half;
      return f > 1.0f ? 1.0f : f;
    }
    default:
      // Here the strength grows outwards, from 0 at the centre towards 1 at the rim.
      return r;
  }
}

// Mask bytes take their paint value from the low byte of the colour; the other channels have no
// effect on a mask.
UInt8 blue(CPixel c) { return static_cast<UInt8>(c.Get() & 0xFF); }

// One deposit into a 32-bit tile pixel.
void deposit(UInt32& pixel, CPixel colour, SInt32 a, bool top_byte, bool depth) {
  // A mask held in the top byte is mixed on its own and put back over the untouched low 24 bits,
  // so the colour stored in the same word survives. The depth flag matters only in the other
  // branch.
  if (top_byte) {
    const UInt8 m = NewBrushMaskMix(blue(colour), static_cast<UInt8>(pixel >> 24), a);
    pixel = (pixel & 0x00FFFFFFu) | static_cast<UInt32>(m) << 24;
  } else {
    pixel = NewBrushMix(colour.Get(), pixel, a, depth);
  }
}

}  // namespace

void CSpatterBrush::PixelRect(picture* p, float x, float y, CRect& out) {
  SInt32 px, py;
  // pixel_at leaves px and py unset when it rejects a position early, so they may be read only
  // after it returns true.
  if (p == nullptr || !pixel_at(x, y, p->width, p->height, px, py)) {
    out = CRect(0, 0, 0, 0);
    return;
  }
  out = CRect(py, px, py + 1, px + 1);
}

void CSpatterBrush::ParticleRect(picture* p, float x, float y, float size, CRect& out) {
  // particle_pixels may have filled some of the edges before it returns false, hence the reset to
  // an empty rectangle.
  if (p == nullptr || !particle_pixels(x, y, size, p->width, p->height, out)) out = CRect(0, 0, 0, 0);
}

void CSpatterBrush::PictureRenderPixel(float x, float y, CPixel colour, float amount, CRect& result, bool depth) {
  // The caller's rectangle is emptied first, so it ends up holding this droplet alone; a caller
  // that wants a longer union has to add the result to its own.
  result.Nullify();
  short alias = 0;
  DropletContext droplet{this, x, y, colour, 0.0f, amount, 0};
  // The first pass paints the droplet where it landed, and later passes paint the wrap-around
  // copies. A copy outside the picture has no area and is skipped, but the loop goes on, because
  // another copy may still reach the canvas.
  do {
    CRect r;
    PixelRect(pic, droplet.x, droplet.y, r);
    if (nozzle_rect_has_area(r)) {
      result.Add(r);
      nozzle_walk(*this, nozzle_selector(*this, depth, false), r, &droplet, depth, PixelTileProc);
    }
  } while (NextWrapAroundAlias(alias, droplet.x, droplet.y, buffer));
}

void CSpatterBrush::PictureRenderParticle(float x, float y, CPixel colour, float radius, float amount,
                                          SInt16 falloff, CRect& result, bool depth) {
  result.Nullify();
  short alias = 0;
  // Callers give a radius, while the record and the functions below it work with the diameter.
  DropletContext droplet{this, x, y, colour, 2.0f * radius, amount, falloff};
  do {
    CRect r;
    ParticleRect(pic, droplet.x, droplet.y, droplet.diameter, r);
    if (nozzle_rect_has_area(r)) {
      result.Add(r);
      // The selector's last argument is true here and false for single pixels; of the two tile
      // procedures, only the particle one handles a watercolour tile.
      nozzle_walk(*this, nozzle_selector(*this, depth, true), r, &droplet, depth, ParticleTileProc);
    }
  } while (NextWrapAroundAlias(alias, droplet.x, droplet.y, buffer));
}

void CSpatterBrush::PixelTileProc(contextinfo* context, tileinfo* tile) {
  auto* d = static_cast<DropletContext*>(context->data);
  NozzleTile bound;
  // Binding turns the canvas position into tile pixels and decides which raster is painted. A tile
  // of a kind not handled below is left as it is.
  nozzle_bind_tile(*d->brush, context, tile, d->x, d->y, true, bound);
  CRect out;
  if (bound.kind == NozzleTile::kMask)
    d->brush->RenderPixel(&bound.mask, bound.x, bound.y, d->colour, d->amount, out, bound.ox, bound.oy,
                          bound.mask_canvas);
  else if (bound.kind == NozzleTile::kPixels)
    d->brush->RenderPixel(&bound.pixels, bound.mask_byte, bound.x, bound.y, d->colour, d->amount, out, bound.ox,
                          bound.oy, bound.mask_canvas, context->flag);
}

void CSpatterBrush::ParticleTileProc(contextinfo* context, tileinfo* tile) {
  auto* d = static_cast<DropletContext*>(context->data);
  NozzleTile bound;
  nozzle_bind_tile(*d->brush, context, tile, d->x, d->y, true, bound);
  CRect out;
  switch (bound.kind) {
    case NozzleTile::kMask:
      d->brush->RenderParticle(&bound.mask, bound.x, bound.y, d->colour, d->diameter, d->amount, d->falloff, out,
                               bound.ox, bound.oy, bound.mask_canvas);
      break;
    // A watercolour tile takes the same particle twice, as dye in its pixel words and as water in
    // its separate water raster. Both calls must keep the same geometry, amount and falloff, or
    // the water would no longer match the dye.
    case NozzleTile::kWaterColour:
      d->brush->RenderParticle(&bound.pixels, false, true, false, bound.x, bound.y, d->colour, d->diameter,
                               d->amount, d->falloff, out, bound.ox, bound.oy, bound.mask_canvas, context->flag);
      d->brush->RenderParticle(&bound.water, false, false, true, bound.x, bound.y, d->colour, d->diameter,
                               d->amount, d->falloff, out, bound.ox, bound.oy, bound.mask_canvas, context->flag);
      break;
    case NozzleTile::kPixels:
      d->brush->RenderParticle(&bound.pixels, bound.mask_byte, false, false, bound.x, bound.y, d->colour,
                               d->diameter, d->amount, d->falloff, out, bound.ox, bound.oy, bound.mask_canvas,
                               context->flag);
      break;
    case NozzleTile::kSkip:
      break;
  }
}

void CSpatterBrush::RenderPixel(CMask8* target, float x, float y, CPixel colour, float amount, CRect& out, SInt16 ox,
                                SInt16 oy, picture* mask_canvas) {
  out = CRect(0, 0, 0, 0);
  SInt32 px, py;
  if (!pixel_at(x, y, target->bucket.Width(), target->bucket.Height(), px, py)) return;
  out = CRect(py, px, py + 1, px + 1);
  // The pixel is written at its place in the tile, but the canvas mask is read at canvas
  // coordinates, hence the added offsets.
  const SInt32 a = nozzle_mask_amount(DoubleToFixed(amount), mask_canvas, px + ox, py + oy);
  UInt8& m = target->RowPointer(static_cast<SInt16>(py))[px];
  m = NewBrushMaskMix(blue(colour), m, a);
}

void CSpatterBrush::RenderPixel(CPicture* target, bool top_byte, float x, float y, CPixel colour, float amount,
                                CRect& out, SInt16 ox, SInt16 oy, picture* mask_canvas, bool depth) {
  out = CRect(0, 0, 0, 0);
  SInt32 px, py;
  if (!pixel_at(x, y, target->bucket.Width(), target->bucket.Height(), px, py)) return;
  out = CRect(py, px, py + 1, px + 1);
  const SInt32 a = nozzle_mask_amount(nozzle_fixed(amount), mask_canvas, px + ox, py + oy);
  deposit(target->RowPointer(static_cast<SInt16>(py))[px], colour, a, top_byte, depth);
}

namespace {

// Visits the pixels of a particle in a raster of width x height with their 16.16 amounts (falloff times
// amount, before the mask read); the rectangle visited goes to `out` (empty when none).
template <class Visit>
void each_particle_pixel(float x, float y, float diameter, float amount, SInt16 falloff, SInt32 width, SInt32 height,
                         CRect& out, Visit&& visit) {
  out = CRect(0, 0, 0, 0);
  const float half = diameter * 0.5f;
  CRect r;
  // The pixel range is worked out again for this raster. The centre may lie outside it, as when a
  // droplet straddles a tile edge, and the part that falls inside is still visited.
  if (!particle_pixels(x, y, diameter, width, height, r)) return;
  out = r;
  // A diameter of 0 makes this infinite, but the two edges of the rectangle then coincide and the
  // loops below do not run.
  const float k = 1.0f / half;
  float v = (static_cast<float>(r.top) - y) * k;
  for (SInt32 row = r.top; row < r.bottom; ++row, v += k) {
    // u and v are offsets from the centre in radii. For x = 10 and diameter 5, k is 0.4 and
    // columns 8 to 12 get -0.8, -0.4, 0, 0.4 and 0.8. On the centre row, falloff code 3 with
    // amount 0.5 gives column 9 the value (1 - 0.4) x 0.5 = 0.3.
    float u = (static_cast<float>(r.left) - x) * k;
    for (SInt32 column = r.left; column < r.right; ++column, u += k) {
      const float d2 = u * u + v * v;
      // The rectangle's corners lie outside the disc. Testing the squared distance skips them
      // before the square root, and the negated form also skips a NaN.
      if (!(d2 < 1.0f)) continue;
      const float distance = static_cast<float>(std::sqrt(static_cast<double>(d2)));
      const float f = particle_falloff(falloff, distance, half) * amount;
      visit(column, row, nozzle_fixed(f));
    }
  }
}

}  // namespace

void CSpatterBrush::RenderParticle(CMask8* target, float x, float y, CPixel colour, float diameter, float amount,
                                   SInt16 falloff, CRect& out, SInt16 ox, SInt16 oy, picture* mask_canvas) {
  each_particle_pixel(x, y, diameter, amount, falloff, target->bucket.Width(), target->bucket.Height(), out,
                      [&](SInt32 column, SInt32 row, SInt32 a) {
                        a = nozzle_mask_amount(a, mask_canvas, column + ox, row + oy);
                        UInt8& m = target->RowPointer(static_cast<SInt16>(row))[column];
                        m = NewBrushMaskMix(blue(colour), m, a);
                      });
}

void CSpatterBrush::RenderParticle(CPicture* target, bool top_byte, bool add_dye, bool add_water, float x, float y,
                                   CPixel colour, float diameter, float amount, SInt16 falloff, CRect& out, SInt16 ox,
                                   SInt16 oy, picture* mask_canvas, bool depth) {
  each_particle_pixel(x, y, diameter, amount, falloff, target->bucket.Width(), target->bucket.Height(), out,
                      [&](SInt32 column, SInt32 row, SInt32 a) {
                        a = nozzle_mask_amount(a, mask_canvas, column + ox, row + oy);
                        UInt32& pixel = target->RowPointer(static_cast<SInt16>(row))[column];
                        // Dye wins if both flags are set; top_byte and depth count only when
                        // neither is.
                        if (add_dye) {
                          pixel = WCDyeAdd(colour.Get(), pixel, a);
                        } else if (add_water) {
                          float water;
                          // The water raster keeps a float's bits in each 32-bit word. Copying the
                          // bytes reads that float without converting the integer's value or
                          // breaking the aliasing rules.
                          std::memcpy(&water, &pixel, sizeof water);
                          water = WCWaterAdd(water, a);
                          std::memcpy(&pixel, &water, sizeof water);
                        } else {
                          deposit(pixel, colour, a, top_byte, depth);
                        }
                      });
}
