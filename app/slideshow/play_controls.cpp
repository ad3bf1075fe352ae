/*
 * Builds the slideshow's play controls in two forms, a panel made of button widgets and a strip
 * that draws itself, plus the hint bubbles. In the panel and the bubbles a tap runs a button
 * action, which calls a method of the controller, which calls the delegate if one is set. The
 * strip instead turns touch positions into three clicked flags that drawRect reads to pick images,
 * and reports to its delegate when the finger lifts. The controllers create their widgets in
 * loadView, so each widget accessor calls view() before it dereferences its pointer.
 */
#include "app/slideshow/play_controls.h"

#include "app/shell/bundle_bitmaps.h"
#include "platform/ui/drawing.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"

namespace lumavista {

using namespace platform::ui;

namespace {

// A null `disabled` name leaves the disabled state without an image of its own; the play button is
// made this way, the two arrows get all three images.
std::shared_ptr<Button> ImageButton(Rect frame, char const* normal, char const* tapped, char const* disabled) {
  auto button = std::make_shared<Button>(ButtonType::kCustom, frame);
  button->setImage(BundleBitmap(normal), ControlState::kNormal);
  button->setImage(BundleBitmap(tapped), ControlState::kHighlighted);
  if (disabled != nullptr) button->setImage(BundleBitmap(disabled), ControlState::kDisabled);
  return button;
}

// The same choice for either arrow: disabled, else tapped, else normal.
Bitmap const& ArrowImage(bool disabled, bool clicked, Bitmap const& normal, Bitmap const& tapped, Bitmap const& off) {
  if (disabled) return off;
  return clicked ? tapped : normal;
}

constexpr Color kBubbleColor = Color::rgb255(16, 18, 22, 0.88f);
constexpr Color kBubbleBorder = Color::rgb255(0, 190, 230);

}  // namespace

// --- Play panel ---

void PlayPanelController::loadView() {
  // With only the left, right and top margins flexible, the panel keeps its size and its distance
  // from the bottom edge when its parent is resized.
  auto root = std::make_shared<View>(Rect(Point{}, kPanelSize));
  root->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin);

  history_view_ = std::make_shared<View>(kHistoryFrame);
  history_view_->setBackgroundColor(Color::rgb255(16, 18, 22, 0.6f));
  // Whatever is put into the history container is cut at its 560 x 67 frame, so a longer strip
  // cannot run over the play buttons.
  history_view_->setClipsToBounds(true);
  root->addSubview(history_view_);

  auto strip = std::make_shared<ImageView>(kStripFrame, BundleBitmap("play_background.png"));
  // The buttons are children of an image view, so the strip itself has to accept touches for taps
  // to reach them.
  strip->setUserInteractionEnabled(true);
  const float w = kStripFrame.width(), h = kStripFrame.height();
  // Positions are relative to the strip, not the panel: at 300 x 80 the 60-point buttons start at
  // x 5, 120 and 235, all at y 10.
  previous_button_ = ImageButton(Rect(CanvasPlayView::kTouchInset, (h - 60) / 2, 60, 60), "prev-arrow.png",
                                 "prev-arrow-ontap.png", "prev-arrow-disable.png");
  play_button_ = ImageButton(Rect((w - 60) / 2, (h - 60) / 2, 60, 60), "play.png", "play_ontap.png", nullptr);
  next_button_ = ImageButton(Rect(w - 60 - CanvasPlayView::kTouchInset, (h - 60) / 2, 60, 60), "next-arrow.png",
                             "next-arrow-ontap.png", "next-arrow-disable.png");
  // The actions capture `this` without owning it, so the buttons must not deliver taps once the
  // controller is gone.
  previous_button_->addAction(kControlEventTouchUpInside, [this](Control&) { previousButtonClicked(); });
  play_button_->addAction(kControlEventTouchUpInside, [this](Control&) { playButtonClicked(); });
  next_button_->addAction(kControlEventTouchUpInside, [this](Control&) { nextButtonClicked(); });
  strip->addSubview(previous_button_);
  strip->addSubview(play_button_);
  strip->addSubview(next_button_);
  root->addSubview(strip);
  setView(root);
}

void PlayPanelController::previousButtonClicked() {
  if (delegate_ != nullptr) delegate_->previousButtonClicked();
}
void PlayPanelController::playButtonClicked() {
  if (delegate_ != nullptr) delegate_->playButtonClicked();
}
void PlayPanelController::nextButtonClicked() {
  if (delegate_ != nullptr) delegate_->nextButtonClicked();
}

Button& PlayPanelController::previousButton() {
  view();
  return *previous_button_;
}
Button& PlayPanelController::playButton() {
  view();
  return *play_button_;
}
Button& PlayPanelController::nextButton() {
  view();
  return *next_button_;
}
View& PlayPanelController::historyView() {
  view();
  return *history_view_;
}

// --- The self-drawn strip ---

CanvasPlayView::CanvasPlayView(Rect frame)
    : View(frame),
      background_(BundleBitmap("play_background.png")),
      previous_(BundleBitmap("prev-arrow.png")),
      selected_previous_(BundleBitmap("prev-arrow-ontap.png")),
      disable_previous_(BundleBitmap("prev-arrow-disable.png")),
      next_(BundleBitmap("next-arrow.png")),
      selected_next_(BundleBitmap("next-arrow-ontap.png")),
      disable_next_(BundleBitmap("next-arrow-disable.png")),
      play_(BundleBitmap("play.png")),
      selected_play_(BundleBitmap("play_ontap.png")) {
  computeRects();
}

// Does nothing until the strip has a superview. The size comes from the background image, not the
// current frame: an image of 300 x 80 and a centre of (512, 384) give the frame (362, 304, 300,
// 80).
void CanvasPlayView::adjustForOrientation() {
  if (superview() == nullptr) return;
  const Point centre = superview()->center();
  const Size size = background_.size();
  setFrame(Rect(centre.x - size.width / 2.0f, centre.y - size.height, size.width, size.height));
}

void CanvasPlayView::setPreviousDisabled(bool disabled) {
  previous_disabled_ = disabled;
  setNeedsDisplay();
}

void CanvasPlayView::setNextDisabled(bool disabled) {
  next_disabled_ = disabled;
  setNeedsDisplay();
}

// The arrows get fixed squares while play gets its image's size, so another play image also
// changes where taps count. In a frame of 300 x 80 the previous area is (5, 10, 60, 60) and the
// next area is (235, 10, 60, 60).
void CanvasPlayView::computeRects() {
  const float w = frame().width(), h = frame().height();
  next_rect_ = Rect(w - kTouchSide - kTouchInset, (h - kTouchSide) / 2.0f, kTouchSide, kTouchSide);
  previous_rect_ = Rect(kTouchInset, (h - kTouchSide) / 2.0f, kTouchSide, kTouchSide);
  play_rect_ = Rect((w - play_.size().width) / 2.0f, (h - play_.size().height) / 2.0f, play_.size().width,
                    play_.size().height);
}

void CanvasPlayView::layoutSubviews() { computeRects(); }

void CanvasPlayView::drawRect(cairo_t* cr, Rect dirty) {
  drawBitmap(cr, background_, dirty);
  // Must run before the play image is drawn, because play_rect_ serves both as its drawing
  // rectangle and as its touch area.
  computeRects();
  const float w = frame().width(), h = frame().height();
  Bitmap const& next = ArrowImage(next_disabled_, next_clicked_, next_, selected_next_, disable_next_);
  // Size and position come from the normal image whichever one is drawn, so the arrow stays in
  // place when it changes to its tapped or disabled look.
  drawBitmap(cr, next, Rect(w - next_.size().width - kArrowInset, (h - next_.size().height) / 2.0f,
                            next_.size().width, next_.size().height));
  Bitmap const& previous =
      ArrowImage(previous_disabled_, previous_clicked_, previous_, selected_previous_, disable_previous_);
  drawBitmap(cr, previous, Rect(kArrowInset, (h - previous_.size().height) / 2.0f, previous_.size().width,
                                previous_.size().height));
  drawBitmap(cr, play_clicked_ ? selected_play_ : play_, play_rect_);
}

void CanvasPlayView::clearClicked() { previous_clicked_ = play_clicked_ = next_clicked_ = false; }

// Clearing first means at most one flag is set afterwards. Only the first touch counts, and where
// areas overlap in a narrow frame, previous wins over play and play over next.
void CanvasPlayView::hitTestTouches(TouchSet const& touches) {
  clearClicked();
  if (touches.empty()) return;
  const Point at = touches.front()->locationInView(this);
  if (previous_rect_.contains(at)) {
    previous_clicked_ = true;
  } else if (play_rect_.contains(at)) {
    play_clicked_ = true;
  } else if (next_rect_.contains(at)) {
    next_clicked_ = true;
  }
  if (previous_clicked_ || play_clicked_ || next_clicked_) setNeedsDisplay();
}

void CanvasPlayView::touchesBegan(TouchSet const& touches, TouchEvent const*) { hitTestTouches(touches); }

// Testing again on each move lets the selection follow the finger from one button to another.
void CanvasPlayView::touchesMoved(TouchSet const& touches, TouchEvent const*) { hitTestTouches(touches); }

// The position at lift decides, not where the touch began: a finger put down on previous and
// lifted on play reports play, and one lifted outside the three areas reports nothing.
void CanvasPlayView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  hitTestTouches(touches);
  // Copied before clearClicked resets the flags. The reset and the redraw come before the delegate
  // check, so the highlight also goes away when there is no delegate.
  const bool play = play_clicked_, previous = previous_clicked_, next = next_clicked_;
  clearClicked();
  setNeedsDisplay();
  if (delegate_ == nullptr) return;
  if (play) {
    delegate_->playButtonClicked();
  } else if (previous) {
    delegate_->previousButtonClicked();
  } else if (next) {
    delegate_->nextButtonClicked();
  }
}

// A cancelled touch drops the highlight and tells the delegate nothing.
void CanvasPlayView::touchesCancelled(TouchSet const&, TouchEvent const*) {
  clearClicked();
  setNeedsDisplay();
}

// --- Hints ---

HintViewController::HintViewController(std::string text) : text_(std::move(text)) {}

void HintViewController::loadView() {
  class Bubble : public View {
   public:
    using View::View;
    void drawRect(cairo_t* cr, Rect) override {
      // The border is a full rounded rectangle with the fill painted over it, inset by 2 points;
      // the inner radius of 10 is the outer 12 less that inset, which keeps the rim even around
      // the corners.
      fillRoundedRect(cr, bounds(), 12.0f, kBubbleBorder);
      fillRoundedRect(cr, bounds().insetBy(2.0f, 2.0f), 10.0f, kBubbleColor);
    }
  };
  auto root = std::make_shared<Bubble>(Rect(Point{}, kBubbleSize));
  // The 60 points left free make room for the close button: the label spans x 16 to 316 and the
  // button starts at 320. Zero lines lets the text wrap over as many as it needs.
  auto label = std::make_shared<Label>(Rect(16, 10, kBubbleSize.width - 60, kBubbleSize.height - 20), text_);
  label->setFont(Font::system(15.0f));
  label->setTextColor(Color::white());
  label->setNumberOfLines(0);
  label->setLineBreak(LineBreak::kWordWrap);
  root->addSubview(label);
  close_button_ = std::make_shared<Button>(ButtonType::kCustom, Rect(kBubbleSize.width - 40, 10, 30, 30));
  close_button_->setImage(BundleBitmap("close.png"), ControlState::kNormal);
  close_button_->setImage(BundleBitmap("close_ontap.png"), ControlState::kHighlighted);
  close_button_->addAction(kControlEventTouchUpInside, [this](Control&) { closeButtonClicked(); });
  root->addSubview(close_button_);
  setView(root);
}

// Only reports the tap through the subclass; the bubble does not hide or remove itself, which is
// left to the delegate.
void HintViewController::closeButtonClicked() { notifyClosed(); }

Button& HintViewController::closeButton() {
  view();
  return *close_button_;
}

void PlayControlsHintViewController::notifyClosed() {
  if (delegate_ != nullptr) delegate_->playControlsHintClosed();
}

void SlideshowControlsHintViewController::notifyClosed() {
  if (delegate_ != nullptr) delegate_->slideshowControlsHintClosed();
}

}  // namespace lumavista
