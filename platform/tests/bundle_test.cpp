// The bundle stand-in: its folder, localization choice and resource names.
#include "platform/core/bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScopedEnv {
 public:
  ScopedEnv(char const* name, char const* value) : name_(name) {
    if (char const* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

TEST(Bundle, PreferredLocalizationsFollowTheUsersLanguages) {
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "pt_BR.UTF-8");
  const std::vector<std::string> available = {"de", "en", "fr", "pt", "pt_BR"};
  {
    ScopedEnv language("LANGUAGE", "fr:de");
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"fr", "de", "pt_BR", "pt"}));
  }
  {
    ScopedEnv language("LANGUAGE", nullptr);
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"pt_BR", "pt"}));
    ScopedEnv c("LANG", "C.UTF-8");
    EXPECT_EQ(platform::PreferredLocalizations(available), (std::vector<std::string>{"en"}));
    EXPECT_EQ(platform::PreferredLocalizations({"it", "nl"}), (std::vector<std::string>{"it"}));
    EXPECT_TRUE(platform::PreferredLocalizations({}).empty());
  }
}

TEST(Bundle, ResourcesAtTheTopLevelWinOverLocalizedCopies) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("tinvolo-bundle-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "en.lproj");
  std::filesystem::create_directories(root / "Notes.lproj.bak");
  std::ofstream(root / "Both.xml") << "<a/>";
  std::ofstream(root / "en.lproj" / "Both.xml") << "<b/>";
  std::ofstream(root / "en.lproj" / "Only.xml") << "<c/>";
  const std::string b = root.string();

  EXPECT_EQ(platform::BundleLocalizations(b), (std::vector<std::string>{"en"}));
  EXPECT_EQ(platform::BundleResourcePath(b, "Both.xml"), (root / "Both.xml").string());
  EXPECT_EQ(platform::BundleResourcePath(b, "Only.xml"), (root / "en.lproj" / "Only.xml").string());
  EXPECT_FALSE(platform::BundleResourcePath(b, "Only.xml", false).has_value());
  for (const char* bad : {"", ".", "..", "en.lproj/Only.xml", "../tinvolo-bundle-test"})
    EXPECT_FALSE(platform::BundleResourcePath(b, bad).has_value()) << bad;
  EXPECT_TRUE(platform::BundleLocalizations(b + "/missing").empty());
  std::filesystem::remove_all(root);
}

TEST(Bundle, MainBundleIsSetOrDefault) {
  platform::SetMainBundlePath("/some/where/");
  EXPECT_EQ(platform::MainBundlePath(), "/some/where");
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
