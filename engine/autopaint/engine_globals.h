// Engine state the auto-painting and the engine interface keep for the picture layer: what the current
// stroke paints on, the name of the picture being painted, the application's window, the painting's
// progress counters and the display switches.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"

class canvas;
class mask_entry;

// The canvas the current stroke belongs to, and the mask entry that limits its painting (type 4: a layer
// mask is being painted), or null.
extern canvas* main_drawing_buffer;
extern mask_entry* main_drawing_mask;

// Forgets the picture being painted: the drawing picture, its canvas and its mask.
void clear_drawing_buffer();

// The file name of the picture being painted.
extern TKdStringUTF8 dozov_InputFileName;

// The application's window rectangle, as the engine interface was given it.
extern TKdRect dozov_gAppWindowLocalRect;
// (left, top, right, bottom) to (top, left, bottom, right), each value truncated to 16 bits.
Rect dozovTKdRect2Rect(TKdRect r);

// Set around the final whole-view redraw: the display keeps its image for the finished painting instead
// of showing it.
extern int dozov_DontUpdateApplication;

// Progress counters of the automatic stroke generator: totals of passes, loops per pass and seeds per loop,
// and the current pass, loop and seed (from 0).
extern int gnPasses;
extern int gnLoops;
extern int gnSeeds;
extern int gnPass;
extern int gnLoop;
extern int gnSeed;

// Set when the brush caution icon should be shown.
extern bool show_brush_caution;
// Clears the caution flag and, when it was set, announces update 21.
void display_brush_caution_icon();
