// The brush-class factory: the brush objects of every brush type, made at engine start from the brush-type
// list (engine/brush/classes/brush_types.h), which names the class of each row.
#pragma once

// Makes the globals and the 22 brush objects, one per row of brush_types.h, each of its row's class.
// Refused (nothing made) while fBrushGlobals or fBrushes is set.
void CBrushInit();
// The clean-up's part: deletes the 22 objects, the table and the globals and clears fBrushes and
// fBrushGlobals, so that the next CBrushInit makes them anew.
void CBrushFree();
