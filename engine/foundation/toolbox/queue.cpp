/*
 * Links and unlinks records in circular lists; because an empty head points at itself, neither
 * insertion nor removal has an end-of-list case to test for.
 */
#include "engine/foundation/toolbox/queue.h"

void initqueue(queue* head) { head->next = head->prev = head; }

void insqueue(queue* pred, queue* elem) {
  queue* succ = pred->next;
  elem->next = succ;
  elem->prev = pred;
  pred->next = elem;
  succ->prev = elem;
}

void remqueue(queue* elem) {
  elem->prev->next = elem->next;
  elem->next->prev = elem->prev;
}

bool emptyqueue(queue* head) { return head == nullptr || head->next == head; }

short countqueue(queue* head) {
  short n = 0;
  for (queue* q = head->next; q != head; q = q->next) ++n;
  return n;
}
