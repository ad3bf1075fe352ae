/*
 * Lays out two panels, one of short HTML blocks and one of plain scrolling text, and decides what
 * their buttons and links do. Widgets come into being while a controller's view loads, so the
 * accessors call view() before they dereference a widget pointer. Link addresses are filtered when
 * the HTML is built and, once tapped, go through htmlViewLinkTapped to the opener. Closing only
 * hides a view, so its widgets and text stay for the next showing.
 */
#include "app/slideshow/about_view.h"

#include <utility>

#include "app/shell/app_version.h"
#include "platform/core/html_text.h"
#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace lumavista {

using namespace platform::ui;

namespace {

constexpr char kMaker[] = "Ombrix, Inc.";
constexpr char kCopyrightYears[] = "2010-2026";

// A white plate with a rounded grey border.
class PanelView : public View {
 public:
  // The rounded corners leave parts of the frame unpainted, so the view must not count as opaque.
  explicit PanelView(Rect frame) : View(frame) { setOpaque(false); }
  void drawRect(cairo_t* cr, Rect) override {
    fillRoundedRect(cr, bounds(), 8.0f, theme::kBorder);
    // The inner radius is the outer one less the 1 point inset (8 - 1 = 7), which keeps the border
    // equally thick round the corners.
    fillRoundedRect(cr, bounds().insetBy(1, 1), 7.0f, Color::white());
  }
};

std::shared_ptr<Button> PanelButton(Rect frame, std::string title) {
  auto button = std::make_shared<Button>(ButtonType::kRoundedRect, frame);
  button->setTitle(std::move(title), ControlState::kNormal);
  return button;
}

// `text` as a link to `url` when `url` may be opened, else as it is.
std::string LinkOrText(std::string const& url, std::string const& text) {
  // LinkRefusal gives an empty string for an address it accepts. Only the address is escaped;
  // `text` goes in as markup, so a caller must pass text that is already valid HTML.
  if (url.empty() || !platform::LinkRefusal(url).empty()) return text;
  return "<a href=\"" + platform::EscapeMarkup(url) + "\">" + text + "</a>";
}

}  // namespace

// --- The legal notice ---

std::string AboutLegalView::LegalNotice(std::string const& version) {
  // This is plain text for a TextView, so the version is not escaped here, unlike in BlockHtml.
  const std::string paragraphs[] = {
      std::string("Copyright © ") + kCopyrightYears + " " + kMaker + " All rights reserved.",
      "Ombrix® Lumavista™ Show " + version,
      std::string("This software is the property of ") + kMaker +
          " and its licensors and is protected by copyright law. It may not be reproduced, copied or "
          "distributed, in whole or in part, without written permission.",
      "Ombrix, Lumavista and Tinvolo are trademarks or registered trademarks of Ombrix, Inc.",
      "The painting engine uses licensed components: libjpeg-turbo, copyright © the libjpeg-turbo authors; "
      "libpng, copyright © the PNG Reference Library Authors; zlib, copyright © Jean-loup Gailly and Mark "
      "Adler; Expat, copyright © Thai Open Source Software Center Ltd, Clark Cooper and the Expat "
      "maintainers; pugixml, copyright © Arseny Kapoulkine; utf8proc, copyright © the utf8proc "
      "contributors. The application uses cairo, Pango, HarfBuzz, SDL2, SDL2_mixer, libcurl and libplist "
      "under their licences. This software is based in part on the work of the Independent JPEG Group.",
      "Other brand and product names are trademarks or registered trademarks of their respective holders.",
      "Not all components are part of every version of this software.",
  };
  std::string notice;
  for (std::string const& paragraph : paragraphs) {
    // The separator goes before each paragraph except the first, so the notice neither starts nor
    // ends with blank lines.
    if (!notice.empty()) notice += "\n\n";
    notice += paragraph;
  }
  return notice;
}

void AboutLegalView::loadView() {
  auto panel = std::make_shared<PanelView>(Rect(Point{}, kSize));
  // With kSize 520 by 440 the text covers 500 by 370 points and ends at y = 380, 10 points above
  // the Close button at y = 390.
  text_ = std::make_shared<TextView>(Rect(10, 10, kSize.width - 20, kSize.height - 70));
  close_ = PanelButton(Rect(kSize.width - 110, kSize.height - 50, 100, 40), "Close");
  close_->addAction(kControlEventTouchUpInside, [this](Control&) { dismissDialog(); });
  panel->addSubview(text_);
  panel->addSubview(close_);
  setView(panel);
}

void AboutLegalView::viewDidLoad() {
  ViewController::viewDidLoad();
  text_->setText(LegalNotice(currentVersion));
}

TextView& AboutLegalView::legalTextView() {
  view();
  return *text_;
}

Button& AboutLegalView::closeButton() {
  view();
  return *close_;
}

void AboutLegalView::dismissDialog() { view().setHidden(true); }

// --- The about panel ---

Aboutview::Aboutview(std::shared_ptr<platform::Opener> opener, platform::Configuration const& configuration)
    : opener_(std::move(opener)),
      product_page_(configuration.product_page),
      desktop_product_page_(configuration.desktop_product_page) {}

// Blocks 1 and 3 are the ones built with LinkOrText; viewDidLoad sets the delegate for the same
// two indexes, so a link added to another block needs a change there too. An index outside 0 to 3
// gives an empty string.
std::string Aboutview::BlockHtml(int index) const {
  switch (index) {
    case 0:
      return "<b>Lumavista Show</b> turns your photographs into paintings, stroke by stroke, while you watch.";
    case 1:
      return "Want to paint by hand? Try " + LinkOrText(desktop_product_page_, "Ombrix Tinvolo Studio") +
             ", our desktop painting program with natural-media brushes.";
    case 2:
      return "<i>Ombrix — bringing art to everyone.</i>";
    case 3:
      return "<b>" + LinkOrText(product_page_, "Ombrix® Lumavista™ Show") + "</b> for Linux<br>Version : " +
             platform::EscapeMarkup(currentVersion);
    default:
      return {};
  }
}

void Aboutview::loadView() {
  auto panel = std::make_shared<PanelView>(Rect(Point{}, kSize));
  // The button row starts at y = 290 - 50 = 240, just below the last block, which ends at 190 + 45
  // = 235.
  legal_button_ = PanelButton(Rect(10, kSize.height - 50, 150, 40), "Legal Notices");
  legal_button_->addAction(kControlEventTouchUpInside, [this](Control&) { showCopyright(); });
  ok_ = PanelButton(Rect(kSize.width - 110, kSize.height - 50, 100, 40), "OK");
  ok_->addAction(kControlEventTouchUpInside, [this](Control&) { dismisses(); });
  panel->addSubview(legal_button_);
  panel->addSubview(ok_);
  setView(panel);
}

void Aboutview::viewDidLoad() {
  for (int i = 0; i < kBlockCount; ++i) {
    auto block = std::make_shared<HtmlView>(kBlockFrames[i]);
    block->setBackgroundColor(Color::white());
    block->setFont(Font::system(kFontSize));
    block->loadHTMLString(BlockHtml(i));
    // Only the blocks that carry links hand them on.
    if (i == 1 || i == 3) block->delegate = this;
    // The frames overlap slightly: block 2 ends at y = 194 while block 3 starts at 190. The order
    // of adding therefore matters, as a later block lies over an earlier one.
    view().addSubview(block);
    blocks_[static_cast<size_t>(i)] = block;
  }
  ViewController::viewDidLoad();
}

HtmlView& Aboutview::block(int index) {
  view();
  // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
  // caught as well.
  return *blocks_.at(static_cast<size_t>(index));
}

Button& Aboutview::ok() {
  view();
  return *ok_;
}

Button& Aboutview::legalButton() {
  view();
  return *legal_button_;
}

bool Aboutview::shouldStartLoadWithRequest(std::string const& url, NavigationType type) {
  if (type != NavigationType::kLinkClicked) return true;
  // Without an opener a tapped link does nothing, but the load is still refused.
  if (opener_ != nullptr) opener_->OpenLink(url);
  return false;
}

void Aboutview::htmlViewLinkTapped(HtmlView&, std::string const& url) {
  // The result is dropped: the call is made for its side effect of passing the address to the
  // opener.
  shouldStartLoadWithRequest(url, NavigationType::kLinkClicked);
}

void Aboutview::showCopyright() {
  // The legal panel is optional; until setAboutLegalView has supplied one, the button has no
  // effect.
  if (legal_ == nullptr) return;
  View& notice = legal_->view();
  notice.setHidden(false);
  // The about panel may have been brought forward since both were placed: the notice opens in front.
  if (notice.superview() != nullptr) notice.superview()->bringSubviewToFront(&notice);
}

void Aboutview::dismisses() {
  // Both panels are hidden before the callback runs, so onDismissed already finds them out of the
  // way.
  if (legal_ != nullptr) legal_->view().setHidden(true);
  view().setHidden(true);
  if (onDismissed) onDismissed();
}

}  // namespace lumavista
