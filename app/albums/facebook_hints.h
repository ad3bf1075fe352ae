// The album chooser's two first-run hint bubbles: the albums hint (how to choose albums) and the
// Facebook-error hint (Facebook photos need a login). Each is a small panel with a text and a close
// button; the close button tells the delegate, which takes the bubble away. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"

namespace lumavista {

class FacebookAlbumsHintViewControllerDelegate {
 public:
  virtual ~FacebookAlbumsHintViewControllerDelegate() = default;
  virtual void facebookAlbumsHintClosed() = 0;
};

class FacebookErrorHintViewControllerDelegate {
 public:
  virtual ~FacebookErrorHintViewControllerDelegate() = default;
  virtual void facebookErrorHintClosed() = 0;
};

// A hint panel: its text word-wrapped beside the close button in the top-right corner.
class HintBubbleViewController : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kSize{420, 96};

  explicit HintBubbleViewController(std::string text);
  std::string const& text() const { return text_; }
  platform::ui::Button& closeButton();
  // The close button's action.
  virtual void closeButtonClicked() = 0;

 protected:
  void loadView() override;

 private:
  std::string text_;
  std::shared_ptr<platform::ui::Button> close_;
};

class FacebookAlbumsHintViewController : public HintBubbleViewController {
 public:
  static constexpr char const* kText =
      "Tap an album to add it to the slideshow or take it out, then start the slideshow.";
  FacebookAlbumsHintViewController() : HintBubbleViewController(kText) {}
  std::weak_ptr<FacebookAlbumsHintViewControllerDelegate> delegate;
  void closeButtonClicked() override;
};

class FacebookErrorHintViewController : public HintBubbleViewController {
 public:
  static constexpr char const* kText = "Log in to Facebook to play the photos of your albums.";
  FacebookErrorHintViewController() : HintBubbleViewController(kText) {}
  std::weak_ptr<FacebookErrorHintViewControllerDelegate> delegate;
  void closeButtonClicked() override;
};

}  // namespace lumavista
