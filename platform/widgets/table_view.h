// Table views: rows in sections, built by a data source, in a scroll view.
//
// reloadData() asks the data source for the sections, their rows and a cell per row, and the delegate for
// each row's height and each section's header; every row's cell is made then and kept until the next
// reload (tables here are short lists, so there is no reuse). The layout, top down, per section: the
// header (the delegate's view at its own height or the height the delegate asks; else the section's title
// in a header row; else, grouped, a gap), then the rows. A plain table's rows span its width; a grouped
// table sets its sections on a light grey ground as white plates inset from the sides, with a gap after
// each. Separators divide the rows.
//
// A tap on a row (a touch that did not scroll) asks the delegate's willSelectRow, which may refuse it
// (no value) or name another row; the row it answers becomes the one selected (the former one deselected
// first, with didDeselectRow) and didSelectRow follows. A tap on the selected row selects it again.
// Selecting and deselecting by code call no delegate. One row at most is selected; a reload keeps the
// selection when the row still exists.
#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/label.h"
#include "platform/widgets/scroll_view.h"

namespace platform::ui {

struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(IndexPath const&) const = default;
};

enum class TableStyle { kPlain, kGrouped };

// kNone draws no lines between the rows and no border around a grouped section.
enum class TableSeparatorStyle { kSingleLine, kNone };

// A row's view. The default cell shows its text label inset by the kit's padding; subclasses add views
// or draw. While selected it is filled with the highlight colour (unless its selection style is none).
class TableViewCell : public View {
 public:
  explicit TableViewCell(std::string text = {});

  Label& textLabel() { return *label_; }
  bool selected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool showsSelection() const { return shows_selection_; }
  void setShowsSelection(bool shows) { shows_selection_ = shows; }

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  friend class TableView;

  std::shared_ptr<Label> label_;
  // Which of the row's corners a grouped table rounds (its section's first and last rows).
  bool round_top_ = false;
  bool round_bottom_ = false;
  bool selected_ = false;
  bool shows_selection_ = true;
};

class TableView;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView& table);  // 1
  virtual int numberOfRows(TableView& table, int section) = 0;
  // A cell for the row; null makes an empty default cell.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) = 0;
  // Empty for no title.
  virtual std::string titleForHeader(TableView& table, int section);
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // The table's rowHeight() by default.
  virtual float heightForRow(TableView& table, IndexPath path);
  // A header view for the section, or null (the default) for the title's.
  virtual std::shared_ptr<View> viewForHeader(TableView& table, int section);
  // The header's height; below 0 (the default) for the header view's own height, or the title row's.
  virtual float heightForHeader(TableView& table, int section);
  // The row to select for a tap on `path`: `path` by default; no value refuses the selection.
  virtual std::optional<IndexPath> willSelectRow(TableView& table, IndexPath path);
  virtual void didSelectRow(TableView& table, IndexPath path);
  virtual void didDeselectRow(TableView& table, IndexPath path);
};

class TableView : public ScrollView {
 public:
  static constexpr float kDefaultRowHeight = 44.0f;
  static constexpr float kTitleHeaderHeight = 38.0f;  // a header row showing the section's title
  static constexpr float kPlainTitleHeaderHeight = 24.0f;
  static constexpr float kGroupedGap = 10.0f;         // grouped: above an untitled section and after each
  static constexpr float kGroupedInset = 10.0f;       // grouped: the plates' distance from the sides

  explicit TableView(Rect frame = Rect(), TableStyle style = TableStyle::kPlain);
  ~TableView() override;

  TableStyle style() const { return style_; }
  // Neither is owned.
  void setDataSource(TableViewDataSource* source) { source_ = source; }
  void setTableDelegate(TableViewDelegate* delegate);
  TableViewDelegate* tableDelegate() const { return delegate_; }

  float rowHeight() const { return row_height_; }
  void setRowHeight(float height);
  bool allowsSelection() const { return allows_selection_; }
  void setAllowsSelection(bool allows) { allows_selection_ = allows; }
  TableSeparatorStyle separatorStyle() const { return separator_style_; }
  void setSeparatorStyle(TableSeparatorStyle style);
  // The lines between rows and around grouped sections.
  Color separatorColor() const { return separator_color_; }
  void setSeparatorColor(Color color);
  // The fill of a grouped section under its rows (white by default; clear lets the table's background
  // show through).
  Color plateColor() const { return plate_color_; }
  void setPlateColor(Color color);

  void reloadData();

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  // 0 for a section that does not exist.
  int numberOfRows(int section) const;
  // Content coordinates; null for a row or section that does not exist.
  Rect rectForRow(IndexPath path) const;
  Rect rectForHeader(int section) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
  // The row's cell, or null.
  TableViewCell* cellForRow(IndexPath path) const;

  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  // Nothing for a row that does not exist.
  void selectRow(IndexPath path, bool animated);
  void deselectRow(IndexPath path, bool animated);

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 protected:
  void tapped(Point location) override;

 private:
  struct Row {
    float y = 0.0f;
    float height = 0.0f;
    std::shared_ptr<TableViewCell> cell;
  };
  struct Section {
    float header_y = 0.0f;
    float header_height = 0.0f;
    std::shared_ptr<View> header;  // the delegate's view or the title label; may be null
    std::vector<Row> rows;
  };

  bool exists(IndexPath path) const;
  float rowsX() const;
  float rowsWidth() const;
  void placeViews();
  void clearViews();

  TableStyle style_;
  TableViewDataSource* source_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  float row_height_ = kDefaultRowHeight;
  bool allows_selection_ = true;
  TableSeparatorStyle separator_style_ = TableSeparatorStyle::kSingleLine;
  Color separator_color_;
  Color plate_color_;
  std::vector<Section> sections_;
  std::optional<IndexPath> selected_;
  float laid_out_width_ = -1.0f;
};

}  // namespace platform::ui
