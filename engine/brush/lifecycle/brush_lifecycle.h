// Brush engine start and end, and the questions the host asks about the current brush.
#pragma once

// Whether the current brush (`bdef`) paints in the subtractive colour model, so that a layer set to follow
// the brush switches to dye compositing. Never for image-hose strokes; a computed brush only when it is a
// rendered dab taking its colour from source 5; otherwise by pen type.
bool brush_is_subtractive();
