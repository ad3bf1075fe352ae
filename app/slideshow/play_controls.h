// The play controls and their two hint bubbles. They only report taps to their delegate; what a tap does
// is the slideshow screen's to decide.
//
//  - PlayPanelController: the play panel the slideshow screen shows: previous, play and next buttons on
//    the play strip's background, and above them the container the history strip is put into.
//  - CanvasPlayView: a self-drawn strip with the same three buttons, its own hit testing (60 × 60 touch
//    areas 5 points from its ends for the arrows, the play image's rectangle for play) and the same
//    callbacks.
//  - PlayControlsHintViewController, SlideshowControlsHintViewController: a bubble with a text and a close
//    button that tells the delegate it was closed.
// Layouts are built in code. Main thread only. Delegates are not owned: the slideshow screen outlives them.
#pragma once

#include <memory>

#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"

namespace lumavista {

class PlayControlsDelegate {
 public:
  virtual ~PlayControlsDelegate() = default;
  virtual void previousButtonClicked() = 0;
  virtual void playButtonClicked() = 0;
  virtual void nextButtonClicked() = 0;
};
using PlayPanelControllerDelegate = PlayControlsDelegate;
using CanvasPlayViewDelegate = PlayControlsDelegate;

class PlayPanelController : public platform::ui::ViewController {
 public:
  // The panel: the history container along the top, the play strip centred below it.
  static constexpr platform::ui::Size kPanelSize{560, 160};
  static constexpr platform::ui::Rect kHistoryFrame{0, 0, 560, 67};
  static constexpr platform::ui::Rect kStripFrame{130, 76, 300, 80};

  void setDelegate(PlayPanelControllerDelegate* delegate) { delegate_ = delegate; }
  PlayPanelControllerDelegate* delegate() const { return delegate_; }

  void previousButtonClicked();
  void playButtonClicked();
  void nextButtonClicked();

  platform::ui::Button& previousButton();
  platform::ui::Button& playButton();
  platform::ui::Button& nextButton();
  platform::ui::View& historyView();

 protected:
  void loadView() override;

 private:
  PlayPanelControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ui::Button> previous_button_;
  std::shared_ptr<platform::ui::Button> play_button_;
  std::shared_ptr<platform::ui::Button> next_button_;
  std::shared_ptr<platform::ui::View> history_view_;
};

class CanvasPlayView : public platform::ui::View {
 public:
  static constexpr float kTouchSide = 60.0f;
  static constexpr float kTouchInset = 5.0f;   // touch areas from the ends
  static constexpr float kArrowInset = 20.0f;  // arrow images from the ends

  // The images are read from the bundle here.
  explicit CanvasPlayView(platform::ui::Rect frame);

  void setDelegate(CanvasPlayViewDelegate* delegate) { delegate_ = delegate; }
  // Places the strip: centred horizontally on its superview, its bottom at the superview's vertical centre.
  void adjustForOrientation();

  bool isPreviousDisabled() const { return previous_disabled_; }
  void setPreviousDisabled(bool disabled);
  bool isNextDisabled() const { return next_disabled_; }
  void setNextDisabled(bool disabled);
  bool isPreviousButtonClicked() const { return previous_clicked_; }
  bool isPlayButtonClicked() const { return play_clicked_; }
  bool isNextButtonClicked() const { return next_clicked_; }

  // The touch areas, as the last redraw computed them (also computed at creation and on a resize).
  platform::ui::Rect previousRect() const { return previous_rect_; }
  platform::ui::Rect playRect() const { return play_rect_; }
  platform::ui::Rect nextRect() const { return next_rect_; }

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  void layoutSubviews() override;
  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesMoved(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesCancelled(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

 private:
  void computeRects();
  // Sets the clicked flag of the area under the touch; redraws when one is set.
  void hitTestTouches(platform::ui::TouchSet const& touches);
  void clearClicked();

  platform::ui::Bitmap background_, previous_, selected_previous_, disable_previous_;
  platform::ui::Bitmap next_, selected_next_, disable_next_, play_, selected_play_;
  platform::ui::Rect previous_rect_, play_rect_, next_rect_;
  bool previous_clicked_ = false, play_clicked_ = false, next_clicked_ = false;
  bool previous_disabled_ = false, next_disabled_ = false;
  CanvasPlayViewDelegate* delegate_ = nullptr;
};

// A hint bubble: a text and a close button.
class HintViewController : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kBubbleSize{360, 96};

  explicit HintViewController(std::string text);

  void closeButtonClicked();
  platform::ui::Button& closeButton();
  std::string const& text() const { return text_; }

 protected:
  void loadView() override;
  // Tells the delegate; nothing without one.
  virtual void notifyClosed() = 0;

 private:
  std::string text_;
  std::shared_ptr<platform::ui::Button> close_button_;
};

class PlayControlsHintDelegate {
 public:
  virtual ~PlayControlsHintDelegate() = default;
  virtual void playControlsHintClosed() = 0;
};

class SlideshowControlsHintDelegate {
 public:
  virtual ~SlideshowControlsHintDelegate() = default;
  virtual void slideshowControlsHintClosed() = 0;
};

class PlayControlsHintViewController : public HintViewController {
 public:
  static constexpr char const* kText =
      "During a painting, Play hides these controls; after it, Play shows the next picture. The arrows "
      "step back and forward.";
  PlayControlsHintViewController() : HintViewController(kText) {}
  void setDelegate(PlayControlsHintDelegate* delegate) { delegate_ = delegate; }

 protected:
  void notifyClosed() override;

 private:
  PlayControlsHintDelegate* delegate_ = nullptr;
};

class SlideshowControlsHintViewController : public HintViewController {
 public:
  static constexpr char const* kText =
      "Tap the picture to show or hide the play controls and the option menu: paint style, transition, "
      "music, save and share.";
  SlideshowControlsHintViewController() : HintViewController(kText) {}
  void setDelegate(SlideshowControlsHintDelegate* delegate) { delegate_ = delegate; }

 protected:
  void notifyClosed() override;

 private:
  SlideshowControlsHintDelegate* delegate_ = nullptr;
};

}  // namespace lumavista
