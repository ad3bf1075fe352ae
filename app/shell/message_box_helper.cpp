/*
 * Shows message boxes over a screen, moves them off views that must stay visible, and fades them
 * out after their time; the busy screen, the splash screen and a thin progress bar are built here
 * too. A box is first added to its host view, then placed, then, if it has a close time, listed
 * and given a timer whose end starts the fade. The list of shown boxes and the list of views to
 * keep clear of are shared by all helpers, so one call can place every listed box again.
 */
#include "app/shell/message_box_helper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "app/shell/bundle_bitmaps.h"
#include "app/shell/cache.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"
#include "platform/widgets/alert.h"

namespace lumavista {

using namespace platform::ui;

namespace {

constexpr Color kBoxGray = Color::gray(0.5f);
constexpr Color kBoxText = Color{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Color kPanel = Color::rgb255(28, 31, 36, 0.94f);

std::shared_ptr<Label> BoxLabel(Rect frame, std::string text, Font font, Color colour) {
  auto label = std::make_shared<Label>(frame, std::move(text));
  label->setFont(std::move(font));
  label->setTextColor(colour);
  label->setAlignment(TextAlignment::kCenter);
  label->setLineBreak(LineBreak::kWordWrap);
  label->setNumberOfLines(0);
  return label;
}

}  // namespace

// --- Boxes ---

MessageTextBox::MessageTextBox(std::string label) : View(Rect(Point{}, kSize)), label_(std::move(label)) {
  setBackgroundColor(kBoxGray);
}

void MessageTextBox::setLabel(std::string label) {
  label_ = std::move(label);
  // The text is painted in drawRect, not held by a child label, so a change needs a redraw.
  setNeedsDisplay();
}

void MessageTextBox::drawRect(cairo_t* cr, Rect) {
  // A text longer than a line goes on below the text rectangle rather than being cut.
  const Rect text(kTextRect.x(), kTextRect.y(), kTextRect.width(), kUnbounded);
  drawText(cr, label_, Font::system(22.0f), text, kBoxText, LineBreak::kWordWrap, TextAlignment::kCenter);
}

TurnOffFacebookCommentsDialog::TurnOffFacebookCommentsDialog() : View(Rect(Point{}, kSize)) {
  setBackgroundColor(kPanel);
  addSubview(BoxLabel(Rect(16, 12, kSize.width - 32, kSize.height - 24), kText, Font::system(16.0f), Color::white()));
}

ErrorMessage::ErrorMessage() : View(Rect(Point{}, kSize)) {
  setBackgroundColor(kPanel);
  title_ = BoxLabel(Rect(16, 12, kSize.width - 32, 28), kTitle, Font::boldSystem(16.0f), Color::white());
  // The title gives up the wrapping that BoxLabel sets: it has room for one line and is cut at its
  // end.
  title_->setNumberOfLines(1);
  title_->setLineBreak(LineBreak::kTailTruncation);
  // The title ends at 12 + 28 = 40, so the details start 6 below it; taking 58 off the height (46
  // + 12) leaves a margin of 12 at the bottom.
  details_ = BoxLabel(Rect(16, 46, kSize.width - 32, kSize.height - 58), kDetails, Font::system(14.0f),
                      Color::gray(0.85f));
  addSubview(title_);
  addSubview(details_);
}

// --- The helper ---

Point MessageBoxHelper::BoxOrigin(Rect parent_frame, Size box) {
  // Centred across, and 100 below the centre down: in a parent of 1024 x 768 at the origin, a box
  // of 300 x 100 goes to (362, 434).
  return Point{parent_frame.x() + parent_frame.width() / 2.0f - box.width / 2.0f,
               parent_frame.y() + parent_frame.height() / 2.0f - box.height / 2.0f + 100.0f};
}

void MessageBoxHelper::ErrorMessageDilog(std::string const& title, std::string const& details, int32_t interval,
                                         View& parent) {
  auto box = std::make_shared<ErrorMessage>();
  // The default texts set by the constructor are replaced before the box is shown.
  box->msgTitle().setText(title);
  box->msgDetails().setText(details);
  show(box, interval, parent);
}

void MessageBoxHelper::ShowMessageBox(int32_t kind, int32_t interval, View& parent) {
  std::shared_ptr<View> box;
  switch (kind) {
    case 0:
      box = std::make_shared<MessageImageUploadView>();
      break;
    case 1:
      box = std::make_shared<NetworkConnectionDialog>();
      break;
    case 2:
      box = std::make_shared<TurnOffFacebookCommentsDialog>();
      break;
    case 3:
      box = std::make_shared<ErrorMessage>();
      break;
    default:
      // An unknown kind shows nothing and starts no timer.
      return;
  }
  show(box, interval, parent);
}

namespace {

// The view is held weakly, so registering it does not keep it alive; the margin is added on each
// side when boxes are placed.
struct KeptClearView {
  std::weak_ptr<View> view;
  float margin;
};

std::vector<KeptClearView>& KeptClear() {
  static std::vector<KeptClearView> views;
  return views;
}

// The boxes that close by themselves, with the views they were placed on, while they show.
struct ShownBox {
  std::weak_ptr<View> box;
  std::weak_ptr<View> parent;
};

// Entries are not removed when a box closes; the next timed box or the next placing again drops
// the dead ones.
std::vector<ShownBox>& ShownBoxes() {
  static std::vector<ShownBox> boxes;
  return boxes;
}

// Shown: in `window`, neither it nor a view holding it hidden or transparent.
bool ShownIn(View const& view, Window const* window) {
  if (window == nullptr || view.window() != window) return false;
  // A hidden or transparent ancestor hides the view as well, so the whole chain up to the root is
  // checked.
  for (View const* at = &view; at != nullptr; at = at->superview())
    if (at->hidden() || at->alpha() <= 0.0f) return false;
  return true;
}

}  // namespace

void MessageBoxHelper::KeepClearOf(std::weak_ptr<View> view, float margin) {
  auto& views = KeptClear();
  // Each registration clears out views that are gone, which keeps the list from growing with dead
  // entries.
  std::erase_if(views, [](KeptClearView const& kept) { return kept.view.expired(); });
  views.push_back({std::move(view), margin});
}

void MessageBoxHelper::PlaceShownBoxesAgain() {
  auto& boxes = ShownBoxes();
  // A box that has faded out has no superview and is dropped here. This must come before the loop
  // below, which dereferences both locked pointers unchecked.
  std::erase_if(boxes, [](ShownBox const& shown) {
    const std::shared_ptr<View> box = shown.box.lock();
    return box == nullptr || box->superview() == nullptr || shown.parent.expired();
  });
  for (ShownBox const& shown : boxes) place(*shown.box.lock(), *shown.parent.lock());
}

// Finds the free place nearest to the wanted one. For a wanted box of 50 x 20 at (100, 100) and an
// obstacle of 100 x 40 at (90, 90), the x values tried are 100, 40 and 190, the y values 100, 70
// and 130. Moving up or down costs 30 each, and the first found wins, so the box goes to (100,
// 70). It then touches the obstacle's edge, so this relies on intersects() not counting a shared
// edge.
Rect MessageBoxHelper::ClearPlace(Rect wanted, std::vector<Rect> const& obstacles, Rect bounds) {
  auto free = [&](Rect const& place) {
    return std::none_of(obstacles.begin(), obstacles.end(), [&](Rect const& o) { return place.intersects(o); });
  };
  // A free wanted place is taken as it is, even if it reaches beyond the bounds; only the
  // alternatives are tested against them.
  if (free(wanted)) return wanted;
  const float w = wanted.width(), h = wanted.height();
  // Each obstacle's edges give the places to try: at the wanted x or y, or next to any obstacle on either axis.
  std::vector<float> xs{wanted.x()}, ys{wanted.y()};
  for (Rect const& o : obstacles) {
    xs.insert(xs.end(), {o.minX() - w, o.maxX()});
    ys.insert(ys.end(), {o.minY() - h, o.maxY()});
  }
  std::optional<Rect> best;
  float best_distance = 0.0f;
  for (const float x : xs) {
    for (const float y : ys) {
      const Rect place(x, y, w, h);
      if (!bounds.contains(place) || !free(place)) continue;
      // The distance is the sum of the moves along both axes, so a shift along one axis beats the
      // same shift combined with another.
      const float distance = std::abs(x - wanted.x()) + std::abs(y - wanted.y());
      if (!best || distance < best_distance) {
        best = place;
        best_distance = distance;
      }
    }
  }
  // With no free place inside the bounds the box stays where it was wanted and covers an obstacle.
  return best.value_or(wanted);
}

void MessageBoxHelper::place(View& box, View& parent) {
  const Size size = box.frame().size;
  const Rect in_parent(BoxOrigin(parent.frame(), size), size);
  // The box may lie on the root view rather than on the parent that positions it. The wanted place
  // is worked out for the parent, then converted, so that it, the obstacles and the bounds all
  // share the host's coordinates.
  View* host = box.superview() != nullptr ? box.superview() : &parent;
  const Rect wanted = host == &parent ? in_parent : parent.convertRect(in_parent, host);
  std::vector<Rect> obstacles;
  for (KeptClearView const& kept : KeptClear()) {
    const std::shared_ptr<View> view = kept.view.lock();
    // The box itself may be registered too; without this test it would be pushed away from its own
    // place.
    if (view == nullptr || view.get() == &box || !ShownIn(*view, host->window())) continue;
    // A negative inset enlarges the rectangle, which puts the margin around the view.
    obstacles.push_back(view->convertRect(view->bounds(), host).insetBy(-kept.margin, -kept.margin));
  }
  // An alert up in the window is kept clear of too: its panel (the alert itself dims the whole window).
  if (Window* window = host->window(); window != nullptr && window->rootView() != nullptr) {
    for (const std::shared_ptr<View>& view : window->rootView()->subviews()) {
      auto* alert = dynamic_cast<AlertView*>(view.get());
      if (alert == nullptr || !ShownIn(*alert, window)) continue;
      // The panel's rectangle is read just below, so any pending layout has to be done first.
      alert->layoutIfNeeded();
      obstacles.push_back(alert->convertRect(alert->panelRect(), host).insetBy(-kClearMargin, -kClearMargin));
    }
  }
  box.setFrame(ClearPlace(wanted, obstacles, host->bounds()));
}

void MessageBoxHelper::show(std::shared_ptr<View> box, int32_t interval, View& parent) {
  // A box that closes by itself lies in front of every panel and popover: on the window's root view,
  // above the views of the ordinary level, where the parent places it. One without a close time stays
  // with its parent, which removes it.
  box->setStackingLevel(View::kMessageLevel);
  View* root = parent.window() != nullptr ? parent.window()->rootView() : nullptr;
  // Without a window, or without a close time, the parent itself is the host.
  View* host = interval >= 1 && root != nullptr ? root : &parent;
  host->addSubview(box);
  // Placing comes after adding, because place() takes the box's superview as its host and looks
  // for obstacles in that host's window.
  place(*box, parent);
  // A box without a close time is neither remembered nor listed, so later calls to place boxes
  // again leave it alone.
  if (interval < 1) return;
  // It only tells: a tap where it lies goes to what lies beneath (an alert's button, say).
  box->setUserInteractionEnabled(false);
  current_view_ = box;
  std::erase_if(ShownBoxes(), [](ShownBox const& shown) { return shown.box.expired() || shown.parent.expired(); });
  ShownBoxes().push_back({box, parent.weak_from_this()});
  // The timer keeps the helper and its own box: a later box does not take this one's fade.
  std::shared_ptr<MessageBoxHelper> self = shared_from_this();
  platform::RunLoop::current()->scheduleOnce(std::chrono::seconds(interval),
                                             [self, box](platform::Timer&) { self->onCloseTimer(box); });
}

void MessageBoxHelper::ChangeOrientation(View& parent) {
  if (current_view_ == nullptr) return;
  // Only the latest timed box is moved. If it has already been removed, it merely gets a new frame
  // and does not come back.
  place(*current_view_, parent);
}

void MessageBoxHelper::onCloseTimer(std::shared_ptr<View> const& box) {
  if (box == nullptr) return;
  // The flag is cleared when the fade starts, not when the box is gone.
  Cache::cache().iserrorMsg = false;
  View::animate(
      AnimationOptions{kFadeSeconds, AnimationCurve::kEaseInOut}, [&] { box->setAlpha(0.0f); },
      [box](bool) { box->removeFromSuperview(); });
}

// --- Busy screen ---

void ActivityViewController::loadView() {
  // This is only a starting size; the masks let the root follow its surroundings, and the
  // container is centred again at each layout.
  auto root = std::make_shared<View>(Rect(0, 0, 1024, 768));
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  root->setBackgroundColor(Color::black());
  container_ = std::make_shared<View>(Rect(Point{}, kContainerSize));
  container_->setBackgroundColor(Color::rgb255(40, 44, 52, 0.9f));
  indicator_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge);
  const Size spinner = indicator_->frame().size;
  // The container's size is fixed here, so the spinner needs centring in it only once.
  indicator_->setFrame(Rect((kContainerSize.width - spinner.width) / 2.0f,
                            (kContainerSize.height - spinner.height) / 2.0f, spinner.width, spinner.height));
  container_->addSubview(indicator_);
  root->addSubview(container_);
  setView(root);
}

void ActivityViewController::viewDidLoad() { centerContainer(); }
void ActivityViewController::viewWillAppear(bool) { centerContainer(); }
void ActivityViewController::viewDidLayoutSubviews() { centerContainer(); }

ActivityIndicator& ActivityViewController::activityIndicator() {
  // Asking for the view first makes sure loadView has run; until then the pointer below is null.
  view();
  return *indicator_;
}

View& ActivityViewController::activityContainerView() {
  view();
  return *container_;
}

// Runs on load, before appearing and after each layout, since the root's size can differ at each
// of these. It keeps the container's size and changes only its origin.
void ActivityViewController::centerContainer() {
  View& root = view();
  const Size size = container_->frame().size;
  container_->setFrame(Rect((root.frame().width() - size.width) / 2.0f, (root.frame().height() - size.height) / 2.0f,
                            size.width, size.height));
}

void ActivityViewController::touchesEnded(TouchSet const& touches, TouchEvent const* event) {
  // A set handler takes the tap for itself, and the base class does not see it.
  if (onTap) {
    onTap();
    return;
  }
  // A busy overlay over another screen leaves the tap to that screen.
  ViewController::touchesEnded(touches, event);
}

void ActivityViewController::hideActivityIndicator() {
  // The whole screen is hidden, not just the spinner. Calling view() first also makes sure the
  // indicator exists before it is stopped.
  view().setHidden(true);
  indicator_->stopAnimating();
}

// --- Splash screen ---

void SplashScreenViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 768, 1024));
  root->setBackgroundColor(Color::black());
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // Starts with the portrait picture; the first layout chooses again by the real size.
  splash_ = std::make_shared<ImageView>(root->bounds(), BundleBitmap(kPortraitImage));
  splash_->setContentMode(ContentMode::kAspectFit);
  splash_->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin |
                               kFlexibleBottomMargin);
  splash_->setBackgroundColor(Color::black());
  root->addSubview(splash_);
  setView(root);
}

ImageView& SplashScreenViewController::splashScreenView() {
  view();
  return *splash_;
}

void SplashScreenViewController::didRotate(bool landscape) {
  ImageView& splash = splashScreenView();
  splash.setImage(BundleBitmap(landscape ? kLandscapeImage : kPortraitImage));
  const Size size = splash.image().size();
  // The frame takes the new picture's own size at the top left corner, replacing the frame that
  // filled the root.
  splash.setFrame(Rect(0, 0, size.width, size.height));
}

void SplashScreenViewController::viewDidLayoutSubviews() {
  const Size size = view().frame().size;
  // The orientation is read from the view's shape, so a square view counts as portrait.
  didRotate(size.width > size.height);
}

// Takes only the view off its superview; the controller keeps it.
void SplashScreenViewController::removeFromParent() { view().removeFromSuperview(); }

// --- Thin progress view ---

ProgressView::ProgressView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  // The qualified name is needed because this class has the same name as the platform's bar that
  // it wraps.
  bar_ = std::make_shared<platform::ui::ProgressView>(Rect(Point{}, frame.size));
  bar_->setBackgroundColor(Color::clear());
  bar_->setProgress(0.0f);
  addSubview(bar_);
}

void ProgressView::setPaintProgress(float progress) { bar_->setProgress(progress); }

// Hides the wrapper with the bar inside it, so the progress value is kept while hidden.
void ProgressView::showProgressBar(bool show) { setHidden(!show); }

}  // namespace lumavista
