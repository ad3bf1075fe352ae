// Menu description files of the application bundle.
#pragma once

#include "engine/foundation/strings/kd_string.h"

namespace Ombrix::Tinvolo::Legacy::XmlMenu {

// The path of the named menu's description file.
TKdStringUTF8 getMenuFilePath(TKdStringUTF8 const& menuName);

}  // namespace Ombrix::Tinvolo::Legacy::XmlMenu
