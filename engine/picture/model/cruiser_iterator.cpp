/*
 * Walks a tree of queues without recursion, keeping a stack of list heads, positions and enclosing
 * containers indexed by depth. Start sets up the first list from its front or its back, so a
 * forward walk must go on with next_item and a backward one with prev_item. Both methods step
 * along the current list, push a level through enter when they meet a container, and pop one when
 * the position comes back to the list head.
 */
#include "engine/picture/model/cruiser_iterator.h"

#include "engine/picture/model/picture_model.h"

CruiserIterator::CruiserIterator(queue* list, bool groups, bool forwards) { Start(list, groups, forwards); }

void CruiserIterator::Start(queue* list, bool groups, bool forwards) {
  depth = 0;
  heads[0] = list;
  items[0] = list ? (forwards ? list->next : list->prev) : nullptr;
  enclosing[0] = nullptr;
  saved_closed[0] = 0;
  return_groups = groups ? 1 : 0;
  selected = 0;
  inside_closed_group = 0;
  // An empty or missing list ends at once.
  if (list == nullptr || items[0] == nullptr) finish();
}

void CruiserIterator::finish() {
  depth = 0;
  // A position equal to its head means the list is used up, so at depth 0 the next call returns
  // null.
  items[0] = heads[0];
}

// Runs before the node is judged, so `selected` describes the node last looked at. Nodes in a
// closed group or directly in a picture layer leave the earlier value standing.
void CruiserIterator::note_selected(queue* n) {
  if (inside_closed_group || n == heads[depth]) return;
  if (depth == 0 || enclosing[depth]->kind != kKindPixelLayer) selected = owner_of<cruiser>(n)->selected;
}

cruiser* CruiserIterator::stop_at_limit(cruiser* c) {
  if (c->kind == kKindGroup) {
    finish();
    return nullptr;
  }
  c->shown = kMaxLevels;
  return c;
}

void CruiserIterator::enter(cruiser* c, bool forwards) {
  // Saved in the parent's slot before depth grows; the pop reads the same slot after lowering
  // depth.
  saved_closed[depth] = inside_closed_group;
  ++depth;
  queue* children = &static_cast<cruiser_group*>(c)->children;
  heads[depth] = children;
  items[depth] = forwards ? children->next : children->prev;
  enclosing[depth] = c;
  inside_closed_group = (inside_closed_group || (c->kind == kKindGroup && !c->open)) ? 1 : 0;
}

cruiser* CruiserIterator::next_item() {
  if (heads[0] == nullptr) return nullptr;
  for (;;) {
    queue* n = items[depth];
    note_selected(n);
    if (n == heads[depth]) {
      if (depth == 0) return nullptr;
      --depth;
      inside_closed_group = saved_closed[depth];
      continue;
    }
    // Moved on before any descent, so the walk resumes behind the container when its children are
    // done.
    items[depth] = n->next;
    cruiser* c = owner_of<cruiser>(n);
    if (!is_container(c)) {
      c->shown = static_cast<SInt16>(depth + 1);
      return c;
    }
    if (depth == kMaxLevels - 1) return stop_at_limit(c);
    enter(c, true);
    if (!return_groups && c->kind == kKindGroup) continue;
    // enter has already raised depth, so no 1 is added: a container in the first list gets level
    // 1, as a leaf beside it does.
    c->shown = depth;
    return c;
  }
}

cruiser* CruiserIterator::prev_item() {
  if (heads[0] == nullptr) return nullptr;
  for (;;) {
    queue* n = items[depth];
    note_selected(n);
    if (n == heads[depth]) {
      if (depth == 0) return nullptr;
      cruiser* container = enclosing[depth];
      --depth;
      inside_closed_group = saved_closed[depth];
      if (container->kind != kKindGroup) {
        container->shown = static_cast<SInt16>(depth + 1);
        return container;
      }
      continue;
    }
    items[depth] = n->prev;
    cruiser* c = owner_of<cruiser>(n);
    if (!is_container(c)) return c;
    if (depth == kMaxLevels - 1) return stop_at_limit(c);
    enter(c, false);
    // With groups asked for, a picture layer is returned here and again when its list is used up,
    // while a group is returned only here.
    if (return_groups) {
      c->shown = depth;
      return c;
    }
  }
}
