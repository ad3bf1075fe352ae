/*
 * Translates composite method numbers to names and back through one table. A name stored in the
 * shared source comes back through its change listener, which turns it into a number and applies
 * it to the current floater.
 */
#include "engine/picture/compositing/merge_mode_source.h"

#include "engine/picture/compositing/layer_compositing.h"

namespace Ombrix::Tinvolo::Framework {

namespace {

struct MergeMode {
  SInt16 method;
  const wchar_t* name;
};

// The first row doubles as the fallback name, so it must stay the opacity entry. A method without
// a row, such as 21, becomes "alg_opacity" and translates back to 0.
constexpr MergeMode kMergeModes[] = {
    {0, L"alg_opacity"},     {1, L"alg_dye_absorption"}, {9, L"alg_dissolve"},    {11, L"alg_multiply"},
    {12, L"alg_screen"},     {13, L"alg_overlay"},       {14, L"alg_soft_light"}, {15, L"alg_hard_light"},
    {17, L"alg_darken"},     {18, L"alg_lighten"},       {19, L"alg_difference"},
};

}  // namespace

MergeModeDataSource sMergeModes;

const wchar_t* merge_mode_name(SInt16 method) {
  for (const MergeMode& m : kMergeModes)
    if (m.method == method) return m.name;
  return kMergeModes[0].name;
}

SInt16 merge_mode_method(const std::wstring& name) {
  for (const MergeMode& m : kMergeModes)
    if (name == m.name) return m.method;
  return 0;
}

MergeModeDataSource::MergeModeDataSource() : mode("current-merge-mode", L"alg_opacity", false) {
  mode.registerForChangeNotifications(this, false);
}

MergeModeDataSource::~MergeModeDataSource() = default;

void MergeModeDataSource::setMergeMode(SInt16 method) { sMergeModes.mode.setValue(merge_mode_name(method)); }

void MergeModeDataSource::onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource*) {
  // Must run before the respond call, which stores `algorithm` into the floater.
  set_composite_method(merge_mode_method(mode.getValue()));
  respond_composite_menu();
}

}  // namespace Ombrix::Tinvolo::Framework
