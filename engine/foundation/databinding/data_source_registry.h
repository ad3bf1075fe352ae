// The process-wide registry of named data sources, and the list of self-registering start-up objects.
//
// Named sources register themselves when they are constructed, many of them during static
// initialisation, so the registry is created on first use and never destroyed: registration works
// whatever the order in which source files are initialised, and sources finalised at program exit
// still find it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source_interfaces.h"

namespace Ombrix::Tinvolo::DataBinding {

class DataSourceRegistry {
 public:
  static DataSourceRegistry* instance();

  // Stores the source under its name (an unnamed source is not stored), replacing any other source
  // under that name; once the registry is initialised, the source is initialised at once.
  void add(INamedDataSource* source);
  // Drops the entry under the source's name when that entry holds this very source.
  void remove(INamedDataSource* source);
  // The source under the name; otherwise an automatic source made from the name, or null.
  IDataSource* find(const std::string& name);
  // Initialises every registered source in byte order of their names; runs at each engine start-up.
  void initialize();

  bool isInitialized() const { return initialized; }

 private:
  DataSourceRegistry() = default;

  std::map<std::string, INamedDataSource*> sources;
  bool initialized = false;
};

// A start-up object that adds itself to the process-wide list. Nothing walks the list at engine
// start-up, so OnInitialize does not run there.
class GeneralInitializer {
 public:
  virtual ~GeneralInitializer() = default;
  virtual void OnInitialize() const = 0;

  static void Add(const GeneralInitializer* initializer);
  static std::vector<const GeneralInitializer*>& getList();
};

}  // namespace Ombrix::Tinvolo::DataBinding
