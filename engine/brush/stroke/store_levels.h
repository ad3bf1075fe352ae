// Dab output and store levels: the layer between one dab chosen by the stroke driver and the store
// procedures. It turns a 16.16 dab position into a sub-pixel pen and a whole-pixel placement, repeats the
// placement for every copy of a pattern picture, clips the pen to the picture, records the position in the
// brush state, calls the colour and depth store procedures and reports each damaged rectangle to the host.
// It also installs the brush's position and colour modifiers and drives the deformable bitmap brush.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct aa_pen;
struct pen_header;
struct BrushSavePnt;
class picture;

// log2 of a pen's phases per axis, indexed by the phase count (1, 2, 4 or 8; other entries 0).
extern const SInt16 aa_edge_shift[9];

// Installs the modifiers of the current brush: `locmodifyproc` = jitter_location when "jitter" > 0; the
// colour procedure of "color-variability-type", kept in `standard_colormodifyproc`; when that procedure is
// not active, gradation_color when the "graduation-animator" is not None, else none.
void set_standard_store_level_procs();

// floor(x + 0.5).
SInt32 longtrueround(double x);

// The sub-pixel pen for the 16.16 position (x, y) among the pen's n x n phase pens: X = round(x * n),
// Y = round(y * n); `at` = (Y >> log2 n, X >> log2 n) (toward minus infinity); `pens` the address of the
// pen list's entry (Y & (n - 1)) * n + (X & (n - 1)), which is also the answer. The entries are handles.
SInt16 aa_brush_coerce(SInt32* position, aa_pen* pen, Point* at, Handle** pens);

// Stores one dab at `at` and at every copy of it on a pattern picture; each stored rectangle goes to the
// host's output_point_update with `flag`.
void store_with_wrap(Handle* pens, SInt32* position, Point at, SInt16 flag);
// The per-copy procedure of store_with_wrap (`context` is its store context); whether anything was stored.
bool sww_proc(picture* target, Point at, SInt32* position, void* context);
// Stores one dab at one place: the pen's rectangle at `at`, clipped to the picture, into `rect`; the
// position into the brush state's dab_position; then the colour store and the depth store as the brush
// and picture call for them, colour first. False, storing nothing, when the pen misses the picture.
bool normal_store(Handle* pens, Point at, SInt32* position, picture* target, Rect* rect);
// The per-copy procedure of image-hose nozzles (`ih` is the dab's ih_data).
void ihs_proc(picture* target, SInt32* position, void* ih);

// The deformable bitmap brush: used when no point hook is set, the brush is not computed and the
// definition asks for a deformable brush; the object lives from the first point to the draw end.
bool UseDeformableBitmapBrush();
void InitializeDeformableBitmapBrush(BrushSavePnt* point);
void UpdateDeformableBitmapBrush(BrushSavePnt* point);
void TerminateDeformableBitmapBrush();
