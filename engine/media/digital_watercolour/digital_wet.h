// Digital watercolour: the wet paint a picture carries until it dries into the picture's image.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;
class canvas;

class DigitalWet {
 public:
  DigitalWet() = default;
  // The wet paint of p: its wet plane is made when it has none (as wide and high as p, cleared), else the
  // wet rectangle is found from it. Marker brushes and their plane come with the brush engine, so the wet
  // plane is always the one made.
  DigitalWet(picture* p, SInt16 hook_id, bool force_wet);
  virtual ~DigitalWet();
  DigitalWet(const DigitalWet&) = delete;
  DigitalWet& operator=(const DigitalWet&) = delete;

  // Makes p's wet plane when it has none (as wide and high as p, cleared).
  void CreateWetDB(picture* p, bool force_wet);
  // Dries a marker stroke's paint at the stroke end; marker paint comes with the marker media, so there
  // is nothing to dry yet.
  void DryMarker(picture* p);

  // Dries every wet pixel of p into its image with the given fringe (16.16). The drying itself comes with
  // the watercolour media; until then this does nothing.
  virtual void DryAll(picture* p, SInt32 fringe);

  // True when the wet paint has all dried: there is nothing to show.
  bool AllDry() const { return all_dry; }
  // The rectangle of the wet paint, picture coordinates.
  Rect* GetWetRect() { return &wet_rect; }
  // The bounding box of p's non-zero wet pixels (bottom and right on the last wet row and column), (0, 0,
  // 0, 0) when there are none; all dry when there are none.
  void SetWetRect(picture* p);

  // Adds a row of wet paint to a row of colour pixels in place, with the fringe (16.16); a canvas row
  // keeps its mask bytes, a layer row has them recombined.
  void ApplyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const;
  void ApplyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const;

  // Batch-end step over r (canvas coordinates): post-diffusion of the wet paint. The diffusion comes with
  // the digital watercolour media; until then the step only clears `effects_pending`.
  void ApplyEffects(picture* p, canvas* c, const Rect& r, bool diffuse, bool use_rect, bool preserve);

  // Post-diffusion is wanted at the next batch end.
  UInt8 effects_pending = 0;
  SInt16 hook_id = 0;
  bool all_dry = false;
  Rect wet_rect{0, 0, 0, 0};
};

// The fringe passed when wet paint is applied or dried (16.16) is the brush global global_wet_fringe.
#include "engine/brush/globals/brush_globals.h"
