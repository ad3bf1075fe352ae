// Selection state shown in the user interface.
#pragma once

// Refresh the corner information of the selection and of the current layer.
void update_rt_corner_info(bool flag);
void update_layer_corner_info(bool flag);
