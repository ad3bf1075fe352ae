/*
 * Carries value changes from four data sources to the brush and colour code. Each constructor
 * registers its listener, and the source then calls onSourceChanged with itself as the argument.
 * The handler casts that source to the value type it expects, reads the value, converts it and
 * calls a function pointer from gBoundListenerHooks. A source of another type or an unfilled hook
 * ends the handler without effect, so a change that arrives before the hooks are filled is
 * dropped, not queued.
 */
#include "engine/foundation/panels/bound_listeners.h"

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/toolbox/fixed_math.h"

using Ombrix::Tinvolo::DataBinding::IDataSource;
using Ombrix::Tinvolo::DataBinding::TypedDataSource;

constinit BoundListenerHooks gBoundListenerHooks{};

namespace {

// Null for a null source and for one whose value type is not exactly T, so an SInt32 listener
// ignores a UInt32 source.
template <class T>
const TypedDataSource<T>* AsTyped(const IDataSource* source) {
  return dynamic_cast<const TypedDataSource<T>*>(source);
}

}  // namespace

Absolutely_Random_ClassName_118::Absolutely_Random_ClassName_118(IDataSource* source) {
  // The notification may arrive before this constructor returns; that works because the class's
  // own onSourceChanged is already the one in force in the constructor body. With a null source
  // the listener stays unregistered.
  if (source) source->registerForChangeNotifications(this, true);
}
Absolutely_Random_ClassName_118::~Absolutely_Random_ClassName_118() = default;

void Absolutely_Random_ClassName_118::onSourceChanged(const IDataSource* source) {
  const auto* typed = AsTyped<SInt32>(source);
  if (!typed || !gBoundListenerHooks.setSubstitutionRadius) return;
  // Scales a 16.16 fixed-point result to float: a FixExp result of 131072 becomes a radius of 2.0.
  gBoundListenerHooks.setSubstitutionRadius(static_cast<float>(FixExp(typed->getValue())) * (1.0f / 65536.0f));
}

Absolutely_Random_ClassName_125::Absolutely_Random_ClassName_125(IDataSource* source) {
  if (source) source->registerForChangeNotifications(this, true);
}
Absolutely_Random_ClassName_125::~Absolutely_Random_ClassName_125() = default;

void Absolutely_Random_ClassName_125::onSourceChanged(const IDataSource* source) {
  const auto* typed = AsTyped<SInt32>(source);
  if (!typed || !gBoundListenerHooks.setSubstitutionOpacity) return;
  // The value is linear here, with no FixExp: 32768 becomes an opacity of 0.5.
  gBoundListenerHooks.setSubstitutionOpacity(static_cast<float>(typed->getValue()) * (1.0f / 65536.0f));
}

Absolutely_Random_ClassName_138::Absolutely_Random_ClassName_138(IDataSource* source) {
  if (source) source->registerForChangeNotifications(this, true);
}
Absolutely_Random_ClassName_138::~Absolutely_Random_ClassName_138() = default;

void Absolutely_Random_ClassName_138::onSourceChanged(const IDataSource* source) {
  const auto* typed = AsTyped<UInt32>(source);
  if (!typed || !gBoundListenerHooks.UpdateCurrentColor || !gBoundListenerHooks.hsv2rgb) return;
  const UInt32 hsv = typed->getValue();
  // The source's own HSV goes through unchanged and only the RGB is derived, so the stored colour
  // suffers no round trip.
  gBoundListenerHooks.UpdateCurrentColor(hsv, gBoundListenerHooks.hsv2rgb(hsv));
}

Absolutely_Random_ClassName_143::Absolutely_Random_ClassName_143(IDataSource* source) {
  if (source) source->registerForChangeNotifications(this, true);
}
Absolutely_Random_ClassName_143::~Absolutely_Random_ClassName_143() = default;

void Absolutely_Random_ClassName_143::onSourceChanged(const IDataSource* source) {
  const auto* typed = AsTyped<UInt32>(source);
  if (!typed || !gBoundListenerHooks.UpdateCurrentColor || !gBoundListenerHooks.rgb2hsv) return;
  const UInt32 rgb = typed->getValue();
  // The HSV argument comes first, so here the converted value leads and the source's RGB follows
  // untouched.
  gBoundListenerHooks.UpdateCurrentColor(gBoundListenerHooks.rgb2hsv(rgb), rgb);
}
