/*
 * Puts an underpainting object into its neutral state and builds the single shared behaviour on
 * demand. The feature is consulted only on the call that creates the object, so switching it later
 * does not change the behaviour in use.
 */
#include "engine/autopaint/underpainting.h"

#include "engine/foundation/services/features.h"
#include "engine/foundation/services/update_dispatchers.h"

namespace {
constexpr SInt16 kUpdateUnderpaintingScheme = 422;
constexpr SInt16 kUpdateUnderpaintingCategory = 424;
}  // namespace

Underpainting::Underpainting() {
  InitUnderpaintingColorSchemes();
  Initialize();
}

// The rectangles, colour schemes, random generator and backup database keep their contents through
// a reset.
void Underpainting::Initialize() {
  backupHeld = false;
  style = UnderpaintStyle{};
  edgeType = kEdgeNone;
  edgeSize = 0.25;
  colorScheme = 0;
  appliedStyle = UnderpaintStyle{};
  hasFloater = false;
  matchMaskFlag = false;
  frisketActive = false;
  partialBackup = true;
  target = nullptr;
  update_short_dispatcher(kUpdateUnderpaintingScheme, 0, false);
  enable_disable_objects_in_updt_cat(false, kUpdateUnderpaintingCategory, false);
}

UnderpaintingBehavior* UnderpaintingBehavior::sInstance = nullptr;

UnderpaintingBehavior* UnderpaintingBehavior::instance() {
  if (sInstance == nullptr) {
    if (Ombrix::Tinvolo::Feature::Enabled("AutoPaintingPresets"))
      sInstance = new UnderpaintingCloneBehavior();
    else
      sInstance = new UnderpaintingDefaultBehavior();
  }
  return sInstance;
}
