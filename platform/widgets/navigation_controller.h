// Navigation controllers: a stack of screens, the top one shown below a bar with its title and a back
// button to the one beneath.
//
// The controller's view holds the bar (kBarHeight high, across the top) and, below it, the top
// controller's view filling the rest (the whole view when the bar is hidden). Pushing makes a controller
// a child and shows its view; popping takes the top one off. Animated, the incoming view slides in from
// the right over the outgoing one (or the outgoing one slides out to the right on a pop) with the default
// animation, and the outgoing view leaves the tree when the slide ends; otherwise at once. The
// controllers hear viewWillAppear / viewWillDisappear before the change and viewDidAppear /
// viewDidDisappear after it. The back button (shown when there is a controller beneath) pops, animated;
// it shows the beneath controller's back button title, else its title, else "Back".
//
// Hiding the bar animated slides it up out of the view while the content grows; showing it slides it
// back. Everything here belongs to the main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"

namespace platform::ui {

class NavigationBar : public View {
 public:
  explicit NavigationBar(Rect frame);

  Label& titleLabel() { return *title_; }
  Button& backButton() { return *back_; }
  // An image stretched over the bar in place of its flat fill (the application dresses its bar per
  // page); an empty bitmap goes back to the fill. Views the application adds to the bar sit above it.
  void setBackgroundImage(Bitmap image);
  Bitmap const& backgroundImage() const { return background_; }
  // Shows `title`, and the back button with `back_title` when `back` is true.
  void show(std::string const& title, bool back, std::string const& back_title);

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  std::shared_ptr<Label> title_;
  std::shared_ptr<Button> back_;
  Bitmap background_;
};

class NavigationController : public ViewController {
 public:
  static constexpr float kBarHeight = 44.0f;

  // `root` (not null) is the bottom of the stack.
  explicit NavigationController(std::shared_ptr<ViewController> root);

  std::vector<std::shared_ptr<ViewController>> const& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.back().get(); }
  // The navigation controller `controller` is in, or null.
  static NavigationController* of(ViewController const& controller);

  // Pushing null or a controller already in the stack throws std::invalid_argument.
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // The controller taken off, or null at the root (which stays).
  std::shared_ptr<ViewController> popViewController(bool animated);
  void popToRootViewController(bool animated);

  NavigationBar& navigationBar();
  bool navigationBarHidden() const { return bar_hidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  // While set, the top controller's view fills the whole view and the bar lies over its top (a screen
  // that shows the bar over its picture); off by default. Takes effect at once.
  bool navigationBarOverlaysContent() const { return bar_overlays_; }
  void setNavigationBarOverlaysContent(bool overlays);
  // Shows the top controller's title and the back button again (after a title changed).
  void updateNavigationBar();

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 protected:
  void viewDidLoad() override;

 private:
  Rect contentFrame();
  // Replaces `from` (on screen) by `to`; `forward` for a push.
  void transition(std::shared_ptr<ViewController> const& from, std::shared_ptr<ViewController> const& to,
                  bool forward, bool animated);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool bar_hidden_ = false;
  bool bar_overlays_ = false;
};

}  // namespace platform::ui
