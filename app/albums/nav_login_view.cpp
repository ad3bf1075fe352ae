/*
 * Shows who is logged in beside a log-in button, and carries a login through the permission dialog
 * and the fetching of the user's name. Session, dialog, button and query events reach the view
 * through a shared listener that can outlive it. A login without the photo permission opens the
 * dialog first; once it is granted the user is fetched, and the reply sets the greeting and tells
 * the delegate. The greeting is worked out from the session and the stored user, not from the
 * event at hand. After a change of text the controls are arranged again, because the button stands
 * right after the name.
 */
#include "app/albums/nav_login_view.h"

#include <algorithm>
#include <utility>

#include "app/albums/facebook_helper.h"
#include "app/shell/cache.h"
#include "platform/core/log.h"
#include "platform/ui/animation.h"

namespace lumavista {

using namespace platform::ui;

// Receives what the area hears from the session, its dialogs, the data queries and its button, and hands
// it on while the area lives. Requests and dialogs hold the listener, never the area.
struct NavLoginView::Listener : platform::FacebookSessionDelegate,
                                platform::FacebookDialogDelegate,
                                platform::FacebookLoginButtonDelegate,
                                FacebookHelperDelegate {
  // Set by configure and cleared by the view's destructor; each handler checks it, so an event
  // arriving later is dropped.
  NavLoginView* view = nullptr;

  void fbDidLogin() override {
    if (view) view->fbDidLogin();
  }
  void fbDidLogout() override {
    if (view) view->fbDidLogout();
  }
  void fbDidNotLogin(bool cancelled) override {
    if (view) view->fbDidNotLogin(cancelled);
  }
  void dialogDidSucceed(platform::FacebookDialog&) override {
    if (view) view->permissionDialogSucceeded();
  }
  void dialogDidNotComplete(platform::FacebookDialog&) override {
    if (view) view->permissionDialogCancelled();
  }
  void dialogDidFailWithError(platform::FacebookDialog&, const platform::FacebookError&) override {
    if (view) view->permissionDialogFailed();
  }
  void DialogShown() override {
    if (view) view->DialogShown();
  }
  void Buttonenable() override {
    if (view) view->Buttonenable();
  }
  void FacebookHelperDidReceivedData(const FacebookData& data, int request) override {
    if (view) view->FacebookHelperDidReceivedData(data, request);
  }
  void FacebookHelperDidFailWithError(const platform::FacebookError& error, int request) override {
    if (view) view->FacebookHelperDidFailWithError(error, request);
  }
};

namespace {

// The login of a run without Facebook: nothing resumes and a login fails at once.
platform::FacebookSessions& NoFacebook() {
  static platform::FacebookSessions none(std::make_shared<platform::FacebookSession>("", ""),
                                         platform::FacebookSessionStore(""), false, {});
  return none;
}

// Shared by the whole application: a permission recorded here holds for later logins through other
// views too.
AppConfig& Settings() { return FacebookServices::settings(); }

}  // namespace

NavLoginView::NavLoginView(Rect frame, std::shared_ptr<FacebookServices> services)
    : View(frame), services_(services ? std::move(services) : FacebookServices::shared()) {
  // With neither given nor shared services an empty set is made, so services_ is never null and
  // sessions() falls back to NoFacebook.
  if (!services_) services_ = std::make_shared<FacebookServices>();
  configure();
}

NavLoginView::~NavLoginView() {
  // Cleared before anything else, since a request or dialog still under way may hold the listener
  // after the view is gone.
  listener_->view = nullptr;
  sessions().removeDelegate(listener_.get());
}

platform::FacebookSessions& NavLoginView::sessions() const {
  return services_->sessions ? *services_->sessions : NoFacebook();
}

void NavLoginView::configure() {
  // Registered in place of the view itself, which has no shared_ptr owner yet while its
  // constructor runs.
  listener_ = std::make_shared<Listener>();
  listener_->view = this;
  user_name_ = std::make_shared<Label>(Rect(), std::string(kGuestGreeting));
  user_name_->setTextColor(Color::white());
  user_name_->setBackgroundColor(Color::clear());
  user_name_->setFont(Font::system(12.0f));
  user_name_->setLineBreak(LineBreak::kTailTruncation);
  login_button_ = std::make_shared<platform::FacebookLoginButton>(sessions());
  login_button_->delegate = listener_;

  // The stored user answers at once; a stored user of another account is replaced by the session's
  // (the greeting stays neutral until the name arrives).
  user_name_->setText(sessionGreeting());
  // A session restored with a user id gets its name fetched again, even if a stored name is
  // already on show.
  if (sessions().shared().uid() != 0) fetchUser();
  ArrangeControls();
  sessions().addDelegate(listener_);
  addSubview(user_name_);
  addSubview(login_button_);
}

void NavLoginView::fetchUser() {
  // Without a helper nothing is fetched and the present greeting stays.
  if (auto helper = FacebookHelper::helper()) helper->fetchUserDetails(sessions().shared().uid(), listener_);
}

std::string NavLoginView::sessionGreeting() const {
  const platform::FacebookSession& session = sessions().shared();
  if (!session.isConnected()) return std::string(kGuestGreeting);
  const std::optional<User>& user = Settings().loginUser;
  // The ids must match: with user 8 stored and user 7 logged in, the greeting is the neutral one
  // and not the other person's name.
  if (user && user->uid == session.uid() && !user->name.empty()) return "Hi, " + user->name;
  return std::string(kNeutralGreeting);
}

void NavLoginView::setGreeting(std::string text) {
  user_name_->setText(std::move(text));
  // The greeting and the button's title both depend on the login, so they are refreshed together.
  login_button_->updateTitle();
}

// Gives the name its measured width, cut off at what the button and gap leave, and puts the button
// after it. In a 44-point bar the name is at y = 10 and the button at y = 7; a name 80 points wide
// puts the button at x = 85 + kGap. In a very narrow area the limit stops at 0 instead of going
// negative.
void NavLoginView::ArrangeControls() {
  const Size size = bounds().size;
  const float widest = std::max(0.0f, size.width - kButtonWidth - kGap);
  const Size text = measureText(user_name_->text(), user_name_->font(), Size{widest, 25.0f}, LineBreak::kTailTruncation);
  const float width = std::min(text.width, widest);
  View::animate(kDefaultAnimation, [&] {
    user_name_->setFrame(Rect(5.0f, size.height / 2.0f - 12.0f, width, 24.0f));
    login_button_->setFrame(Rect(5.0f + width + kGap, size.height / 2.0f - 15.0f, kButtonWidth, kButtonHeight));
  });
}

void NavLoginView::fbDidLogin() {
  login_from_button_ = false;
  setGreeting(sessionGreeting());
  ArrangeControls();
  // isPerDialog keeps a second login event from opening another dialog while one is open. On this
  // path the delegate is not told yet: that happens when the user's data arrives after the grant.
  if (!Settings().hasPermissions && !isPerDialog) {
    auto dialog = std::make_shared<platform::FacebookDialog>(sessions(), platform::FacebookDialog::Kind::kPermission,
                                                             std::string(kFacebookPermissions));
    dialog->delegate = listener_;
    permission_dialog_ = dialog;
    // Set before show(), because the outcome handlers clear it; the other way round, an answer
    // given during show() would be overwritten and no later login would ask.
    isPerDialog = true;
    dialog->show();
    return;
  }
  fetchUser();
  // Told here and again when the fetched user arrives, so the delegate must accept two calls for
  // one login.
  if (auto told = delegate.lock()) told->NavLoginViewLogin();
}

void NavLoginView::permissionDialogSucceeded() {
  isPerDialog = false;
  Cache::cache().isAlbumView = true;
  // Recorded before the helper checks the permission, and it spares the next login the dialog.
  Settings().hasPermissions = true;
  fbSessionHelper = std::make_shared<FacebookSessionHelper>(services_);
  fbSessionHelper->checkForpermission();
  fetchUser();
}

void NavLoginView::fbDidNotLogin(bool cancelled) {
  // Failures of logins that this view's button did not begin are passed over, so they bring up no
  // notice here.
  if (!login_from_button_) return;
  login_from_button_ = false;
  using namespace facebook_notice;
  if (cancelled)
    ShowFacebookNotice(kLoginCancelledTitle, kLoginCancelledDetails);
  else
    ShowFacebookNotice(kLoginFailedTitle, FacebookNoticeText(kLoginFailedDetails, "no login came back"));
}

void NavLoginView::permissionDialogCancelled() {
  ShowFacebookNotice(facebook_notice::kLoginCancelledTitle, facebook_notice::kLoginCancelledDetails);
  // Refusing the permission ends the login as well, whereas a dialog that failed leaves the
  // session as it is.
  sessions().logout();
  Cache::cache().isAppUsingiPadLibrary = true;
  isPerDialog = false;
}

void NavLoginView::permissionDialogFailed() {
  // Nothing was granted or refused: the next login asks again.
  isPerDialog = false;
  ShowFacebookNotice(facebook_notice::kLoginFailedTitle,
                     FacebookNoticeText(facebook_notice::kLoginFailedDetails, "the photo access was not answered"));
}

void NavLoginView::fbDidLogout() {
  if (auto told = delegate.lock()) told->NavLoginViewLogout();
  setGreeting(std::string(kGuestGreeting));
  ArrangeControls();
}

// Even a reply without a user leads to a greeting and to the delegate's call, since the login
// itself stands; just the name is lacking.
void NavLoginView::FacebookHelperDidReceivedData(const FacebookData& data, int) {
  if (std::holds_alternative<std::monostate>(data)) platform::LogLine("The user's name was not fetched: no user in the reply");
  // The user logged out while the request was under way, so the late reply must not announce a
  // login.
  if (sessions().shared().uid() == 0) return;
  setGreeting(sessionGreeting());
  ArrangeControls();
  if (auto told = delegate.lock()) told->NavLoginViewLogin();
}

void NavLoginView::FacebookHelperDidFailWithError(const platform::FacebookError& error, int) {
  platform::LogLine("The user's name was not fetched: " + error.logText());
  // The connection is checked too, so that when several requests fail with the same refusal, those
  // coming after the log-out do not show the notice again.
  if (error.description == kSessionKeyInvalid && sessions().shared().isConnected()) {
    // The server refused the login: it is dropped as at any other request, and the log-out takes the
    // chooser to the device pictures.
    ShowFacebookNotice(facebook_notice::kLoginExpiredTitle, facebook_notice::kLoginExpiredDetails);
    sessions().logout();
  }
  // Still logged in: the name known for this login, or a neutral greeting; never "Guest" beside "Log out".
  setGreeting(sessionGreeting());
  ArrangeControls();
}

void NavLoginView::DialogShown() {
  // Marks the coming result as this button's own; fbDidLogin and fbDidNotLogin clear the mark.
  login_from_button_ = true;
  login_button_->setEnabled(false);
}

void NavLoginView::Buttonenable() { login_button_->setEnabled(true); }

}  // namespace lumavista
