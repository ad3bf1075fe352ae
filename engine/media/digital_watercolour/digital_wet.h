// Digital watercolour: freshly laid paint stays "wet" in a plane of its own beside a picture's pixels.
//
// The digital-wet and marker pixel methods write wet paint into the wet plane (or the marker plane); the
// display composites it over the pixels (Renderer::applyWetPaint); at a batch end post-diffusion spreads it
// once more over the paper grain (wet_diffuse); drying composites it into the pixels for good and clears the
// plane (DryAll, DryMarker). A picture holds one DigitalWet, made by the stroke engine the first time a
// digital-wet brush paints on it and deleted with the picture; the planes belong to the picture.
//
// Wet pixel: wetness byte in bits 24-31 (it selects the wet fraction of the display; every transfer stores
// 0x41, whose fraction is exactly 1), the settled mark 0x02000000 inside it (set by RestoreWetMask: a
// settled pixel takes no further part in post-diffusion), then red, green, blue (255 adds no density). The
// word 0 is no paint; post-diffusion reads it as 0xFFFFFFFF ("outside": white, settled).
#pragma once

// Callers pass the brush global global_wet_fringe as the fringe of the display and of drying.
#include "engine/brush/globals/brush_globals.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;
class canvas;

// The settled mark of a wet pixel.
inline constexpr UInt32 kWetSettled = 0x02000000u;
// The wetness byte every post-diffusion transfer writes.
inline constexpr UInt32 kWetTransfer = 0x41000000u;
// A wet pixel as post-diffusion reads an empty one.
inline constexpr UInt32 kWetOutside = 0xFFFFFFFFu;
// The share, in 16ths, of a density difference that one transfer moves.
extern SInt16 diff_factor;

class DigitalWet {
 public:
  // A record not attached to a picture (nothing known to be dry); the brush engine uses the other form.
  // Both forms fill the picture layer's media hooks, through which a picture composites its wet paint.
  DigitalWet();
  // Attaches to p: the wet plane (or, for a marker brush without force_wet, the marker plane) is made when
  // missing; otherwise, when wet, the wet rectangle is found from the wet plane.
  DigitalWet(picture* p, SInt16 hook_id, bool force_wet);
  // Releases nothing: the planes belong to the picture.
  virtual ~DigitalWet();
  DigitalWet(const DigitalWet&) = delete;
  DigitalWet& operator=(const DigitalWet&) = delete;

  // Makes the marker plane for a marker brush (240 x the image plane's tile columns by 240 x its tile
  // rows) and the wet plane (p's width x height) when the brush is not a marker brush or force_wet; both
  // cleared to 0; a plane already there is kept with its paint. Clears the wet rectangle. A plane that
  // cannot be made raises alert 11.
  void CreateWetDB(picture* p, bool force_wet);

  // The bounding box of p's non-zero wet pixels, bottom and right on the last wet row and column
  // (inclusive); (0, 0, 0, 0) and all dry when there are none.
  void SetWetRect(picture* p);
  // The rectangle of the wet paint, picture coordinates.
  Rect* GetWetRect() { return &wet_area; }
  // No wet paint in the wet plane.
  bool AllDry() const { return is_all_dry; }

  // Sets the settled mark on every non-zero wet pixel of the tiles in rows [r.top / 240, (r.bottom + 238)
  // / 240 + 1) and columns [r.left / 240, (r.right + 238) / 240 + 1) (kept inside the plane).
  void RestoreWetMask(picture* p, const Rect* r);

  // Row y (clamped into the picture) of the wet plane from column x for count words; columns left of 0
  // repeat the first value read, columns right of the last the last value read.
  static void xpb_get_wet(picture* p, SInt16 y, SInt16 x, SInt16 count, UInt32* buf);
  // Writes the span into the wet plane, clipped: nothing for a row outside the picture, columns outside it
  // are skipped.
  static void xpb_put(picture* p, SInt16 y, SInt16 x, SInt16 count, const UInt32* buf);
  // Replaces every 0 by kWetOutside.
  static void normalize_outside_data(UInt32* buf, SInt16 count);

  // Post-diffusion over r (grown by 2 x passes on every side and kept inside p; returned through r): each
  // pass moves density from every unsettled wet pixel toward its most attractive neighbour at distance 2
  // (lighter and higher on the grain). Nothing without p, r, p's DigitalWet or a wet plane. Hooks 37 (on
  // entry) and, when not use_rect, 40 or 41 before and 42 after. Row buffers that cannot be had raise
  // alert 11 and skip the passes.
  void wet_diffuse(picture* p, canvas* c, Rect* r, SInt16 passes, bool use_rect, bool unused);

  // Batch-end step over r (or the whole picture when not use_rect): with diffuse and a non-zero
  // "post-diffuse", that many passes of post-diffusion, the touched tiles settled and `effects_pending`
  // cleared; then the area reported (use_rect: output_point_update, and united into the wet rectangle;
  // else inval_picture_rect). The paint is not all dry afterwards. Nothing without p and c.
  void ApplyEffects(picture* p, canvas* c, const Rect& r, bool diffuse, bool use_rect, bool flag);

  // Adds a row of wet paint to a row of colour pixels in place, the fringe exponent given in 16.16: a
  // canvas row keeps its mask bytes, a layer row has them recombined.
  void ApplyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const;
  void ApplyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const;

  // Composites all wet paint of p into its image with the fringe (16.16) and clears the wet plane; all
  // dry, nothing pending and no wet rectangle afterwards; the dry is recorded (host function 43). Nothing
  // unless p, its wet plane and its image are valid.
  virtual void DryAll(picture* p, SInt32 fringe);
  // The same over the marker plane with fringe 0, clearing it; flags and wet rectangle stay.
  void DryMarker(picture* p);

  // Post-diffusion is wanted at the next batch end. The tile walk of a digital-wet brush sets it to 1 for
  // the wet plane and 0 for the marker plane; the digital-wet methods set it when "post-diffuse" is not 0.
  UInt8 effects_pending = 0;
  bool is_all_dry = false;
  SInt16 hook_id = 0;
  Rect wet_area{0, 0, 0, 0};
};

// The two steps of post-diffusion, open for tests.
namespace wet_diffusion {

// Attraction of neighbour n (grain gn) for the paint of a centre with channels cr, cg, cb (grain gc):
// max(n.red - cr, n.green - cg, n.blue - cb) + ((gn - gc) >> 1).
SInt16 COST(UInt32 n, SInt16 gn, SInt16 cr, SInt16 cg, SInt16 cb, SInt16 gc);

// Moves density from a centre to a target: c and n are their read values, q and p their written values
// (updated). Per channel the density difference abs[c] - abs[n] (at least 0) times diff_factor / 16 is
// taken from the centre's written density and added to the target's; both words get wetness 0x41.
void STORE(UInt32 c, UInt32& p, UInt32 n, UInt32& q, const SInt16* absorption, const UInt8* density);

}  // namespace wet_diffusion
