/*
 * Answers whether a layer or group carries annotations by searching its member layers recursively,
 * while drawing, measuring and unpacking leave their arguments untouched.
 */
#include "engine/picture/selection/annotations.h"

#include "engine/picture/model/picture_model.h"

void draw_annotations(TnvlEditArea&, picture*) {}
void total_annotation_rect(TnvlEditArea&, picture*, Rect*) {}
void unpack_annotations(picture*, char**, char**) {}

bool annotations_in_group(canvas* c, cruiser* p) {
  if (p == nullptr || (p->kind != kKindPixelLayer && p->kind != kKindGroup)) return false;
  auto* group = dynamic_cast<cruiser_group*>(p);
  if (group == nullptr) return false;
  // The ring of members closes on the group's own head, which is no member; a null link also ends
  // it.
  for (queue* q = group->children.next; q != nullptr && q != &group->children; q = q->next) {
    cruiser* child = owner_of<cruiser>(q);
    if (child->kind == kKindPixelLayer && annotations_in_group(c, child)) return true;
  }
  auto* pic = dynamic_cast<picture*>(p);
  return pic != nullptr && !emptyqueue(&pic->annotations);
}
