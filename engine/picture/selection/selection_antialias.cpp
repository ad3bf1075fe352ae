#include "engine/picture/selection/selection_antialias.h"

using Ombrix::Tinvolo::DataBinding::DataSource;

DataSource<bool>& getSelectionAntiAlias() {
  static DataSource<bool> source("Tinvolo/Selections/AntiAlias", true, true);
  return source;
}

bool is_selection_antialiased() { return getSelectionAntiAlias(); }
