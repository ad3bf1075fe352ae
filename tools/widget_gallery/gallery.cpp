/*
 * Fills one page with sample widgets, each fixed in a state worth looking at, and shows it inside
 * a navigation controller. showGallery installs the page in the window and can then open a popover
 * or an alert on it; the page's own buttons open the same two. The page builds its widgets in
 * viewDidLoad at fixed coordinates in three columns, and puts one text field into editing when it
 * appears. A single data source, owned by the page, feeds both the page's table and the popover's
 * list.
 */
#include "tools/widget_gallery/gallery.h"

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/drawing.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/alert.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/popover.h"
#include "platform/widgets/progress_view.h"
#include "platform/widgets/segmented_control.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/table_view.h"
#include "platform/widgets/text_field.h"
#include "platform/widgets/text_view.h"
#include "platform/widgets/theme.h"

namespace widget_gallery {

namespace {

using namespace platform::ui;

// A round badge with a ring, `fill` inside, for the image buttons' states and the image views.
Bitmap badge(int side, Color fill, Color ring) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(s);
  const double r = side / 2.0;
  // Two discs make the ring: side 28 gives radii 13 and 10, so a ring 3 pixels wide and a clear
  // pixel at the edge. cairo_fill clears the path, so the second arc starts afresh. The side must
  // be above 8 to leave any inner disc.
  cairo_arc(cr, r, r, r - 1, 0, 6.2832);
  setSourceColor(cr, ring);
  cairo_fill(cr);
  cairo_arc(cr, r, r, r - 4, 0, 6.2832);
  setSourceColor(cr, fill);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The surface is handed over after the context is gone but before this function drops its own
  // reference to it.
  Bitmap bitmap = Bitmap::fromSurface(s);
  cairo_surface_destroy(s);
  return bitmap;
}

// A landscape picture (wider than tall) for the content modes.
Bitmap landscape() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 100);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 100);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.65, 0.9);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.95, 0.85, 0.6);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  // cairo_set_source took its own reference to the pattern, so this drops only the one from its
  // creation.
  cairo_pattern_destroy(sky);
  // A ridge with peaks at x 50 and 120. Both ends sit on the bottom edge, and cairo_fill closes
  // the open path along it.
  cairo_move_to(cr, 0, 100);
  cairo_line_to(cr, 50, 45);
  cairo_line_to(cr, 90, 80);
  cairo_line_to(cr, 120, 55);
  cairo_line_to(cr, 160, 100);
  cairo_set_source_rgb(cr, 0.25, 0.4, 0.3);
  cairo_fill(cr);
  cairo_destroy(cr);
  Bitmap bitmap = Bitmap::fromSurface(s);
  cairo_surface_destroy(s);
  return bitmap;
}

// Adds a section heading to the page. The label is returned for callers that want to change it
// further; the calls below ignore it.
std::shared_ptr<Label> caption(View& page, Rect frame, std::string text) {
  auto label = std::make_shared<Label>(frame, std::move(text));
  label->setFont(theme::headerFont());
  label->setTextColor(theme::kSecondaryText);
  page.addSubview(label);
  return label;
}

// Serves fixed rows to any table that points at it: two in section 0 and one in section 1. It
// keeps no state, so several tables can share one instance.
struct Sources : TableViewDataSource, TableViewDelegate {
  int numberOfSections(TableView&) override { return 2; }
  int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 1; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override {
    static const char* const kNames[] = {"Facebook Albums", "Photo Library", "Shuffle images"};
    // Section 0 indexes the names by row and section 1 uses the last entry: {0, 1} is "Photo
    // Library", {1, 0} is "Shuffle images". Adding a row to section 0 means moving that fixed 2
    // and changing numberOfRows as well.
    return std::make_shared<TableViewCell>(kNames[p.section == 0 ? p.row : 2]);
  }
  std::string titleForHeader(TableView&, int section) override { return section == 0 ? "Photo Source" : "Settings"; }
};

class GalleryPage : public ViewController {
 public:
  GalleryPage() { setTitle("Widget gallery"); }
  // Null until openPopover runs. Held here because the controller would otherwise lose its owner
  // in this class when that method returns; a second call replaces it.
  std::shared_ptr<PopoverController> popover;
  // The popover's anchor, null until viewDidLoad has run.
  std::shared_ptr<Button> sources_button;

 protected:
  void viewDidLoad() override {
    View& page = view();
    page.setBackgroundColor(theme::kGroupedBackground);
    // Left edges of the three columns. The widest items still clear the next column: 20 + 330 =
    // 350 and 360 + 320 = 680. Content reaches x 1000 and y 708, so a smaller page cuts some of it
    // off.
    const float c1 = 20, c2 = 360, c3 = 700;

    // Buttons in their four states, and an image button normal and selected.
    caption(page, Rect(c1, 10, 330, 20), "Buttons: normal, highlighted, selected, disabled");
    const char* const kStates[] = {"Normal", "Highlighted", "Selected", "Disabled"};
    // The index picks the state for both kinds of button: titled ones run down the column 36
    // apart, image ones run along a row to their right. Index 0 is left untouched as the normal
    // state.
    for (int i = 0; i < 4; ++i) {
      auto b = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(c1, 36 + 36.0f * i, 150, 28));
      b->setTitle(kStates[i], ControlState::kNormal);
      if (i == 1) b->setHighlighted(true);
      if (i == 2) b->setSelected(true);
      if (i == 3) b->setEnabled(false);
      page.addSubview(b);
      auto img = std::make_shared<Button>(ButtonType::kCustom, Rect(c1 + 170 + 36.0f * i, 36, 32, 32));
      // Every image button gets all four pictures, so which one shows depends only on the state
      // set below.
      img->setImage(badge(28, Color::rgb255(250, 250, 250), Color::rgb255(90, 90, 90)), ControlState::kNormal);
      img->setImage(badge(28, theme::kAccent, Color::rgb255(0, 70, 120)), ControlState::kSelected);
      img->setImage(badge(28, theme::kHighlight, theme::kAccent), ControlState::kHighlighted);
      img->setImage(badge(28, theme::kTrack, theme::kDisabledText), ControlState::kDisabled);
      if (i == 1) img->setHighlighted(true);
      if (i == 2) img->setSelected(true);
      if (i == 3) img->setEnabled(false);
      page.addSubview(img);
    }

    // Labels.
    caption(page, Rect(c1, 190, 330, 20), "Labels: alignment, truncation, wrapping");
    const TextAlignment kAlign[] = {TextAlignment::kLeft, TextAlignment::kCenter, TextAlignment::kRight};
    const char* const kAlignNames[] = {"Left aligned", "Centred", "Right aligned"};
    for (int i = 0; i < 3; ++i) {
      auto l = std::make_shared<Label>(Rect(c1, 214 + 24.0f * i, 300, 22), kAlignNames[i]);
      l->setAlignment(kAlign[i]);
      l->setBackgroundColor(theme::kSurface);
      l->setFont(Font::system(15));
      page.addSubview(l);
    }
    // No alignment, line count or line break is set here, so this sample shows how a Label treats
    // overlong text by default.
    auto cut = std::make_shared<Label>(Rect(c1, 290, 300, 22), "A caption far too long to fit in the width of its label");
    cut->setFont(Font::system(15));
    page.addSubview(cut);
    auto wrap = std::make_shared<Label>(Rect(c1, 314, 300, 60),
                                        "Comments wrap at words onto as many lines as the label's height holds.");
    wrap->setFont(Font::italicSystem(14));
    // Zero sets no fixed number of lines; the label's height of 60 is then the bound, as the
    // sample text says.
    wrap->setNumberOfLines(0);
    wrap->setLineBreak(LineBreak::kWordWrap);
    page.addSubview(wrap);

    // Image views.
    caption(page, Rect(c1, 380, 300, 20), "Image views: scale to fill, aspect fit");
    // The 160 x 100 picture is wider in proportion than the 140 x 110 views, so the two modes
    // differ visibly. Aspect fit scales by 0.875 to 140 x 87.5 and leaves 22.5 points of height,
    // where the dark background shows.
    auto fill = std::make_shared<ImageView>(Rect(c1, 404, 140, 110), landscape());
    auto fit = std::make_shared<ImageView>(Rect(c1 + 160, 404, 140, 110), landscape());
    fit->setContentMode(ContentMode::kAspectFit);
    fit->setBackgroundColor(Color::rgb255(52, 58, 64));
    page.addSubview(fill);
    page.addSubview(fit);

    // Text view.
    caption(page, Rect(c1, 524, 300, 20), "Text view (markup, scrolls)");
    auto notice = std::make_shared<TextView>(Rect(c1, 548, 300, 160));
    notice->setMarkup("<b>Legal notice</b>\nThe paintings made here are yours to keep and share. The photographs "
                      "they are painted from stay with their owners; <i>ask before you post a friend's picture</i>. "
                      "The painting engine imitates real media stroke by stroke.");
    page.addSubview(notice);

    // Switches, progress, activity, segmented.
    caption(page, Rect(c2, 10, 300, 20), "Switches: off, on, disabled");
    for (int i = 0; i < 3; ++i) {
      auto s = std::make_shared<Switch>(Point{c2 + 70.0f * i, 36});
      // Only the middle switch is on; the disabled one is also off.
      s->setOn(i == 1);
      s->setEnabled(i != 2);
      page.addSubview(s);
    }
    caption(page, Rect(c2, 80, 300, 20), "Progress: 0.3 and 0.8");
    for (int i = 0; i < 2; ++i) {
      auto p = std::make_shared<ProgressView>(Rect(c2, 108 + 20.0f * i, 300, ProgressView::kHeight));
      p->setProgress(i == 0 ? 0.3f : 0.8f);
      page.addSubview(p);
    }
    caption(page, Rect(c2, 150, 300, 20), "Activity indicators");
    // A dark backing for the two white indicators. It is added first so that they draw over it;
    // they are its siblings, so their positions are the page's. It ends at x 480, and the gray one
    // sits beyond it at 510.
    auto dark = std::make_shared<View>(Rect(c2, 174, 120, 50));
    dark->setBackgroundColor(Color::rgb255(52, 58, 64));
    page.addSubview(dark);
    auto large = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Point{c2 + 10, 180});
    auto small = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhite, Point{c2 + 70, 189});
    auto gray = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Point{c2 + 150, 189});
    for (auto const& a : {large, small, gray}) {
      page.addSubview(a);
      a->startAnimating();
    }
    caption(page, Rect(c2, 234, 300, 20), "Segmented control");
    auto styles = std::make_shared<SegmentedControl>(
        std::vector<std::string>{"Oil", "Modern", "Illustration", "Pen & Ink"}, Rect(c2, 258, 320, 30));
    styles->setSelectedSegmentIndex(1);
    page.addSubview(styles);

    // Text fields.
    caption(page, Rect(c2, 300, 300, 20), "Text fields: placeholder, editing");
    auto empty = std::make_shared<TextField>(Rect(c2, 324, 300, TextField::kDefaultHeight));
    empty->setPlaceholder("Album name");
    page.addSubview(empty);
    // Kept as a member because viewDidAppear gives it the focus.
    editing_ = std::make_shared<TextField>(Rect(c2, 362, 300, TextField::kDefaultHeight));
    // The escaped bytes are the UTF-8 form of ë. The space after them also ends the hex escape,
    // which would otherwise take in the digits that follow.
    editing_->setText("Zo\xC3\xAB 42");
    page.addSubview(editing_);

    // Popover anchor.
    caption(page, Rect(c2, 404, 300, 20), "Popover (tap the button)");
    sources_button = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(c2, 428, 120, 30));
    sources_button->setTitle("Sources", ControlState::kNormal);
    // The handler captures a plain this: the page owns the button, so a shared pointer to the page
    // in here would form a cycle.
    sources_button->addAction(kControlEventTouchUpInside, [this](Control&) { openPopover(); });
    page.addSubview(sources_button);
    auto alert_button = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(c2 + 140, 428, 120, 30));
    alert_button->setTitle("Alert", ControlState::kNormal);
    alert_button->addAction(kControlEventTouchUpInside, [this](Control&) { openAlert(); });
    page.addSubview(alert_button);

    // Table.
    caption(page, Rect(c3, 10, 300, 20), "Grouped table, a row selected");
    table_ = std::make_shared<TableView>(Rect(c3, 34, 300, 260), TableStyle::kGrouped);
    // The table receives plain pointers to a member of the page, so the page must live as long as
    // the table uses them.
    table_->setDataSource(&sources_);
    table_->setTableDelegate(&sources_);
    table_->reloadData();
    // Section 0, row 1. The selection follows the reload, which in turn needs the data source set
    // above.
    table_->selectRow({0, 1}, false);
    page.addSubview(table_);
  }

  // Relies on viewDidLoad having created the field. Focus waits until the page is on screen, since
  // editing belongs to a view in a window.
  void viewDidAppear(bool) override { editing_->becomeFirstResponder(); }

 public:
  // Needs sources_button, so the page's view must have loaded first. The size 240 x 140 appears as
  // the content's frame, the list's frame and the popover's content size; change them together.
  void openPopover() {
    auto content = std::make_shared<ViewController>();
    content->view().setBackgroundColor(theme::kSurface);
    content->view().setFrame(Rect(0, 0, 240, 140));
    auto list = std::make_shared<TableView>(Rect(0, 0, 240, 140));
    // Only the data source is set, so unlike the page's table this list has no delegate.
    list->setDataSource(&sources_);
    list->reloadData();
    list->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    content->view().addSubview(list);
    popover = std::make_shared<PopoverController>(content, Size{240, 140});
    // The rectangle is in the button's own coordinates, which is why its bounds go together with
    // the button itself.
    popover->presentFromRect(sources_button->bounds(), *sources_button, true);
  }
  void openAlert() {
    // Does nothing while the page is not in a window. The page keeps no pointer to the alert,
    // unlike the popover.
    if (Window* window = view().window()) {
      auto alert = std::make_shared<AlertView>("Facebook", "Post this painting to your wall?",
                                               std::vector<std::string>{"Cancel", "Post"});
      alert->show(*window);
    }
  }

 private:
  Sources sources_;
  std::shared_ptr<TableView> table_;
  std::shared_ptr<TextField> editing_;
};

}  // namespace

std::shared_ptr<ViewController> showGallery(Window& window, bool with_popover, bool with_alert) {
  auto page = std::make_shared<GalleryPage>();
  auto nav = std::make_shared<NavigationController>(page);
  // This must come before both calls below: the popover is anchored to a button that viewDidLoad
  // creates, and openAlert shows nothing without a window. With both flags set, the alert is
  // opened after the popover.
  window.setRootViewController(nav);
  if (with_popover) page->openPopover();
  if (with_alert) page->openAlert();
  return nav;
}

}  // namespace widget_gallery
