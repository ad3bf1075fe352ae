// The auto-painting run: `AutoPainting::play` (auto_painting.h) hands over to the playback below, which
// paints the canvas with smart strokes (every style the application selects) or with template strokes
// scattered at random places.
//
// The painting seed: by default every painting is seeded from the clock. A seed set here (the command-line
// painter's --seed, tests, benchmarks) is applied at the start of every painting instead: the jitter
// generator (`rnd`, `FixRand`) and the uniform generator (`urand`) both start from it, so that the first pen
// built and every stroke are the same on every run.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class canvas;
class picture;

// Every painting from now on starts from `seed`.
void set_painting_seed(SInt32 seed);
// Paintings are seeded from the clock again.
void clear_painting_seed();
bool painting_seed_is_set();
// Applied by play at its start when a seed is set: the dither-token table is rebuilt from the seed, then
// seed := the seed, random_going := true, and the uniform generator set from it. Nothing happens without a
// seed.
void apply_painting_seed();

// Without a current canvas nothing happens. Installs the brush's dab procedures, refuses a wet or
// liquid-ink brush under a mask selection (alerts 218 and 625), gives such a brush its media layer, picks
// the target and the area and runs auto_stroker; the changed rectangle is then invalidated on the canvas.
void inner_auto_playback(bool replay, SInt32 count);

// Plays the strokes of a run into `target` over `area`: `count` random replays, every smart-strokes pass,
// or random template strokes up to the budget (their progress is the share of the budget's strokes
// played, 1.0 after the last). Returns the strokes played (0 when stopped); `changed` is
// the area grown by the stroke margin and one pixel.
SInt32 auto_stroker(canvas* c, picture* target, Rect* area, Rect* changed, bool replay, SInt32 count);

// The number of random strokes a run with this budget plays: the loop stops after the stroke whose count
// (as a float) reaches the budget, so at least one. The random strokes' progress counts against it.
int random_strokes_in_budget(float budget);

// A random point of the area in 16.16: x from the first FixRand, y from the second.
void random_area_point(const Rect& area, SInt32* point);
