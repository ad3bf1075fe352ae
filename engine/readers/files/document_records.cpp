/*
 * Both functions have empty bodies, so calling them changes no state.
 */
#include "engine/readers/files/document_records.h"

void rec_close() {}

void compute_group_rect(cruiser_group*) {}
