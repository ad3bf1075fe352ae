/*
 * Builds the installation's settings from a text file and then from environment variables, which
 * win because they are applied last. One macro table expands into compile-time variable names and
 * a row per setting with a pointer to its member; parsing, overriding and the template all go
 * through those rows. LoadConfiguration ties them together: it parses the file or writes a fresh
 * template, and a FileError on the way is logged instead of passed on, so the caller still gets a
 * Configuration.
 */
#include "platform/services/configuration.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/services/small_stores.h"

namespace platform {
namespace {

// The skipped lines of a configuration file named one by one; the rest are counted in one line.
constexpr size_t kSkippedLinesShown = 5;

// The variable's name spelled out at compile time: "facebook.api_url" -> "LUMAVISTA_FACEBOOK_API_URL".
template <size_t N>
struct EnvName {
  // N counts the key's terminating zero, so N + 10 holds the ten-character prefix, the N - 1 key
  // characters and a final zero. For "report.host" N is 12: the view has 21 characters and the
  // array 22.
  std::array<char, N + 10> text{};
  constexpr explicit EnvName(const char (&key)[N]) {
    constexpr char kPrefix[] = "LUMAVISTA_";
    size_t at = 0;
    for (size_t i = 0; i < 10; ++i) text[at++] = kPrefix[i];
    for (size_t i = 0; i + 1 < N; ++i) {
      const char c = key[i];
      text[at++] = c == '.' ? '_' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    text[at] = '\0';
  }
  constexpr std::string_view view() const { return std::string_view(text.data(), N + 9); }
};

// One named constant per setting, because the views in kSettings point into these arrays and need
// them to last as long as the table.
#define LUMAVISTA_SETTING_ENV(member, key, secret) constexpr EnvName kEnv_##member{key};
LUMAVISTA_SETTINGS(LUMAVISTA_SETTING_ENV)
#undef LUMAVISTA_SETTING_ENV

constexpr SettingInfo kSettings[] = {
#define LUMAVISTA_SETTING_ROW(member, key, secret) {key, kEnv_##member.view(), secret, &Configuration::member},
    LUMAVISTA_SETTINGS(LUMAVISTA_SETTING_ROW)
#undef LUMAVISTA_SETTING_ROW
};

// The casts keep isspace defined for bytes of 0x80 and above, which are negative where char is
// signed.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

const SettingInfo* FindSetting(std::string_view key) {
  for (const SettingInfo& info : kSettings)
    if (info.key == key) return &info;
  return nullptr;
}

// The file can hold the Facebook key and secret: one warning when others than its owner may read or
// change it. It is used all the same.
void WarnIfNotPrivate(const std::filesystem::path& path) {
  struct stat info {};
  // A failed stat gives no warning. The mask 077 keeps the group and other bits: 0640 leaves 040
  // and warns, 0600 leaves 0 and does not.
  if (::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return;
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  LogLine("warning: the configuration file " + path.string() + " has mode " + mode +
          ", so others can read it and it may hold the Facebook key and secret; it should have mode 0600 (chmod 600 " +
          path.string() + ")");
}

}  // namespace

bool Configuration::AllowsPlainHttp() const { return TextToBool(allow_plain_http); }

std::span<const SettingInfo> ConfigurationSettings() { return kSettings; }

Configuration ParseConfiguration(std::string_view text, std::string_view source) {
  Configuration configuration;
  // A file of many bad lines says a few of them, then how many more there were.
  LogQuota skips(kSkippedLinesShown);
  size_t line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline has end == npos: substr took the rest, and removing all of the
    // text here ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    // Trimming also drops the '\r' of a CRLF line ending.
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line, so "report.host = a=b" gives the value "a=b".
    const size_t equals = line.find('=');
    const auto where = [&] { return std::string(source) + " line " + std::to_string(line_number); };
    if (equals == std::string_view::npos) {
      if (skips.Take()) LogLine(where() + ": not \"key = value\"; skipped");
      continue;
    }
    const std::string_view key = Trimmed(line.substr(0, equals));
    const SettingInfo* info = FindSetting(key);
    if (info == nullptr) {
      if (!skips.Take()) continue;
      // The key is shown only when it looks like one: a line of other text could be a pasted secret.
      const bool plain = !key.empty() && key.size() <= 64 &&
                         key.find_first_not_of("abcdefghijklmnopqrstuvwxyz._") == std::string_view::npos;
      LogLine(where() + ": unknown setting" + (plain ? " \"" + std::string(key) + "\"" : std::string()) + "; skipped");
      continue;
    }
    // A key given twice keeps its last value, and "key =" stores an empty string.
    configuration.*(info->member) = std::string(Trimmed(line.substr(equals + 1)));
  }
  if (skips.Left() > 0) {
    const char* lines = skips.Left() == 1 ? " more line" : " more lines";
    LogLine(std::string(source) + ": " + std::to_string(skips.Left()) + lines +
            " skipped (not \"key = value\", or an unknown setting)");
  }
  return configuration;
}

void ApplyConfigurationEnvironment(Configuration& configuration) {
  for (const SettingInfo& info : kSettings) {
    // getenv needs a zero-terminated name, which a string_view does not promise, hence the copy.
    // It returns null only for an unset variable, so one set to nothing clears the file's value.
    if (const char* value = std::getenv(std::string(info.environment).c_str())) configuration.*(info.member) = value;
  }
}

// Parsed back, this text leaves every member empty and skips no line as bad, since each key comes
// from the table the parser searches.
std::string ConfigurationTemplate() {
  std::string text =
      "# Lumavista Show: settings of this installation, one \"key = value\" per line.\n"
      "# Empty settings leave their feature off. Each can also be set by an environment variable\n"
      "# named after its key: facebook.api_url -> LUMAVISTA_FACEBOOK_API_URL.\n"
      "# Keep this file private: it may hold the Facebook key and secret.\n\n";
  for (const SettingInfo& info : kSettings) {
    text += info.key;
    text += " =\n";
  }
  return text;
}

Configuration LoadConfiguration(const AppFolders& folders) {
  const std::filesystem::path path = folders.ConfigurationFile();
  Configuration configuration;
  try {
    if (std::optional<std::string> text = ReadWholeFile(path, size_t{1} << 20)) {
      WarnIfNotPrivate(path);
      configuration = ParseConfiguration(*text, path.string());
    } else {
      CreateFolders(folders.data, 0700);
      WriteFileAtomically(path, ConfigurationTemplate(), 0600);
    }
  } catch (const FileError& e) {
    LogLine(std::string("configuration file not used: ") + e.what());
  }
  // Outside the try block, so the overrides count even when the file could not be read or created.
  ApplyConfigurationEnvironment(configuration);
  return configuration;
}

}  // namespace platform
