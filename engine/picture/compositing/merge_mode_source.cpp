#include "engine/picture/compositing/merge_mode_source.h"

// The merge-mode names are published by the merge-mode data source; nothing listens before it exists.
void MergeModeDataSource::setMergeMode(SInt16) {}
