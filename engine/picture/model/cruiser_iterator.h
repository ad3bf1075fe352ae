// Walk over a canvas's layer tree: the child lists of groups and of picture layers, down to 16 levels.
//
// Forwards, a picture layer that holds children comes before them (pre-order); groups are passed through
// unless asked for. Backwards, the lists are walked from their last node and a picture layer with children
// comes after them (with return-groups also when the walk enters it). Each node returned forwards, and
// each container returned backwards, gets its level (1 for the first list) in its `shown` field.
#pragma once

#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/types.h"

class cruiser;

class CruiserIterator {
 public:
  static constexpr int kMaxLevels = 16;

  CruiserIterator(queue* list, bool return_groups, bool forwards);
  void Start(queue* list, bool return_groups, bool forwards);

  // The next node of the walk, or null at its end.
  cruiser* next_item();
  cruiser* prev_item();

  SInt16 depth = 0;
  queue* heads[kMaxLevels] = {};
  queue* items[kMaxLevels] = {};       // the next link to look at on each level
  cruiser* enclosing[kMaxLevels] = {};  // the container whose child list each level walks
  UInt8 saved_closed[kMaxLevels] = {};
  UInt8 return_groups = 0;
  UInt8 selected = 0;
  UInt8 inside_closed_group = 0;

 private:
  void note_selected(queue* n);
  // Ends the walk: every later call answers null.
  void finish();
  // A container met on the deepest level: a picture layer is returned whole (its children are not
  // walked); a group ends the walk.
  cruiser* stop_at_limit(cruiser* c);
  // Steps down into the child list of `c`, from its first node forwards or its last backwards.
  void enter(cruiser* c, bool forwards);
};
