// Gradient ramps, weaves and the extents of text and frisket tools: desktop features without an
// implementation on this platform. Only update_global_ramp does something: it announces an edited ramp.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// The head of a gradient ramp record: a 32-bit word, then the 16-bit marker that is -1 while the ramp is
// the one being edited.
struct gradient_ramp {
  SInt32 header;
  SInt16 marker;
};

// The ramp being edited (a handle), null when none.
extern gradient_ramp** global_ramp;
extern bool ramp_changed;       // true at first
extern bool in_moveable_modal;  // passed on with the ramp updates

// With an edited ramp (marker -1): marks the ramp changed, refreshes its name and announces update ids
// 207, 140 and 138.
void update_global_ramp();
void update_grad_name();
// The brush engine's ramp-change test: no effect.
void test_update_ramp();
void ramp_scan(UInt32* pixels, SInt16 a, SInt16 b, SInt16 c);

// No weave: weave_start answers 0.
SInt16 weave_start(Rect* r);
void weave_get(SInt16 a, SInt16 b, SInt16 c, UInt32* row);
void weave_end();

void rectextents();
SInt16 frisketextents();
