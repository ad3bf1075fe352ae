// The speckle point set of speckle pens.
#pragma once

// Installs the speckle point set; false when it cannot be allocated.
bool install_speckle_fpu();
