// The weights of the deformable media.
#pragma once

// Initialises the deformable-media weights once the brush engine starts.
void InitDeformableMediaWeights();
