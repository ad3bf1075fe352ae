// Content objects never validate on this platform, so the user preferences are never written back.
#include "engine/foundation/services/contents_manager.h"

bool TinvoloContents::Validate() { return false; }
