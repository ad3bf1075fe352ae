// The brush engine's start and end as the engine's start-up and clean-up run them, and the host's
// colour-change notification: the calls that reach every floor the brush engine paints through (the brush
// classes, the pen methods, the deformable media, the host's stroke-point buffer).
#pragma once

#include "engine/foundation/types.h"

class IRIP;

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

// After the host changed the foreground colour: rebuilds the colorize table of pen types 16 and 34,
// hands the colour to the brush classes and sets up the current computed brush.
void brush_color_change();

// The current-colour update the two colour data sources drive (installed in the bound listeners' hooks): a different HSV value replaces both words
// of the current pair; then the brush state's current (foreground pair) or background colour is set from
// the pair's RGB word and checked for printability, and the colour squares, the brush engine and the
// global colour ramp follow.
void UpdateCurrentColor(UInt32 hsv, UInt32 rgb);
