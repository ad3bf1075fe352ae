#include "engine/picture/views/waiting_list.h"

// No document ever waits to be opened on this platform: the list is always empty.
void init_waiting_list() {}
