// Until the catalogue exists no brush can be selected by key: the selection stays empty and the current
// brush is rebuilt from `bdef` as it stands.
#include "engine/brush/catalogue/variant_catalogue.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/pens/pen_cache.h"

namespace {
const unsigned char kEmptyKey[1] = {0};
}

bool goto_brush_by_key(const unsigned char*, const unsigned char*) { return false; }

void build_current_variant(bool) {
  update_brush_globals();
  if (pdef_modified()) build_brush(nullptr, nullptr);
}

const unsigned char* CurrentBrushSelection::getCategoryKey() { return kEmptyKey; }
const unsigned char* CurrentBrushSelection::getVariantKey() { return kEmptyKey; }
