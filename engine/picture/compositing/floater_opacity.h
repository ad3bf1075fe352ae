// The floater opacity as the data source "layer-opacity": a panel bound to it shows and changes the current
// floater's opacity.
#pragma once

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/types.h"

class FloaterOpacity : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  FloaterOpacity();
  ~FloaterOpacity() override;

  operator SInt32() const { return value.getValue(); }
  // Sets the value without reacting to it as to an outside change.
  FloaterOpacity& operator=(const SInt32& v);
  // An outside change reaches opacity_floating_respond_proc.
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;

  Ombrix::Tinvolo::DataBinding::DataSource<SInt32> value;
  UInt8 guard = 0;
};

extern FloaterOpacity floater_opacity;
