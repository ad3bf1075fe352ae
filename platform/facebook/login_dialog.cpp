/*
 * Runs a login or permission request through the user's browser and turns whatever ends it into
 * one report. show() starts the loopback listener, opens the page that carries its redirect
 * address, then puts up the waiting panel. The listener's callback, the Cancel button and the
 * posted start failures all meet in finish(), which takes everything down and reports. The flag
 * shown_ lets only the first of them through, and self_, or the posted task, keeps the dialog
 * alive meanwhile. The button chooses between log-out and a new dialog by the shared session's
 * state.
 */
#include "platform/facebook/login_dialog.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"
#include "platform/widgets/label.h"

namespace platform {

using namespace ui;

namespace {

constexpr Color kFacebookBlue = Color::rgb255(59, 89, 152);
constexpr Size kPanelSize{300.0f, 112.0f};

class WaitingPanel : public View {
 public:
  explicit WaitingPanel(std::function<void()> cancel) : View(Rect(Point{}, kPanelSize)) {
    auto text = std::make_shared<Label>(Rect(16, 18, kPanelSize.width - 32, 24), std::string(FacebookDialog::kWaitingText));
    text->setTextColor(Color::white());
    text->setFont(Font::boldSystem(16.0f));
    text->setAlignment(TextAlignment::kCenter);
    addSubview(text);
    // Centred: x is (300 - 120) / 2 = 90, and the button ends at 60 + 34 = 94, leaving the same 18
    // below it as above the text.
    auto button = std::make_shared<Button>(ButtonType::kRoundedRect, Rect((kPanelSize.width - 120) / 2, 60, 120, 34));
    button->setTitle("Cancel", ControlState::kNormal);
    button->addAction(kControlEventTouchUpInside, [cancel = std::move(cancel)](Control&) { cancel(); });
    addSubview(button);
  }
  void drawRect(cairo_t* cr, Rect) override {
    fillRoundedRect(cr, bounds(), 12.0f, Color::black(0.8f));
  }
};

// A login page address that already has a query, such as one ending in "?lang=en", is continued
// with "&".
std::string QuerySeparator(const std::string& url) { return url.find('?') == std::string::npos ? "?" : "&"; }

}  // namespace

std::shared_ptr<View> MakeLoginWaitingPanel(std::function<void()> cancel) {
  return std::make_shared<WaitingPanel>(std::move(cancel));
}

FacebookDialog::FacebookDialog(FacebookSessions& sessions, Kind kind, std::string permissions)
    : sessions_(sessions), kind_(kind), permissions_(std::move(permissions)) {}

FacebookDialog::~FacebookDialog() {
  if (listener_) listener_->cancel();
}

void FacebookDialog::show() {
  if (shown_) return;
  shown_ = true;
  // Needs the dialog to be owned by a shared_ptr already; the reference is given up in finish() or
  // failLater().
  self_ = shared_from_this();
  const FacebookLoginSettings& settings = sessions_.loginSettings();
  if (!sessions_.available() || settings.login_url.empty()) return failLater("no login page is configured");
  if (!settings.opener) return failLater("no browser to log in with");

  const std::string state = LoopbackLoginListener::RandomState();
  // Weak, so a redirect or a Cancel touch that comes after the dialog is gone does nothing.
  std::weak_ptr<FacebookDialog> weak = self_;
  // Started before the page address is built, because the redirect address in it comes from the
  // listener.
  listener_ = LoopbackLoginListener::Start(
      state, settings.timeout_seconds,
      [weak](LoginRedirect redirect) {
        if (auto dialog = weak.lock()) dialog->finish(std::move(redirect));
      },
      settings.post_to_main);
  if (!listener_) return failLater("the login listener could not start");

  page_url_ = settings.login_url + QuerySeparator(settings.login_url) +
              "api_key=" + PercentEncoded(sessions_.shared().apiKey()) + "&next=" + PercentEncoded(listener_->redirectUrl()) +
              "&state=" + state;
  if (kind_ == Kind::kPermission) page_url_ += "&req_perms=" + PercentEncoded(permissions_);
  if (!settings.opener->OpenLink(page_url_)) return failLater("the browser could not be opened");

  if (Window* window = settings.window ? settings.window() : nullptr; window && window->rootView()) {
    panel_ = MakeLoginWaitingPanel([weak] {
      if (auto dialog = weak.lock()) dialog->cancel();
    });
    const Size size = window->size();
    // In a 1024 by 768 window the panel's corner lands at (362, 328).
    panel_->setFrame(Rect((size.width - kPanelSize.width) / 2, (size.height - kPanelSize.height) / 2,
                          kPanelSize.width, kPanelSize.height));
    window->rootView()->addSubview(panel_);
  }
}

void FacebookDialog::cancel() {
  if (!shown_) return;
  LoginRedirect cancelled;
  cancelled.outcome = LoginRedirect::Outcome::kCancelled;
  finish(std::move(cancelled));
}

// shown_ stays true until the task runs, so finish() accepts the failure; a cancel() in between
// reports first, and the task then finds the dialog already ended.
void FacebookDialog::failLater(std::string why) {
  LogLine("Facebook login cannot start: " + why);
  // The task holds the dialog instead of the dialog itself: a task that is dropped frees it.
  std::shared_ptr<FacebookDialog> dialog = std::move(self_);
  LoginRedirect failed;
  failed.error = std::move(why);
  sessions_.loginSettings().post_to_main([dialog, failed = std::move(failed)]() mutable {
    dialog->finish(std::move(failed));
  });
}

void FacebookDialog::finish(LoginRedirect redirect) {
  if (!shown_) return;
  shown_ = false;
  // Holds the dialog to the end of this function, since self_ may be its last owner.
  const std::shared_ptr<FacebookDialog> keep = std::move(self_);
  if (listener_) listener_->cancel();
  listener_.reset();
  if (panel_) panel_->removeFromSuperview();
  panel_.reset();
  page_url_.clear();
  // Taken out of the member, so the dialog lets its delegate go once the outcome is told.
  const std::shared_ptr<FacebookDialogDelegate> told = std::move(delegate);
  if (told) told->dialogWillDisappear(*this);
  switch (redirect.outcome) {
    case LoginRedirect::Outcome::kSucceeded:
      if (kind_ == Kind::kLogin) sessions_.didLogin(redirect.uid, std::move(redirect.session_key), redirect.expires);
      if (told) told->dialogDidSucceed(*this);
      break;
    case LoginRedirect::Outcome::kCancelled:
      if (kind_ == Kind::kLogin) sessions_.didNotLogin(true);
      if (told) told->dialogDidNotComplete(*this);
      break;
    case LoginRedirect::Outcome::kFailed: {
      if (kind_ == Kind::kLogin) sessions_.didNotLogin(false);
      const FacebookError error{FacebookError::Kind::kRefused, 0, redirect.error};
      if (told) told->dialogDidFailWithError(*this, error);
      break;
    }
  }
}

// --- FacebookLoginButton ---

namespace {

// Hands the dialog's going away to the button's delegate.
struct ButtonDialogWatcher : FacebookDialogDelegate {
  // Weak, so an open dialog does not keep the button's delegate alive.
  std::weak_ptr<FacebookLoginButtonDelegate> delegate;
  void dialogWillDisappear(FacebookDialog&) override {
    if (auto told = delegate.lock()) told->Buttonenable();
  }
};

}  // namespace

FacebookLoginButton::FacebookLoginButton(FacebookSessions& sessions)
    : Button(ButtonType::kCustom, Rect(0, 0, kWidth, kHeight)), sessions_(sessions) {
  setTitleFont(Font::boldSystem(13.0f));
  setTitleColor(Color::white(), ControlState::kNormal);
  updateTitle();
  addAction(kControlEventTouchUpInside, [this](Control&) { touched(); });
}

void FacebookLoginButton::updateTitle() {
  // The title is a snapshot: it follows the session only when this runs, so a login that completes
  // later needs another call.
  setTitle(sessions_.shared().isConnected() ? "Log out" : "Log in", ControlState::kNormal);
  setNeedsDisplay();
}

void FacebookLoginButton::touched() {
  if (sessions_.shared().isConnected()) {
    sessions_.logout();
    updateTitle();
    return;
  }
  auto dialog = std::make_shared<FacebookDialog>(sessions_, FacebookDialog::Kind::kLogin);
  auto watcher = std::make_shared<ButtonDialogWatcher>();
  watcher->delegate = delegate;
  dialog->delegate = watcher;
  dialog_ = dialog;
  dialog->show();
  // A start failure is posted, not reported inside show(), so DialogShown still comes before
  // Buttonenable.
  if (auto told = delegate.lock()) told->DialogShown();
}

void FacebookLoginButton::drawRect(cairo_t* cr, Rect) {
  const Rect plate = bounds();
  Color fill = kFacebookBlue;
  // Disabled wins over highlighted.
  if (!enabled()) fill = Color::gray(0.55f);
  else if (highlighted()) fill = Color::rgb255(45, 68, 118);
  fillRoundedRect(cr, plate, 5.0f, fill);
  const std::string title = currentTitle();
  const Size text = measureText(title, titleFont());
  // Centred by height: text 15 high on the 31 high plate starts (31 - 15) / 2 = 8 below its top.
  drawText(cr, title, titleFont(),
           Rect(plate.origin.x, plate.origin.y + (plate.size.height - text.height) / 2, plate.size.width, text.height),
           enabled() ? Color::white() : Color::gray(0.85f), LineBreak::kTailTruncation, TextAlignment::kCenter);
}

}  // namespace platform
