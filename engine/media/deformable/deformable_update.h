// The simulated body of one deformable brush or palette knife: a few solved spines (a ring of spines
// around a centre spine for a brush, a row for a knife) and one interpolated tip per bristle.
//
// The media object is itself a joint, the media joint: m_dPos is the brush position (x, y, z, w = 1) and
// m_dPrevPos the one before the last step; m_dTheta, m_dPhi and m_dPsi are the smoothed bearing, tilt and
// rotation, each a fraction in [0, 1) (bearing and rotation of a full turn, tilt of a quarter turn);
// m_dLength is an offset along the brush axis for the spine frame, 0 here. The media work in a frame whose
// y axis points up; z is the height above the canvas.
//
// Each step turns the pen's bearing, tilt and rotation into the brush transform (the angles follow their
// targets at a rate set by the brush's "boost", the shorter way round), lifts a knife until no spine's
// first joint is below the canvas, places the spines, solves them on their cadence, lets the tips follow
// and, with the ghost on, draws the brush into the ghost window.
//
// The deformable-brush drivers create, set up and step the media; the media never report errors.
#pragma once

#include <memory>

#include "engine/foundation/types.h"
#include "engine/media/deformable/interpolated_spine_tips.h"
#include "engine/media/deformable/spine.h"

struct TBristlePoint;

class CDeformableMedia : public CJoint {
 public:
  // No spines or tips yet; with `ghost`, creates the one ghost window unless it exists.
  explicit CDeformableMedia(bool ghost);
  // Frees the spines and the tips; with the ghost on, terminates and deletes the ghost window.
  ~CDeformableMedia();
  CDeformableMedia(const CDeformableMedia&) = delete;
  CDeformableMedia& operator=(const CDeformableMedia&) = delete;

  // Sets the media up for a brush of `radius` pixels: ring radius radius * sqrt 2, spine length
  // length * radius, `spineCount` spines of `jointCount` joints laid out for the dab type (a row for the
  // knife kinds, a ring and a centre otherwise), placed upright at the origin, and one interpolated tip
  // per bristle (`bristles` may be null when bristleCount is 0). Called once per object.
  void Initialize(int bristleCount, TBristlePoint* bristles, double radius, double fanness, double roundness,
                  double profileAmount, double length, double rigidity, double friction, int spineCount,
                  int jointCount, SInt32 type, SInt32 profile);
  // spines - 1 ring spines at angles 2 pi (i + 1) / (spines - 1) on the circle of radius R, then the centre
  // spine at the last index (one spine: only the centre).
  void InitializeBristleBrush(double R, double L, int spines, int joints);
  // `spines` spines in a row along x from -R to +R, evenly spaced (one spine: at -R).
  void InitializePaletteKnife(double R, double L, int spines, int joints);

  // One step to the pen position pos (x, y, z, w); a knife's pos[2] is raised in place until its spines'
  // first joints are on or above the canvas. Bearing, tilt and rotation are fractions; `snap` sets the
  // angles instead of smoothing them; `damping` draws the tip ends towards the centre spine's end (1
  // leaves them). screenPos (x, y) and displayScale serve the ghost only, as does `display`.
  void Update(const double* screenPos, double* pos, double bearing, double tilt, double rotation,
              double displayScale, double damping, bool display, bool snap);
  // Upright at the origin, spines placed without solving; the next optimising update solves every spine.
  void Reset();
  // The brush transform: with a = 2 pi bearing + pi / 2, alpha = cos(a) pi/2 tilt, beta = sin(a) pi/2
  // tilt (table cosine and sine), M = T(length) Z(2 pi rotation) X(alpha) Y(beta). The tilt leans the
  // brush axis by up to a quarter turn in the direction of the bearing.
  static void GetTransfo(double (*M)[4], double length, double bearing, double tilt, double rotation);
  // Draws the brush into the ghost window relative to origin (x, y), scaled: bristles (or one spine
  // swept round the brush circle), the ferrule (not for knives), the handle and the solved spines in red.
  void Display(const double* origin, double scale);

  // Position (x, y, z, w) of the last joint of solved spine i, or of tip j.
  void GetSpineTipPos(int i, double* out) const;
  void GetInterpolatedSpineTipPos(int j, double* out) const;
  // The length profile value of tip j.
  double GetInterpolatedSpineProfile(int j) const;
  // How far the mean tip end (joint index: the last solved spine's last) lies from the brush position, in
  // x and y; 0 when there are no tips.
  void GetCenterSpineTrans(double& dx, double& dy) const;

  double m_dNeckPos[4];
  double m_dPrevNeckPos[4];
  double m_dHandlePos[4];
  double m_dPrevHandlePos[4];
  double m_dRingRadius = 0.0;
  double m_dSpineLength = 0.0;
  SInt32 m_nSpines = 0;
  std::unique_ptr<CSpine[]> m_pSpines;
  std::unique_ptr<CInterpolatedSpineTips> m_pTips;
  SInt32 m_lType = 5;
  SInt32 m_lProfile = 1;
  double m_dFanness = 0.0;
  double m_dRoundness = 0.0;
  double m_dProfileAmount = 0.0;
  double m_dLengthFactor = 0.0;
  double m_dRigidity = 0.0;
  double m_dFriction = 0.0;
  bool m_bGhost;

 private:
  // a follows its target v at rate kappa, the shorter way round the circle of fractions.
  static void Follow(double& a, double v, double kappa);
  // Places every spine at m_dPos-like `offset` with the current angles' transform.
  void PlaceSpines(const double* offset, bool optimize);
};

// Draws a solved spine's polyline (root, then every joint) into the ghost window: red lines or bristles.
void DisplaySpine(const CSpine& spine, const double* origin, double scale, bool red);
// Draws a tip's polyline: blade segments for the knife kinds, bristles otherwise.
void DisplayInterpolatedSpine(const CInterpolatedSpine& spine, const double* origin, double scale);
