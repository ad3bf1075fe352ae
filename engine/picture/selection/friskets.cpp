#include "engine/picture/selection/friskets.h"

#include "engine/foundation/toolbox/queue.h"

void free_frisket_queue(queue* q) {
  if (q == nullptr || q->next == nullptr) return;
  while (!emptyqueue(q)) remqueue(q->next);
}

void set_frisket_hotspot_display(bool) {}
