#include "engine/media/deformable/deformable_weights.h"

// The weights grid comes with the deformable media; until then there is nothing to initialise.
void InitDeformableMediaWeights() {}
