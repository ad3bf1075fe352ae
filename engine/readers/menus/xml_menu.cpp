#include "engine/readers/menus/xml_menu.h"

namespace Ombrix::Tinvolo::Legacy::XmlMenu {

// Menu files are not part of the bundle: the lookup finds nothing and leaves a lone path separator.
TKdStringUTF8 getMenuFilePath(TKdStringUTF8 const&) { return TKdStringUTF8("/"); }

}  // namespace Ombrix::Tinvolo::Legacy::XmlMenu
