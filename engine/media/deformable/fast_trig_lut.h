// Table cosine and sine for the deformable media: 65,535 entries over one turn, no interpolation.
//
// The turn is 6.28318530717959 (four units in the last place above the double nearest to 2 pi); the
// table, its wrap and its scale all use that constant. Any finite angle is reduced into [0, turn) with
// fmod; an angle that is not finite reads entry 0 (cos 1, sin 0).
#pragma once

#include <cmath>

class CFastTrigLUT {
 public:
  static constexpr int kEntries = 65535;
  static constexpr double kTurn = 6.28318530717959;

  // Sets m_dFactor and fills both tables.
  CFastTrigLUT();
  // m_dCos[i] = cos(i * turn / 65535), m_dSin[i] = sin of the same, by the library functions.
  void InitTRIGLUT();

  double cosLUT(double a) const { return m_dCos[Index(a)]; }
  double sinLUT(double a) const { return m_dSin[Index(a)]; }
  // The entry an angle reads: trunc(reduced angle * m_dFactor), within 0..65534.
  int Index(double a) const {
    if (!std::isfinite(a)) return 0;
    if (a >= kTurn || a < 0.0) {
      a = std::fmod(a, kTurn);
      if (a < 0.0) a += kTurn;
    }
    const int i = static_cast<int>(a * m_dFactor);
    // A tiny negative angle plus the turn rounds to the turn itself.
    return i < kEntries ? i : kEntries - 1;
  }

  double m_dFactor;  // 65535 / turn
  double m_dCos[kEntries];
  double m_dSin[kEntries];
};

// Built by static initialisation; lives as long as the program.
extern CFastTrigLUT glbFastTrig;
