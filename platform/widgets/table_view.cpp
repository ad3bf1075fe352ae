/*
 * Builds a table's views from its data source and delegate, stacks them down the scroll content
 * and tracks the selected row. reloadData() fills sections_ with headers, heights and cells;
 * placeViews() then turns the heights into positions and a content size, and runs again from
 * layoutSubviews() when the width changes. Hit testing, the rectangle getters and drawing all read
 * those stored positions. The selection lives in two places, the path in selected_ and a flag in
 * the cell, and the selection methods keep them in step.
 */
#include "platform/widgets/table_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

namespace {

// Zero is a valid height and passes. NaN, infinity and negatives give the fallback, since one such
// height would spoil the position of everything stacked below it.
float cleanHeight(float h, float fallback) { return std::isfinite(h) && h >= 0.0f ? h : fallback; }

}  // namespace

// --- Cell ---

TableViewCell::TableViewCell(std::string text)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)), label_(std::make_shared<Label>(Rect(), std::move(text))) {
  label_->setFont(theme::bodyFont());
  label_->setTextColor(theme::kText);
  addSubview(label_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  if (selected_ == selected) return;
  selected_ = selected;
  setNeedsDisplay();
}

void TableViewCell::layoutSubviews() { label_->setFrame(bounds().insetBy(theme::kPadding, 0)); }

void TableViewCell::drawRect(cairo_t* cr, Rect) {
  if (!selected_ || !shows_selection_) return;
  // Rounded only where the section's plate is: the rectangle is stretched past the edges that stay square
  // and clipped to the bounds.
  const Rect b = bounds();
  const float r = theme::kCornerRadius;
  const float top = round_top_ ? b.y() : b.y() - 2 * r;
  const float bottom = round_bottom_ ? b.maxY() : b.maxY() + 2 * r;
  cairo_save(cr);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_clip(cr);
  fillRoundedRect(cr, Rect(b.x(), top, b.width(), bottom - top), (round_top_ || round_bottom_) ? r : 0.0f, theme::kHighlight);
  cairo_restore(cr);
}

// --- Data source and delegate defaults ---

int TableViewDataSource::numberOfSections(TableView&) { return 1; }
std::string TableViewDataSource::titleForHeader(TableView&, int) { return {}; }

float TableViewDelegate::heightForRow(TableView& table, IndexPath) { return table.rowHeight(); }
std::shared_ptr<View> TableViewDelegate::viewForHeader(TableView&, int) { return nullptr; }
float TableViewDelegate::heightForHeader(TableView&, int) { return -1.0f; }
std::optional<IndexPath> TableViewDelegate::willSelectRow(TableView&, IndexPath path) { return path; }
void TableViewDelegate::didSelectRow(TableView&, IndexPath) {}
void TableViewDelegate::didDeselectRow(TableView&, IndexPath) {}

// --- Table ---

TableView::TableView(Rect frame, TableStyle style)
    : ScrollView(frame), style_(style), separator_color_(theme::kSeparator), plate_color_(theme::kSurface) {
  setBackgroundColor(style == TableStyle::kGrouped ? theme::kGroupedBackground : theme::kSurface);
}

void TableView::setSeparatorStyle(TableSeparatorStyle style) {
  separator_style_ = style;
  setNeedsDisplay();
}

void TableView::setSeparatorColor(Color color) {
  separator_color_ = color;
  setNeedsDisplay();
}

void TableView::setPlateColor(Color color) {
  plate_color_ = color;
  setNeedsDisplay();
}

TableView::~TableView() = default;

void TableView::setTableDelegate(TableViewDelegate* delegate) {
  // The same object is kept twice: here with its full type for the row and header callbacks, and
  // in the scroll view as its delegate.
  delegate_ = delegate;
  setDelegate(delegate);
}

// Changes no row already built: their heights stay as stored until the next reloadData().
void TableView::setRowHeight(float height) { row_height_ = cleanHeight(height, kDefaultRowHeight); }

float TableView::rowsX() const { return style_ == TableStyle::kGrouped ? kGroupedInset : 0.0f; }
// Clamped so that a grouped table narrower than its two insets (20 points) gets rows of no width
// instead of a negative one.
float TableView::rowsWidth() const { return std::max(0.0f, bounds().width() - 2 * rowsX()); }

// The views must leave the table before sections_ is cleared, because the records are what leads
// back to them. Cells need no null check here, as reloadData() puts a default cell wherever the
// source gives none.
void TableView::clearViews() {
  for (auto& section : sections_) {
    if (section.header) section.header->removeFromSuperview();
    for (auto& row : section.rows) row.cell->removeFromSuperview();
  }
  sections_.clear();
}

void TableView::reloadData() {
  clearViews();
  if (source_ != nullptr) {
    // A negative count would become a huge number in the cast to size_t, so it is taken as no
    // sections. Each vector gets its full size before its loop, which keeps the section and row
    // references valid.
    const int count = std::max(0, source_->numberOfSections(*this));
    sections_.resize(static_cast<size_t>(count));
    for (int s = 0; s < count; ++s) {
      Section& section = sections_[static_cast<size_t>(s)];
      // A height of 0 or more from the delegate wins, whatever the header turns out to be. Below
      // 0, a title gets 38 points grouped or 24 plain, a delegate's view gets its own frame
      // height, and a section with neither gets 10 grouped or 0 plain.
      float header_height = delegate_ != nullptr ? delegate_->heightForHeader(*this, s) : -1.0f;
      if (delegate_ != nullptr) section.header = delegate_->viewForHeader(*this, s);
      if (!section.header) {
        std::string title = source_->titleForHeader(*this, s);
        if (!title.empty()) {
          auto label = std::make_shared<Label>(Rect(), std::move(title));
          label->setFont(theme::headerFont());
          label->setTextColor(theme::kSecondaryText);
          section.header = label;
          if (header_height < 0) header_height = style_ == TableStyle::kGrouped ? kTitleHeaderHeight : kPlainTitleHeaderHeight;
        }
      }
      if (header_height < 0) {
        header_height = section.header ? section.header->frame().height()
                        : style_ == TableStyle::kGrouped ? kGroupedGap
                                                         : 0.0f;
      }
      section.header_height = cleanHeight(header_height, 0.0f);
      const int rows = std::max(0, source_->numberOfRows(*this, s));
      section.rows.resize(static_cast<size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        Row& row = section.rows[static_cast<size_t>(r)];
        const IndexPath path{s, r};
        // row_height_ is a sound fallback because setRowHeight() has already cleaned it.
        row.height = cleanHeight(delegate_ != nullptr ? delegate_->heightForRow(*this, path) : row_height_, row_height_);
        row.cell = source_->cellForRow(*this, path);
        if (!row.cell) row.cell = std::make_shared<TableViewCell>();
      }
    }
  }
  // The selection is kept by position, not by content: if the new data has a row inserted above,
  // the same path now names a different row.
  if (selected_ && !exists(*selected_)) selected_.reset();
  laid_out_width_ = -1.0f;
  placeViews();
  // The source may have supplied new cells, whose flag starts off, so the kept selection has to be
  // passed on to the cell.
  if (selected_) cellForRow(*selected_)->setSelected(true, false);
  setNeedsDisplay();
}

// Runs one y down the content. For a grouped, untitled section with two rows of 44, the header
// takes 0 to 10, the rows start at 10 and 54, and the gap after them puts the next section's
// header at 108.
void TableView::placeViews() {
  float y = 0.0f;
  const float width = bounds().width();
  for (auto& section : sections_) {
    section.header_y = y;
    if (section.header) {
      // Views are added on the first pass only; later passes just move them.
      if (section.header->superview() != this) addSubview(section.header);
      // A title sits at the bottom of its header row, inset like the rows' text; a header view fills
      // the header.
      Rect at(0, y, width, section.header_height);
      // Goes by the view's type, so a Label returned by the delegate is placed like a title too.
      // In a grouped header of 38 the label is 24 high and starts at 38 - 24 - 4 = 10.
      if (dynamic_cast<Label*>(section.header.get()) != nullptr) {
        const float inset = rowsX() + theme::kPadding;
        const float height = std::min(section.header_height, 24.0f);
        const float below = style_ == TableStyle::kGrouped ? 4.0f : 0.0f;
        at = Rect(inset, y + std::max(0.0f, section.header_height - height - below), std::max(0.0f, width - 2 * inset), height);
      }
      section.header->setFrame(at);
    }
    y += section.header_height;
    for (auto& row : section.rows) {
      // A section's only row is both front and back, so it gets all its corners rounded.
      row.cell->round_top_ = style_ == TableStyle::kGrouped && &row == &section.rows.front();
      row.cell->round_bottom_ = style_ == TableStyle::kGrouped && &row == &section.rows.back();
      row.y = y;
      if (row.cell->superview() != this) addSubview(row.cell);
      row.cell->setFrame(Rect(rowsX(), y, rowsWidth(), row.height));
      y += row.height;
    }
    if (style_ == TableStyle::kGrouped) y += kGroupedGap;
  }
  laid_out_width_ = width;
  setContentSize(Size{width, y});
}

void TableView::layoutSubviews() {
  // Row and header heights are fixed at reload, so the width is the one outside measure that can
  // make the placement stale.
  if (bounds().width() != laid_out_width_) placeViews();
}

int TableView::numberOfRows(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].rows.size());
}

// numberOfRows() gives 0 for a bad section, so this one comparison rejects bad sections as well as
// bad rows.
bool TableView::exists(IndexPath path) const { return path.row >= 0 && path.row < numberOfRows(path.section); }

Rect TableView::rectForRow(IndexPath path) const {
  if (!exists(path)) return Rect::null();
  Row const& row = sections_[static_cast<size_t>(path.section)].rows[static_cast<size_t>(path.row)];
  return Rect(rowsX(), row.y, rowsWidth(), row.height);
}

Rect TableView::rectForHeader(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect::null();
  Section const& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.header_y, bounds().width(), s.header_height);
}

// Tests the rows in order from the top. A point on a header, in a gap or beside a grouped plate
// matches no row and gives no value.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      if (rectForRow({s, r}).contains(point)) return IndexPath{s, r};
    }
  }
  return std::nullopt;
}

TableViewCell* TableView::cellForRow(IndexPath path) const {
  if (!exists(path)) return nullptr;
  return sections_[static_cast<size_t>(path.section)].rows[static_cast<size_t>(path.row)].cell.get();
}

void TableView::selectRow(IndexPath path, bool animated) {
  if (!exists(path)) return;
  // The former cell can be used without a null check: only existing rows are stored in selected_,
  // and a reload drops a path that is gone.
  if (selected_ && *selected_ != path) cellForRow(*selected_)->setSelected(false, animated);
  selected_ = path;
  cellForRow(path)->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath path, bool animated) {
  // Asking to deselect a row other than the selected one leaves the selection alone.
  if (!selected_ || *selected_ != path) return;
  selected_.reset();
  if (TableViewCell* cell = cellForRow(path)) cell->setSelected(false, animated);
}

void TableView::tapped(Point location) {
  if (!allows_selection_) return;
  const auto hit = indexPathForRowAtPoint(location);
  if (!hit) return;
  std::optional<IndexPath> path = hit;
  if (delegate_ != nullptr) path = delegate_->willSelectRow(*this, *hit);
  // The delegate may answer with a different row from the one hit, so its path has to be checked
  // again.
  if (!path || !exists(*path)) return;
  if (selected_ && *selected_ != *path) {
    // Copied because deselectRow() resets selected_, while the delegate still has to be told which
    // row it was. During didDeselectRow the table reports no selection; by didSelectRow it reports
    // the new row.
    const IndexPath former = *selected_;
    deselectRow(former, false);
    if (delegate_ != nullptr) delegate_->didDeselectRow(*this, former);
  }
  selectRow(*path, false);
  if (delegate_ != nullptr) delegate_->didSelectRow(*this, *path);
}

void TableView::drawRect(cairo_t* cr, Rect dirty) {
  for (int s = 0; s < numberOfSections(); ++s) {
    Section const& section = sections_[static_cast<size_t>(s)];
    if (section.rows.empty()) continue;
    const Rect first = rectForRow({s, 0});
    const Rect last = rectForRow({s, numberOfRows(s) - 1});
    // The plate runs from the top of the first row to the bottom of the last, leaving the header
    // outside it.
    const Rect plate(first.x(), first.y(), first.width(), last.maxY() - first.y());
    if (!plate.intersects(dirty)) continue;
    const bool lines = separator_style_ == TableSeparatorStyle::kSingleLine;
    if (style_ == TableStyle::kGrouped) {
      if (lines) {
        // The border is made of two fills: the line colour over the whole plate, then the plate
        // colour one point smaller on each side.
        fillRoundedRect(cr, plate, theme::kCornerRadius, separator_color_);
        fillRoundedRect(cr, plate.insetBy(1, 1), theme::kCornerRadius - 1, plate_color_);
      } else {
        fillRoundedRect(cr, plate, theme::kCornerRadius, plate_color_);
      }
    }
    if (!lines) continue;
    // Separators under every row but a grouped section's last, inset like the text.
    const int rows = numberOfRows(s);
    for (int r = 0; r < rows; ++r) {
      if (style_ == TableStyle::kGrouped && r == rows - 1) continue;
      const Rect row = rectForRow({s, r});
      // Grouped lines stop one point short on both sides, where the border already is: a row 300
      // wide gets a line of 298. Plain lines start at the padding and run to the right edge.
      const float inset = style_ == TableStyle::kGrouped ? 1.0f : theme::kPadding;
      fillRect(cr, Rect(row.x() + inset, row.maxY() - 1, row.width() - inset - (style_ == TableStyle::kGrouped ? 1 : 0), 1),
               separator_color_);
    }
  }
}

}  // namespace platform::ui
