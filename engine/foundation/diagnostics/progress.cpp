/*
 * Keeps the progress globals and answers every report with "do not abort"; apart from wk_start
 * clearing the abort flag, no call here changes state.
 */
#include "engine/foundation/diagnostics/progress.h"

bool g_lastOperationWasAborted = false;
bool wk_suppress_progress = false;
bool block_abort = false;
float wk_offset = 0.0f;
float wk_stepfactor = 0.0f;

void wk_start(unsigned char* title) {
  g_lastOperationWasAborted = false;
  wk_start_heap(title, true);
}

void wk_start_heap(unsigned char* /*title*/, bool /*flag*/) {}

bool wk_fraction(float /*fraction*/, bool /*flag*/) { return false; }

// The half step keeps 0 from reporting exactly 0: 0 gives about 0.0000076, 32767 gives 32767.5 /
// 65535 = 0.5, and 65535 lands just above 1.
float wk_fraction_from_16bit(unsigned short value) {
  return static_cast<float>((static_cast<double>(value) + 0.5) / 65535.0);
}

bool wk_fraction(unsigned short value, bool flag) { return wk_fraction(wk_fraction_from_16bit(value), flag); }

void wk_done() {}

unsigned int* preview_write_start() { return nullptr; }

short preview_write_next_scan(unsigned int* /*row*/, short /*width*/) { return 0; }

void preview_write_end(unsigned int* /*row*/, short /*width*/) {}
