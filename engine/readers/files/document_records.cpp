#include "engine/readers/files/document_records.h"

void rec_close() {}
