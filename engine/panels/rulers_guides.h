// Rulers and guides: their settings and guide lists are read from a document's resources and kept with
// the canvas; nothing draws them on this platform.
//
// Resource records (values copied as stored):
//   settings, 14 bytes: two ruler flag bytes, a 16-bit value at 2, 32-bit values at 4 and 8 (the ruler
//                       settings), two guide flag bytes at 12 and 13
//   guide, 12 bytes:    byte 0 (non-zero: first guide list, zero: second), 32-bit values at 2 and 6,
//                       a byte at 10, byte 11 unused
#pragma once

#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/types.h"

class canvas;
class TnvlEditArea;

inline constexpr SInt32 kRulerGuideSettingsBytes = 14;
inline constexpr SInt32 kGuideRecordBytes = 12;

// A guide in one of the canvas's guide lists.
struct guide_node {
  queue link;
  SInt32 first;
  SInt32 second;
  UInt8 flag;
};

// Copies the settings record at *cursor (of `length` bytes) into the canvas's ruler and guide settings;
// the cursor stays. False, with nothing copied, for a record shorter than 14 bytes or a missing canvas.
bool unpack_ruler_guide_prefs(canvas* c, const UInt8** cursor, SInt32 length);
// Reads the length / 12 whole guide records at *cursor into new guide nodes, each put at the front of
// its list, advancing the cursor past every record read. Stops when a node cannot be allocated. Answers
// the number of guides read.
SInt32 unpack_guides(canvas* c, const UInt8** cursor, SInt32 length);
// Empties both guide lists of the canvas, freeing each guide; nothing without a guide record.
void free_guides(canvas* c);

// Nothing is drawn.
void draw_rulers(TnvlEditArea* area);
void draw_guides(TnvlEditArea* area);
