// What the engine asks of its host: resource files of the application bundle, the product's names, monitor
// geometry, a locale with a fixed decimal point and application defaults.
//
// The bundle is the application path given to the engine (platform/core/bundle.h). Resource names are
// looked up by their first path component; a name such as "Brushes/Default/x.xml" resolves the bundle
// resource "Brushes" and appends "/Default/x.xml". A name whose rest is absolute or holds a ".."
// component is refused, so no lookup leaves the bundle.
#pragma once

#include "engine/foundation/services/locale_helper.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"

#include <locale>
#include <string>

namespace Ombrix::Tinvolo::Utility {
// The engine's 32-bit rectangle, as the host adjusts it for scroll bars.
using Rect = ::TKdRect;
}  // namespace Ombrix::Tinvolo::Utility

namespace Ombrix::Tinvolo::Framework {

class IAppServices {
 public:
  virtual ~IAppServices() = default;

  // Finds a resource file of the application bundle: true and its full path, or false with path unchanged.
  virtual bool getLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path) = 0;
  virtual std::wstring getShortProductName() const = 0;
  virtual std::wstring getSimpleProductName() const = 0;
  virtual std::wstring getFullProductName() const = 0;
  virtual std::wstring getCopyrightYear() const = 0;
  virtual float getDPI(int monitor) = 0;
  virtual float getBaseUnit() const = 0;
  virtual ::Rect& getMainMonitorRect(bool stored) = 0;
  virtual void adjustRectForScrollBars(Utility::Rect& r) const = 0;
  // A copy of the global locale whose wide numeric punctuation uses decimal_point.
  virtual std::locale getLocale(wchar_t decimal_point) = 0;
  virtual void addLogLine(std::wstring const& line) = 0;
  // The first word of the application default stored under key, or an empty string.
  virtual std::string getApplicationDefaultsValueForKey(std::string const& key) = 0;
};

class AppServices : public IAppServices {
 public:
  bool getLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path) override;
  std::wstring getShortProductName() const override;   // "Lumavista"
  std::wstring getSimpleProductName() const override;  // "Lumavista Show"
  std::wstring getFullProductName() const override;    // "Lumavista Show 0.1"
  std::wstring getCopyrightYear() const override;      // "2026"
  float getDPI(int monitor) override;
  float getBaseUnit() const override;
  ::Rect& getMainMonitorRect(bool stored) override;
  // Nothing to adjust: there are no scroll bars.
  void adjustRectForScrollBars(Utility::Rect& r) const override;
  std::locale getLocale(wchar_t decimal_point) override;
  // No log of its own: the line is dropped.
  void addLogLine(std::wstring const& line) override;
  std::string getApplicationDefaultsValueForKey(std::string const& key) override;
};

}  // namespace Ombrix::Tinvolo::Framework

// The application-services singleton, made on first use.
Ombrix::Tinvolo::Framework::IAppServices* _AppServices();

// The bundle the engine reads its resources from (the main bundle): its folder.
struct KdBundle {
  std::string path;
};
KdBundle KdGetMainBundle();

// Finds a resource of the main bundle. The name is split at its first "/": the head names a resource of the
// bundle (a file or folder at its top level, or a localized copy), and the rest, when not empty, is
// appended to the head's path after a "/". True with the path when the head is found; false with the path
// unchanged when it is not, or when the rest is absolute or holds a ".." component.
bool getLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path);

// The direct lookup inside the preferred localization's folder. It never builds a path: always false.
bool getLocalizedResourceDirectly(KdBundle const& bundle, TKdStringUTF8 name, TKdStringUTF8& path);

// The bundle's preferred localization: true and its name, or false when the bundle has no localizations.
bool getPreferredLocalization(KdBundle const& bundle, TKdStringUTF8& localization);

// Finds a resource of the main bundle by the same rules as getLocalizedResource, but only at the top level
// of the bundle (localized copies are not considered). When nothing is found, path gets
// EnsureDirEndsWithSeparator and the answer is false.
bool getNonLocalizedResource(TKdStringUTF8 const& name, TKdStringUTF8& path);

// A Pascal string (system encoding) as a wide string.
std::wstring p2wstring(unsigned char const* p);
