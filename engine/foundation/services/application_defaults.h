// Engine settings read from the bundle resource "ApplicationDefaults.xml": a root element of any name
// holding "default" elements with "key" and "value" attributes. Without the file every lookup gives its
// fallback.
#pragma once

#include "engine/foundation/strings/kd_string.h"

#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace Ombrix::Tinvolo {

class ApplicationDefaults {
 public:
  // The singleton; the first call loads "ApplicationDefaults.xml" from the bundle.
  static ApplicationDefaults* Instance();

  // Empty, then loads the bundle's "ApplicationDefaults.xml" when there is one.
  ApplicationDefaults();
  virtual ~ApplicationDefaults();

  // Adds the root's "default" children of the file at path to the map, a later one replacing an earlier
  // one with the same key. False when the file does not load as XML.
  bool LoadMap(TKdStringUTF8 const& path);

  // The singleton's value for key read as a T, or fallback.
  template <typename T>
  static T ValueForKey(std::string const& key, T fallback) {
    return Instance()->ValueForKey_Internal<T>(key, fallback);
  }
  // The singleton's value for key as one word (up to the first white space), or an empty string.
  static std::string ValueForKey(std::string const& key);

  // The stored text of key read as one T with the stream's formatted extraction (leading white space
  // skipped; a number reads the longest number at the start; a string reads one word). The fallback when
  // the key is absent or when no T can be read from the start of the text. Numbers are read with a full
  // stop as decimal point whatever the global locale.
  template <typename T>
  T ValueForKey_Internal(std::string const& key, T fallback) const {
    const auto it = mMap.find(key);
    if (it == mMap.end()) return fallback;
    std::istringstream in(it->second);
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value)) return fallback;
    return value;
  }

  // "max-brush-radius" as a float, 0.0 without it. A non-zero value is read once and kept for the life of
  // the process; while it is 0.0 every call looks again.
  static float& ValueForMaxBrushRadius();

 private:
  std::map<std::string, std::string> mMap;
  static float mMaxBrushRadius;
};

}  // namespace Ombrix::Tinvolo
