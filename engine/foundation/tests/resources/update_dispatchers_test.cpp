// Update dispatchers: suppression and walks over registered objects.
#include "engine/foundation/services/update_dispatchers.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateDispatchers, SuppressionIsASetNotACounter) {
  suppress_updates(147);
  // The second call adds nothing, so a single resume lifts the suppression however often it was
  // requested.
  suppress_updates(147);
  EXPECT_EQ(gSuppressionSet.count(147), 1u);
  resume_updates(147);
  EXPECT_EQ(gSuppressionSet.count(147), 0u);
  resume_updates(147);  // absent: ignored
  resume_updates(-3);
  EXPECT_TRUE(gSuppressionSet.empty());
}

TEST(UpdateDispatchers, DispatchersWalkRegisteredObjectsOnly) {
  // The table is global, so it is reset here and again at the end, when the entries would
  // otherwise keep pointing at locals of this test.
  init_update_table();
  for (update_entry const& e : update_table) {
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.objects, nullptr);
  }
  // A host-registered entry: two objects, and one whose handle is set but whose count is 0.
  palette_obj* objects[2] = {reinterpret_cast<palette_obj*>(0x10), reinterpret_cast<palette_obj*>(0x20)};
  // An entry holds a handle, the address of a pointer to the object array. The objects themselves
  // are made-up addresses, so the test only survives if nothing reads through them.
  char* master = reinterpret_cast<char*>(objects);
  update_table[21] = update_entry{2, &master};
  palette_obj* none[1] = {nullptr};
  char* empty_master = reinterpret_cast<char*>(none);
  update_table[403] = update_entry{0, &empty_master};

  // The ids cover an entry with objects (21), one with a handle but no count (403), entries left
  // empty by the reset, and values such as -1 that cannot index the table.
  for (SInt16 id : {SInt16(0), SInt16(21), SInt16(403), SInt16(477), SInt16(491), SInt16(-1), SInt16(492), SInt16(32767)}) {
    update_void_dispatcher(id, false);
    update_bool_dispatcher(id, true, false);
    update_short_dispatcher(id, 7, false);
    update_fixed_dispatcher(id, 0x10000, false);
    enable_disable_objects_in_updt_cat(true, id, false);
    EXPECT_EQ(get_qdraw_rect_object(id), nullptr);
  }
  suppress_updates(21);
  update_short_dispatcher(21, 1, false);
  resume_updates(21);
  enable_disable_rake_controls(false, false);
  enable_disable_wet_controls(true, false);
  enable_disable_bristle_controls(true, true);
  update_floater_rect_info(Rect{0, 0, 10, 10}, false);
  update_selection_rect_info(Rect{0, 0, 10, 10}, false);
  enable_disable_palette_object(true, objects[0], false);
  init_update_table();
  EXPECT_EQ(update_table[21].objects, nullptr);
}

}  // namespace
