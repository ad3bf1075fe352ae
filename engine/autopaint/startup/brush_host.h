// The host side of the brush engine's host tables (engine/brush/host/host_tables.h): the host's variables
// and functions that fill their slots, and the neutral hooks of the slots this host has nothing for.
#pragma once

// Host side: fills every slot of both tables from the host's variables and functions and hands them to
// BEInit. Run once per painting, before any other brush-engine operation.
void InitBrushEngine();
