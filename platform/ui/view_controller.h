// View controllers: the object behind a screen, owning its root view, next in the responder chain after
// that view, and told when the view appears, disappears and is laid out.
//
// The view is made on first use of view(): loadView() (a plain view filling a 1024 x 768 screen that
// follows its superview's size unless overridden), then viewDidLoad(). Containers (the window for its
// root controller, a navigation controller for the controllers it shows) call the appearance methods
// around showing and hiding a controller's view, and keep child controllers with addChild(). Every call
// belongs to the main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/responder.h"

namespace platform::ui {

class View;

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  ~ViewController() override;

  // The root view, made on first use.
  View& view();
  std::shared_ptr<View> const& sharedView();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Makes `view` the root view (null lets the current one go; the next view() loads another).
  void setView(std::shared_ptr<View> view);

  // Controllers this one shows inside its own view (a container's children), and its container.
  ViewController* parent() const { return parent_; }
  std::vector<std::shared_ptr<ViewController>> const& children() const { return children_; }
  // Makes `child` a child, first taking it from its former parent. The container adds the child's view
  // to its own views itself.
  void addChild(std::shared_ptr<ViewController> child);
  void removeFromParent();

  // Appearance, called by containers; the defaults do nothing.
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);
  // Around the root view's layoutSubviews in a layout pass (a window resize lays the root out); the
  // defaults do nothing.
  virtual void viewWillLayoutSubviews();
  virtual void viewDidLayoutSubviews();

  // The root view's superview.
  Responder* nextResponder() const override;
  Window* window() const override;

 protected:
  virtual void loadView();
  virtual void viewDidLoad();

 private:
  std::shared_ptr<View> view_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
};

}  // namespace platform::ui
