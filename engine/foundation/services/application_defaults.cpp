/*
 * Keeps the key and value texts of one XML resource in a map and converts them to a type only when
 * asked. Construction of the singleton locates and loads the file through the resource lookup;
 * later reads go to the map alone.
 */
#include "engine/foundation/services/application_defaults.h"

#include "engine/foundation/services/app_services.h"
#include "engine/foundation/xml/xml_document.h"

namespace Ombrix::Tinvolo {

float ApplicationDefaults::mMaxBrushRadius = 0.0f;

ApplicationDefaults* ApplicationDefaults::Instance() {
  static ApplicationDefaults* const mpInstance = new ApplicationDefaults;
  return mpInstance;
}

ApplicationDefaults::ApplicationDefaults() {
  TKdStringUTF8 path;
  if (getLocalizedResource(TKdStringUTF8("ApplicationDefaults.xml"), path)) LoadMap(path);
}

ApplicationDefaults::~ApplicationDefaults() = default;

bool ApplicationDefaults::LoadMap(TKdStringUTF8 const& path) {
  Utility::XML::Document document;
  if (!document.load(path)) return false;
  Utility::XML::Node* root = document.getRoot();
  if (root == nullptr) return false;
  // nextOf receives only the element name, so the position is held by children itself; do not
  // start another search on it inside this loop.
  for (Utility::XML::Node* d = root->children.firstOf("default"); d != nullptr; d = root->children.nextOf("default"))
    mMap[d->attributes["key"]] = d->attributes["value"];
  return true;
}

std::string ApplicationDefaults::ValueForKey(std::string const& key) {
  return Instance()->ValueForKey_Internal<std::string>(key, std::string());
}

float& ApplicationDefaults::ValueForMaxBrushRadius() {
  // Zero doubles as "not read yet". Callers get a reference to the cache, so a non-zero value they
  // store replaces the setting, and storing 0.0 causes a fresh read.
  if (mMaxBrushRadius == 0.0f) mMaxBrushRadius = ValueForKey<float>("max-brush-radius", mMaxBrushRadius);
  return mMaxBrushRadius;
}

}  // namespace Ombrix::Tinvolo
