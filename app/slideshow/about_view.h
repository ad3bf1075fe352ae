// The about screens over the slideshow: the about panel (Aboutview), four short rich-text blocks (what the
// application does, a recommendation of the maker's desktop painting program, the maker's tagline, the
// product's name and version) with a button to the legal notice, and the legal panel (AboutLegalView), the
// legal notice in a scrolling text view.
//
// The slideshow screen makes both once, hidden, adds their views to its own, gives the about panel the
// legal panel and shows the about panel from the settings popover. Closing the about panel hides the
// legal panel too, so the next opening starts without it.
//
// A tapped link is never followed inside the panel: its address goes to the opener (the user's browser
// for http and https links, the mail program for mailto). The links are the installation's configured
// addresses (product.web_page, product.desktop_painting_page); a block whose address is not configured
// shows its text without a link. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/configuration.h"
#include "platform/services/opener.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/text_view.h"

namespace lumavista {

// The legal notice.
class AboutLegalView : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kSize{520, 440};

  // The notice's paragraphs in order, separated by blank lines, the version being `version`.
  static std::string LegalNotice(std::string const& version);

  platform::ui::TextView& legalTextView();
  platform::ui::Button& closeButton();
  // Hides the panel.
  void dismissDialog();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<platform::ui::TextView> text_;
  std::shared_ptr<platform::ui::Button> close_;
};

enum class NavigationType { kLinkClicked, kOther };

class Aboutview : public platform::ui::ViewController, private platform::ui::HtmlViewDelegate {
 public:
  static constexpr platform::ui::Size kSize{350, 290};
  static constexpr int kBlockCount = 4;
  // The blocks' frames in the panel, in order.
  static constexpr platform::ui::Rect kBlockFrames[kBlockCount] = {
      platform::ui::Rect(5, 22, 335, 60), platform::ui::Rect(5, 81, 270, 75), platform::ui::Rect(5, 160, 296, 34),
      platform::ui::Rect(5, 190, 300, 45)};
  static constexpr float kFontSize = 13.0f;

  Aboutview(std::shared_ptr<platform::Opener> opener, platform::Configuration const& configuration);

  // The HTML of each block (the product page links only when configured).
  std::string BlockHtml(int index) const;

  platform::ui::HtmlView& block(int index);
  platform::ui::Button& ok();
  platform::ui::Button& legalButton();
  std::shared_ptr<AboutLegalView> const& aboutLegalView() const { return legal_; }
  void setAboutLegalView(std::shared_ptr<AboutLegalView> legal) { legal_ = std::move(legal); }

  // Whether the panel lets a load happen: a tapped link's address goes to the opener instead and the
  // panel stays as it is; any other load is allowed.
  bool shouldStartLoadWithRequest(std::string const& url, NavigationType type);
  // Shows the legal panel.
  void showCopyright();
  // Hides the legal panel and the about panel, then tells onDismissed.
  void dismisses();
  // Runs when the panel has been closed (the screen under it takes over again).
  std::function<void()> onDismissed;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void htmlViewLinkTapped(platform::ui::HtmlView& view, std::string const& url) override;

  std::shared_ptr<platform::Opener> opener_;
  std::string product_page_;
  std::string desktop_product_page_;
  std::array<std::shared_ptr<platform::ui::HtmlView>, kBlockCount> blocks_;
  std::shared_ptr<platform::ui::Button> ok_;
  std::shared_ptr<platform::ui::Button> legal_button_;
  std::shared_ptr<AboutLegalView> legal_;
};

}  // namespace lumavista
