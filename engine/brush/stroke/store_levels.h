// The store-level procedures of the dab output.
#pragma once

// Installs the store-level procedures that suit the current brush.
void set_standard_store_level_procs();
