// Resource files are never opened on this platform: their reference number stays as it is.
#include "engine/foundation/services/contents_manager.h"

void ResourceFile::SetFRefNum(SInt16 refNum, bool flag) {
  (void)refNum;
  (void)flag;
}
