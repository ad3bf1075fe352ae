// The colorize table of the mask-colorize pen types.
#pragma once

// Rebuilds the 256-entry colorize table from the background and foreground colours.
void build_mask_table();
