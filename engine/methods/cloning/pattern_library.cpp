#include "engine/methods/cloning/pattern_library.h"

#include "engine/picture/model/picture_model.h"

picture* current_library_pattern = nullptr;

picture* GetCurrentPatternFromLibrary() { return current_library_pattern; }

void set_clone_to_pattern(picture* p) {
  clone_source = p;
  if (p) p->wraps = 1;
}
