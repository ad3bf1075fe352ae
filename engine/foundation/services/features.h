// The compiled-in feature switches, and the table of image file types the engine can read.
#pragma once

#include "engine/foundation/types.h"

#include <set>
#include <string>

namespace Ombrix::Tinvolo {

class Feature {
 public:
  // Whether the named feature is on: an exact, case-sensitive match in the compiled-in set.
  static bool Enabled(std::string const& name);
  // The singleton, made (and its set filled) on first use.
  static Feature* Instance();

  virtual ~Feature();
  virtual bool Enabled_Internal(std::string const& name) const;

 protected:
  Feature();

 private:
  std::set<std::string> mFeatures;
};

struct StaticFeatures {
  // Inserts the names of the enabled features.
  static void Initialize(std::set<std::string>& features);
};

}  // namespace Ombrix::Tinvolo

// The readable image file types: the candidates whose "ft_" feature is on, in candidate order.
struct TypeList {
  TypeList();

  static constexpr int kCapacity = 20;

  OSType fileTypes[kCapacity];    // four-character codes, first character in the high byte
  SInt16 typeNumbers[kCapacity];  // the numbers the image readers dispatch on
  SInt16 count;
};
