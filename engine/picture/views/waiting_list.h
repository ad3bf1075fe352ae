// The list of documents waiting to be opened.
#pragma once

// Empties the waiting list at start-up.
void init_waiting_list();
