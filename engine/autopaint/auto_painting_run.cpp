// The auto-painting run: the playback of generated strokes and the random-strokes controls. Until the run
// exists there is no playback to perform.
#include "engine/autopaint/auto_painting.h"

void do_auto_playback() {}

// Stand-in until the run exists: the painting ends at once, leaving the canvas as it was built.
void AutoPainting::play() {}

void AutoPainting::SetEnableRandomStrokes(bool) {}
