// Records of document operations for the script recorder.
#pragma once

// Records that the current document was closed (nothing records on this platform).
void rec_close();

class cruiser_group;
// Recomputes a group's rectangle from its members; groups keep their rectangle in this system.
void compute_group_rect(cruiser_group* group);
