// Reverting the current canvas to a blank document before an image is read into it.
#pragma once

#include "engine/foundation/types.h"

class picture;

// Empties the current canvas (always when its size changes, otherwise with `force`) and gives it a new
// image plane of height x width, modelled on the old one, when the size changes. The new plane is not
// cleared: the caller writes the content. Null without a current canvas, for a size outside 1 to 16382,
// and when the new plane cannot be made (fatal alert 73; the document is then emptied but keeps its
// old plane and size).
picture* revert_picture(SInt16 height, SInt16 width, bool force);
