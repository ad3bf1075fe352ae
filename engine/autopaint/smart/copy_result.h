// Copying a processed rectangle back: from a work database into a picture, or into a preview stream.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class picture;

// Copies rectangle r of `source` row by row. With a null `preview` cursor each row goes into the
// picture's image database and, when `progress` is given, a running total of `step` per row (from 0) is
// reported through it; otherwise each row goes to the preview writer and the cursor advances by the pixels
// it consumed. With `frisket` the picture's own row is read first and its frisket-protected pixels are
// restored into the copied row (restore_frisket_mask). Nothing is copied when the two row buffers cannot
// be had or r is empty.
void CopyResult(picture_database source, picture* pic, UInt32*& preview, const Rect* r, bool frisket,
                void (*progress)(float), float step);
