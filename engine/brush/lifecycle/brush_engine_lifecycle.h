// The per-dab work buffers of the pen builder, the raster interface the brush engine works with, the
// subtractive-brush test and the character classes of the brush expression parser.
#pragma once

#include "engine/foundation/types.h"

class IRIP;

// The raster interface the engine works with; set by BrushEngine_brush_init
// (engine/autopaint/startup/brush_engine_startup.h).
extern IRIP* rip;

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

// Whether the current brush paints subtractively (the drawing buffer is chosen by it).
bool brush_is_subtractive();
// Called for every stroke played; does nothing and returns its argument.
unsigned char* set_stroke(unsigned char* stroke);

// Character classes of the brush expression parser, indexed by byte. Built by init_parsing.
extern UInt8* tokenset;
// Builds tokenset (allocated on first use, reused later); false when it cannot be allocated.
bool init_parsing();
