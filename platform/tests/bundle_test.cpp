// The bundle stand-in: its folder, localization choice and resource names.
#include "platform/core/bundle.h"
#include "platform/tests/scoped_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixture::ScopedEnv;

TEST(Bundle, PreferredLocalizationsFollowTheUsersLanguages) {
  // In the usual POSIX lookup these two outrank LANG, so a value inherited from the shell that
  // runs the tests could otherwise decide the result.
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "pt_BR.UTF-8");
  const std::vector<std::string> available = {"de", "en", "fr", "pt", "pt_BR"};
  {
    ScopedEnv language("LANGUAGE", "fr:de");
    // The LANGUAGE entries come first in their own order, then LANG's pt_BR and its base language
    // pt. "en" is available but stays out, since the user asked for none of it.
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"fr", "de", "pt_BR", "pt"}));
  }
  {
    ScopedEnv language("LANGUAGE", nullptr);
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"pt_BR", "pt"}));
    // This nests inside the outer LANG override, and the two are undone in reverse order. The C
    // locale names no language, so "en" is expected where it is available and otherwise the first
    // of the list, here "it".
    ScopedEnv c("LANG", "C.UTF-8");
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"en"}));
    EXPECT_EQ(platform::PreferredLocalizations({"it", "nl"}), (std::vector<std::string>{"it"}));
    EXPECT_TRUE(platform::PreferredLocalizations({}).empty());
  }
}

TEST(Bundle, ResourcesAtTheTopLevelWinOverLocalizedCopies) {
  const fixture::TempDir dir;
  const std::filesystem::path root = dir.path();
  // The name contains ".lproj" but does not end in it, so it must not be counted as a localization
  // below.
  std::filesystem::create_directories(root / "Notes.lproj.bak");
  dir.Write("Both.xml", "<a/>");
  dir.Write("en.lproj/Both.xml", "<b/>");
  dir.Write("en.lproj/Only.xml", "<c/>");
  const std::string b = root.string();

  EXPECT_EQ(platform::BundleLocalizations(b), (std::vector<std::string>{"en"}));
  EXPECT_EQ(platform::BundleResourcePath(b, "Both.xml"), (root / "Both.xml").string());
  EXPECT_EQ(platform::BundleResourcePath(b, "Only.xml"), (root / "en.lproj" / "Only.xml").string());
  // With the last argument false the localized folders are not searched, so the file found one
  // line earlier is now absent.
  EXPECT_FALSE(platform::BundleResourcePath(b, "Only.xml", false).has_value());
  // A resource name must be one plain file name. Even "en.lproj/Only.xml", which exists, is
  // refused because it holds a separator.
  for (const char* bad : {"", ".", "..", "en.lproj/Only.xml", "../tinvolo-bundle-test"})
    EXPECT_FALSE(platform::BundleResourcePath(b, bad).has_value()) << bad;
  EXPECT_TRUE(platform::BundleLocalizations(b + "/missing").empty());
}

TEST(Bundle, MainBundleIsSetOrDefault) {
  platform::SetMainBundlePath("/some/where/");
  EXPECT_EQ(platform::MainBundlePath(), "/some/where");
  // The path set above belongs to the whole process, so it is reset before the two fallbacks, the
  // variable and then the source tree, are tried.
  platform::SetMainBundlePath("");
  {
    ScopedEnv env("TINVOLO_RESOURCES", "/from/env");
    EXPECT_EQ(platform::MainBundlePath(), "/from/env");
  }
  {
    ScopedEnv env("TINVOLO_RESOURCES", nullptr);
    EXPECT_EQ(platform::MainBundlePath(), std::string(TINVOLO_SOURCE_ROOT) + "/resources");
  }
}

}  // namespace

namespace {

TEST(Bundle, TheProgramIsFoundThroughProc) {
  const std::string exe = platform::ExecutablePath();
  EXPECT_TRUE(std::filesystem::path(exe).is_absolute()) << exe;
  // This ties the test to the name of its own binary: renaming the test program makes it fail.
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
  EXPECT_EQ(platform::ExecutableFolder(), std::filesystem::path(exe).parent_path().string());
}

TEST(Bundle, AnInstalledBundleIsFoundBesideTheProgramOrUnderShare) {
  const fixture::TempDir dir;
  const std::filesystem::path root = dir.path();
  EXPECT_EQ(platform::InstalledBundlePath((root / "bin").string()), "");
  EXPECT_EQ(platform::InstalledBundlePath(""), "");

  dir.Write("share/lumavista-show/ApplicationDefaults.xml", "<d/>");
  // The share folder is looked up next to "bin", from the parent of the folder passed in. "bin"
  // itself has not been written to yet.
  EXPECT_EQ(platform::InstalledBundlePath((root / "bin").string()), (root / "share" / "lumavista-show").string());

  dir.Write("bin/resources/ApplicationDefaults.xml", "<d/>");  // beside the program wins
  EXPECT_EQ(platform::InstalledBundlePath((root / "bin").string()), (root / "bin" / "resources").string());

  // A "resources" folder alone does not count; ApplicationDefaults.xml is what marks a bundle.
  dir.Write("elsewhere/bin/resources/README.md", "no defaults: not a bundle");
  EXPECT_EQ(platform::InstalledBundlePath((root / "elsewhere" / "bin").string()), "");
}

}  // namespace
