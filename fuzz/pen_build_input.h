// Shared by the pen build's fuzz target and the unit test that replays its regression inputs: a brush file
// read as the engine reads it and, when it is accepted, its pen cache built as a painting builds it.
#pragma once

#include <cstdlib>
#include <string>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_file_check.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/core/app_callbacks.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/tiles/tile_manager.h"

namespace fuzz {

// The tile pool (which sets the pen cache's memory budget), the brush engine's host tables and the
// bristle point set, once per process. False when the pool cannot be made.
inline bool StartPenBuilds() {
  if (dozovAllocateMemoryFromApp == nullptr)
    dozovAllocateMemoryFromApp = [](SInt32 size) { return std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1); };
  if (!ITileManager::instance()->init_tiles()) return false;
  InitBrushEngine();
  random_going = true;
  return npoints > 0 || install_speckle_fpu();
}

struct PenBuildResult {
  bool read = false;     // the reader accepted the file
  SInt16 built = -1;     // build_brush's answer when read: 0, or the alert it raised
  SInt32 entries = 0;    // cache entries built
};

// Reads the file; when it is accepted, builds its pens from a fixed seed and gives them back, leaving the
// current definition empty.
inline PenBuildResult BuildPensFromBrushFile(const std::string& path) {
  PenBuildResult result;
  BrushDefinition definition{};
  result.read = check_brush_file(path, &definition).ok;
  if (!result.read) return result;
  seed = 1;
  bdef = definition;
  result.built = build_brush(nullptr, nullptr);
  result.entries = result.built == 0 && pen_vector != nullptr ? nvector : 0;
  dispose_brush();
  bdef = built_bdef = BrushDefinition{};
  return result;
}

}  // namespace fuzz
