// The bristle brush: a bundle of bristles cut from a tiling blue-noise pattern, each with its own place in
// the footprint, colour, paint amount, volume, width and small paint well. At every step the tips move
// with the pen (scaled, rotated, lagged and jittered) and every bristle draws one anti-aliased segment
// from where its tip was to where it is. Brush types 0, 1, 9, 10, 14 and 15 ("CamelHair", "Flat", the
// liquid-ink and watercolour forms); the spray, knife and blend brushes build on it.
//
// The layout holds at most about 10,000 bristles: a footprint that would hold more shrinks, keeping the
// spacing. Laying out leaves the rnd stream and the brush globals' CRandom as they were; only the urand
// stream advances.
#pragma once

#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/media/deformable/deformable_bristle_brush.h"

class CBristleBrush : public CBrush, public CDeformableBristleBrush {
 public:
  // A new bristle brush object of the brush type (the caller owns it), or null when its pattern cannot
  // be allocated.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  CBristleBrush(CBrushType type, CBrushGlobals* globals);
  ~CBristleBrush() override;

  // Reads the shape table into the bristle set; false when it cannot be allocated.
  bool Init();

  void SetUp() override;
  void SetUpStroke(picture* p, canvas* c, mask_entry* m) override;
  void PaintVector(BrushTrackingState* prev, BrushTrackingState* cur, bool first, bool flag, bool modifier) override;
  void EndStroke(CRect& dirty) override;
  CPixel GetColor() override;
  void SetColor(CPixel) override;
  void DoSetUp() override;
  void ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool modifier) override;
  void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) override;
  void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) override;

  // The per-bristle body of a step, for every bristle in order.
  void PaintNextPoint_Parallel(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty,
                               CBrushGlobals* g);
  CAntiAliasedLine* GetLine();

  const TSpeckleDef& bristle_set() const { return set_; }
  // Whether a step that may step every hair before it draws any does so (the default); off, every step
  // draws hair by hair. For tests comparing the two.
  void SetStepThenDraw(bool on) { split_steps_ = on; }

 protected:
  // A new T whose Init has run; null (the object deleted) when Init fails.
  template <class T>
  static CBrush* MakeInitialised(CBrushType type, CBrushGlobals* globals) {
    auto* brush = new T(type, globals);
    if (!brush->Init()) {
      delete brush;
      return nullptr;
    }
    return brush;
  }
  // New hair and vector blocks for `hairs` hairs in set_, the old ones freed; the vectors only when the
  // hairs' block came (a failed allocation leaves set_.bristles null, which a layout checks).
  void AllocateHairs(SInt32 hairs);

  // The common end of a stroke: SetUp lays the bristles out afresh, `dirty` is nulled and the stroke's
  // lines are put aside (GetLine answers null until the next stroke is set up).
  void FinishStroke(CRect& dirty);
  // Deletes a set of line drawers, one per thread, and nulls `lines`.
  void delete_lines(CAntiAliasedLine**& lines) const;

  // A pattern point inside the footprint: its offset from the centre in pattern units, its distance
  // over the footprint radius and its paint factor.
  struct FootprintPoint {
    double u, v, s, f;
  };
  // The points DoSetUp found for a footprint (squared radius r2, m pattern copies to each side) of a
  // shape table.
  struct Footprint {
    const TShapePoint* shape = nullptr;
    SInt16 shape_count = 0;
    double r2 = 0.0;
    SInt16 m = -1;
    std::vector<FootprintPoint> points;
    // The hairs at the points with what a layout sets before its draws (their offsets, positions and distances,
    // flat depth, full contact, the rest 0), for the layout numbers T, k and r and the spray form given; none
    // until `placed`.
    bool placed = false;
    double T = 0.0, k = 0.0, r = 0.0;
    bool spray = false;
    std::vector<TBristlePoint> hairs;
  };

  TSpeckleDef set_;
  Footprint footprint_;
  SInt32 threads_;
  CAntiAliasedLine** lines_ = nullptr;        // a line drawer per thread while a stroke is set up, else null
  CAntiAliasedLine** spare_lines_ = nullptr;  // the last stroke's, drawn with again by the next
  // Pixels between neighbouring hairs of the layout (DoSetUp): each hair picks the photograph's colour up
  // over half of it to either side.
  float hair_spacing_ = 0.0f;
  bool split_steps_ = true;
  // A step's cross means and HSV moves, hair by hair, while it works their colours out in lanes; a layout's
  // generator states, while its hairs take their draws.
  std::vector<SInt32> step_lanes_;
  // A step's tips, x and y of each, while their cross means are read four at a time.
  std::vector<float> tip_lanes_;
  // A step's lines, eight a set, and their rectangles, while they are drawn in 256-bit lanes.
  std::vector<CPlainLines> line_sets_;
  std::vector<CRect> line_rects_;
  // The hairs' colours of a layout or of a stroke's first point while they are varied together.
  std::vector<UInt32> hair_colours_;
};
