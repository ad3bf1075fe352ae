// The brush state's colour-mix tables: the subtractive, density and wet methods read Renderer's constant
// absorption and density pair (engine/foundation/colour/mixing_tables.h) through the brush state.
#pragma once

// Stores the constant absorption and density tables (Renderer's pair) in the brush state `BSR`, where the
// subtractive, density and wet methods read them; false when either is missing.
bool load_colormix_tables();
