/*
 * Serves the engine's host-facing requests by forwarding them: resource paths go to the free
 * lookup functions, screen questions to the Monitors singleton, and settings to
 * ApplicationDefaults. A resource lookup splits the name at its first slash, refuses a remainder
 * that could climb out, asks the platform layer for the head and then glues the remainder on.
 * Localized and non-localized lookups share that path and differ by one flag and by what they do
 * to the output on failure. Product names are fixed literals.
 */
#include "engine/foundation/services/app_services.h"

#include "engine/foundation/services/application_defaults.h"
#include "engine/foundation/services/monitors.h"
#include "platform/core/bundle.h"

#include <optional>

namespace Ombrix::Tinvolo::Framework {

bool AppServices::getLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path) {
  // The leading :: selects the free function; without it the name would resolve to this member and
  // call itself forever.
  return ::getLocalizedResource(name, path);
}

std::wstring AppServices::getShortProductName() const { return L"Lumavista"; }
std::wstring AppServices::getSimpleProductName() const { return L"Lumavista Show"; }
std::wstring AppServices::getFullProductName() const { return L"Lumavista Show 0.1"; }
std::wstring AppServices::getCopyrightYear() const { return L"2026"; }

// A negative number wraps to a large unsigned one, which Monitors treats as an unknown monitor: it
// gets an empty record of width 0, and the estimate is 72.
float AppServices::getDPI(int monitor) { return Monitors::instance()->getDPI(static_cast<UInt32>(monitor)); }

float AppServices::getBaseUnit() const { return Monitors::instance()->getBaseUnit(); }

::Rect& AppServices::getMainMonitorRect(bool stored) { return Monitors::instance()->getMain(stored); }

void AppServices::adjustRectForScrollBars(Utility::Rect& /*r*/) const {}

std::locale AppServices::getLocale(wchar_t decimal_point) { return CLocaleHelper<wchar_t>::getLocale(decimal_point); }

void AppServices::addLogLine(std::wstring const& /*line*/) {}

std::string AppServices::getApplicationDefaultsValueForKey(std::string const& key) {
  return ApplicationDefaults::ValueForKey(key);
}

}  // namespace Ombrix::Tinvolo::Framework

Ombrix::Tinvolo::Framework::IAppServices* _AppServices() {
  // Allocated once and never deleted, so the pointer stays usable even while other static objects
  // are being destroyed.
  static Ombrix::Tinvolo::Framework::AppServices* const mpAppServices = new Ombrix::Tinvolo::Framework::AppServices;
  return mpAppServices;
}

KdBundle KdGetMainBundle() { return KdBundle{platform::MainBundlePath()}; }

namespace {

struct SplitName {
  std::string head;
  std::string rest;
};

// "Brushes/Default/x.xml" gives "Brushes" and "Default/x.xml". "Brushes/" and "Brushes" both give
// an empty rest, and a name starting with a slash gives an empty head.
SplitName Split(std::string const& name) {
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return {name, std::string()};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

// Whether a relative path stays below the folder it is appended to: not absolute, no ".." component.
bool StaysInside(std::string const& rest) {
  if (rest.empty()) return true;
  if (rest.front() == '/') return false;
  size_t start = 0;
  while (start <= rest.size()) {
    // Each pass isolates one component between slashes. A trailing slash leaves start equal to the
    // size, which compare still accepts as an empty component.
    const size_t slash = rest.find('/', start);
    const size_t end = slash == std::string::npos ? rest.size() : slash;
    // The whole component must equal "..", so "a/../b" is refused on the second pass while
    // "a/...": three dots, or "..b", passes.
    if (rest.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// The shared lookup: the head as a bundle resource (top level, then localized copies when localized),
// the rest appended.
bool FindResource(TKdStringUTF8 const& name, TKdStringUTF8& path, bool localized) {
  const KdBundle bundle = KdGetMainBundle();
  const SplitName parts = Split(name.GetUTF8());
  // Checked before anything is looked up or written, so a refused name leaves path as the caller
  // had it.
  if (!StaysInside(parts.rest)) return false;

  // Existence is decided for the head alone. The rest is appended unchecked, so a true answer does
  // not prove that the complete path exists.
  const std::optional<std::string> found = platform::BundleResourcePath(bundle.path, parts.head, localized);
  if (!found) return false;

  path.FromUTF8(found->c_str());
  // With an empty head path, the separator would come first and turn the relative rest into a path
  // from the root.
  if (!parts.rest.empty() && path.Length() != 0) {
    TKdStringUTF8 rest;
    rest.FromUTF8(parts.rest.c_str());
    path += TKdFile::GetSeparator();
    path += rest;
  }
  path.EnsureDirEndsWithSeparator();
  return true;
}

}  // namespace

bool getLocalizedResourceDirectly(KdBundle const& bundle, TKdStringUTF8 /*name*/, TKdStringUTF8& /*path*/) {
  // Finding the preferred localization is as far as this step goes; the lookup proper follows.
  TKdStringUTF8 localization;
  // The result is discarded; neither the localization nor its success changes the answer.
  getPreferredLocalization(bundle, localization);
  return false;
}

bool getPreferredLocalization(KdBundle const& bundle, TKdStringUTF8& localization) {
  const std::vector<std::string> available = platform::BundleLocalizations(bundle.path);
  if (available.empty()) return false;
  const std::vector<std::string> preferred = platform::PreferredLocalizations(available);
  // The first entry is the best match; an empty name counts as no localization, and localization
  // is then left untouched.
  if (preferred.empty() || preferred.front().empty()) return false;
  localization.FromUTF8(preferred.front().c_str());
  return true;
}

bool getLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path) {
  const KdBundle bundle = KdGetMainBundle();
  if (getLocalizedResourceDirectly(bundle, name, path)) return true;
  // Since the direct step answers false for every name, this call decides each localized lookup.
  return FindResource(name, path, true);
}

bool getNonLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path) {
  if (FindResource(name, path, false)) return true;
  // Unlike the localized lookup, a failure here still passes the caller's path through this call,
  // so path may differ afterwards.
  path.EnsureDirEndsWithSeparator();
  return false;
}

std::wstring p2wstring(unsigned char const* p) { return mb_to_w(p2string(p)); }
