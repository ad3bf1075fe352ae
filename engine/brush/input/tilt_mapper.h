// Tilt mapping: a stylus tilt fraction (0 upright, 1 flat) through an S-shaped curve whose transition
// lies between the current brush's "transition-start" and "transition-finish" (radians of tilt, 1.571
// being flat), read from a 91-entry table that is rebuilt when those two values change.
#pragma once

#include "engine/foundation/types.h"

class CTiltMapper {
 public:
  // Builds the table for the current brush.
  CTiltMapper();
  CTiltMapper(const CTiltMapper&) = delete;
  CTiltMapper& operator=(const CTiltMapper&) = delete;
  virtual ~CTiltMapper();

  // Rebuilds the table: entry i maps x = i / 90, x accumulated in steps of 1 / 90.
  void UpdateTiltLUT();
  // The curve at x for the current brush's transition values, which it records.
  double MapTiltToTransitionPoints(double x);
  // The table entry nearest t * 90 (t clamped to 0..1; NaN reads entry 0), rebuilding the table first
  // when either transition value moved by more than 0.00001. t itself when there is no table.
  double GetMappedTilt(double t);

  SInt32 count;
  double start;
  double finish;
  double* table;
};

extern CTiltMapper g_TiltMapper;

// GetMappedTilt of g_TiltMapper: host function slot 74.
double GetMappedTiltHelper(double t);
