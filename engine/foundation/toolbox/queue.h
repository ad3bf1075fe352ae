// Intrusive circular doubly linked lists.
//
// A record that lives in a list carries a queue link; the list elements are the links themselves.
// A list is a head link whose next and prev point at the head when the list is empty. Lists own
// nothing: unlinking frees no memory.
#pragma once

struct queue {
  queue* next;
  queue* prev;
};

void initqueue(queue* head);
// Links elem directly after pred; with pred the head, elem becomes the first element.
void insqueue(queue* pred, queue* elem);
// Joins elem's neighbours; elem's own links are left as they were.
void remqueue(queue* elem);
// True for a null head or an empty list.
bool emptyqueue(queue* head);
short countqueue(queue* head);
