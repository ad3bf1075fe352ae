// The underpainting effect itself: colour match, brightness and contrast and the edge, with the backup that
// lets a run start again or be undone. Until the effect exists no backup is ever taken, so there is nothing
// to commit and the clone behaviour's operations have nothing to run.
#include "engine/autopaint/underpainting.h"

void Underpainting::ApplyEffect() {}

void UnderpaintingCloneBehavior::ApplyUnderpainting() {}
void UnderpaintingCloneBehavior::DoUnderpainting() {}
void UnderpaintingCloneBehavior::DoEffectIfStyleChanged() {}
