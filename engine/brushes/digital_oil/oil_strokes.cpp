// The digital oil tool's strokes: the smoothed brush path, its dabs and the quads between them, and the
// loading and smoothing of the wells.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/picture/model/picture_model.h"

namespace {

// Turns a tracking state into the tool's own point through the brush's conversion, so the points
// the stroke handlers feed in carry position, pressure, tilt and bearing in the same form.
CColorMixTabletPoint point_of(CBrush& brush, BrushTrackingState* state) {
  CStrokeData data;
  brush.ConvertTrackingState(state, &data);
  return CColorMixTabletPoint(data.x, data.y, data.pressure, data.tilt, data.bearing);
}

bool all_zero(const CColorMixTabletPoint& p) { return p == CColorMixTabletPoint(); }

// The orientation a set brush angle gives: (cos, -sin) of it.
CColorMixTabletPoint angle_orientation(float angle) {
  return CColorMixTabletPoint(static_cast<float>(std::cos(static_cast<double>(angle))),
                              static_cast<float>(-std::sin(static_cast<double>(angle))), 0, 0, 0);
}

bool angle_animated() { return engine_bdef().angle_animator != kAnimatorNone; }

// Null rectangles are skipped, so a step that painted nothing leaves the total as it was.
void add_damage(CRect& damaged, const CRect& r) {
  if (!r.Null()) damaged.Add(r);
}

}  // namespace

// The edge lies at right angles to fOrientation, one radius to each side of p. With orientation
// (1, 0), radius 10 and p at (50, 50), s0 is (50, 40) and s1 is (50, 60). The pen values of both
// ends are zero.
void CDigitalOilTool::CrossSection(const CColorMixTabletPoint& p, CColorMixTabletPoint& s0,
                                   CColorMixTabletPoint& s1) const {
  const float r = fRadius, ox = fOrientation.x, oy = fOrientation.y;
  s0 = CColorMixTabletPoint(p.x + oy * r, p.y - ox * r, 0, 0, 0);
  s1 = CColorMixTabletPoint(p.x - oy * r, p.y + ox * r, 0, 0, 0);
}

void CDigitalOilTool::PaintFirstPoint(BrushTrackingState*, BrushTrackingState* current) {
  fLastPoint = fFirstPoint = point_of(*this, current);
}

// Keeps the newest point in fLastPoint, because EndStroke has no point of its own and lays the
// closing dab there. Until DoFirstDab reports success by returning false, each new point tries
// again from fFirstPoint.
void CDigitalOilTool::PaintNextPoint(BrushTrackingState*, BrushTrackingState* current, bool, CRect& damaged) {
  const CColorMixTabletPoint p = point_of(*this, current);
  fLastPoint = p;
  if (fFirstDabPending) {
    const bool line = glbFunc.get_draw_style_brush_value != nullptr && glbFunc.get_draw_style_brush_value() == 1;
    if (line)
      DoLinetoDab(fFirstPoint, p, damaged);  // stays pending: every point redraws the line
    else
      fFirstDabPending = DoFirstDab(fFirstPoint, p, damaged);
  } else {
    DoNextDabs(p, damaged);
  }
}

// The closing dab still needs the edges, direction and quads of the stroke, so the quad history is
// emptied only after it. The base class comes last and receives the damage already gathered.
void CDigitalOilTool::EndStroke(CRect& damage) {
  damage.Nullify();
  fUseQuadHistory = false;
  DoLastDab(fLastPoint, damage);
  fNoiseOffset = ShiftNoise(2500000);
  fQuads.Reset();
  CBitmapBrush::EndStroke(damage);
}

// Feeds one sample into the four-point history, newest in H[0], and updates position, direction
// and orientation without painting. The first sample fills all four slots, so later steps have no
// unset neighbours.
void CDigitalOilTool::SimulateMouseMove(const CColorMixTabletPoint& p) {
  CColorMixTabletPoint* H = fHistory;
  if (!fHistoryValid) {
    H[0] = H[1] = H[2] = H[3] = p;
    fHistoryValid = true;
  }
  CColorMixTabletPoint v = p - fPosition;
  float dist = v.Length();
  // Moves of 0.901 pixels or less leave the history and the direction alone, as so short a step
  // gives an unsteady direction.
  if (dist > 0.901f) {
    fPrevPosition = fPosition;
    fPrevDirection = fDirection;
    H[3] = H[2];
    H[2] = H[1];
    H[1] = H[0];
    H[0] = CColorMixTabletPoint(p.x, p.y, 0, 0, 0);
    // Two short steps in a row are smoothed by moving the middle sample halfway between its
    // neighbours. With samples (0, 0), (1, 0), (1, 1), the middle one becomes (0.5, 0.5) and the
    // direction runs along the diagonal instead of straight down.
    if ((H[2] - H[1]).Length() < 1.42f && (H[1] - H[0]).Length() < 1.42f) {
      H[1] = (H[2] + H[0]) / 2.0f;
      v = H[0] - H[2];
      dist = v.Length();
    }
    fPosition = H[1];  // the position lags one sample behind the input
    fDirection = dist > 0.0f ? v / dist : v;
  }
  // Runs even when the move was too short, so an animated angle still takes effect.
  fOrientation = angle_animated() ? angle_orientation(fAngle) : fDirection;
}

// Returns true while the pen is still too close to p0 to give a direction, and false once the
// first quad is painted. The wells are loaded on each attempt.
bool CDigitalOilTool::DoFirstDab(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1, CRect& damaged) {
  LoadBrush(Cloning() ? &p0 : nullptr);
  CColorMixTabletPoint b = p0;
  // Coinciding points would give no direction at all, so the start is shifted diagonally by the
  // minimum spacing.
  if (p1 == b) {
    b.x += static_cast<float>(fMinSpacing);
    b.y += static_cast<float>(fMinSpacing);
  }
  CColorMixTabletPoint d = p1 - b;
  // The length is cut to a whole number: with a minimum spacing of 4, a move of 3.9 pixels counts
  // as 3 and the dab waits.
  const auto L = static_cast<SInt32>(d.Length());
  if (L < fMinSpacing) return true;
  // The brush settles along the direction of motion before any paint.
  d = d * 6.0f / static_cast<float>(L);
  // Seven samples about one pixel apart end exactly on p1. That spacing is above the 0.901
  // threshold of SimulateMouseMove, so the samples take part in the history.
  for (int k = 0; k <= 6; ++k) SimulateMouseMove(p1 - d * static_cast<float>(6 - k) / 6.0f);

  CrossSection(fPrevPosition, fEdge0, fEdge1);
  // The old edge is pulled back behind the start by the tilt-scaled diameter, so the first quad
  // has a body. DoLastDab extends the other end of the stroke in the same way.
  const CColorMixTabletPoint back = fDirection * (fDiameter * GetTiltFactor(p0.tilt));
  fEdge0 -= back;
  fEdge1 -= back;
  CColorMixTabletPoint s0, s1;
  CrossSection(p1, s0, s1);

  fDabCount += 1;
  fDabPhase = 1;
  SampleCanvasPaint(s0, s1);
  // The number of smoothing passes grows with the brush: diameter 20 gives 4 passes, diameter 21
  // gives 5.
  for (int i = 0; static_cast<float>(i) < fDiameter / 5.0f; ++i) FilterWells();
  DoQuad(s0, s1, damaged);
  // The noise moves on with the distance covered: 3 pixels give a shift of 3 * 50 + 50 = 200, and
  // a standing brush still shifts by 50.
  fNoiseOffset = ShiftNoise(RoundReal((fPosition - fPrevPosition).Length() * 50.0f + 50.0f));
  return false;
}

// Paints the whole line from p0 anew on each call: a first dab over the opening 6 pixels, then
// evenly spaced dabs to p1. Lines shorter than 6 pixels become a single dab at p1.
void CDigitalOilTool::DoLinetoDab(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1, CRect& damaged) {
  const CColorMixTabletPoint d = p1 - p0;
  const auto L = static_cast<SInt32>(d.Length());
  if (L < 6) {
    DoDabDown(p1, damaged);
    return;
  }
  CColorMixTabletPoint q = p0 + d * 6.0f / static_cast<float>(L);
  CRect local;
  local.Nullify();
  DoFirstDab(p0, q, local);
  add_damage(damaged, local);
  // L is at least 6 here, so n is at least 1 and the division below is defined. For L = 46, n is
  // 11 and the remaining 40 pixels are covered in steps of about 3.6.
  const SInt32 n = L / 4;  // about one dab every 4 pixels
  const CColorMixTabletPoint inc = (p1 - q) / static_cast<float>(n);
  for (SInt32 k = 1; k <= n; ++k) {
    q += inc;
    local.Nullify();
    DoDab(q, local);
    add_damage(damaged, local);
  }
}

// Paints one standalone dab, for a click or a very short line, where the stroke itself gives no
// direction. It leaves fDabCount alone.
void CDigitalOilTool::DoDabDown(const CColorMixTabletPoint& p, CRect& damaged) {
  LoadBrush(Cloning() ? &p : nullptr);
  CColorMixTabletPoint b = fPosition;
  // An all-zero position counts as not set. If the brush already stands on p, the shift makes d
  // (-6, -6), whose length 8.49 is cut to 8, enough for the settling moves below to run.
  if (all_zero(b) || p == b) {
    b.x += 6.0f;
    b.y += 6.0f;
  }
  CColorMixTabletPoint d = p - b;
  const auto L = static_cast<SInt32>(d.Length());
  // When the old position is nearer than 6 pixels, the settling is skipped and the direction held
  // so far is used.
  if (L >= 6) {
    d = d * 6.0f / static_cast<float>(L);
    for (int k = 0; k <= 6; ++k) SimulateMouseMove(p - d * static_cast<float>(6 - k) / 6.0f);
  }
  CColorMixTabletPoint w = fDirection;
  fOrientation = fDirection;
  if (angle_animated()) fOrientation = w = angle_orientation(fAngle);

  fDabPhase = 0;
  const float r = fRadius;
  CColorMixTabletPoint s0, s1;
  CrossSection(p, s0, s1);
  // The quad is centred on p and one radius deep: with radius 10 its leading edge lies 5 pixels
  // ahead and its trailing edge 5 behind.
  s0 += w * (r * 0.5f);
  s1 += w * (r * 0.5f);
  fEdge0 = s0 - w * r;
  fEdge1 = s1 - w * r;
  DoQuad(s0, s1, damaged);
  fNoiseOffset = ShiftNoise(RoundReal((fPosition - fPrevPosition).Length() * 100.0f + 100.0f));
}

// Adds p to the history and walks a spline through the four samples, painting a dab wherever the
// brush has moved or turned enough. The number of spline steps comes from the distance between the
// two samples stored before p.
void CDigitalOilTool::DoNextDabs(const CColorMixTabletPoint& p, CRect& damaged) {
  CColorMixTabletPoint* H = fHistory;
  const auto n = static_cast<SInt32>((H[0] - H[1]).Length() + 0.0001f);
  // Samples that close together are merged and nothing is painted. With H[1] at (0, 0), H[0] at
  // (1, 0) and p at (8, 0), H[0] becomes (4, 0), and the next call then has 4 steps.
  if (n <= 1) {
    H[0] = (H[1] + p) / 2.0f;
    return;
  }
  H[3] = H[2];
  H[2] = H[1];
  H[1] = H[0];
  H[0] = p;
  H[1] = (H[2] + H[0]) / 2.0f;

  // The spacing is a sixteenth of the diameter but not below the minimum: a diameter of 80 gives
  // 5.
  const SInt32 big = RoundReal(fDiameter) >> 4;
  const float spacing = static_cast<float>(big > fMinSpacing ? big : fMinSpacing);
  for (SInt32 step = 0; step < n; ++step) {
    const float t = static_cast<float>(step) / static_cast<float>(n);
    const gCRPoint at = gCRPoint::Spline(H[3], H[2], H[1], H[0], t);
    // The spline supplies only x and y, so the pen values are those of the smoothed middle sample.
    const CColorMixTabletPoint q(at.x, at.y, H[1].pressure, H[1].tilt, H[1].bearing);
    const CColorMixTabletPoint v = q - fPosition;
    const float dv = v.Length();
    // The sum of two unit directions measures the turn: 2 when they agree, 1.414 at a right angle,
    // 0 when reversed. A straight run waits for the full spacing, a bend above about 1.1 degrees
    // needs 1.42 pixels, and one above about 3.6 degrees needs any movement at all.
    const float turn = (fDirection + fPrevDirection).Length();
    if (!(dv > spacing || (turn < 1.9999f && dv > 1.42f) || (turn < 1.999f && dv > 0.0f))) continue;
    // Position and both directions must be current before DoDab, which compares the two directions
    // to detect a reversal.
    fPrevPosition = fPosition;
    fPrevDirection = fDirection;
    fDirection = v / dv;
    fOrientation = angle_animated() ? angle_orientation(fAngle) : fDirection;
    fPosition = q;
    fDabCount += 1;
    CRect local;
    local.Nullify();
    DoDab(q, local);
    add_damage(damaged, local);
  }
}

void CDigitalOilTool::DoDab(const CColorMixTabletPoint& p, CRect& damaged) {
  const float r = fRadius;
  fDabPhase = 2;
  // DoQuad overwrites the rectangle it is given, so each quad gets a cleared local one that is
  // then joined to the total.
  CRect local;
  CColorMixTabletPoint s0, s1;
  // The limit 1.42 lies just above the square root of 2, so turns of about 90 degrees or more take
  // this branch.
  if ((fDirection + fPrevDirection).Length() < 1.42f) {
    // The stroke turned back on itself: a cap one radius beyond the old edge, then a fresh start.
    fUseQuadHistory = false;
    fQuads.Reset();
    fDabPhase = 3;
    const CColorMixTabletPoint e0 = fEdge0, e1 = fEdge1;
    fEdge0 = e0 + fPrevDirection * r;
    fEdge1 = e1 + fPrevDirection * r;
    SampleCanvasPaint(e0, e1);
    FilterWells();
    local.Nullify();
    DoQuad(e0, e1, local);
    add_damage(damaged, local);
    // When the orientation follows the direction, a reversal makes the two ends of the
    // cross-section change places: s0 lies at p.y - r for (1, 0) and at p.y + r for (-1, 0). The
    // flag keeps track of that.
    fFlipped = !fFlipped;
    CrossSection(p, s0, s1);
    fEdge0 = s0 - fDirection * r;
    fEdge1 = s1 - fDirection * r;
    SampleCanvasPaint(s0, s1);
    FilterWells();
    // Drawing the cap pushed its quad into the history. Without this second reset DoQuad would
    // test the new edge against the cap and might pivot about it.
    fQuads.Reset();
    local.Nullify();
    DoQuad(s0, s1, local);
    add_damage(damaged, local);
    fUseQuadHistory = true;
  } else {
    CrossSection(p, s0, s1);
    SampleCanvasPaint(s0, s1);
    FilterWells();
    local.Nullify();
    DoQuad(s0, s1, local);
    add_damage(damaged, local);
  }
  fNoiseOffset = ShiftNoise(RoundReal((fPosition - fPrevPosition).Length() * 50.0f + 50.0f));
}

// Closes the stroke with a quad reaching past p, or paints a lone dab when no dab was counted. In
// dirty mode it then keeps the well colours for the next load.
void CDigitalOilTool::DoLastDab(const CColorMixTabletPoint& p, CRect& damaged) {
  if (fDabCount > 0) {
    fDabPhase = 4;
    CColorMixTabletPoint s0, s1;
    CrossSection(p, s0, s1);
    const CColorMixTabletPoint ahead = fDirection * (fDiameter * GetTiltFactor(p.tilt));
    s0 += ahead;
    s1 += ahead;
    if ((fDirection + fPrevDirection).Length() < 1.42f) {
      // After a sharp turn the ends of the old edge are exchanged to match the new cross-section,
      // otherwise the closing quad would be twisted.
      std::swap(fEdge0, fEdge1);
      fFlipped = !fFlipped;
    }
    SampleCanvasPaint(s0, s1);
    for (int i = 0; static_cast<float>(i) < fDiameter / 5.0f; ++i) FilterWells();
    CRect local;
    local.Nullify();
    DoQuad(s0, s1, local);
    add_damage(damaged, local);
    fNoiseOffset = ShiftNoise(RoundReal((fPosition - fPrevPosition).Length() * 100.0f + 100.0f));
  } else {
    CRect local;
    local.Nullify();
    DoDabDown(p, local);
    add_damage(damaged, local);
  }
  if (fDirtyMode) {
    std::copy_n(fWellColor, kMaxWells, fSavedColor);
    fWellsSaved = true;
    UInt32* cells = fWellColor;
    // The host takes at most kMixerWells cells, so a larger brush hands over a reduced copy, while
    // fSavedColor keeps the full set.
    if (fWellCount > kMixerWells) {
      DownsampleWellsForMixer();
      cells = fMixerColor;
    }
    if (glbFunc.store_oil_wells != nullptr) glbFunc.store_oil_wells(cells, fFlipped ? 1 : 0, nullptr);
  }
}

// Fills the wells and their loaded copies. A zero load empties them; otherwise the host's wells
// are tried first, unless cloning or reusing. After that, colours saved from the last stroke win
// over cloned ones, and cloned ones over the plain colour.
void CDigitalOilTool::LoadBrush(const CColorMixTabletPoint* clone_point) {
  const SInt32 amount = fPaintLoad;
  const bool reuse = fDirtyMode && fWellsSaved;
  if (amount == 0) {
    std::fill_n(fWellColor, kMaxWells, 0u);
    std::fill_n(fWellAmount, kMaxWells, 0);
    std::copy_n(fWellColor, kMaxWells, fLoadedColor);
    std::copy_n(fWellAmount, kMaxWells, fLoadedAmount);
    return;
  }
  if (cbrush_do_depth) {
    std::fill_n(fWellDepth, kMaxWells, 0);
    std::fill_n(fLoadedDepth, kMaxWells, 0);
  }
  if (clone_point == nullptr && !reuse && glbFunc.load_oil_wells != nullptr &&
      glbFunc.load_oil_wells(fWellColor, fLoadedColor, &fFlipped) != 0) {
    if (fWellCount > kMixerWells) UpsampleWellsFromMixer();
    std::fill_n(fWellAmount, kMaxWells, amount);
    std::copy_n(fWellAmount, kMaxWells, fLoadedAmount);
    return;
  }
  // This opaque white stays in use when there are no globals, and also when a clone point was
  // given but could not be sampled.
  UInt32 colour = 0xFFFFFFFFu;
  bool cloned = false;
  if (clone_point != nullptr)
    cloned = CloneSampleAroundPoint(*clone_point, engine_bdef().radius);
  else if (globals != nullptr)
    colour = globals->color.Get() | 0xFF000000u;
  std::fill_n(fWellAmount, kMaxWells, amount);
  if (reuse)
    std::copy_n(fSavedColor, kMaxWells, fWellColor);
  else if (!cloned)
    std::fill_n(fWellColor, kMaxWells, colour);
  std::copy_n(fWellColor, kMaxWells, fLoadedColor);
  std::copy_n(fWellAmount, kMaxWells, fLoadedAmount);
}

// Fills the wells with colours read along a line of two radii centred on p. Returns false, with
// the wells untouched, if there is no cloning, no picture or no line length.
bool CDigitalOilTool::CloneSampleAroundPoint(const CColorMixTabletPoint& p, float radius) {
  if (!Cloning() || pic == nullptr) return false;
  // The bearing is counted in full turns: 0.25 gives v = (radius, 0), a horizontal line.
  const double theta = 2.0 * static_cast<double>(p.bearing) * std::numbers::pi;
  const gCRPoint v(static_cast<float>(std::sin(theta) * radius), static_cast<float>(std::cos(theta) * radius));
  const gCRPoint start = gCRPoint(p.x, p.y) - v, end = gCRPoint(p.x, p.y) + v;
  const gCRPoint span = end - start;
  const float len = span.Length();
  if (!(len > 0.0f)) return false;
  picture* source = *glbTinvolo.clone_source;
  auto* source_canvas = dynamic_cast<canvas*>(source);
  const SInt32 N = fWellCount;
  SInt32 prev = 0;
  UInt32 c = 0;
  const float step = 1.0f / len;
  for (float t = 0.0f; t <= 1.0f; t += step) {
    // A point off the picture samples the nearest point on it: the cells there would otherwise keep the
    // colours of the previous stroke and lay them along the picture's edge.
    const SInt32 qx = std::clamp<SInt32>(TrueRoundReal(start.x + span.x * t), 0, pic->width - 1);
    const SInt32 qy = std::clamp<SInt32>(TrueRoundReal(start.y + span.y * t), 0, pic->height - 1);
    // Each sample fills the wells from the previous mark up to this one. With 100 wells and a line
    // of 20 pixels, t grows by 0.05 and each step after the first covers 5 wells.
    const SInt32 last = std::clamp(TrueRoundReal(fWellCountF * t), 0, N);
    const auto gx = static_cast<SInt16>(qx + pic->offset_h), gy = static_cast<SInt16>(qy + pic->offset_v);
    if (source_canvas != nullptr && glbFunc.load_averaged_pixel_composited != nullptr)
      c = glbFunc.load_averaged_pixel_composited(source_canvas, gx, gy, 65536);
    else if (glbFunc.load_averaged_pixel != nullptr)
      c = glbFunc.load_averaged_pixel(source, gx, gy, 65536);
    for (SInt32 i = prev; i < last; ++i) fWellColor[i] = c | 0xFF000000u;
    prev = std::max(prev, last);
  }
  // The summed steps can stop short of the line's end: the last cells take the last colour sampled.
  for (SInt32 i = prev; i < N; ++i) fWellColor[i] = c | 0xFF000000u;
  return true;
}

// Smooths paint amounts, and depths when in use, with weights 1, 2, 1 over 4; colours are left
// alone. The values 0, 0, 8, 0, 0 become 0, 2, 4, 2, 0. The shift rounds down, so a lone 1
// vanishes.
void CDigitalOilTool::FilterWells() {
  const SInt32 N = fWellCount;
  auto pass = [N](SInt32* cells) {
    UInt32 left = static_cast<UInt32>(cells[0]);
    for (SInt32 i = 0; i < N; ++i) {
      const auto here = static_cast<UInt32>(cells[i]);
      const auto right = static_cast<UInt32>(cells[i + 1 < N ? i + 1 : i]);
      cells[i] = static_cast<SInt32>((left + 2u * here + right) >> 2);
      // Keeps the value from before smoothing, since the cell itself has just been overwritten and
      // its right neighbour needs the old one.
      left = here;
    }
  };
  pass(fWellAmount);
  if (cbrush_do_depth) pass(fWellDepth);
}

void CDigitalOilTool::DownsampleWellsForMixer() {
  const SInt32 N = fWellCount;
  const float step = static_cast<float>(N) / 100.0f;
  float pos = 0.0f;
  for (int i = 0; i < kMixerWells; ++i) {
    // With 300 wells the step is 3 and mixer cell i takes well 3 * i. The clamp is needed because
    // pos may reach N, one past the last well.
    fMixerColor[i] = fWellColor[std::clamp(RoundReal(pos), 0, N - 1)];
    pos = std::min(pos + step, static_cast<float>(N));
  }
}

void CDigitalOilTool::UpsampleWellsFromMixer() {
  const SInt32 N = fWellCount;
  // Rounded up, so that 250 wells give blocks of 3: wells 0 to 2 take mixer cell 0, wells 3 to 5
  // take cell 1.
  const auto k = static_cast<UInt32>(std::ceil(static_cast<double>(N) / 100.0));
  for (SInt32 i = 0; i < N; ++i)
    fWellColor[i] = fLoadedColor[std::min<UInt32>(static_cast<UInt32>(i) / k, kMixerWells - 1)];
  // fLoadedColor holds the mixer cells being read above, so it can be replaced only after the loop
  // is done.
  std::copy_n(fWellColor, kMaxWells, fLoadedColor);
}

// Gives the old edge length over the new one, drawn a tenth of the way towards 1: lengths 10 and
// 20 give 0.5 + 0.05 = 0.55. A new edge of no length gives 1.
double CDigitalOilTool::GetSquishScale(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1,
                                       const CColorMixTabletPoint& p2, const CColorMixTabletPoint& p3) {
  const double second = (p2 - p3).Length();
  const double s = second == 0.0 ? 1.0 : (p0 - p1).Length() / second;
  return s + (1.0 - s) * 0.1;
}

// Tries both pairings of the end points, so the result does not depend on the order in which an
// edge names its ends.
double CDigitalOilTool::GetMinDistance(const CColorMixTabletPoint& p0, const CColorMixTabletPoint& p1,
                                       const CColorMixTabletPoint& e0, const CColorMixTabletPoint& e1) {
  const double same = static_cast<double>((p0 - e0).Length()) + (p1 - e1).Length();
  const double crossed = static_cast<double>((p0 - e1).Length()) + (p1 - e0).Length();
  return std::min(same, crossed);
}

// Resizes a-b by choosing the candidate nearest the old edge. For a (0, 0), b (20, 0), old edge
// (0, 5) to (10, 5) and scale 0.55, the last candidate wins and b becomes (11, 0). On a tie the
// earlier candidate stays.
void CDigitalOilTool::GetStartAndEndPoints(CColorMixTabletPoint& a, CColorMixTabletPoint& b,
                                           const CColorMixTabletPoint& e0, const CColorMixTabletPoint& e1,
                                           float scale) {
  // Keep one end, put the other at scale x |a - b| on either side of it; (a, b) of each candidate.
  const CColorMixTabletPoint candidates[4][2] = {
      {b + (a - b) * scale, b},
      {b + (b - a) * scale, b},
      {a, a + (a - b) * scale},
      {a, a + (b - a) * scale},
  };
  int best = 0;
  double nearest = GetMinDistance(candidates[0][0], candidates[0][1], e0, e1);
  for (int i = 1; i < 4; ++i) {
    const double d = GetMinDistance(candidates[i][0], candidates[i][1], e0, e1);
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  }
  a = candidates[best][0];
  b = candidates[best][1];
}

// Limits how fast the edge may widen: a new edge noticeably longer than the old one is shortened
// before drawing, and a and b return the shortened ends. On false nothing is drawn and both are
// unchanged.
bool CDigitalOilTool::DrawSquishedQuad(CColorMixTabletPoint& a, CColorMixTabletPoint& b) {
  const double k = GetSquishScale(fEdge0, fEdge1, a, b);
  if (!(k <= 0.99)) return false;
  GetStartAndEndPoints(a, b, fEdge0, fEdge1, static_cast<float>(k));
  DrawQuad(fEdge0, fEdge1, a, b);
  return true;
}

// Draws the quad from the stored edge to a-b, reports its bounds and makes the edge actually
// reached the start of the next quad. That edge may differ from a-b after squishing or pivoting.
void CDigitalOilTool::DoQuad(const CColorMixTabletPoint& a, const CColorMixTabletPoint& b, CRect& damaged) {
  const float r0 = engine_bdef().radius;
  CColorMixTabletPoint a2 = a, b2 = b, x;
  const CRenderedQuad* last = fQuads.At(0);
  if (last == nullptr || !last->SelfIntersect(a, b, x)) {
    if (!DrawSquishedQuad(a2, b2)) DrawQuad(fEdge0, fEdge1, a, b);
  } else {
    // The new edge crosses the previous quad: the brush pivots about the crossing.
    const CColorMixTabletPoint u = fEdge1 - b, w = x - b;
    // The sign of this cross product tells on which side of the line from b to the old edge the
    // crossing lies, and so which end acts as the pivot: fEdge0 for zero or more, fEdge1
    // otherwise.
    const float c = u.x * w.y - u.y * w.x;
    if (c >= 0.0f) {
      const CColorMixTabletPoint m = (fEdge1 + b2) / 2.0f;
      // The edge swings all the way to b2 only if the halfway edge is shorter than 1.7 radii, 17
      // for radius 10. Otherwise it stops at the midpoint m.
      if (2.0f * (0.85f * r0) > (m - fEdge0).Length()) {
        // The tiny offset keeps the new corner from coinciding exactly with the pivot.
        DrawQuad(fEdge0, fEdge1, fEdge0 + (b2 - fEdge1) * 0.0001f, b2);
        const auto k = static_cast<float>(GetSquishScale(fEdge0, b2, a2, b2));
        a2 = b2 + (a2 - b2) * k;
      } else {
        a2 = fEdge0;
        b2 = m;
        DrawQuad(a2, fEdge1, a2 + (b2 - fEdge1) * 0.0001f, b2);
      }
    } else {
      const CColorMixTabletPoint m = (fEdge0 + a2) / 2.0f;
      // Mirror image of the case above, with fEdge1 as the pivot and the a end moving.
      if (2.0f * (0.85f * r0) > (fEdge1 - m).Length()) {
        DrawQuad(fEdge0, fEdge1, a2, fEdge1 + (a2 - fEdge0) * 0.0001f);
        const auto k = static_cast<float>(GetSquishScale(fEdge1, a2, a2, b2));
        b2 = a2 + (b2 - a2) * k;
      } else {
        b2 = fEdge1;
        a2 = m;
        DrawQuad(fEdge0, b2, a2, b2 + (a2 - fEdge0) * 0.0001f);
      }
    }
  }

  // The bounds need the old edge as well as the new one, so they are taken before fEdge0 and
  // fEdge1 are replaced below.
  const float min_x = std::min({a2.x, b2.x, fEdge0.x, fEdge1.x}), max_x = std::max({a2.x, b2.x, fEdge0.x, fEdge1.x});
  const float min_y = std::min({a2.y, b2.y, fEdge0.y, fEdge1.y}), max_y = std::max({a2.y, b2.y, fEdge0.y, fEdge1.y});
  damaged.left = RoundReal(min_x - 1.0f);
  damaged.top = RoundReal(min_y - 1.0f);
  damaged.right = RoundReal(max_x + 1.0f);
  damaged.bottom = RoundReal(max_y + 1.0f);
  if (cbrush_do_depth) {
    damaged.left -= 5;
    damaged.bottom += 5;
  }
  fEdge0 = a2;
  fEdge1 = b2;
  // Push stores a copy, so the points and direction must be set before it; FilterQuads then
  // compares older quads with this newest direction.
  fQuad.SetPoints(a2, b2, fDirection);
  fQuads.Push(fQuad);
  fQuads.FilterQuads();
}
