// Where the application goes at launch and when the start panel's select-images button is pressed: the
// album chooser, the Facebook login in the browser, an album fetch whose answer opens the chooser, or
// nowhere (the caller then shows the demo slideshow behind the start panel).
//
// On the way the helper makes its session, resumes the stored login, checks that the user granted photo
// access and asks for it when not, fetches the album list and the photos of the remembered albums, and
// gathers the slideshow's pictures: device pictures first, then Facebook pictures. Each helper opens the
// chooser at most once (`Controller`).
//
// The decision (CheckConnectionORLogin), by the connection test C, a resumed stored login R, device
// pictures D (after SildeshowConf where marked "(S)"), the sources S, the start panel L and the
// remembered-album count A:
//   C R          D or A -> 8 | neither -> 7
//   C not R (S)  not D -> 3 on the start panel, else 7 | D, S 1 or 3 -> 2 | D, S 2 -> 1 on the panel, else 7
//   no C, R      not D -> 7 | D, S 1 or 3 -> 8 | D, S 2 -> 1 on the panel, else 7
//   no C, no R (S) not D -> 1 on the panel, else 7 | D, S 1 or 3 -> 2 | D, S 2 -> 1 on the panel, else 7
// and initconf acts on the code: 1 opens the chooser (answers NO), 2 opens it (YES), 3 shows the login
// dialog (YES), 7 nothing (NO), 8 nothing, the login callback has acted (YES).
//
// Main thread only. Resuming the stored login runs the login callback inside CheckConnectionORLogin.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/albums/facebook_request.h"
#include "app/albums/facebook_services.h"
#include "app/shell/picture.h"
#include "platform/facebook/login_dialog.h"
#include "platform/widgets/alert.h"

namespace lumavista {

// The permissions the permission dialog asks for.
inline constexpr std::string_view kFacebookPermissions = "user_photos,status_update,photo_upload,publish_stream,read_stream";
// The failure descriptions the flows act on.
inline constexpr std::string_view kSessionKeyInvalid = "Session key invalid or no longer valid";

// The decision's codes.
enum StartUpCode : int {
  kStartUpChooserNo = 1,     // open the chooser; initconf answers NO
  kStartUpChooserYes = 2,    // open the chooser; initconf answers YES
  kStartUpLoginDialog = 3,   // show the login dialog
  kStartUpNothing = 7,       // nothing; the caller shows the demo slideshow
  kStartUpLoginHandled = 8,  // the resumed login's callback has acted
};

// Told by the helper; all optional.
class FacebookSessionHelperDelegate {
 public:
  virtual ~FacebookSessionHelperDelegate() = default;
  virtual void showbutton() {}
  virtual void removePainitingConfig() {}
  virtual void albumViewLogin() {}  // declared; never sent
  // The flow ended without opening the chooser (a notice says why): the panel may play its demo again.
  virtual void flowEndedOnPanel() {}
  // The photo permission is being asked for (true) or has been answered (false): a busy sign meanwhile.
  virtual void waitingForFacebook(bool /*waiting*/) {}
};

class FacebookSessionHelper : public platform::FacebookSessionDelegate,
                              public platform::FacebookDialogDelegate,
                              public platform::FacebookRequestDelegate,
                              public FacebookHelperDelegate,
                              public platform::ui::AlertViewDelegate,
                              public std::enable_shared_from_this<FacebookSessionHelper> {
 public:
  static constexpr std::string_view kPermissionQuery = "select user_photos from permissions where uid == %lld";
  static constexpr std::string_view kNoNetworkTitle = "Network is not available";
  static constexpr std::string_view kNoNetworkMessage =
      "To use images from Facebook, please ensure you have an internet connection and re-launch Lumavista Show.\n"
      "Otherwise, click OK to select images from your Pictures folder.";
  // The alert of any other failure of the album or photo query at start-up ("%s": what failed).
  static constexpr std::string_view kUnavailableTitle = "Facebook is not available";
  static constexpr std::string_view kUnavailableMessage =
      "Your Facebook pictures could not be fetched (%s). Please try again later.\n"
      "Otherwise, click OK to select images from your Pictures folder.";

  // Must be owned by a shared_ptr. `services` null: FacebookServices::shared().
  explicit FacebookSessionHelper(std::shared_ptr<FacebookServices> services = nullptr);
  ~FacebookSessionHelper() override;

  std::vector<std::shared_ptr<Picture>> combinedPictureArray;
  std::weak_ptr<FacebookSessionHelperDelegate> delegate;  // the start panel that made the helper
  std::shared_ptr<platform::FacebookDialog> fbDialog;     // the login dialog initconf showed
  bool Controller = false;                                // the chooser was opened
  bool permissionDialogFlag = false;                      // a permission dialog the reply opened is up

  // The decision above; YES when the helper has taken over.
  bool initconf();
  void initSession();
  int CheckConnectionORLogin();
  // The permission query (tag 11).
  void checkForpermission();
  void showPermissionDialog();
  // Puts the device pictures into the combined list and the slideshow settings.
  void SildeshowConf();
  // Opens the album chooser.
  void AddController();

  // The remembered-album count the login callback read from "rememberData.plist" (a module-wide value).
  static int32_t selectedAlbumcount();
  static void setSelectedAlbumcount(int32_t count);

  // The permission dialog last shown by this helper, while up.
  std::shared_ptr<platform::FacebookDialog> permissionDialog() const { return permission_dialog_.lock(); }
  // The alert shown for "no Internet connection", while up.
  std::shared_ptr<platform::ui::AlertView> alert() const { return alert_.lock(); }

  // The session's login callback.
  void fbDidLogin() override;
  // Dialog callbacks.
  void dialogDidSucceed(platform::FacebookDialog& dialog) override;
  void dialogDidNotComplete(platform::FacebookDialog& dialog) override;
  void dialogDidFailWithError(platform::FacebookDialog& dialog, const platform::FacebookError& error) override;
  // The permission query's reply.
  void requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) override;
  void requestDidFailWithError(platform::FacebookRequest& request, const platform::FacebookError& error) override;
  // The login was gone before the permission query was sent or answered: the panel's wait ends.
  void requestWasDropped(platform::FacebookRequest& request) override;
  // The data queries' replies.
  void FacebookHelperDidReceivedData(const FacebookData& data, int request) override;
  void FacebookHelperDidFailWithError(const platform::FacebookError& error, int request) override;
  // The "no Internet connection" alert's button.
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;

  // The start-up's album or photo query is awaited.
  bool startUpQueryPending() const { return start_up_query_pending_; }
  // The user leaves the start-up wait for the chooser: the show does not start by itself, the chooser
  // opens (once) with the device pictures, and the query awaited is cancelled (its transfer aborted, so the
  // chooser's own queries do not wait behind it); nothing of it is acted on.
  void giveUpStartUp();

 private:
  void openChooserOnce();
  void loadDevicePictures();
  bool hasDevicePictures();
  void logOut();
  void sessionInvalid();
  // The panel's flow ends where it started: the button comes back and the demo plays on.
  void endOnPanel();
  // The start panel this helper's flow belongs to: its own, or the one that pressed its button last.
  std::shared_ptr<FacebookSessionHelperDelegate> panel() const;

  // True (and the chooser opens) when nobody is logged in any more: the login's follow-ups are not sent.
  bool loginGone();
  // Sends the start-up's album query (tag 2) or photo query (tag 7).
  void askForAlbums();
  void askForPictures(const AlbumList& albums);

  std::shared_ptr<FacebookServices> services_;
  bool start_up_query_pending_ = false;
  bool start_up_given_up_ = false;
  std::weak_ptr<platform::FacebookRequest> start_up_query_;
  std::weak_ptr<platform::FacebookDialog> permission_dialog_;
  std::weak_ptr<platform::ui::AlertView> alert_;
  std::shared_ptr<FacebookSessionHelper> alert_keeps_;  // this helper, while its alert is up
};

}  // namespace lumavista
