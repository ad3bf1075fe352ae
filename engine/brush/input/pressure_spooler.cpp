#include "engine/brush/input/pressure_spooler.h"

#include <algorithm>
#include <new>

#include "engine/foundation/toolbox/fixed_math.h"

TKdTablet* tablet = nullptr;
Fixed pscale = kFixedOne;
Fixed ppower = 2 * kFixedOne;

CSpooler* CSpooler::mpInstance = nullptr;

CSpooler* CSpooler::getInstance() {
  if (mpInstance == nullptr) mpInstance = new CSpooler();
  return mpInstance;
}

void CSpooler::tableCalc(bool force, SInt32 scale, SInt32 power) {
  if (tablet == nullptr) return;
  const SInt16 n = static_cast<SInt16>(tablet->GetPressureLevels() - 1);
  if (n == levels && !force) return;
  if (n != levels) {
    delete[] table;
    // One entry per level 0..n, at least two: the table is written for n + 1 levels below.
    const int entries = std::max(n + 1, 2);
    table = new (std::nothrow) Fixed[entries];
  }
  levels = n;
  if (table == nullptr) return;
  if (n < 2) {
    table[0] = kFixedOne;
    table[1] = kFixedOne;
    return;
  }
  for (SInt16 i = 0; i <= n; ++i) {
    double v = static_cast<double>(FixRatio(i, n)) / scale * 65536.0;
    // At most 1.0; a zero scale (infinite or undefined ratio) reads as 1.0.
    if (!(v <= 65536.0)) v = 65536.0;
    if (v < -2147483648.0) v = -2147483648.0;
    table[i] = FixedPower(static_cast<Fixed>(v), power);
  }
}

void CSpooler::init() { tableCalc(true, pscale, ppower); }
