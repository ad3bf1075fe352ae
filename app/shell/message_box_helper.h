// Short notices laid over the current screen, and the busy screens.
//
// MessageBoxHelper shows a box of one of four kinds (0 photo uploaded, 1 not logged in or no connection,
// 2 Facebook comments turned off, 3 error with a title and details) centred horizontally on a parent
// view, 100 points below its vertical centre. With an interval of at least 1 second the box fades out over
// 0.3 seconds when the interval ends and is then removed; each close timer fades the box it was started for.
// Such a box is drawn in front of every panel and popover of the window (it lies on the window's root
// view at the message level) and takes no touch: a tap where it lies goes to the view beneath. With a
// shorter interval the box stays on its parent until it removes it. The boxes' layouts are built in code.
// A box is kept clear of the views registered with KeepClearOf while they show (the start panel, the
// picker's popover, the share panel's caption field and buttons) and of the panel of an alert up in the
// window: where it would cover one, it moves above, below or beside it, as near its place as the window
// allows. PlaceShownBoxesAgain moves the boxes already up when such a view or an alert appears.
//
// ActivityViewController is the busy screen shown from launch until the first painting is on screen;
// SplashScreenViewController (the launch image following the window's orientation) and ProgressView (a
// thin progress bar) are offered for screens that want them. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/progress_view.h"

namespace lumavista {

// Kinds 0 and 1: a grey box with blue 22-point text, centred and word-wrapped from the text rectangle down.
class MessageTextBox : public platform::ui::View {
 public:
  static constexpr platform::ui::Size kSize{361, 107};
  static constexpr platform::ui::Rect kTextRect{3, 39, 355, 29};

  explicit MessageTextBox(std::string label);
  std::string const& label() const { return label_; }
  void setLabel(std::string label);
  // Removes the box from its parent.
  void disCloseView() { removeFromSuperview(); }
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  std::string label_;
};

class MessageImageUploadView : public MessageTextBox {
 public:
  static constexpr char const* kText = "Image is uploaded successfully";
  MessageImageUploadView() : MessageTextBox(kText) {}
};

class NetworkConnectionDialog : public MessageTextBox {
 public:
  static constexpr char const* kText = "You are not logged in or you don't have internet connection.";
  NetworkConnectionDialog() : MessageTextBox(kText) {}
};

class TurnOffFacebookCommentsDialog : public platform::ui::View {
 public:
  static constexpr platform::ui::Size kSize{400, 110};
  static constexpr char const* kText =
      "Facebook comments are turned off. Turn them on again in the settings to see them over the pictures.";
  TurnOffFacebookCommentsDialog();
};

class ErrorMessage : public platform::ui::View {
 public:
  static constexpr platform::ui::Size kSize{400, 140};
  // What the box says until it is given texts.
  static constexpr char const* kTitle = "Error";
  static constexpr char const* kDetails = "The operation could not be completed.";
  ErrorMessage();
  platform::ui::Label& msgTitle() const { return *title_; }
  platform::ui::Label& msgDetails() const { return *details_; }

 private:
  std::shared_ptr<platform::ui::Label> title_;
  std::shared_ptr<platform::ui::Label> details_;
};

class MessageBoxHelper : public std::enable_shared_from_this<MessageBoxHelper> {
 public:
  static constexpr double kFadeSeconds = 0.3;

  // Made with std::make_shared: a close timer keeps the helper alive until it fires, so a caller may let
  // the helper go right after showing a box.
  MessageBoxHelper() = default;

  std::string msgtitle;
  std::string msgDetails;

  // An ErrorMessage box with the two texts.
  void ErrorMessageDilog(std::string const& title, std::string const& details, int32_t interval,
                         platform::ui::View& parent);
  // The box of `kind` (0 to 3; any other kind shows nothing).
  void ShowMessageBox(int32_t kind, int32_t interval, platform::ui::View& parent);
  // Places currentView again on `parent` (after the window's orientation changed).
  void ChangeOrientation(platform::ui::View& parent);
  // Fades `box` out over 0.3 seconds, then removes it; clears the Cache's error-message flag.
  void onCloseTimer(std::shared_ptr<platform::ui::View> const& box);

  // The box shown last with an auto-close time, or null.
  std::shared_ptr<platform::ui::View> const& currentView() const { return current_view_; }

  // Where a box of `box` size goes on `parent`: centred horizontally, 100 points below the vertical centre
  // (from the parent's frame).
  static platform::ui::Point BoxOrigin(platform::ui::Rect parent_frame, platform::ui::Size box);

  // Boxes placed later keep `margin` points clear of `view` while it is shown in their window (held
  // weakly; a view that goes is forgotten).
  static void KeepClearOf(std::weak_ptr<platform::ui::View> view, float margin = kClearMargin);
  // Places every box still showing that closes by itself again (a view to keep clear of has appeared,
  // moved or gone).
  static void PlaceShownBoxesAgain();
  static constexpr float kClearMargin = 10.0f;
  // `wanted` moved clear of every rectangle of `obstacles` within `bounds`: the nearest place (at the wanted
  // x or y, or against an obstacle's edge on either axis) that overlaps none; `wanted` when it overlaps none
  // or no such place fits.
  static platform::ui::Rect ClearPlace(platform::ui::Rect wanted, std::vector<platform::ui::Rect> const& obstacles,
                                       platform::ui::Rect bounds);

 private:
  void show(std::shared_ptr<platform::ui::View> box, int32_t interval, platform::ui::View& parent);
  // Places `box` where `parent` puts it, in the coordinates of the view that holds it.
  static void place(platform::ui::View& box, platform::ui::View& parent);

  std::shared_ptr<platform::ui::View> current_view_;
};

// The busy screen: a dark panel holding a large activity indicator, centred in the screen.
class ActivityViewController : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kContainerSize{120, 120};

  platform::ui::ActivityIndicator& activityIndicator();
  platform::ui::View& activityContainerView();
  // Hides the screen and stops the indicator.
  void hideActivityIndicator();
  // Centres the container in the screen.
  void centerContainer();
  // Runs at each tap on the screen; without it the tap goes on to the views beneath.
  std::function<void()> onTap;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
  std::shared_ptr<platform::ui::View> container_;
};

// The launch image, portrait or landscape as the window is, on black.
class SplashScreenViewController : public platform::ui::ViewController {
 public:
  static constexpr char const* kPortraitImage = "Default-Portrait.png";
  static constexpr char const* kLandscapeImage = "Default-Landscape.png";

  platform::ui::ImageView& splashScreenView();
  // Shows the launch image of the orientation and gives the image view the image's own size at (0, 0).
  void didRotate(bool landscape);
  void removeFromParent();

  void viewDidLayoutSubviews() override;

 protected:
  void loadView() override;

 private:
  std::shared_ptr<platform::ui::ImageView> splash_;
};

// A clear view holding a bar-style progress view that fills it.
class ProgressView : public platform::ui::View {
 public:
  explicit ProgressView(platform::ui::Rect frame);
  platform::ui::ProgressView& progressBar() const { return *bar_; }
  void setPaintProgress(float progress);
  void showProgressBar(bool show);

 private:
  std::shared_ptr<platform::ui::ProgressView> bar_;
};

}  // namespace lumavista
