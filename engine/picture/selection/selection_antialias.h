// The selection anti-alias setting: whether scan-converted selections get partial coverage at their
// edges.
#pragma once

#include "engine/foundation/databinding/data_source.h"

// "Tinvolo/Selections/AntiAlias": persistent, true by default, made on first use.
Ombrix::Tinvolo::DataBinding::DataSource<bool>& getSelectionAntiAlias();
bool is_selection_antialiased();
