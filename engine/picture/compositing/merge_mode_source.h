// The merge-mode data source "current-merge-mode": the current floater's composite method by name, so that
// a panel bound to it shows the method and an outside change of the name sets it.
#pragma once

#include <string>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/types.h"

namespace Ombrix::Tinvolo::Framework {

class MergeModeDataSource : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  MergeModeDataSource();
  ~MergeModeDataSource() override;

  // Sets the source to the name of the method ("alg_opacity" for a method without a name).
  static void setMergeMode(SInt16 method);
  // A changed name becomes the current floater's composite method (0 for a name outside the table).
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;

  Ombrix::Tinvolo::DataBinding::DataSource<std::wstring> mode;
};

// The name of a composite method, and the method of a name.
const wchar_t* merge_mode_name(SInt16 method);
SInt16 merge_mode_method(const std::wstring& name);

extern MergeModeDataSource sMergeModes;

}  // namespace Ombrix::Tinvolo::Framework

using Ombrix::Tinvolo::Framework::MergeModeDataSource;
