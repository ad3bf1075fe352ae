// What the application's Facebook flows work with: the client that sends requests, the login (the shared
// session, the stored login, the browser dialogs), the screens they open, the application state they
// touch, the window their alerts show in and the product page named in a posted photo's caption.
//
// The application installs one set at start-up; the views that others create (the navigation bar's login
// area, the start panel) find it through shared(). Tests install fakes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_config.h"
#include "app/shell/login_session.h"
#include "app/shell/slide_show.h"
#include "app/shell/screen_factory.h"
#include "platform/core/clock.h"
#include "platform/facebook/facebook_client.h"
#include "platform/facebook/facebook_sessions.h"
#include "platform/services/configuration.h"

namespace platform::ui {
class View;
class Window;
}

namespace lumavista {

class FacebookSessionHelperDelegate;
class PostToFacebook;
struct OwnAlbumCreation;

struct FacebookServices {
  platform::FacebookClient* client = nullptr;
  platform::FacebookSessions* sessions = nullptr;
  ScreenFactory* screens = nullptr;
  ApplicationState* application = nullptr;
  std::function<platform::ui::Window*()> window;  // where alerts show; none: alerts are only logged
  std::string product_page;                       // the product's web page, for the upload caption
  // The start panel that pressed its button last (the launch helper tells it when its flow ends there).
  std::weak_ptr<FacebookSessionHelperDelegate> startPanel;
  // Told of every notice the flows show (title, details); tests watch the flows' messages through it.
  std::function<void(const std::string&, const std::string&)> noticeShown;
  // A creation of the application's own album went out and got no answer: the album may exist although
  // no id is stored, so the next post looks for it before creating it.
  bool ownAlbumMayExist = false;
  // Until then (the main loop's clock) a post that does not find that album looks for it again after a
  // pause: the server may still carry the creation out.
  platform::ClockTime ownAlbumLookUntil{0};
  // The posts pausing between two looks for the album (the program's end tells them).
  std::vector<std::weak_ptr<PostToFacebook>> postsLookingAgain;
  // Uploads given up after their whole request went out, whose outcome has not come: a new post of the
  // same painting waits for it (see post_to_facebook.h).
  std::vector<std::weak_ptr<PostToFacebook>> uploadsGivenUp;
  // The creation of the application's own album that is under way: later posts of its login wait for its
  // outcome instead of making a second album (see post_to_facebook.h).
  std::shared_ptr<OwnAlbumCreation> ownAlbumCreation;

  // The set installed last; null before (and after install(nullptr)).
  static std::shared_ptr<FacebookServices> shared();
  static void install(std::shared_ptr<FacebookServices> services);

  // The shared session's user id; 0 when nobody is logged in or there is no login.
  uint64_t uid() const;
  // A Facebook server is configured: without one the application offers no Facebook feature.
  bool available() const;
  // Forgets the login and deletes the stored one (the shared session's delegates hear of it).
  void logOut() const;

  // The Cache's application and slideshow settings, made when there are none yet.
  static AppConfig& settings();
  static SlideShow& slideShow();
};

// Whether the screens offer Facebook: not when the installed services have no server configured.
bool FacebookOffered();

// The program ends: the installed services' Facebook calls end at once, and what came of a post under way
// is said in the log (FacebookClient::endAll, PostToFacebook). On every end path, before the last words.
void EndFacebookCalls();

// The notices of the Facebook flows when a step fails: a title and details in the application's words.
namespace facebook_notice {
inline constexpr std::string_view kLoginExpiredTitle = "Facebook login expired";
inline constexpr std::string_view kLoginExpiredDetails =
    "Your Facebook login has expired. Log in again to use your Facebook albums.";
inline constexpr std::string_view kAlbumsFailedTitle = "Facebook albums not available";
inline constexpr std::string_view kAlbumsFailedDetails = "Your Facebook albums could not be fetched (%s). Please try again later.";
inline constexpr std::string_view kPicturesFailedTitle = "Pictures not fetched";
inline constexpr std::string_view kPicturesFailedDetails =
    "The pictures of the selected albums could not be fetched (%s). Please try again.";
inline constexpr std::string_view kNoPicturesTitle = "No pictures to play";
inline constexpr std::string_view kNoPicturesDetails = "The selected albums hold no pictures.";
inline constexpr std::string_view kPermissionFailedTitle = "Facebook not available";
inline constexpr std::string_view kPermissionFailedDetails =
    "Your Facebook photo access could not be checked (%s). Please try again later.";
// The cause named when the permission reply holds no row.
inline constexpr std::string_view kNoPermissionRow = "Facebook sent no answer";
inline constexpr std::string_view kLoginFailedTitle = "Facebook login failed";
inline constexpr std::string_view kLoginFailedDetails = "The Facebook login did not complete (%s).";
inline constexpr std::string_view kLoginCancelledTitle = "Not logged in";
inline constexpr std::string_view kLoginCancelledDetails = "The Facebook login was cancelled.";
}  // namespace facebook_notice

// `format` with its "%s" replaced by `text`.
std::string FacebookNoticeText(std::string_view format, std::string_view text);

// Shows a notice of the Facebook flows for 8 seconds: a message box over `parent`, or over the window's
// screens when `parent` is null (then, without a window, only the log line). Every notice is logged and
// reported to the installed services' noticeShown.
void ShowFacebookNotice(std::string_view title, std::string_view details, platform::ui::View* parent = nullptr);

// The login of an installation: the shared session with its key and secret, the stored login in the data
// folder beside Documents, the login page, and how long a browser login may take ("facebook.login_timeout"
// in seconds; 300 when empty or not a positive number). Without "facebook.api_url" it is unavailable.
std::unique_ptr<platform::FacebookSessions> MakeFacebookSessions(const platform::Configuration& configuration,
                                                                 const platform::AppFolders& folders,
                                                                 platform::Opener* browser,
                                                                 std::function<platform::ui::Window*()> window);
double FacebookLoginTimeoutSeconds(const platform::Configuration& configuration);

// The settings' view of who is logged in, read from the shared session.
class FacebookLoginSession : public LoginSession {
 public:
  explicit FacebookLoginSession(platform::FacebookSessions& sessions) : sessions_(sessions) {}
  uint64_t currentUid() const override;

 private:
  platform::FacebookSessions& sessions_;
};

}  // namespace lumavista
