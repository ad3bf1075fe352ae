/*
 * Routes interface updates by category number to the palette objects registered in a shared table.
 * The dispatchers and the enable or disable helpers all go through one bounds-checked walk, and
 * the per-object actions have empty bodies, so a walk changes nothing. A shared set of suppressed
 * numbers can stop short-valued updates before the walk begins. The table should be initialised
 * before objects are registered, since initialising clears every entry.
 */
#include "engine/foundation/services/update_dispatchers.h"

update_entry update_table[kUpdateTableSize] = {};
std::set<SInt16> gSuppressionSet;

namespace {

// Visits the objects registered under id, calling visit on each (none when visit is null).
template <typename Visit>
void for_objects_of(SInt16 id, Visit visit) {
  if (id < 0 || id >= kUpdateTableSize) return;
  // Works on a copy, so the count and the list pointer stay fixed even if a visit changes the
  // table entry.
  const update_entry entry = update_table[id];
  if (entry.objects == nullptr) return;
  // The entry holds a pointer to the list pointer; both levels can be null and are tested
  // separately before the list is read.
  auto* const* objects = reinterpret_cast<palette_obj* const*>(*entry.objects);
  if (objects == nullptr) return;
  for (SInt16 i = 0; i < entry.count; ++i) visit(objects[i]);
}

void no_action(palette_obj*) {}

}  // namespace

void init_update_table() {
  for (update_entry& e : update_table) {
    e.count = 0;
    // Only the reference is dropped: the object list is not freed here, and the suppression set is
    // left as it is.
    e.objects = nullptr;
  }
}

void update_void_dispatcher(SInt16 id, bool /*flag*/) { for_objects_of(id, no_action); }

void update_bool_dispatcher(SInt16 id, bool /*value*/, bool /*flag*/) { for_objects_of(id, no_action); }

void update_short_dispatcher(SInt16 id, SInt16 /*value*/, bool /*flag*/) {
  // Suppression applies to this dispatcher alone; the void, bool and fixed ones do not consult the
  // set. Testing for empty first avoids the search in the usual case.
  if (!gSuppressionSet.empty() && gSuppressionSet.count(id) != 0) return;
  for_objects_of(id, no_action);
}

void update_fixed_dispatcher(SInt16 id, Fixed /*value*/, bool /*flag*/) { for_objects_of(id, no_action); }

void enable_disable_objects_in_updt_cat(bool enable, SInt16 id, bool flag) {
  // The captured enable and flag are passed unchanged to each object of the category, in list
  // order.
  for_objects_of(id, [enable, flag](palette_obj* o) { enable_disable_palette_object(enable, o, flag); });
}

void enable_disable_palette_object(bool /*enable*/, palette_obj* /*object*/, bool /*flag*/) {}

palette_obj* get_qdraw_rect_object(SInt16 id) {
  for_objects_of(id, no_action);
  // The walk yields no object, so callers get null for every id and have to handle it.
  return nullptr;
}

void update_floater_rect_info(Rect /*r*/, bool /*flag*/) {}

void update_selection_rect_info(Rect /*r*/, bool /*flag*/) {}

// A set does not count: suppressing the same id twice is undone by a single resume.
void suppress_updates(SInt16 id) { gSuppressionSet.insert(id); }

void resume_updates(SInt16 id) { gSuppressionSet.erase(id); }

namespace {

// The array length is deduced, so an id list can grow or shrink without a separate count to
// maintain.
template <size_t N>
void enable_disable_ids(SInt16 const (&ids)[N], bool enable, bool flag) {
  for (SInt16 id : ids) enable_disable_objects_in_updt_cat(enable, id, flag);
}

}  // namespace

void enable_disable_rake_controls(bool enable, bool flag) {
  // These are category numbers, each covering all objects registered under it; numbers outside the
  // table are skipped without an error.
  static constexpr SInt16 kIds[] = {280, 281, 282, 283, 284};
  enable_disable_ids(kIds, enable, flag);
}

void enable_disable_wet_controls(bool enable, bool flag) {
  static constexpr SInt16 kIds[] = {90, 76, 45, 46, 28, 20, 51, 346, 347, 27, 25, 26};
  enable_disable_ids(kIds, enable, flag);
}

void enable_disable_bristle_controls(bool enable, bool flag) {
  static constexpr SInt16 kIds[] = {5, 6, 8, 9};
  enable_disable_ids(kIds, enable, flag);
}
