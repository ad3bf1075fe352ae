// The end-of-painting drop of media layers. The display shows the canvas only, so paint that lives in a
// watercolour or liquid-ink layer reaches the finished picture only when the layer is composited onto the
// canvas. When a painting ends, before its completed image is taken, every media layer at the top of the
// canvas's floater list is rendered from its planes, imprinted onto the canvas with its own compositing
// method, unlinked and disposed. Hidden layers (the clone-source copy among them) and every other layer are
// left as they are.
#pragma once

class canvas;

// Drops the media layers of c onto it; answers how many were dropped. Nothing for a null canvas.
int drop_media_layers(canvas* c);
