/*
 * Holds the floater opacity and calls opacity_floating_respond_proc when it changes, except for
 * notifications that arrive while operator= has the guard raised around its own write.
 */
#include "engine/picture/compositing/floater_opacity.h"

#include "engine/picture/model/floater_list.h"

FloaterOpacity floater_opacity;

FloaterOpacity::FloaterOpacity() : value("layer-opacity", 0xFFFF, false) {
  value.registerForChangeNotifications(this, false);
}

FloaterOpacity::~FloaterOpacity() = default;

FloaterOpacity& FloaterOpacity::operator=(const SInt32& v) {
  guard = 1;
  value = v;
  guard = 0;
  return *this;
}

void FloaterOpacity::onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource*) {
  if (!guard) opacity_floating_respond_proc();
}
