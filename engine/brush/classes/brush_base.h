// The base of the computed brushes (definition dab types 5 to 26), the state they share and the factory
// that makes one brush object per brush type at engine start.
//
// The stroke driver calls the current brush object through this interface: SetUpStroke and PaintVector
// at the first point, PaintVector at later points, EndStroke and Update at the end. The brush-state code
// picks the current object from fBrushes by brush type and calls SetUp when the brush or colour changes.
#pragma once

#include "engine/brush/globals/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/types.h"

class picture;
class canvas;
class mask_entry;
class CRandom;
struct BrushTrackingState;
struct CBrushGlobals;

// A code 0..21 naming one brush object.
using CBrushType = SInt32;
inline constexpr int kBrushTypeCount = 22;

class CBrush {
 public:
  CBrush(CBrushType type, CBrushGlobals* globals);
  virtual ~CBrush() = default;

  // Prepare for the current definition and colour.
  virtual void SetUp() = 0;
  // Remember the stroke's picture, buffer and mask (null when none) and prepare the stroke.
  virtual void SetUpStroke(picture* pic, canvas* buffer, mask_entry* mask) = 0;
  // Paint from the previous state (null at the first point) to the current one.
  virtual void PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool unused,
                           bool modifier) = 0;
  // Finish the stroke and give its damaged rectangle.
  virtual void EndStroke(CRect& damage) = 0;
  virtual CPixel GetColor() = 0;
  virtual void SetColor(CPixel color) = 0;
  virtual void DoSetUp() {}
  virtual void ComputeBristles(BrushTrackingState*, BrushTrackingState*, bool) {}
  virtual void PaintFirstPoint(BrushTrackingState*, BrushTrackingState*) {}
  virtual void PaintNextPoint(BrushTrackingState*, BrushTrackingState*, bool, CRect&) {}

  // Reports a non-empty damage rectangle to the host (output_point_update with 1 and force) and marks
  // the canvas changed.
  void Update(CRect& damage, bool force);

  // Type predicates: 7, 12, 17; 1, 10, 15, 20; 9 to 12.
  bool IsBristleSpray() const { return type == 7 || type == 12 || type == 17; }
  bool IsFlat() const { return type == 1 || type == 10 || type == 15 || type == 20; }
  bool IsLiquidInkBristleBrush() const { return type >= 9 && type <= 12; }

  UInt8 type;
  CBrushGlobals* globals;
  picture* pic = nullptr;
  canvas* buffer = nullptr;
  mask_entry* mask = nullptr;
  SInt32 reserved = 0;
};

// The state the brush objects share (host global fBrushGlobals).
struct CBrushGlobals {
  CBrushGlobals() = default;
  CBrushGlobals(CBrushGlobals const&) = delete;
  CBrushGlobals& operator=(CBrushGlobals const&) = delete;
  // Deletes the random generator.
  ~CBrushGlobals();
  // First byte 1, the long 0, a new random generator, no current brush, colour 0.
  void Init();

  UInt8 initialized = 0;
  SInt32 reserved_long = 0;
  CPixel color;  // the foreground colour, set on every colour change
  UInt32 reserved_word = 0;
  CRandom* random = nullptr;
  CBrush* current_brush = nullptr;  // null until a computed brush is chosen
};

// Makes the globals and the 22 brush objects, by code: 0, 1, 9, 10, 14, 15 bristle; 2, 3, 8, 13, 18
// spatter; 4 airbrush; 5 rendered; 6, 11, 16 knife; 7, 12, 17 spray; 19, 20 bristle blend; 21 digital
// oil. Refused (nothing made) while fBrushGlobals or fBrushes is set.
void CBrushInit();
// The clean-up's part: deletes the 22 objects, the table and the globals and clears fBrushes and
// fBrushGlobals, so that the next CBrushInit makes them anew.
void CBrushFree();
