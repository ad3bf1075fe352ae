/*
 * Keeps the one installed set of Facebook services and offers the helpers built around it:
 * availability, ending calls, notices, and making sessions from the configuration. The free
 * functions fetch the set through shared() and cope with none being installed, and the members
 * cope with absent parts. Settings and slide show live in the application cache, not in the set.
 */
#include "app/albums/facebook_services.h"

#include <charconv>
#include <utility>

#include "app/albums/post_to_facebook.h"
#include "app/shell/cache.h"
#include "app/shell/message_box_helper.h"
#include "platform/core/log.h"
#include "platform/ui/window.h"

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

bool FacebookServices::available() const { return sessions != nullptr && sessions->available() && client != nullptr; }

void FacebookServices::logOut() const {
  if (sessions) sessions->logout();
}

// With no services installed the answer is true; only an installed set that is not available gives
// false.
bool FacebookOffered() {
  const std::shared_ptr<FacebookServices> services = FacebookServices::shared();
  return services == nullptr || services->available();
}

void EndFacebookCalls() {
  // The local shared_ptr keeps the set alive to the end of the function, even if a call made below
  // installs another.
  const std::shared_ptr<FacebookServices> services = FacebookServices::shared();
  if (!services) return;
  if (services->client) services->client->endAll();
  // The list is emptied before the loop and a detached copy is walked, so a poster that adds
  // itself meanwhile cannot disturb the iteration, and a second call does not tell the same
  // posters again. Posters already freed are skipped.
  for (const std::weak_ptr<PostToFacebook>& held : std::exchange(services->postsLookingAgain, {}))
    if (const std::shared_ptr<PostToFacebook> poster = held.lock()) poster->endedWithProgramWhileLooking();
}

std::string FacebookNoticeText(std::string_view format, std::string_view text) {
  std::string out(format);
  // Only the first "%s" is filled, and other percent signs stay literal. A format without "%s" is
  // returned unchanged, without `text`.
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, text);
  return out;
}

void ShowFacebookNotice(std::string_view title, std::string_view details, platform::ui::View* parent) {
  constexpr int32_t kNoticeSeconds = 8;
  const std::string title_text(title);
  const std::string details_text(details);
  platform::LogLine("notice: " + title_text + ": " + details_text);
  const std::shared_ptr<FacebookServices> services = FacebookServices::shared();
  // A parent given by the caller wins; otherwise the window's root view is used. With neither, no
  // message box appears, but the notice is still logged and noticeShown is still called.
  if (parent == nullptr && services && services->window) {
    if (platform::ui::Window* window = services->window()) parent = window->rootView();
  }
  if (parent != nullptr) std::make_shared<MessageBoxHelper>()->ErrorMessageDilog(title_text, details_text, kNoticeSeconds, *parent);
  if (services && services->noticeShown) services->noticeShown(title_text, details_text);
}

AppConfig& FacebookServices::settings() {
  auto& held = Cache::cache().appSettings;
  // Created on first use and kept in the cache, so later calls return the same object while the
  // cache holds it.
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
  // The whole text must be a number above 0 and at most 86400. "45.5" is used, while "300s" falls
  // back because parsing stops at the "s", as do an empty text, "0" and "90000". Writing !(seconds
  // > 0) also rejects NaN, which "seconds <= 0" would let through.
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
  // The callable is stored, not its result, so the window is not looked up here.
  login.window = std::move(window);
  return std::make_unique<platform::FacebookSessions>(
      std::move(session), platform::FacebookSessionStore(folders.data / platform::kFacebookSessionFileName),
      !configuration.facebook_api_url.empty(), std::move(login));
}

uint64_t FacebookLoginSession::currentUid() const { return sessions_.shared().uid(); }

}  // namespace lumavista
