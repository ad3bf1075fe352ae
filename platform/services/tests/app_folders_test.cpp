// The data folder and Documents.
#include "platform/services/app_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/files.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixture::ScopedEnv;

TEST(AppFolders, TheDataFolderFollowsTheXdgRules) {
  const ScopedEnv override_dir("LUMAVISTA_DATA_DIR", nullptr);
  const ScopedEnv home("HOME", "/home/viewer");
  {
    const ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(platform::DefaultAppFolders().data, fs::path("/srv/data/lumavista-show"));
  }
  // None of these three can serve as a base folder, so the path falls back to .local/share under
  // HOME. The cast gives the list one element type, const char*; a bare nullptr beside the texts
  // would not compile.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    const ScopedEnv xdg("XDG_DATA_HOME", unusable);
    EXPECT_EQ(platform::DefaultAppFolders().data, fs::path("/home/viewer/.local/share/lumavista-show"));
  }
}

TEST(AppFolders, TheDataFolderCanBeSetOrOverridden) {
  const ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
  {
    const ScopedEnv override_dir("LUMAVISTA_DATA_DIR", "/tmp/show-data");
    EXPECT_EQ(platform::DefaultAppFolders().data, fs::path("/tmp/show-data"));
    // A folder set by call wins over the variable, which still holds /tmp/show-data here.
    platform::SetDataFolderPath("/tmp/set-by-test");
    EXPECT_EQ(platform::DefaultAppFolders().data, fs::path("/tmp/set-by-test"));
    // An empty path withdraws the set folder and the variable counts again. It also keeps the
    // setting from reaching later tests in the same process.
    platform::SetDataFolderPath("");
    EXPECT_EQ(platform::DefaultAppFolders().data, fs::path("/tmp/show-data"));
  }
}

// A relative data folder is made absolute from the current folder: a file inside it is then found by the
// removal that takes a path below its folder (Documents / name), which a relative Documents doubled.
TEST(AppFolders, ARelativeDataFolderIsTakenFromTheCurrentFolder) {
  const fixture::TempDir dir;
  const fixture::ScopedCurrentFolder current(dir.path());
  for (const char* relative : {"show-data", "./show-data", "../show-data"}) {
    SCOPED_TRACE(relative);
    const ScopedEnv override_dir("LUMAVISTA_DATA_DIR", relative);
    const platform::AppFolders folders = platform::DefaultAppFolders();
    // Paths compare element by element and fs::absolute does not tidy them, so "./show-data" is
    // expected with its "." still inside.
    EXPECT_EQ(folders.data, fs::absolute(relative));
  }
  const ScopedEnv override_dir("LUMAVISTA_DATA_DIR", "show-data");
  const fs::path documents = platform::DefaultAppFolders().Documents();
  fs::create_directories(documents);
  std::ofstream(documents / "painting-1.png") << "png";
  EXPECT_TRUE(platform::RemoveFileInsideFolder(documents, documents / "painting-1.png"));
  // The path is built from the temporary folder, not from Documents(), so the check does not lean
  // on the function under test.
  EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "show-data" / "Documents" / "painting-1.png"));
}

TEST(AppFolders, DocumentsAndTheConfigurationLieInsideTheDataFolder) {
  const fixture::TempDir dir;
  const platform::AppFolders folders{fs::path(dir.path()) / "lumavista-show"};
  EXPECT_EQ(folders.Documents(), folders.data / "Documents");
  EXPECT_EQ(folders.ConfigurationFile().parent_path(), folders.data);
  platform::CreateAppFolders(folders);
  EXPECT_TRUE(fs::is_directory(folders.Documents()));
  // The mask leaves out the set-id and sticky bits; what remains must be 0700, with nothing for
  // group or others.
  EXPECT_EQ(fs::status(folders.data).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
