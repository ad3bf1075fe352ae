// The application bundle: the folder that holds the application's resource files.
//
// The engine is given an application path (the resources/ tree, installed or in the source tree); the
// bundle is that folder. A resource is a file or folder directly inside it, or inside one of its
// localization folders "<language>.lproj"; a resource at the top level wins over a localized copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Makes path the main bundle (for example when the engine is handed its application path). An empty
// path goes back to the default below.
void SetMainBundlePath(std::string const& path);

// The main bundle's folder: the path last set; otherwise the environment variable TINVOLO_RESOURCES
// when it is set and not empty; otherwise the installed bundle beside the running program
// (InstalledBundlePath of ExecutableFolder); otherwise the resources/ folder of the source tree.
// No trailing "/".
std::string MainBundlePath();

// The running program's file, found through /proc/self/exe (so a program started through a link or by
// a bare name on the PATH is found where it really is). Empty when it cannot be read.
std::string ExecutablePath();
// The folder that holds the running program; empty when ExecutablePath is.
std::string ExecutableFolder();

// The bundle installed with a program in `program_folder`: "<program_folder>/resources" (the program
// beside its resources) or "<program_folder>/../share/lumavista-show" (the program in <prefix>/bin), the
// first that holds "ApplicationDefaults.xml". Empty when neither does.
std::string InstalledBundlePath(std::string const& program_folder);

// The localizations a bundle holds: the names of its "<name>.lproj" folders without the suffix,
// sorted. Empty when there are none or the bundle cannot be read.
std::vector<std::string> BundleLocalizations(std::string const& bundle);

// The localizations of `available` that the user prefers, best first. The user's languages come from
// LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES and LANG; "de_DE.UTF-8" asks for "de_DE"
// and then "de". When none of them is available, "en" (the development language) is chosen when
// present, else the first available one. Empty only when `available` is empty.
std::vector<std::string> PreferredLocalizations(std::vector<std::string> const& available);

// The full path of the resource `name` of a bundle: "<bundle>/<name>" when that exists, else, when
// localized, "<bundle>/<loc>.lproj/<name>" for the first preferred localization that holds it. A name
// that is empty, ".", "..", or holds a "/" or a zero byte names no resource (the lookup never leaves the
// bundle).
std::optional<std::string> BundleResourcePath(std::string const& bundle, std::string const& name,
                                              bool localized = true);

}  // namespace platform
