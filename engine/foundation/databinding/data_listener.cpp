#include <algorithm>

#include "engine/foundation/databinding/data_source_interfaces.h"

namespace Ombrix::Tinvolo::DataBinding {

IDataListener::~IDataListener() {
  // The bound source hears of the end through its own unregistration, so that a source that lives
  // only while it is listened to can go as well.
  if (boundSource && isHeldBy(boundSource)) boundSource->unregisterForChangeNotifications(this);
  // Then every source that still holds this listener, in either set, forgets it.
  while (!holders.empty()) {
    IDataSource* source = holders.back();
    holders.pop_back();
    source->dropListener(this);
  }
  boundSource = nullptr;
}

void IDataListener::enumDataSources(IDataSourceCollection* collection) {
  if (collection) collection->add(getDataSource());
}

bool IDataListener::isHeldBy(const IDataSource* source) const {
  return std::find(holders.begin(), holders.end(), source) != holders.end();
}

void IDataListener::noteHeldBy(IDataSource* source) {
  if (!isHeldBy(source)) holders.push_back(source);
}

void IDataListener::noteReleasedBy(IDataSource* source) {
  holders.erase(std::remove(holders.begin(), holders.end(), source), holders.end());
}

}  // namespace Ombrix::Tinvolo::DataBinding
