// Start and end of the brush engine, the per-dab work buffers of the pen builder, the colour-change
// notification, the subtractive-brush test and the character classes of the brush expression parser.
#pragma once

#include "engine/foundation/types.h"

class IRIP;

// The raster interface the engine works with; set by BrushEngine_brush_init.
extern IRIP* rip;

// Engine side: stores `raster`, builds the bristle table and the speckle set (false when either cannot
// be allocated), creates the brush classes, resets the current definition to the engine defaults
// ("radius" 4.0, "dab-type" 0, "min-radius-fraction" 1.0, "radius-log" 1.01, "thinness" 1.0, the coded
// fields and flags 0, no variant name), installs the pen method, initialises the deformable-media
// weights and allocates the store contexts.
bool BrushEngine_brush_init(IRIP& raster);
// Engine side: releases the store contexts, nothing else.
void BrushEngine_brush_terminate();
// Host side: BrushEngine_brush_init on the raster interface, then the host's stroke-point buffer.
bool brush_init();
void brush_terminate();

// Per-dab work buffers (H = clone_buf_height, W = clone_buf_width, A = the area of wellbuf_rect).
extern UInt32* clone_buf2;      // H x W pixels
extern UInt32* wellbuf;         // A pixels
extern UInt32* wellbuf2;        // A pixels
extern UInt32* wellbuf_depth;   // A words
extern UInt32* wellbuf2_depth;  // A words
extern UInt8* grain_buf_1;      // (H + 2) x (W + 2) bytes
extern UInt8* grain_buf_2;      // H x W bytes
extern UInt32** clone_buffers;            // per thread: H x W pixels
extern UInt32** clone_composite_buffers;  // per thread: 4 x W + 2 pixels
extern UInt8** grain_buffers;             // per thread: W bytes

// Frees and allocates anew every work buffer for the current sizes. When any cannot be had it is out of
// memory: every buffer is released (none is left half-made), alert 11 goes to the host, the built
// definition is marked changed so the next build tries again, and the answer is false.
bool allocate_brush_buffers();

// After the host changed the foreground colour: rebuilds the colorize table of pen types 16 and 34,
// hands the colour to the brush classes and sets up the current computed brush.
void brush_color_change();
// Whether the current brush paints subtractively (the drawing buffer is chosen by it).
bool brush_is_subtractive();
// Called for every stroke played; does nothing and returns its argument.
unsigned char* set_stroke(unsigned char* stroke);

// Character classes of the brush expression parser, indexed by byte. Built by init_parsing.
extern UInt8* tokenset;
// Builds tokenset (allocated on first use, reused later); false when it cannot be allocated.
bool init_parsing();
