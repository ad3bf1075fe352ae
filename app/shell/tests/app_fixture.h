// A private data folder and bundle for the settings, Cache and slideshow-order tests: the Cache forgets
// its singleton and kept paths before and after each test, and the caller's setting variables
// (LUMAVISTA_FACEBOOK_API_URL and the others) are unset while it runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "platform/core/bundle.h"
#include "platform/services/app_folders.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace lumavista::testing {

class AppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetDataFolderPath(std::filesystem::path(data_.path()));
    platform::CreateAppFolders(platform::DefaultAppFolders());
    platform::SetMainBundlePath(bundle_.path());
    ConfigManager::SetImageSource([this](std::string_view name) {
      images_asked.emplace_back(name);
      return platform::Image();
    });
    Cache::reset();
  }
  void TearDown() override {
    Cache::reset();
    Cache::setConnectionProbe(nullptr);
    Cache::setLoginSession(nullptr);
    ConfigManager::SetImageSource({});
    platform::SetMainBundlePath("");
    platform::SetDataFolderPath("");
  }

  std::filesystem::path documents() const { return Cache::documentsPath(); }
  std::filesystem::path bundle() const { return bundle_.path(); }

  std::vector<std::string> images_asked;

 private:
  const fixture::ClearedSettingsEnvironment environment_;
  fixture::TempDir data_;
  fixture::TempDir bundle_;
};

}  // namespace lumavista::testing
