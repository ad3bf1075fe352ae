/*
 * Runs a panel that edits the numeric settings of five styles through one shared set of text
 * fields. A table of accessor functions, indexed by the selected segment, tells which settings the
 * fields stand for. Values travel from the cache into a working copy, settings_, from there as
 * text into the fields, and back into settings_ when the style changes or a button is pressed;
 * only Save copies settings_ to the cache. Because the fields are shared, the outgoing style's
 * text must be stored before the next style's values are shown.
 */
#include "app/slideshow/autotinvolo_style_controller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace lumavista {

using namespace platform::ui;

namespace {

using S = AutotinvoloStyleSettings;
using LoopGetter = int32_t (*)(S const&);
using LoopSetter = void (*)(S&, int32_t);
using BatchGetter = float (*)(S const&);
using BatchSetter = void (*)(S&, float);

// One style's values: its loop values (as many as it has), then its batch start and step.
struct StyleValues {
  // Bounds every use of get and set: entries from this index on are nullptr and must not be
  // called.
  int loops;
  LoopGetter get[8];
  LoopSetter set[8];
  BatchGetter start;
  BatchSetter set_start;
  BatchGetter step;
  BatchSetter set_step;
};

// The macros paste accessor names together: LUMAVISTA_LOOP_GET(oil, 0) calls v.oilPaintingLoop0().
// Setters need the capitalised name, as in setOilPaintingLoop0, hence the separate argument. The
// lambdas capture nothing, so they convert to the plain function pointers of StyleValues.
#define LUMAVISTA_LOOP_GET(s, n) [](S const& v) { return v.s##PaintingLoop##n(); }
#define LUMAVISTA_LOOP_SET(S_, n) [](S& v, int32_t x) { v.set##S_##PaintingLoop##n(x); }
// Expands to four initialisers in the order start, set_start, step, set_step, which must stay the
// order of the fields in StyleValues.
#define LUMAVISTA_BATCH(s, S_)                                                                               \
  [](S const& v) { return v.s##PaintingBatchStart(); }, [](S& v, float x) { v.set##S_##PaintingBatchStart(x); }, \
      [](S const& v) { return v.s##PaintingBatchStep(); }, [](S& v, float x) { v.set##S_##PaintingBatchStep(x); }

// In segment (block) order.
const StyleValues kStyles[AutotinvoloStyleController::kStyleCount] = {
    {8,
     {LUMAVISTA_LOOP_GET(oil, 0), LUMAVISTA_LOOP_GET(oil, 1), LUMAVISTA_LOOP_GET(oil, 2), LUMAVISTA_LOOP_GET(oil, 3),
      LUMAVISTA_LOOP_GET(oil, 4), LUMAVISTA_LOOP_GET(oil, 5), LUMAVISTA_LOOP_GET(oil, 6), LUMAVISTA_LOOP_GET(oil, 7)},
     {LUMAVISTA_LOOP_SET(Oil, 0), LUMAVISTA_LOOP_SET(Oil, 1), LUMAVISTA_LOOP_SET(Oil, 2), LUMAVISTA_LOOP_SET(Oil, 3),
      LUMAVISTA_LOOP_SET(Oil, 4), LUMAVISTA_LOOP_SET(Oil, 5), LUMAVISTA_LOOP_SET(Oil, 6), LUMAVISTA_LOOP_SET(Oil, 7)},
     LUMAVISTA_BATCH(oil, Oil)},
    {6,
     {LUMAVISTA_LOOP_GET(modern, 0), LUMAVISTA_LOOP_GET(modern, 1), LUMAVISTA_LOOP_GET(modern, 2),
      LUMAVISTA_LOOP_GET(modern, 3), LUMAVISTA_LOOP_GET(modern, 4), LUMAVISTA_LOOP_GET(modern, 5), nullptr, nullptr},
     {LUMAVISTA_LOOP_SET(Modern, 0), LUMAVISTA_LOOP_SET(Modern, 1), LUMAVISTA_LOOP_SET(Modern, 2),
      LUMAVISTA_LOOP_SET(Modern, 3), LUMAVISTA_LOOP_SET(Modern, 4), LUMAVISTA_LOOP_SET(Modern, 5), nullptr, nullptr},
     LUMAVISTA_BATCH(modern, Modern)},
    {8,
     {LUMAVISTA_LOOP_GET(illustration, 0), LUMAVISTA_LOOP_GET(illustration, 1), LUMAVISTA_LOOP_GET(illustration, 2),
      LUMAVISTA_LOOP_GET(illustration, 3), LUMAVISTA_LOOP_GET(illustration, 4), LUMAVISTA_LOOP_GET(illustration, 5),
      LUMAVISTA_LOOP_GET(illustration, 6), LUMAVISTA_LOOP_GET(illustration, 7)},
     {LUMAVISTA_LOOP_SET(Illustration, 0), LUMAVISTA_LOOP_SET(Illustration, 1), LUMAVISTA_LOOP_SET(Illustration, 2),
      LUMAVISTA_LOOP_SET(Illustration, 3), LUMAVISTA_LOOP_SET(Illustration, 4), LUMAVISTA_LOOP_SET(Illustration, 5),
      LUMAVISTA_LOOP_SET(Illustration, 6), LUMAVISTA_LOOP_SET(Illustration, 7)},
     LUMAVISTA_BATCH(illustration, Illustration)},
    {6,
     {LUMAVISTA_LOOP_GET(impressionist, 0), LUMAVISTA_LOOP_GET(impressionist, 1), LUMAVISTA_LOOP_GET(impressionist, 2),
      LUMAVISTA_LOOP_GET(impressionist, 3), LUMAVISTA_LOOP_GET(impressionist, 4), LUMAVISTA_LOOP_GET(impressionist, 5),
      nullptr, nullptr},
     {LUMAVISTA_LOOP_SET(Impressionist, 0), LUMAVISTA_LOOP_SET(Impressionist, 1), LUMAVISTA_LOOP_SET(Impressionist, 2),
      LUMAVISTA_LOOP_SET(Impressionist, 3), LUMAVISTA_LOOP_SET(Impressionist, 4), LUMAVISTA_LOOP_SET(Impressionist, 5),
      nullptr, nullptr},
     LUMAVISTA_BATCH(impressionist, Impressionist)},
    {3,
     {LUMAVISTA_LOOP_GET(penAndInk, 0), LUMAVISTA_LOOP_GET(penAndInk, 1), LUMAVISTA_LOOP_GET(penAndInk, 2), nullptr,
      nullptr, nullptr, nullptr, nullptr},
     {LUMAVISTA_LOOP_SET(PenAndInk, 0), LUMAVISTA_LOOP_SET(PenAndInk, 1), LUMAVISTA_LOOP_SET(PenAndInk, 2), nullptr,
      nullptr, nullptr, nullptr, nullptr},
     LUMAVISTA_BATCH(penAndInk, PenAndInk)},
};

#undef LUMAVISTA_LOOP_GET
#undef LUMAVISTA_LOOP_SET
#undef LUMAVISTA_BATCH

// The text after its leading blanks.
std::string_view SkipBlanks(std::string_view text) {
  // Text that is empty or all blanks finds no start and gives an empty view, which the conversions
  // below read as 0.
  const size_t start = text.find_first_not_of(" \t\n\r\f\v");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The panel: a light plate with a rounded border.
class StylePanelView : public View {
 public:
  // The area outside the rounded corners is not painted, so the view is declared non-opaque.
  explicit StylePanelView(Rect frame) : View(frame) { setOpaque(false); }
  void drawRect(cairo_t* cr, Rect) override {
    fillRoundedRect(cr, bounds(), 10.0f, theme::kBorder);
    fillRoundedRect(cr, bounds().insetBy(1, 1), 9.0f, theme::kGroupedBackground);
  }
};

std::shared_ptr<Label> FieldLabel(Rect frame, std::string text) {
  auto label = std::make_shared<Label>(frame, std::move(text));
  label->setFont(theme::headerFont());
  label->setTextColor(theme::kSecondaryText);
  return label;
}

std::shared_ptr<TextField> NumberField(Rect frame) {
  auto field = std::make_shared<TextField>(frame);
  field->setFont(Font::system(15.0f));
  return field;
}

}  // namespace

// The cache is held by reference, so it must outlive the controller.
AutotinvoloStyleController::AutotinvoloStyleController(Cache& cache) : cache_(cache) {}

// A style outside the table has no loops, so a caller may pass an index of -1 without a check.
int AutotinvoloStyleController::LoopCount(int style) {
  return style >= 0 && style < kStyleCount ? kStyles[style].loops : 0;
}

// --- Conversions ---

int32_t AutotinvoloStyleController::LoopValueFromText(std::string_view text) {
  // Reads an optional sign and the leading digits, and ignores the rest: "12abc" gives 12 * 65536
  // = 786432, and text without leading digits gives 0.
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Digits beyond what the range holds only keep the number at its bound.
  int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // The cap of 1048576 lies well above the final range, so it never alters a number that fits,
    // and it keeps number * 10 from overflowing however many digits are typed.
    number = std::min<int64_t>(number * 10 + (c - '0'), int64_t{1} << 20);
  }
  if (negative) number = -number;
  // 16.16 fixed point holds whole numbers from -32768 to 32767.
  const int64_t held = std::clamp<int64_t>(number, -32768, 32767);
  // The clamp makes the product fit 32 bits: -32768 * 65536 is exactly the lowest int32_t, and
  // 32767 * 65536 is 2147418112.
  return static_cast<int32_t>(held * 0x10000);
}

std::string AutotinvoloStyleController::LoopText(int32_t value) {
  // Adding half a unit before the shift rounds to the nearest whole number, with halves going up:
  // 2.5 is stored as 163840, and (163840 + 32768) >> 16 is 3. Widening to 64 bits first keeps the
  // addition from overflowing near the top of the range.
  const int64_t rounded = (int64_t{value} + 0x8000) >> 16;
  char text[24];
  std::snprintf(text, sizeof text, "%i", static_cast<int>(rounded));
  return text;
}

float AutotinvoloStyleController::BatchValueFromText(std::string_view text) {
  text = SkipBlanks(text);
  // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float number = 0.0f;
  // from_chars ignores the locale, so the decimal separator is always a point. The fixed format
  // reads no exponent: "1e2" stops after the 1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  (void)end;
  // Text without a number and an out-of-range number report an error, while "inf" and "nan" parse
  // successfully and need the finite check. All of them become 0.
  if (error != std::errc() || !std::isfinite(number)) number = 0.0f;
  // The field shows percent and the setting holds a fraction: "25" becomes 0.25.
  return number / 100.0f;
}

std::string AutotinvoloStyleController::BatchText(float value) {
  const float percent = value * 100.0f;
  char text[64];
  // Whole percents only: 0.256 shows as "26". The largest float has 39 digits, so 64 characters
  // are enough.
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(percent));
  return text;
}

// --- The view ---

void AutotinvoloStyleController::loadView() {
  auto panel = std::make_shared<StylePanelView>(Rect(Point{}, kSize));
  // The titles must stay in the order of kStyles, because the selected segment's index is used
  // directly as the table index.
  selector_ = std::make_shared<SegmentedControl>(
      std::vector<std::string>{"Oil", "Modern", "Illustration", "Impressionist", "Pen & Ink"}, Rect(15, 15, 440, 30));
  selector_->addAction(kControlEventValueChanged, [this](Control&) { styleSelectorChanged(); });
  panel->addSubview(selector_);

  panel->addSubview(FieldLabel(Rect(15, 56, 440, 18), "Stroke loops per pass"));
  for (int i = 0; i < kLoopFieldCount; ++i) {
    // Fields are 50 points wide at a pitch of 55. The eighth starts at 15 + 7 * 55 = 400 and ends
    // at 450, within the selector's right edge at 455.
    loop_fields_[static_cast<size_t>(i)] = NumberField(Rect(15.0f + 55.0f * static_cast<float>(i), 78, 50, 31));
    panel->addSubview(loop_fields_[static_cast<size_t>(i)]);
  }

  panel->addSubview(FieldLabel(Rect(15, 122, 210, 18), "Full refresh from (%)"));
  panel->addSubview(FieldLabel(Rect(245, 122, 210, 18), "Then every (%)"));
  batch_start_ = NumberField(Rect(15, 144, 90, 31));
  batch_step_ = NumberField(Rect(245, 144, 90, 31));
  panel->addSubview(batch_start_);
  panel->addSubview(batch_step_);

  cancel_ = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(245, 205, 100, 40));
  cancel_->setTitle("Cancel", ControlState::kNormal);
  cancel_->addAction(kControlEventTouchUpInside, [this](Control&) { cancelButtonClicked(); });
  save_ = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(355, 205, 100, 40));
  save_->setTitle("Save", ControlState::kNormal);
  save_->addAction(kControlEventTouchUpInside, [this](Control&) { saveButtonClicked(); });
  panel->addSubview(cancel_);
  panel->addSubview(save_);
  setView(panel);
}

void AutotinvoloStyleController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Editing works on a separate object, so nothing typed reaches the cache before Save. With no
  // cached settings the defaults of a new object are shown.
  settings_ = std::make_shared<AutotinvoloStyleSettings>();
  if (cache_.tinvoloStyleSettings != nullptr) settings_->copyFrom(*cache_.tinvoloStyleSettings);
  selector_->setSelectedSegmentIndex(0);
  // Must equal the selected segment before updateTextFields runs; otherwise the still empty fields
  // would be stored as zeros over the settings just copied.
  previous_style_ = 0;
  updateTextFields();
}

SegmentedControl& AutotinvoloStyleController::styleSelector() {
  view();
  return *selector_;
}

TextField& AutotinvoloStyleController::loopField(int index) {
  view();
  // at() throws std::out_of_range for an index without a field.
  return *loop_fields_.at(static_cast<size_t>(index));
}

TextField& AutotinvoloStyleController::batchStartField() {
  view();
  return *batch_start_;
}

TextField& AutotinvoloStyleController::batchStepField() {
  view();
  return *batch_step_;
}

Button& AutotinvoloStyleController::saveButton() {
  view();
  return *save_;
}

Button& AutotinvoloStyleController::cancelButton() {
  view();
  return *cancel_;
}

// --- Editing ---

void AutotinvoloStyleController::storeFields(int style) {
  // An index outside the table, such as -1 for no selection, stores nothing.
  if (style < 0 || style >= kStyleCount || settings_ == nullptr) return;
  StyleValues const& values = kStyles[style];
  S& settings = *settings_;
  // Only the fields this style uses are read; hidden ones may still hold another style's text.
  // Each value passes through its text, so the setting ends up as the rounded number on display.
  for (int i = 0; i < values.loops; ++i) {
    values.set[i](settings, LoopValueFromText(loop_fields_[static_cast<size_t>(i)]->text()));
  }
  values.set_start(settings, BatchValueFromText(batch_start_->text()));
  values.set_step(settings, BatchValueFromText(batch_step_->text()));
}

void AutotinvoloStyleController::styleSelectorChanged() { updateTextFields(); }

void AutotinvoloStyleController::updateTextFields() {
  view();
  const int selected = selector_->selectedSegmentIndex();
  // Going from segment 0 to 4 first stores the eight loop fields as style 0, then shows three of
  // them with style 4's values. When the style has not changed nothing is stored, and the fields
  // are simply refilled from settings_, so typed text survives only if preserveCurrentStyle ran
  // before.
  if (previous_style_ != selected) storeFields(previous_style_);
  // Updated even when the new selection is out of range, so that the next switch does not store
  // the old style's fields again.
  previous_style_ = selected;
  if (selected < 0 || selected >= kStyleCount || settings_ == nullptr) return;
  StyleValues const& values = kStyles[selected];
  S const& settings = *settings_;
  for (int i = 0; i < kLoopFieldCount; ++i) {
    TextField& field = *loop_fields_[static_cast<size_t>(i)];
    const bool used = i < values.loops;
    field.setHidden(!used);
    // A hidden field keeps its old text.
    if (used) field.setText(LoopText(values.get[i](settings)));
  }
  batch_start_->setText(BatchText(values.start(settings)));
  batch_step_->setText(BatchText(values.step(settings)));
}

void AutotinvoloStyleController::preserveCurrentStyle() {
  view();
  // Stores the visible style without a switch. The other styles need no such step, since
  // updateTextFields stored each one as it was left.
  storeFields(selector_->selectedSegmentIndex());
}

void AutotinvoloStyleController::writeToCache() {
  if (settings_ == nullptr) return;
  if (cache_.tinvoloStyleSettings == nullptr) cache_.tinvoloStyleSettings = std::make_shared<AutotinvoloStyleSettings>();
  // Copies into the existing cached object instead of sharing settings_, so later edits stay out
  // of the cache and other holders of that object see the saved values.
  cache_.tinvoloStyleSettings->copyFrom(*settings_);
}

void AutotinvoloStyleController::endEditing() {
  // Looks for the field being edited and stops at the first one found. The pointers are set in
  // loadView, so callers must have loaded the view.
  for (auto const& field : loop_fields_) {
    if (field->isEditing()) {
      field->resignFirstResponder();
      return;
    }
  }
  for (TextField* field : {batch_start_.get(), batch_step_.get()}) {
    if (field->isEditing()) {
      field->resignFirstResponder();
      return;
    }
  }
}

void AutotinvoloStyleController::saveButtonClicked() {
  view();
  // The order matters: editing ends first, then the visible fields go into settings_, and only
  // then is settings_ copied to the cache. Swapping the last two would leave the visible style's
  // edits out.
  endEditing();
  preserveCurrentStyle();
  writeToCache();
  view().setHidden(true);
}

void AutotinvoloStyleController::cancelButtonClicked() {
  view();
  endEditing();
  // The visible edits are kept in settings_, but the cache is left untouched because writeToCache
  // is not called.
  preserveCurrentStyle();
  // Refills the fields from the stored values, so the text shows what was understood: "abc" turns
  // into "0" and a loop count of "99999" into "32767".
  updateTextFields();
  view().setHidden(true);
}

}  // namespace lumavista
