/*
 * Looks the colour up by name on each call.
 */
#include "engine/picture/model/paper_colour.h"

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/data_source_names.h"

UInt32 new_picture_paper_color() {
  using namespace Ombrix::Tinvolo::DataBinding;
  IDataSource* source = DataSourceRegistry::instance()->find(DataSourceNames::kCurrentPaperColor);
  // A null source and one of another value type both cast to null, so one test covers both.
  if (auto* typed = dynamic_cast<TypedDataSource<UInt32>*>(source)) return typed->getValue();
  return 0xFFFFFF;
}
