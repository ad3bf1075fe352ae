// Progress hooks of long engine operations, and the row-by-row preview writer. Nothing is shown on this
// platform: the hooks keep their globals and return at once; the application follows a painting's
// progress through its own update callback.
#pragma once

#include "engine/foundation/types.h"

// Cleared by wk_start; nothing sets it.
extern bool g_lastOperationWasAborted;
// Set while the engine starts up; the underpainting clears it around its own progress reports.
extern bool wk_suppress_progress;
// Raised by a caller around a progress report that must not abort its operation; nothing aborts on this
// platform, so the flag only records the request.
extern bool block_abort;
// Running fraction of a phase reported in steps, and the amount a stepping caller adds per step.
extern float wk_offset;
extern float wk_stepfactor;

// Opens a progress phase titled by a Pascal string: clears g_lastOperationWasAborted, then
// wk_start_heap (title, true).
void wk_start(unsigned char* title);
void wk_start_heap(unsigned char* title, bool flag);
// Reports the fraction done (0 to 1); true asks the caller to abort. Always false here.
bool wk_fraction(float fraction, bool flag);
// The 16-bit form: reports (value + 0.5) / 65535, computed in double and narrowed to float.
bool wk_fraction(unsigned short value, bool flag);
// Closes the phase.
void wk_done();

// The fraction the 16-bit wk_fraction reports for value.
float wk_fraction_from_16bit(unsigned short value);

// Preview written row by row: no preview here, so there is no row buffer (null) and rows advance by 0.
unsigned int* preview_write_start();
short preview_write_next_scan(unsigned int* row, short width);
void preview_write_end(unsigned int* row, short width);
