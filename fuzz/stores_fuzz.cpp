// The application's stores on any bytes: as the settings file, read and decoded as a launch reads it and
// written back as the exit writes it; as a switch store, read and written back. Whatever was read, what
// the program wrote reads again with no line about damage, and a property list read writes and reads
// back to the same text. A text in UTF-8 that both the reader and libplist (a second reader) read, they
// read to the same value (but for the sign of a zero, which the library does not write).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/plist_library.h"
#include "platform/core/log.h"
#include "platform/services/app_folders.h"
#include "platform/services/property_list.h"
#include "platform/services/small_stores.h"

namespace {

using lumavista::Cache;
using lumavista::ConfigManager;

int lines = 0;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Whether `a` and `b` hold the same values, reals compared as numbers: -0.0 is 0.0, and a NaN is a NaN.
bool SameValue(const platform::plist::Value& a, const platform::plist::Value& b) {
  using platform::plist::Array;
  using platform::plist::Dictionary;
  if (const double* x = a.As<double>()) {
    const double* y = b.As<double>();
    return y != nullptr && (*x == *y || (std::isnan(*x) && std::isnan(*y)));
  }
  if (const Array* x = a.As<Array>()) {
    const Array* y = b.As<Array>();
    if (y == nullptr || x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i)
      if (!SameValue((*x)[i], (*y)[i])) return false;
    return true;
  }
  if (const Dictionary* x = a.As<Dictionary>()) {
    const Dictionary* y = b.As<Dictionary>();
    if (y == nullptr || x->size() != y->size()) return false;
    for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j)
      if (i->first != j->first || !SameValue(i->second, j->second)) return false;
    return true;
  }
  return a == b;
}

// The input as the file at `path`, written plainly: the program's own writes are the atomic ones.
void WriteInput(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The application's data folder, beside the input file; removed with everything in it at the end.
class DataFolder {
 public:
  explicit DataFolder(const std::string& path) : folders_{path} {
    platform::SetDataFolderPath(folders_.data);
    platform::CreateAppFolders(folders_);
    platform::SetLogSink([](std::string_view) { ++lines; });
  }
  ~DataFolder() {
    std::error_code error;
    std::filesystem::remove_all(folders_.data, error);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  std::filesystem::path Documents() const { return folders_.Documents(); }

 private:
  platform::AppFolders folders_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".plist");
  static const DataFolder folder(input.Sibling("data"));  // gone before the input's folder
  const std::filesystem::path documents = folder.Documents();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A property list that reads writes back to a text that reads as the same value.
  const std::filesystem::path store = documents / "store.plist";
  WriteInput(store, bytes);
  // Written as the program writes: a text larger than the reader reads (a store declared ISO-8859-1 grows
  // in UTF-8, escaped text grows) is not written, and the previous file is kept.
  std::optional<std::string> written;
  if (const std::optional<platform::plist::Value> value = platform::plist::ReadFile(store)) {
    try {
      written = platform::plist::ToXml(*value, platform::plist::kMaxPlistFileBytes);
    } catch (const platform::plist::PlistTooLarge&) {
    }
  }
  if (written) {
    // Compared as their texts: a real that is NaN equals nothing, not even itself.
    const std::string& xml = *written;
    Require(platform::plist::ToXml(platform::plist::FromXml(xml)) == xml);
    // The library reads entities and writes keys in time that grows as their square: it is asked about
    // texts of up to 1 MiB only (the corpus's largest stores test the reader alone). It refuses some valid
    // texts (an empty <key/>, a blank CDATA section between items), and reads a text declared in another
    // encoding as if it were UTF-8: it checks only what it reads, of texts in UTF-8.
    // The library also writes a zero without its sign: reals are compared as numbers.
    if (bytes.size() <= (size_t{1} << 20) && fuzz::DeclaresUtf8(bytes)) {
      const std::string library = fuzz::LibraryRewrite(bytes);
      if (!library.empty())
        Require(SameValue(platform::plist::FromXml(library), platform::plist::FromXml(xml)));
    }
  }

  // The settings file, as a launch and an exit of the program handle it; then the next launch.
  const std::filesystem::path settings = documents / std::string(ConfigManager::kSettingsFileName);
  WriteInput(settings, bytes);
  ConfigManager::ReadConfig();
  ConfigManager::SaveConfigs();
  lines = 0;
  ConfigManager::ReadConfig();
  Require(lines == 0);

  // A switch store: read (the default written when the key is missing or the file damaged), then read again.
  const std::filesystem::path hints = documents / std::string(Cache::kProgressBarFileName);
  WriteInput(hints, bytes);
  const bool shown = platform::ReadSwitchFile(hints, Cache::kProgressBarKey, true);
  lines = 0;
  Require(platform::ReadSwitchFile(hints, Cache::kProgressBarKey, !shown) == shown);
  Require(lines == 0);

  // The copies of damaged stores, so that every input finds their names free.
  for (const auto& entry : std::filesystem::directory_iterator(documents))
    if (entry.path().filename().string().find(".damaged") != std::string::npos) std::filesystem::remove(entry.path());
  return 0;
}
