/*
 * Draws the two source tabs of the navigation bar and switches between them. A tap runs the tab's
 * own touch-up action, which inverts its state and then hands the tab to the NavTabView; that view
 * corrects the pair, raises the chosen tab and tells its delegate. The source held in the Cache,
 * not the tap, decides the final look: UpdateSelection reads it and builds both tabs again. The
 * tab images are loaded when the first tab is made and shared by the tabs that follow.
 */
#include "app/albums/nav_tab_view.h"

#include "app/albums/facebook_services.h"
#include "app/shell/cache.h"
#include "platform/ui/bundle_images.h"
#include "platform/ui/drawing.h"
#include "platform/ui/text.h"

namespace lumavista {

using namespace platform::ui;

namespace {

struct TabImages {
  Bitmap selected;    // "tab.png"
  Bitmap unselected;  // "tab2.png"
  bool loaded = false;
};

TabImages& SharedTabImages() {
  static TabImages images;
  return images;
}

}  // namespace

// --- NavTabItem ---

NavTabItem::NavTabItem(Rect frame, std::string title) : Button(ButtonType::kCustom, frame), title_(std::move(title)) {
  configure();
}

void NavTabItem::configure() {
  TabImages& images = SharedTabImages();
  if (!images.loaded) {
    images.selected = LoadBundleImage("tab.png");
    images.unselected = LoadBundleImage("tab2.png");
    images.loaded = true;
  }
  addAction(kControlEventTouchUpInside, [this](Control&) { buttonPressed(); });
}

void NavTabItem::setIsSelected(bool selected) {
  if (selected == is_selected_) return;
  is_selected_ = selected;
  setNeedsDisplay();
}

// The state is inverted before the delegate hears of it, so TabSelected reads the state after the
// tap: a tap on a selected tab arrives there as unselected.
void NavTabItem::buttonPressed() {
  // The delegate may build new tabs in place of this one.
  const auto keep = weak_from_this().lock();
  setIsSelected(!is_selected_);
  if (delegate != nullptr) delegate->TabSelected(*this);
}

Size NavTabItem::getPreferredSize() {
  const TabImages& images = SharedTabImages();
  return images.loaded ? images.unselected.size() : Size{};
}

void NavTabItem::drawRect(cairo_t* cr, Rect) {
  const TabImages& images = SharedTabImages();
  const Size size = bounds().size;
  drawBitmap(cr, is_selected_ ? images.selected : images.unselected, Rect(Point{}, images.unselected.size()));
  const Font font = Font::boldSystem(14.0f);
  const Size text = measureText(title_, font, Size{size.width, kUnbounded}, LineBreak::kTailTruncation);
  drawText(cr, title_, font,
           Rect(size.width / 2.0f - text.width / 2.0f, size.height / 2.0f - text.height / 2.0f, text.width, text.height),
           Color::white(), LineBreak::kWordWrap, TextAlignment::kCenter);
}

// --- NavTabView ---

NavTabView::NavTabView(Rect frame) : View(frame) { configure(); }

void NavTabView::configure() {
  // A tab being replaced can outlive this call, since buttonPressed holds it while its delegate
  // runs, so its plain pointer to this view is cleared before it leaves.
  for (const std::shared_ptr<NavTabItem>& old : {fb_tab_, ipad_tab_}) {
    if (!old) continue;
    old->delegate = nullptr;
    old->removeFromSuperview();
  }
  fb_tab_ = std::make_shared<NavTabItem>(Rect(), kFacebookTitle);
  fb_tab_->delegate = this;
  addSubview(fb_tab_);
  // Without a Facebook server only the device pictures are offered.
  fb_tab_->setHidden(!FacebookOffered());
  ipad_tab_ = std::make_shared<NavTabItem>(Rect(), kPhotoLibraryTitle);
  ipad_tab_->delegate = this;
  addSubview(ipad_tab_);
  selectForCurrentSource();
  bringSubviewToFront(Cache::cache().isAppUsingiPadLibrary ? ipad_tab_.get() : fb_tab_.get());
  adjustForOrientation();
}

void NavTabView::selectForCurrentSource() {
  const bool device = Cache::cache().isAppUsingiPadLibrary;
  fb_tab_->setIsSelected(!device);
  ipad_tab_->setIsSelected(device);
}

void NavTabView::adjustForOrientation() {
  const Size size = bounds().size;
  fb_tab_->setFrame(Rect(0.0f, 0.0f, size.width / 2.0f + 10.0f, size.height));
  ipad_tab_->setFrame(Rect(size.width / 2.0f - 10.0f, 0.0f, size.width / 2.0f, size.height));
}

void NavTabView::TabSelected(NavTabItem& tab) {
  // Both off means that the tapped tab was the selected one: its inversion is undone and the
  // delegate hears nothing, so one tab stays lit.
  if (!fb_tab_->isSelected() && !ipad_tab_->isSelected()) {
    tab.setIsSelected(true);
    return;
  }
  if (&tab != fb_tab_.get()) fb_tab_->setIsSelected(false);
  // With no user logged in, a tap on the Facebook tab leaves the device tab lit as well, until a
  // later tap or UpdateSelection changes the pair.
  if (&tab != ipad_tab_.get() && Cache::loginSession().currentUid() != 0) ipad_tab_->setIsSelected(false);
  if (!tab.isSelected()) return;
  const std::shared_ptr<NavTabViewDelegate> listener = delegate.lock();
  if (&tab == fb_tab_.get()) {
    bringSubviewToFront(fb_tab_.get());
    if (listener) listener->FacebookLibrarySelected();
  } else if (&tab == ipad_tab_.get()) {
    if (listener) listener->iPadLibrarySelected();
    bringSubviewToFront(ipad_tab_.get());
  }
}

void NavTabView::UpdateSelection() {
  selectForCurrentSource();
  configure();
}

}  // namespace lumavista
