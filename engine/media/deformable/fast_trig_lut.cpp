/*
 * Samples cosine and sine over one turn when the program starts, so later angles need only a
 * lookup.
 */
#include "engine/media/deformable/fast_trig_lut.h"

CFastTrigLUT glbFastTrig;

CFastTrigLUT::CFastTrigLUT() : m_dFactor(10430.219195527356) { InitTRIGLUT(); }

void CFastTrigLUT::InitTRIGLUT() {
  for (int i = 0; i < kEntries; ++i) {
    const double a = (i * kTurn) / kEntries;
    m_dCos[i] = std::cos(a);
    m_dSin[i] = std::sin(a);
  }
}
