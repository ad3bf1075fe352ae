#include "app/albums/facebook_services.h"

#include <charconv>
#include <utility>

#include "app/shell/cache.h"

namespace lumavista {
namespace {

std::shared_ptr<FacebookServices>& Installed() {
  static std::shared_ptr<FacebookServices> installed;
  return installed;
}

}  // namespace

std::shared_ptr<FacebookServices> FacebookServices::shared() { return Installed(); }

void FacebookServices::install(std::shared_ptr<FacebookServices> services) { Installed() = std::move(services); }

uint64_t FacebookServices::uid() const { return sessions ? sessions->shared().uid() : 0; }

AppConfig& FacebookServices::settings() {
  auto& held = Cache::cache().appSettings;
  if (!held) held = std::make_shared<AppConfig>();
  return *held;
}

SlideShow& FacebookServices::slideShow() {
  auto& held = Cache::cache().slideShowSettings;
  if (!held) held = std::make_shared<SlideShow>();
  return *held;
}

double FacebookLoginTimeoutSeconds(const platform::Configuration& configuration) {
  constexpr double kDefaultSeconds = 300;
  const std::string& text = configuration.facebook_login_timeout;
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > 86400) return kDefaultSeconds;
  return seconds;
}

std::unique_ptr<platform::FacebookSessions> MakeFacebookSessions(const platform::Configuration& configuration,
                                                                 const platform::AppFolders& folders,
                                                                 platform::Opener* browser,
                                                                 std::function<platform::ui::Window*()> window) {
  auto session = std::make_shared<platform::FacebookSession>(configuration.facebook_api_key, configuration.facebook_api_secret);
  platform::FacebookLoginSettings login;
  login.login_url = configuration.facebook_login_url;
  login.timeout_seconds = FacebookLoginTimeoutSeconds(configuration);
  login.opener = browser;
  login.window = std::move(window);
  return std::make_unique<platform::FacebookSessions>(
      std::move(session), platform::FacebookSessionStore(folders.data / platform::kFacebookSessionFileName),
      !configuration.facebook_api_url.empty(), std::move(login));
}

uint64_t FacebookLoginSession::currentUid() const { return sessions_.shared().uid(); }

}  // namespace lumavista
