/*
 * Draws the invitation panel and turns its button, its splash timer and the session helper's
 * reports into calls on the panel's delegate. A tap stops the demo, makes a new session helper
 * with the panel as its delegate and starts it; the helper's answers then come back through the
 * overridden methods. The delegate is held weakly and locked for each call, so a panel without one
 * still works. The panel must be owned by a shared_ptr, since both the tap and the splash timer
 * take references to it.
 */
#include "app/albums/login_view.h"

#include <utility>

#include "app/shell/cache.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/drawing.h"

namespace lumavista {

using namespace platform::ui;

namespace {

// Opaque: the demo slideshow behind the panel shows pictures of many sizes, and an edge of one crossing a
// see-through panel would look drawn over it.
constexpr Color kPanelColor = Color::rgb255(30, 32, 36);

std::shared_ptr<Label> MakeLabel(Rect frame, std::string_view text, Font font, int lines) {
  auto label = std::make_shared<Label>(frame, std::string(text));
  label->setTextColor(Color::white());
  label->setBackgroundColor(Color::clear());
  label->setFont(std::move(font));
  label->setAlignment(TextAlignment::kCenter);
  label->setNumberOfLines(lines);
  return label;
}

}  // namespace

LoginView::LoginView(Rect frame, std::shared_ptr<FacebookServices> services)
    : View(frame), services_(services ? std::move(services) : FacebookServices::shared()) {
  const float w = frame.size.width;
  title_ = MakeLabel(Rect(20, 18, w - 40, 28), kTitle, Font::boldSystem(22.0f), 1);
  // The device-only text needs services that exist and report themselves unavailable; with no
  // services object the Facebook text stays.
  const bool facebook = services_ == nullptr || services_->available();
  message_ = MakeLabel(Rect(30, 54, w - 60, 60), facebook ? kMessage : kDeviceOnlyMessage, Font::system(15.0f), 3);
  button_ = std::make_shared<Button>(ButtonType::kRoundedRect, Rect((w - 180) / 2, frame.size.height - 62, 180, 40));
  button_->setTitle(std::string(kButtonTitle), ControlState::kNormal);
  button_->setTitleFont(Font::boldSystem(16.0f));
  button_->addAction(kControlEventTouchUpInside, [this](Control&) { selectImageBtnClicked(); });
  const Rect button = button_->frame();
  // In the default 420 x 190 panel the button is at (120, 128), 180 x 40, so the sign goes to x =
  // 300 + 12 = 312 and y = 148 - 10 = 138.
  busy_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhite,
                                              Point{button.maxX() + 12, button.midY() - 10});
  addSubview(title_);
  addSubview(message_);
  addSubview(button_);
  addSubview(busy_);
}

void LoginView::selectImageBtnClicked() {
  // Opening the chooser can take this view off the screen, and its last owner with it: it is kept for the
  // rest of the call.
  const std::shared_ptr<View> self = shared_from_this();
  if (auto told = delegate.lock()) told->stopPainting();
  Cache::cache().isAlbumView = false;
  sessionConf = std::make_shared<FacebookSessionHelper>(services_);
  Cache::cache().isloginpage = true;
  sessionConf->delegate = std::static_pointer_cast<LoginView>(shared_from_this());
  if (services_) services_->startPanel = sessionConf->delegate;
  // Started only after the delegate and startPanel are set, because the start-up reports back to
  // the panel through them.
  sessionConf->initconf();
  // showbutton enables it again.
  button_->setEnabled(false);
}

void LoginView::splashscreen() {
  button_->setHidden(true);
  // A second call restarts the 30 seconds instead of leaving two timers running.
  if (timer_) timer_->invalidate();
  // The timer holds the panel weakly, so a waiting splash does not keep a discarded panel alive.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = platform::RunLoop::current()->scheduleOnce(kSplashSeconds, [weak](platform::Timer&) {
    if (auto panel = weak.lock()) static_cast<LoginView&>(*panel).Dismissloginview();
  });
}

void LoginView::Dismissloginview() {
  timer_.reset();
  setHidden(true);
  Cache::cache().isSplash = false;
  if (auto told = delegate.lock()) told->SplashScreenDismiss();
  // The splash start hid the button; it is brought back for the next time the panel is shown.
  button_->setHidden(false);
}

void LoginView::showbutton() { button_->setEnabled(true); }

void LoginView::waitingForFacebook(bool waiting) {
  if (waiting)
    busy_->startAnimating();
  else
    busy_->stopAnimating();
}

void LoginView::flowEndedOnPanel() {
  if (auto told = delegate.lock()) told->resumePainting();
}

const std::string& LoginView::message() const { return message_->text(); }

void LoginView::removePainitingConfig() {
  if (auto told = delegate.lock()) told->LoginViewShowingAlbumView(*this);
}

void LoginView::drawRect(cairo_t* cr, Rect) { fillRoundedRect(cr, bounds(), 14.0f, kPanelColor); }

}  // namespace lumavista
