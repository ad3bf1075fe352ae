// The painting-style editor: a small panel for tuning the 41 painting-style values
// (autotinvolo_style_settings.h). A segmented control chooses one of the five styles in block order (oil,
// modern, illustration, impressionist, pen and ink); up to eight fields show and take that style's loop
// values as whole numbers, two more its batch start and step in per cent; Save and Cancel close it.
//
// The panel edits a private copy of the values, filled from the shared one (the Cache's) once, when its
// view loads. Switching styles keeps what was typed for the style left; Save copies every value of the
// private copy into the shared one, so the next painting uses them; Cancel leaves the shared values alone
// but keeps what was typed in the private copy (a later Save writes it too). Nothing is written to a file.
//
// Conversions (a field's text to a value and back):
//  - loop: the whole number at the start of the text (0 when there is none), held to -32768..32767 so
//    that it fits 16.16 fixed point, times 0x10000; shown as the value rounded to the nearest whole number
//    ((value + 0x8000) >> 16), "%i";
//  - batch: the decimal number at the start of the text (0 when there is none) divided by 100; shown as
//    value x 100 in single precision, "%.0f".
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/cache.h"
#include "app/slideshow/autotinvolo_style_settings.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"
#include "platform/widgets/segmented_control.h"
#include "platform/widgets/text_field.h"

namespace lumavista {

class AutotinvoloStyleController : public platform::ui::ViewController {
 public:
  static constexpr platform::ui::Size kSize{470, 260};
  static constexpr int kStyleCount = 5;
  static constexpr int kLoopFieldCount = 8;
  // Segments, in block order.
  enum Style { kOil = 0, kModern = 1, kIllustration = 2, kImpressionist = 3, kPenAndInk = 4 };

  explicit AutotinvoloStyleController(Cache& cache);

  // Loop fields a style uses: oil 8, modern 6, illustration 8, impressionist 6, pen and ink 3.
  static int LoopCount(int style);

  // The conversions above.
  static int32_t LoopValueFromText(std::string_view text);
  static std::string LoopText(int32_t value);
  static float BatchValueFromText(std::string_view text);
  static std::string BatchText(float value);

  std::shared_ptr<AutotinvoloStyleSettings> const& tinvoloStyleSettings() const { return settings_; }
  void setTinvoloStyleSettings(std::shared_ptr<AutotinvoloStyleSettings> settings) { settings_ = std::move(settings); }

  platform::ui::SegmentedControl& styleSelector();
  platform::ui::TextField& loopField(int index);
  platform::ui::TextField& batchStartField();
  platform::ui::TextField& batchStepField();
  platform::ui::Button& saveButton();
  platform::ui::Button& cancelButton();
  int previousStyleIndex() const { return previous_style_; }

  // The segmented control's action: shows the selected style, keeping the fields' texts for the one left.
  void styleSelectorChanged();
  // Stores the fields into the previous style when the selection changed, then shows the selected style.
  void updateTextFields();
  // Stores the fields into the selected style.
  void preserveCurrentStyle();
  // Every value of the private copy into the shared one.
  void writeToCache();
  void saveButtonClicked();
  void cancelButtonClicked();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void storeFields(int style);
  void endEditing();

  Cache& cache_;
  std::shared_ptr<AutotinvoloStyleSettings> settings_;
  std::shared_ptr<platform::ui::SegmentedControl> selector_;
  std::array<std::shared_ptr<platform::ui::TextField>, kLoopFieldCount> loop_fields_;
  std::shared_ptr<platform::ui::TextField> batch_start_;
  std::shared_ptr<platform::ui::TextField> batch_step_;
  std::shared_ptr<platform::ui::Button> save_;
  std::shared_ptr<platform::ui::Button> cancel_;
  int previous_style_ = 0;
};

}  // namespace lumavista
