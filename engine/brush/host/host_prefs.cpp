/*
 * Holds the host's single preferences record; each field starts at zero.
 */
#include "engine/brush/host/host_prefs.h"

PrefsRec prefs;
