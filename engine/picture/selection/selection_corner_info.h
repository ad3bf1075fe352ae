// The selection's rectangle as shown with the selection tools.
#pragma once

// Refreshes the shown rectangle of the current canvas's selection.
void update_rt_corner_info(bool flag);
