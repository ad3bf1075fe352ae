// The painting-progress panel along the bottom of the slideshow screen: a progress bar with a percentage
// ("42 %", "Done" at the end), a close button and the Paint & Share switch.
//
// The panel only shows and reports: the slideshow screen feeds it the progress, decides when it shows,
// and stores both settings. Its layout is built in code: a container of kContainerSize, kept centred in
// the panel's view, holds the bar, the label, the switch (inside paintAndShareView) and the close button.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"
#include "platform/widgets/progress_view.h"

namespace lumavista {

class ProgressViewControllerDelegate {
 public:
  virtual ~ProgressViewControllerDelegate() = default;
  virtual void closeProgressBar() = 0;
  // The switch's new value; the delegate keeps and stores it.
  virtual void enablePaintAndShare(bool on) = 0;
};

class ProgressViewController : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kContainerSize{700, 50};
  static constexpr float kPanelHeight = 60.0f;
  static constexpr char const* kDoneText = "Done";
  static constexpr char const* kSwitchOnImage = "Paint&Share_ON.png";
  static constexpr char const* kSwitchOffImage = "Paint&Share_OFF.png";

  // The label's text while painting: the whole percentage and " %".
  static std::string percentText(int percent);

  // Not owned: the slideshow screen outlives its panel.
  void setDelegate(ProgressViewControllerDelegate* delegate) { delegate_ = delegate; }
  ProgressViewControllerDelegate* delegate() const { return delegate_; }

  // p from 0 to 1: nothing when its whole percentage equals the bar's and the label has text; otherwise
  // the bar takes p and the label reads the percentage, or "Done" from 1 on.
  void setPaintProgress(float p);
  void showProgressBar(bool show);
  void showPaintAndShareView(bool show);
  void closeButtonClicked();
  // Turns the stored Paint & Share status over: the switch shows the new value, the delegate gets it.
  void paintAndShareSwitchClicked();
  // The switch's look for a status: its background image and title colour.
  void applyPaintAndShareAppearance(bool on);
  // Centres the container in the panel.
  void adjustForOrientation();

  platform::ui::ProgressView& progressBar();
  platform::ui::Label& progressLabel();
  platform::ui::Button& closeButton();
  platform::ui::View& containerView();
  platform::ui::View& paintAndShareView();
  platform::ui::Button& paintAndShareButton();

 protected:
  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  ProgressViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ui::ProgressView> progress_bar_;
  std::shared_ptr<platform::ui::Label> progress_label_;
  std::shared_ptr<platform::ui::Button> close_button_;
  std::shared_ptr<platform::ui::View> container_;
  std::shared_ptr<platform::ui::View> paint_and_share_view_;
  std::shared_ptr<platform::ui::Button> paint_and_share_button_;
};

}  // namespace lumavista
