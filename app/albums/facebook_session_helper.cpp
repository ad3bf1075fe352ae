/*
 * Carries one start from the launch or the start panel to the album chooser. initconf resets the
 * helper, resumes the session and acts on the decision code; after that, callbacks from the
 * session, the dialogs, the requests and the alert move the flow on. A flow that needs Facebook
 * pictures runs two queries in turn, albums and then the photos of the selected ones. Pictures
 * gather in combinedPictureArray until AddController hands them to the chooser, which
 * openChooserOnce allows once per initconf. The settings, the slideshow and the Cache flags are
 * shared with the application, so a step writes them before it opens the chooser.
 */
#include "app/albums/facebook_session_helper.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/albums/facebook_helper.h"
#include "app/shell/cache.h"
#include "app/shell/reply_values.h"
#include "platform/core/log.h"
#include "platform/services/property_list.h"
#include "platform/services/small_stores.h"
#include "platform/ui/window.h"

namespace lumavista {
namespace {

// One value for all helpers, returned by reference so that the getter and the setter below reach
// the same variable. It outlives a helper: the next one sees the last count until a login callback
// reads the file again.
int32_t& RememberedAlbumCount() {
  static int32_t count = 0;
  return count;
}

Cache& App() { return Cache::cache(); }
AppConfig& SessionSettings() { return FacebookServices::settings(); }
SlideShow& SessionShow() { return FacebookServices::slideShow(); }

// False for sources 2 (Facebook only) and for 0, so a user who has chosen nothing yet is not taken
// to want the device pictures.
bool DeviceOrBothSources(int32_t sources) {
  return sources == picture_sources::kDevice || sources == picture_sources::kBoth;
}

// The number of remembered album ids in "rememberData.plist"; 0 when the file or the key is missing.
int32_t ReadRememberedAlbumCount() {
  // A file that cannot be read counts as no remembered albums, so the exception does not leave the
  // login callback and stop the start-up.
  try {
    const auto remembered = platform::plist::ReadDictionaryFile(Cache::documentsPath() / AppConfig::kRememberFileName);
    if (!remembered) return 0;
    const platform::plist::Value* list = remembered->Find(AppConfig::kRememberAlbumsKey);
    // A value of another type than an array also gives 0.
    const platform::plist::Array* array = list != nullptr ? list->As<platform::plist::Array>() : nullptr;
    return array != nullptr ? static_cast<int32_t>(array->size()) : 0;
  } catch (const std::exception& error) {
    platform::LogLine(std::string("The remembered albums cannot be read: ") + error.what());
    return 0;
  }
}

}  // namespace

FacebookSessionHelper::FacebookSessionHelper(std::shared_ptr<FacebookServices> services)
    : services_(services ? std::move(services) : FacebookServices::shared()) {
  // With nothing passed and nothing installed an empty set stands in, so services_ is never null.
  // The methods therefore test its members (client, sessions, screens, application) but not
  // services_ itself.
  if (!services_) services_ = std::make_shared<FacebookServices>();
}

// resume was given a plain pointer to this helper, so it is withdrawn before the object is gone.
FacebookSessionHelper::~FacebookSessionHelper() {
  if (services_->sessions) services_->sessions->removeDelegate(this);
}

int32_t FacebookSessionHelper::selectedAlbumcount() { return RememberedAlbumCount(); }
void FacebookSessionHelper::setSelectedAlbumcount(int32_t count) { RememberedAlbumCount() = count; }

// May be run again on the same helper: clearing Controller lets the chooser open once more, and
// the emptied list keeps an earlier run's pictures out.
bool FacebookSessionHelper::initconf() {
  Controller = false;
  combinedPictureArray.clear();
  initSession();
  // Must be set before CheckConnectionORLogin: resuming runs fbDidLogin, which off the panel
  // returns at once when this flag is false.
  SessionSettings().startSildshow = !App().isloginpage;
  if (App().isloginpage) App().isAppUsingiPadLibrary = false;

  switch (CheckConnectionORLogin()) {
    case kStartUpChooserNo:
      // May find the chooser already open. On the panel, without a network but with a resumed
      // login, fbDidLogin has opened it during the decision, and this call then does nothing.
      openChooserOnce();
      return false;
    case kStartUpChooserYes:
      openChooserOnce();
      return true;
    case kStartUpLoginDialog:
      if (services_->sessions) {
        fbDialog = std::make_shared<platform::FacebookDialog>(*services_->sessions, platform::FacebookDialog::Kind::kLogin);
        fbDialog->delegate = shared_from_this();
        fbDialog->show();
      }
      return true;
    case kStartUpLoginHandled:
      return true;
    default:
      return false;
  }
}

void FacebookSessionHelper::initSession() {
  if (services_->sessions) services_->sessions->makeSession(shared_from_this());
}

// The order matters: resume can run fbDidLogin before it returns, and that may load the device
// pictures, store the remembered-album count and open the chooser. The pictures and the count are
// therefore looked at only afterwards.
int FacebookSessionHelper::CheckConnectionORLogin() {
  const bool connected = Cache::isConnectionAvailable();
  const bool resumed = services_->sessions && services_->sessions->resume(this);
  const bool on_panel = App().isloginpage;
  // The rows for sources 2 also take sources 0 (none chosen yet): both mean "not the device pictures".
  const bool device_sources = DeviceOrBothSources(SessionShow().slideShowSources);
  // Only without a resumed login; with one, fbDidLogin has taken this step itself on the paths
  // that need it.
  if (!resumed) SildeshowConf();
  const bool device = hasDevicePictures();
  const bool remembered = selectedAlbumcount() > 0;
  const int panel_or_nothing = on_panel ? kStartUpChooserNo : kStartUpNothing;

  // For example, no device pictures but 2 remembered albums give 8, as the callback is at work on
  // them; with 0 remembered albums the answer is 7.
  if (connected && resumed) return device || remembered ? kStartUpLoginHandled : kStartUpNothing;
  if (connected) {
    // Without a Facebook server no login can be made: the panel opens the chooser as without a network.
    if (!device) return on_panel ? (services_->available() ? kStartUpLoginDialog : kStartUpChooserNo) : kStartUpNothing;
    return device_sources ? kStartUpChooserYes : panel_or_nothing;
  }
  if (resumed) {
    if (!device) return kStartUpNothing;
    // Code 8 fits here because fbDidLogin, finding no connection, has already opened the chooser
    // for sources 1 and 3.
    return device_sources ? kStartUpLoginHandled : panel_or_nothing;
  }
  if (!device) return panel_or_nothing;
  return device_sources ? kStartUpChooserYes : panel_or_nothing;
}

// Runs inside resume as well as after a browser login. On the panel it opens the chooser once
// photo access is known and otherwise asks for it; off the panel it starts the album query.
// Without a connection it falls back to the device pictures.
void FacebookSessionHelper::fbDidLogin() {
  const bool connected = Cache::isConnectionAvailable();
  bool fall_back = false;
  if (App().isloginpage) {
    if (!connected) {
      fall_back = true;
    } else if (SessionSettings().hasPermissions) {
      SessionSettings().startSildshow = false;
      openChooserOnce();
      if (auto told = delegate.lock()) told->showbutton();
      return;
    } else {
      checkForpermission();
      return;
    }
  } else {
    // Off the panel a login has work here only while a start-up show is wanted.
    if (!SessionSettings().startSildshow) return;
    if (connected) {
      SildeshowConf();
      // Stored before the test below, and read again by CheckConnectionORLogin when resume
      // returns.
      setSelectedAlbumcount(ReadRememberedAlbumCount());
      // Albums already in the settings need no query, and without a user id none can be made: both
      // go straight to the chooser. With neither remembered albums nor device pictures nothing is
      // sent, and the decision becomes 7.
      if (!SessionSettings().albums.empty() || services_->uid() == 0) {
        openChooserOnce();
      } else if (selectedAlbumcount() > 0 || hasDevicePictures()) {
        askForAlbums();
      }
      return;
    }
    if (!DeviceOrBothSources(SessionShow().slideShowSources)) return;
    fall_back = true;
  }
  if (fall_back) {
    SildeshowConf();
    openChooserOnce();
  }
}

void FacebookSessionHelper::checkForpermission() {
  if (!services_->client) return;
  // A follow-up of a login: not sent once the login is gone, and its reply dropped if it goes meanwhile.
  std::optional<std::string> login = services_->client->currentLogin();
  if (!login) {
    platform::LogLine("The photo access is not checked: nobody is logged in any more");
    return;
  }
  char uid[32];
  // The id is printed as a signed number to match the query's %lld; 32 characters hold the longest
  // 64-bit value with its sign and end mark.
  std::snprintf(uid, sizeof uid, "%" PRId64, static_cast<int64_t>(services_->uid()));
  std::string query(kPermissionQuery);
  // Replaces the 4 characters of "%lld", so user 42 gives "where uid == 42". The query text must
  // keep that placeholder: without it find returns npos and replace throws.
  query.replace(query.find("%lld"), 4, uid);
  auto request = std::make_shared<TaggedFacebookRequest>();
  request->method = "facebook.fql.query";
  request->params.emplace_back("query", std::move(query));
  // The callbacks recognise their request by this tag and ignore others.
  request->requestType = kFacebookPhotoPermission;
  request->delegate = shared_from_this();
  request->login = std::move(login);
  // The busy sign goes up before the request is sent, so that whichever callback ends the request
  // takes it down afterwards.
  if (App().isloginpage) {
    if (auto waiting = panel()) waiting->waitingForFacebook(true);
  }
  services_->client->send(std::move(request));
}

void FacebookSessionHelper::showPermissionDialog() {
  if (!services_->sessions) return;
  auto dialog = std::make_shared<platform::FacebookDialog>(*services_->sessions, platform::FacebookDialog::Kind::kPermission,
                                                           std::string(kFacebookPermissions));
  dialog->delegate = shared_from_this();
  // Held weakly: the helper does not keep the dialog alive, and permissionDialog() gives null once
  // it is gone.
  permission_dialog_ = dialog;
  dialog->show();
}

// Only the first row's user_photos column decides, and a reply without rows counts as not granted.
// On the panel a first refusal opens the permission dialog; if the check repeated after that
// dialog is refused too, the flag is cleared and the login is dropped.
void FacebookSessionHelper::requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) {
  auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr || tagged->requestType != kFacebookPhotoPermission) return;
  if (auto waiting = panel()) waiting->waitingForFacebook(false);
  bool granted = false;
  const bool answered = result.is_array() && !result.empty();
  if (answered) granted = platform::TextToBool(replyColumnText(result.front(), "user_photos").value_or(""));
  // Both settings follow the server's answer, so a refusal also takes back the hasPermissions that
  // dialogDidSucceed had set in advance.
  SessionSettings().permissionSuccess = granted;
  SessionSettings().hasPermissions = granted;

  const bool on_panel = App().isloginpage;
  if (on_panel) {
    if (granted) {
      openChooserOnce();
    } else if (!permissionDialogFlag) {
      showPermissionDialog();
      permissionDialogFlag = true;
    } else {
      permissionDialogFlag = false;
    }
  } else if (granted) {
    if (App().isAlbumView) {
      SessionSettings().startSildshow = false;
    } else if (SessionSettings().albums.empty() && services_->uid() != 0) {
      SessionSettings().startSildshow = true;
      askForAlbums();
    }
  }
  // While the user is being asked, the refusal is not final. The login has to stay, because the
  // dialog's success repeats the check under it.
  if (permissionDialogFlag) return;
  if (granted) {
    if (!App().isAlbumView) {
      SessionSettings().startSildshow = false;
      openChooserOnce();
    }
  } else {
    // A reply without a row is no refusal but a failed check: the log-out gets the notice such failures get.
    if (!answered) {
      using namespace facebook_notice;
      ShowFacebookNotice(kPermissionFailedTitle, FacebookNoticeText(kPermissionFailedDetails, kNoPermissionRow));
    }
    // Logged out before the chooser opens, since AddController looks at the user id.
    logOut();
    SessionSettings().startSildshow = false;
    App().isAppUsingiPadLibrary = true;
    if (!App().isAlbumView) openChooserOnce();
  }
}

// An invalid session key drops the login wherever the flow is. Other errors bring the panel's
// button back with a notice; off the panel they are only logged.
void FacebookSessionHelper::requestDidFailWithError(platform::FacebookRequest& request,
                                                    const platform::FacebookError& error) {
  auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr || tagged->requestType != kFacebookPhotoPermission) return;
  if (auto waiting = panel()) waiting->waitingForFacebook(false);
  platform::LogLine(std::string("Error ").append(error.logText()).append(" "));
  if (error.description == kSessionKeyInvalid) {
    sessionInvalid();
  } else if (App().isloginpage) {
    // The login stands but its photo access is unknown: the panel's button comes back with a notice.
    using namespace facebook_notice;
    ShowFacebookNotice(kPermissionFailedTitle, FacebookNoticeText(kPermissionFailedDetails, error.description));
    endOnPanel();
  }
}

void FacebookSessionHelper::requestWasDropped(platform::FacebookRequest& request) {
  auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr || tagged->requestType != kFacebookPhotoPermission) return;
  if (auto waiting = panel()) waiting->waitingForFacebook(false);
}

std::shared_ptr<FacebookSessionHelperDelegate> FacebookSessionHelper::panel() const {
  // The launch helper continues the panel's flow after a browser login; it tells the panel that made
  // the last helper.
  std::shared_ptr<FacebookSessionHelperDelegate> told = delegate.lock();
  return told ? told : services_->startPanel.lock();
}

// Opens no chooser and leaves Controller as it is, so the flow can still reach the chooser later.
void FacebookSessionHelper::endOnPanel() {
  const std::shared_ptr<FacebookSessionHelperDelegate> told = panel();
  if (!told) return;
  told->showbutton();
  told->flowEndedOnPanel();
}

// A login dialog's success is ignored here because fbDidLogin reports it. After a permission
// dialog the access is assumed, then checked with the server, whose reply overwrites the
// assumption.
void FacebookSessionHelper::dialogDidSucceed(platform::FacebookDialog& dialog) {
  if (dialog.kind() != platform::FacebookDialog::Kind::kPermission) return;
  SessionSettings().hasPermissions = true;
  checkForpermission();
  if (auto told = delegate.lock()) told->showbutton();
}

void FacebookSessionHelper::dialogDidNotComplete(platform::FacebookDialog& dialog) {
  if (!App().isloginpage) return;
  ShowFacebookNotice(facebook_notice::kLoginCancelledTitle, facebook_notice::kLoginCancelledDetails);
  // A cancelled permission dialog leaves a login without photo access, so it is dropped; a
  // cancelled login dialog has made none.
  if (dialog.kind() == platform::FacebookDialog::Kind::kPermission) logOut();
  App().isAppUsingiPadLibrary = true;
  if (auto told = delegate.lock()) told->showbutton();
  openChooserOnce();
}

void FacebookSessionHelper::dialogDidFailWithError(platform::FacebookDialog&, const platform::FacebookError& error) {
  platform::LogLine("Error(" + std::to_string(error.code) + ") " + error.description);
  if (!App().isloginpage) return;
  // A failed or timed-out login (no login page, no browser) ends as a cancelled one, with a notice: the
  // chooser opens on the device pictures and the panel's button comes back.
  ShowFacebookNotice(facebook_notice::kLoginFailedTitle,
                     FacebookNoticeText(facebook_notice::kLoginFailedDetails, error.description));
  App().isAppUsingiPadLibrary = true;
  if (auto told = delegate.lock()) told->showbutton();
  openChooserOnce();
}

// More than a test: when it returns true it has already opened the chooser, so the caller must
// stop there.
bool FacebookSessionHelper::loginGone() {
  if (services_->client && services_->client->currentLogin() && services_->uid() != 0) return false;
  // The login this flow follows was left meanwhile: nothing is asked for it, and the chooser opens.
  platform::LogLine("The start-up's Facebook query is not sent: nobody is logged in any more");
  SessionSettings().startSildshow = false;
  openChooserOnce();
  return true;
}

void FacebookSessionHelper::askForAlbums() {
  const std::shared_ptr<FacebookHelper> helper = FacebookHelper::helper();
  if (helper == nullptr || loginGone()) return;
  // Set before the query is made: a callback that came during the call would clear it, and setting
  // it afterwards would leave a finished query marked as awaited.
  start_up_query_pending_ = true;
  start_up_query_ = helper->fetchAlbums(shared_from_this());
}

void FacebookSessionHelper::askForPictures(const AlbumList& albums) {
  const std::shared_ptr<FacebookHelper> helper = FacebookHelper::helper();
  if (helper == nullptr || loginGone()) return;
  start_up_query_pending_ = true;
  start_up_query_ = helper->getPictureListofAlbums(albums, shared_from_this());
}

// Does nothing the second time or once the chooser is open. The query is cancelled before the
// chooser opens, and if it has already gone the weak pointer is simply empty.
void FacebookSessionHelper::giveUpStartUp() {
  if (start_up_given_up_ || Controller) return;
  platform::LogLine("The start-up's Facebook wait was left for the chooser.");
  start_up_given_up_ = true;
  start_up_query_pending_ = false;
  if (const std::shared_ptr<platform::FacebookRequest> query = start_up_query_.lock()) query->cancel();
  SessionSettings().startSildshow = false;
  openChooserOnce();
}

// Neither callback comes once the wait was left: giveUpStartUp cancelled the query, and a cancelled query
// (which creates nothing) tells its delegate nothing.
void FacebookSessionHelper::FacebookHelperDidReceivedData(const FacebookData& data, int request) {
  // Cleared for both answers; askForPictures sets it again when the album list leads to the photo
  // query.
  start_up_query_pending_ = false;
  if (request == kFacebookAlbums) {
    if (const AlbumList* albums = std::get_if<AlbumList>(&data)) SessionSettings().albums = *albums;
    // Has to follow the new album list and come before isSelected is read below.
    SessionSettings().UpdateFacebookAlbumSelection(Cache::loginSession(), Cache::documentsPath());
    AlbumList selected;
    for (const auto& album : SessionSettings().albums)
      if (album && album->isSelected) selected.push_back(album);
    if (!selected.empty()) {
      askForPictures(selected);
      return;
    }
    // With no album selected only device pictures are left to play: the show starts by itself when
    // there are some and the sources are 1 or 3.
    SessionSettings().startSildshow = hasDevicePictures() && DeviceOrBothSources(SessionShow().slideShowSources);
    openChooserOnce();
  } else if (request == kFacebookAlbumPictures) {
    const auto* info = std::get_if<std::shared_ptr<SlideShowInfo>>(&data);
    // Appended behind what SildeshowConf gathered: 3 device pictures and 5 Facebook pictures give
    // 8, with the device pictures at 0 to 2.
    if (info != nullptr && *info) combinedPictureArray.insert(combinedPictureArray.end(), (*info)->pictures.begin(),
                                                             (*info)->pictures.end());
    // Copied while the list is still full, as opening the chooser empties it.
    SessionShow().pictures = combinedPictureArray;
    SessionShow().processPictures();
    SessionShow().slideShowInfo = info != nullptr ? *info : nullptr;
    // Nothing to play (the albums hold no photo): the chooser opens with its controls, not into a show.
    if (combinedPictureArray.empty()) SessionSettings().startSildshow = false;
    openChooserOnce();
  }
}

// Every failure ends on a screen: an invalid session drops the login and opens the chooser on the
// device pictures; any other failure (no connection, an error reply, a server error) shows the alert
// when there are no device pictures, whose button opens the chooser, and otherwise opens the chooser,
// which plays the device pictures.
void FacebookSessionHelper::FacebookHelperDidFailWithError(const platform::FacebookError& error, int) {
  platform::LogLine(std::string(" error ").append(error.logText()).append(" "));
  start_up_query_pending_ = false;
  if (error.description == kSessionKeyInvalid) {
    sessionInvalid();
    return;
  }
  if (!hasDevicePictures()) {
    const bool no_connection = error.description == platform::kNoInternetConnection;
    std::string title(no_connection ? kNoNetworkTitle : kUnavailableTitle);
    std::string message = no_connection ? std::string(kNoNetworkMessage)
                                        : FacebookNoticeText(kUnavailableMessage, error.description);
    auto alert = std::make_shared<platform::ui::AlertView>(std::move(title), std::move(message),
                                                           std::vector<std::string>{"OK"}, this);
    alert_ = alert;
    // A missing window function and one that returns null are treated alike.
    if (platform::ui::Window* window = services_->window ? services_->window() : nullptr) {
      alert_keeps_ = shared_from_this();  // the alert does not hold its delegate
      platform::LogLine("alert: " + alert->title());
      alert->show(*window);
    } else {
      // Nowhere to ask: go on as the alert's button would.
      alertViewClickedButton(*alert, 0);
    }
    return;
  }
  App().isAppUsingiPadLibrary = false;
  SessionSettings().startSildshow = true;
  openChooserOnce();
}

void FacebookSessionHelper::alertViewClickedButton(platform::ui::AlertView&, int) {
  // Ends the helper's hold on itself, which would otherwise keep it alive for good. The local
  // pointer keeps it until this method returns, as alert_keeps_ may have been its last owner.
  const std::shared_ptr<FacebookSessionHelper> keep = std::move(alert_keeps_);
  App().isAppUsingiPadLibrary = true;
  SessionSettings().startSildshow = false;
  openChooserOnce();
}

// The login goes first, then the show is set up from the device pictures, and the notice follows
// the chooser so that it is not shown ahead of the screen change.
void FacebookSessionHelper::sessionInvalid() {
  logOut();
  SildeshowConf();
  SessionSettings().startSildshow = false;
  openChooserOnce();
  ShowFacebookNotice(facebook_notice::kLoginExpiredTitle, facebook_notice::kLoginExpiredDetails);
}

void FacebookSessionHelper::logOut() {
  if (services_->sessions) services_->sessions->logout();
}

// Loads only while the list is empty, so pictures already loaded are kept and an empty result is
// tried again at the next call.
void FacebookSessionHelper::loadDevicePictures() {
  if (SessionSettings().iPadPictures.empty()) Cache::LoadIPadPicturesFromPList();
}

// Not a pure test: the first call may read the picture list from its file.
bool FacebookSessionHelper::hasDevicePictures() {
  loadDevicePictures();
  return !SessionSettings().iPadPictures.empty();
}

void FacebookSessionHelper::SildeshowConf() {
  loadDevicePictures();
  const auto& device = SessionSettings().iPadPictures;
  combinedPictureArray.insert(combinedPictureArray.end(), device.begin(), device.end());
  // With nothing gathered the slideshow keeps the pictures and info it had. Otherwise the info is
  // cleared, as it belongs to an album query's answer.
  if (!combinedPictureArray.empty()) {
    SessionShow().pictures = combinedPictureArray;
    SessionShow().processPictures();
    SessionShow().slideShowInfo = nullptr;
  }
  SessionSettings().ClearDelegatesAndThumbnails();
}

// Several callbacks of one flow can arrive here; the first opens the chooser and the rest do
// nothing until initconf clears Controller.
void FacebookSessionHelper::openChooserOnce() {
  if (!Controller) AddController();
}

void FacebookSessionHelper::AddController() {
  // Set first, so that a call below that leads back to openChooserOnce cannot push a second
  // chooser.
  Controller = true;
  // Keeps the helper alive to the end of the method, even if the panel or a screen lets go of it
  // meanwhile.
  const auto keep = shared_from_this();
  if (services_->application) services_->application->BeginStartUpScreenCleanup();
  if (auto told = delegate.lock()) told->removePainitingConfig();
  loadDevicePictures();
  if (App().isloginpage) {
    const auto& device = SessionSettings().iPadPictures;
    combinedPictureArray.insert(combinedPictureArray.end(), device.begin(), device.end());
  }
  SessionSettings().ClearDelegatesAndThumbnails();
  App().isAppUsingiPadLibrary = true;
  SessionShow().pictures = combinedPictureArray;
  // All three must hold: no picture to play, no network to fetch one and nobody logged in. A
  // single gathered picture leaves the flag as it was.
  if (combinedPictureArray.empty() && !Cache::isConnectionAvailable() && services_->uid() == 0)
    SessionSettings().startSildshow = false;
  std::vector<std::shared_ptr<Picture>> pictures = std::move(combinedPictureArray);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  combinedPictureArray.clear();
  if (services_->screens) services_->screens->PushAlbumChooser(std::move(pictures));
  // Released only after the chooser has been pushed, closing the cleanup begun above.
  if (services_->application) services_->application->ReleaseStartUpScreen();
}

}  // namespace lumavista
