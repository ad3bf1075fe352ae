// Friskets: the selection shapes of a picture.
#pragma once

struct queue;

// Unlinks and frees every frisket of the list.
void free_frisket_queue(queue* q);
// Shows or hides the frisket hot spots (no display on this platform).
void set_frisket_hotspot_display(bool shown);
