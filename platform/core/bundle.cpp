/*
 * Locates the application's resource folder and looks up files in it, falling back to localized
 * copies. The main path is either set explicitly, under a mutex, or derived from the environment,
 * the running program's location and a build-time default. A resource lookup takes its bundle as
 * an argument and does not touch that shared path: it tries the top level, then lists the
 * localization folders, ranks them by the user's languages and returns the first hit. File system
 * errors count as absence and are not thrown.
 */
#include "platform/core/bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

std::mutex g_bundle_mutex;
std::string g_bundle_path;  // guarded by g_bundle_mutex

// The size check keeps the root folder: "/" stays "/", while "/opt/show//" becomes "/opt/show".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string DefaultBundlePath() {
  if (char const* env = std::getenv("TINVOLO_RESOURCES"); env != nullptr && env[0] != '\0') return env;
  if (std::string installed = InstalledBundlePath(ExecutableFolder()); !installed.empty()) return installed;
#ifdef TINVOLO_SOURCE_ROOT
  return std::string(TINVOLO_SOURCE_ROOT) + "/resources";
#else
  return "resources";
#endif
}

// The error-code overload keeps a path that cannot be examined from throwing; it counts as
// missing, so callers go on to their next candidate.
bool Exists(std::filesystem::path const& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// The user's preferred languages, most preferred first, each followed by its bare language code.
std::vector<std::string> UserLanguages() {
  std::vector<std::string> raw;
  if (char const* list = std::getenv("LANGUAGE"); list != nullptr) {
    std::string s = list;
    size_t start = 0;
    // An empty entry, as in "de::fr", fails the end > start test and is skipped. The loop ends at
    // the entry with no colon after it.
    while (start <= s.size()) {
      const size_t colon = s.find(':', start);
      const size_t end = colon == std::string::npos ? s.size() : colon;
      if (end > start) raw.push_back(s.substr(start, end - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  // Only the first of these that is set and not empty counts, and it ranks after the LANGUAGE
  // entries: LANGUAGE "fr_CA:de" with LANG "en_US.UTF-8" yields fr_CA, fr, de, en_US, en.
  for (char const* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (char const* v = std::getenv(var); v != nullptr && v[0] != '\0') {
      raw.push_back(v);
      break;
    }
  }
  std::vector<std::string> out;
  auto add = [&out](std::string const& s) {
    // C and POSIX name no language. The codeset is already cut off here, so "C.UTF-8" is dropped
    // too.
    if (!s.empty() && s != "C" && s != "POSIX" && std::find(out.begin(), out.end(), s) == out.end())
      out.push_back(s);
  };
  for (std::string s : raw) {
    s = s.substr(0, s.find_first_of(".@"));  // drop the codeset and modifier
    add(s);
    add(s.substr(0, s.find_first_of("_-")));
  }
  return out;
}

}  // namespace

void SetMainBundlePath(std::string const& path) {
  std::lock_guard<std::mutex> lock(g_bundle_mutex);
  g_bundle_path = WithoutTrailingSeparators(path);
}

std::string MainBundlePath() {
  {
    std::lock_guard<std::mutex> lock(g_bundle_mutex);
    if (!g_bundle_path.empty()) return g_bundle_path;
  }
  // Runs with the mutex released, as it reads the environment and the file system. The result is
  // not stored, so a later call can give another folder.
  return WithoutTrailingSeparators(DefaultBundlePath());
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  return exe.empty() ? exe : std::filesystem::path(exe).parent_path().string();
}

std::string InstalledBundlePath(std::string const& program_folder) {
  if (program_folder.empty()) return {};
  const std::filesystem::path folder(program_folder);
  // The program's folder is a resolved path (ExecutableFolder), so ".." can be taken as text.
  for (const std::filesystem::path& candidate : {folder / "resources", folder / ".." / "share" / "lumavista-show"}) {
    const std::filesystem::path bundle = candidate.lexically_normal();
    if (Exists(bundle / "ApplicationDefaults.xml")) return bundle.string();
  }
  return {};
}

std::vector<std::string> BundleLocalizations(std::string const& bundle) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(bundle, ec);
  if (ec) return names;
  static constexpr std::string_view kSuffix = ".lproj";
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code dir_ec;
    if (!it->is_directory(dir_ec)) continue;
    const std::string file = it->path().filename().string();
    // A folder named just ".lproj" fails the size test, so no localization has an empty name.
    if (file.size() > kSuffix.size() && file.ends_with(kSuffix))
      names.push_back(file.substr(0, file.size() - kSuffix.size()));
  }
  // Directory order is unspecified; sorting makes the front() fallback in PreferredLocalizations
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PreferredLocalizations(std::vector<std::string> const& available) {
  std::vector<std::string> out;
  if (available.empty()) return out;
  auto has = [&available](std::string const& s) {
    return std::find(available.begin(), available.end(), s) != available.end();
  };
  for (std::string const& lang : UserLanguages())
    if (has(lang) && std::find(out.begin(), out.end(), lang) == out.end()) out.push_back(lang);
  if (out.empty()) out.push_back(has("en") ? std::string("en") : available.front());
  return out;
}

std::optional<std::string> BundleResourcePath(std::string const& bundle, std::string const& name,
                                              bool localized) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return std::nullopt;
  const std::filesystem::path root(bundle);
  if (const auto direct = root / name; Exists(direct)) return direct.string();
  if (!localized) return std::nullopt;
  for (std::string const& loc : PreferredLocalizations(BundleLocalizations(bundle))) {
    if (const auto localized = root / (loc + ".lproj") / name; Exists(localized)) return localized.string();
  }
  return std::nullopt;
}

}  // namespace platform
