#include "engine/foundation/databinding/data_source_registry.h"

#include <utility>

#include "engine/foundation/databinding/automatic_data_sources.h"
#include "engine/foundation/databinding/static_sources.h"

namespace Ombrix::Tinvolo::DataBinding {

DataSourceRegistry* DataSourceRegistry::instance() {
  // Made at the first registration, usually during static initialisation; never destroyed.
  static DataSourceRegistry* const mpInstance = new DataSourceRegistry();
  return mpInstance;
}

void DataSourceRegistry::add(INamedDataSource* source) {
  if (!source) return;
  const std::string name = source->getName();
  if (!name.empty()) sources[name] = source;
  if (initialized) source->initialize();
}

void DataSourceRegistry::remove(INamedDataSource* source) {
  if (!source) return;
  const std::string& name = source->getName();
  if (name.empty()) return;
  // A later source registered under the same name keeps its entry when an earlier one ends.
  const auto it = sources.find(name);
  if (it != sources.end() && it->second == source) sources.erase(it);
}

IDataSource* DataSourceRegistry::find(const std::string& name) {
  const auto it = sources.find(name);
  if (it != sources.end()) return it->second;
  return AutomaticDataSources::instance()->create(name);
}

void DataSourceRegistry::initialize() {
  // Every program that uses the registry has the static sources in it.
  LinkStaticDataSources();
  // Initialising a source may make listeners add or end sources: walk a copy, and skip entries
  // that no longer hold the same source.
  const std::vector<std::pair<std::string, INamedDataSource*>> entries(sources.begin(), sources.end());
  for (const auto& [name, source] : entries) {
    const auto it = sources.find(name);
    if (it != sources.end() && it->second == source && source) source->initialize();
  }
  initialized = true;
}

void GeneralInitializer::Add(const GeneralInitializer* initializer) { getList().push_back(initializer); }

std::vector<const GeneralInitializer*>& GeneralInitializer::getList() {
  static auto* const mgListOfInitializers = new std::vector<const GeneralInitializer*>();
  return *mgListOfInitializers;
}

}  // namespace Ombrix::Tinvolo::DataBinding
