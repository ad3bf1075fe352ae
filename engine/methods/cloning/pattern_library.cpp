/*
 * Ends tracing before swapping the clone source, then marks the pattern as wrapping.
 */
#include "engine/methods/cloning/pattern_library.h"

#include "engine/brush/clone/clone_control_points.h"
#include "engine/media/impasto/impasto_clone_refresh.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/views/view_operations.h"

void set_clone_to_pattern(picture* p) {
  if (p == nullptr) return;
  if (clone_tracing) {
    clone_tracing = 0;
    inval_all_buffers();
  }
  // Only the pointer is kept, so p must outlive its use here.
  clone_source = p;
  set_clone_src_cp_to_corners();
  impasto_new_clone();
  p->wraps = 1;
}
